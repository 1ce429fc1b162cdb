// The slides as drawn, children's and parents', on a phone and a tablet
// window: title, close button, the centre slide with its picture, the edge
// of the slide to its left and the page dots where they belong. Set
// TP_SCREENSHOT_DIR to keep the pictures.
#include <filesystem>

#include "engine/render/screenshot.h"
#include "engine/scene/scene.h"
#include "tests/screens/announcement_fixture.h"
#include "tests/support/keep_screenshot.h"
#include "tests/support/phone_screen_test.h"

namespace announcement_test {
namespace {

struct Shot {
    const char* name;
    bool tablet;
    bool forParent;
    engine::Size window;
    float titleFromTop, titleHalfHeight, titleHalfWidth;
    float slideY, frameHeight;
    float dotStep;  // dot width + 5
};

const Shot kShots[] = {
    {"children_phone", false, false, {960, 640}, 80, 30, 200, 0, 450, 21},
    {"parents_phone", false, true, {960, 640}, 80, 30, 200, 0, 450, 21},
    {"children_tablet", true, false, {2048, 1536}, 200, 60, 400, 130, 1000, 35},
    {"parents_tablet", true, true, {2048, 1536}, 200, 60, 400, 130, 1000, 35},
};

class AnnouncementScreenshot : public test_support::PhoneScreenTest, public ::testing::WithParamInterface<Shot> {
protected:
    void SetUp() override {
        PhoneScreenTest::SetUp();
        const Shot& s = GetParam();
        host->setTablet(s.tablet);
        host->setUiResRoot(s.tablet ? "tablet/" : "phone/");
        engine::GLView* view = engine::GLView::create("announcement-screenshot");
        view->setFrameSize(s.window.width, s.window.height);
        view->setDesignResolutionSize(s.window.width, s.window.height, engine::ResolutionPolicy::EXACT_FIT);
        engine::Director::getInstance()->setOpenGLView(view);
        world.setUp(*host);
    }
    void TearDown() override {
        world.tearDown();
        PhoneScreenTest::TearDown();
    }
    AnnouncementWorld world;
};

TEST_P(AnnouncementScreenshot, SlidesInTheirPlaces) {
    const Shot& s = GetParam();
    AnnouncementLayer* layer = world.open(scene, s.forParent);
    ASSERT_TRUE(AnnouncementWorld::stepUntil([&] { return layer->finDlCheck(); }));
    TestDriver::stepFrames(2);
    const engine::Framebuffer frame = engine::renderFrame();
    ASSERT_EQ(frame.getWidth(), static_cast<int>(s.window.width));
    test_support::keepScreenshot(frame, std::string("slides_") + s.name);

    const float W = s.window.width, H = s.window.height;
    auto at = [&](float x, float y) { return frame.getPixel(static_cast<int>(x), static_cast<int>(H - y)); };
    const float margin = s.tablet ? 20 : 10;
    const float titleY = H - s.titleFromTop;
    // The shade over an empty scene.
    const engine::Color4B shade = at(W / 2 - s.titleHalfWidth - margin, titleY);
    EXPECT_EQ(shade, (engine::Color4B{0, 0, 0, 255}));

    // Title in the middle at the top, the close button level with it at 3W/4.
    // (Inside each picture near its top edge, clear of its label.)
    const float nearTop = titleY + s.titleHalfHeight - margin / 2;
    const engine::Color4B title = at(W / 2 - s.titleHalfWidth + margin, nearTop);
    EXPECT_NE(title, shade);
    EXPECT_EQ(at(W / 2, titleY + s.titleHalfHeight + margin), shade);
    const engine::Color4B close = at(3 * W / 4, nearTop);
    EXPECT_NE(close, shade);
    EXPECT_NE(close, title);
    EXPECT_EQ(at(3 * W / 4 + s.titleHalfHeight + margin, titleY), shade);

    // The centre slide: its frame just above its bottom edge, its picture in
    // the middle, nothing below it on tablets.
    const engine::Color4B frameColour = at(W / 2, s.slideY + margin);
    const engine::Color4B picture = at(W / 2, s.slideY + s.frameHeight / 2);
    EXPECT_NE(frameColour, shade);
    EXPECT_NE(picture, frameColour);
    EXPECT_NE(picture, shade);
    if (s.slideY > 0) EXPECT_EQ(at(W / 2, s.slideY - margin), shade);
    // The last slide waits to the left, its right edge in view.
    EXPECT_EQ(at(margin, s.slideY + margin), frameColour);

    // The dots: one row under the title, centred, the first one lit.
    const int n = static_cast<int>(layer->getDots().size());
    ASSERT_EQ(n, 7);
    const float dotY = titleY - s.titleHalfHeight - 10;
    const float first = W / 2 - s.dotStep * (n - 1) / 2.0f;
    const engine::Color4B lit = at(first, dotY), off = at(first + s.dotStep, dotY);
    EXPECT_NE(lit, shade);
    EXPECT_NE(off, shade);
    EXPECT_NE(lit, off);
    EXPECT_EQ(at(first + s.dotStep * (n - 1), dotY), off);
    EXPECT_EQ(at(first - s.dotStep, dotY), shade);
}

INSTANTIATE_TEST_SUITE_P(Sides, AnnouncementScreenshot, ::testing::ValuesIn(kShots),
                         [](const ::testing::TestParamInfo<Shot>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace announcement_test
