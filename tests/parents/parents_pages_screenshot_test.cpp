// The how-to topics, a how-to page and the inquiries screen as drawn on a
// phone and a tablet window: each placed picture shows its own placeholder
// colour at the place the layout gives it, and what lies beside it shows
// just past its edge. Set TP_SCREENSHOT_DIR to keep the frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/director.h"
#include "engine/core/gl_view.h"
#include "engine/render/screenshot.h"
#include "screens/parents/how_to_layer.h"
#include "screens/parents/others_layer.h"
#include "tests/support/phone_screen_test.h"
#include "tools/placeholders/picture.h"
#include "tests/support/keep_screenshot.h"

namespace {

using engine::Color4B;
using engine::Size;
using engine::Vec2;
using engine::testing::TestDriver;

struct Device {
    const char* name;
    bool tablet;
    Size window;
};

const Device kDevices[] = {
    {"phone", false, {960, 640}},
    {"wide_phone", false, {1400, 640}},
    {"tablet", true, {2048, 1536}},
};

class ParentsPagesScreenshot : public test_support::PhoneScreenTest, public ::testing::WithParamInterface<Device> {
protected:
    void SetUp() override {
        PhoneScreenTest::SetUp();
        const Device& d = GetParam();
        host->setTablet(d.tablet);
        host->setUiResRoot(d.tablet ? "tablet/" : "phone/");
        engine::GLView* view = engine::GLView::create("parents-pages-test");
        view->setFrameSize(d.window.width, d.window.height);
        view->setDesignResolutionSize(d.window.width, d.window.height, engine::ResolutionPolicy::EXACT_FIT);
        engine::Director::getInstance()->setOpenGLView(view);
        ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(root() + "menu/menu.plist"));
        W = d.window.width;
        H = d.window.height;
    }

    std::string root() const { return GetParam().tablet ? "tablet/" : "phone/"; }
    float pick(float tablet, float phone) const { return GetParam().tablet ? tablet : phone; }

    void show(engine::Node* screen) {
        ASSERT_NE(screen, nullptr);
        scene->addChild(screen);
        TestDriver::stepFrames();
        frame = engine::renderFrame();
        ASSERT_EQ(frame.getWidth(), static_cast<int>(W));
    }
    void keep(const std::string& state) const {
        test_support::keepScreenshot(frame, "parents_" + state + "_" + GetParam().name);
    }

    Color4B at(Vec2 p) const { return frame.getPixel(static_cast<int>(p.x), static_cast<int>(H - p.y)); }
    // The colour of the placeholder made for that picture or frame name.
    static Color4B colourOf(const std::string& name) {
        const placeholders::Colour c = placeholders::colourOf(name);
        return {c.r, c.g, c.b, 255};
    }
    static bool near(Color4B a, Color4B b) {
        // JPEG pictures come back within a few steps of their colour.
        return std::abs(a.r - b.r) <= 6 && std::abs(a.g - b.g) <= 6 && std::abs(a.b - b.b) <= 6;
    }
    static std::string describe(Color4B c) {
        char text[40];
        std::snprintf(text, sizeof text, "(%d,%d,%d,%d)", c.r, c.g, c.b, c.a);
        return text;
    }
    void expectColour(Vec2 p, Color4B colour, const std::string& what) const {
        const Color4B seen = at(p);
        EXPECT_TRUE(near(seen, colour)) << what << " at (" << p.x << ", " << p.y << "): " << describe(seen)
                                        << " instead of " << describe(colour);
    }
    void expectNotColour(Vec2 p, Color4B colour, const std::string& what) const {
        EXPECT_FALSE(near(at(p), colour)) << what << " at (" << p.x << ", " << p.y << ")";
    }

    // A tile of the grid, by the layout: its centre and its half size.
    Vec2 tileCentre(int column, int row) const {
        return {W / 2 + (column - 1.5f) * pick(500, 270), H - pick(570, 225) - row * pick(550, 270)};
    }
    // Tile pictures are 280 x 210 (tablet) and 140 x 105 (phone, drawn at 0.75).
    Size tileHalf() const { return GetParam().tablet ? Size(140, 105) : Size(140 * 0.75f / 2, 105 * 0.75f / 2); }
    // A point inside a picture near its lower-left corner, clear of its
    // border and of its label.
    static Vec2 insideNearCorner(Vec2 centre, Size half) {
        return {centre.x - half.width * 0.8f, centre.y - half.height * 0.8f};
    }
    // The frame's parts, by the layout: the close button's top right corner
    // and the back button's top left corner (both pictures 120 | 60 square).
    float inset() const {
        if (GetParam().tablet) return 30;
        return W >= 1300 ? 40 : 5;
    }
    void expectFrameButtons() const {
        const float side = pick(120, 60), drop = pick(15, 5);
        const Vec2 close(W - inset() - side * 0.15f, H - drop - side * 0.85f);
        const Vec2 back(inset() + side * 0.15f, H - drop - side * 0.85f);
        expectColour(close, colourOf("tojiru_Btn.png"), "close button");
        expectColour(back, colourOf("modoru_Btn.png"), "back button");
        // Just outside: the header band.
        const Color4B header = colourOf(root() + "menu/header.png");
        expectColour({W - inset() + pick(8, 3), H - drop - side * 0.5f}, header, "header right of the close button");
        expectColour({inset() - pick(8, 3), H - drop - side * 0.5f}, header, "header left of the back button");
        // The title frame (600 x 120 | 300 x 60) centred below the top.
        const Vec2 title(W / 2 - pick(300, 150) * 0.8f, H - pick(74, 34) - pick(60, 30) * 0.8f);
        expectColour(title, colourOf("header_05.png"), "title");
    }

    float W = 0, H = 0;
    engine::Framebuffer frame;
};

TEST_P(ParentsPagesScreenshot, HowToTopics) {
    show(HowToLayer::create());
    keep("howto_topics");
    const Color4B backdrop = colourOf(root() + "how_to/how-to_menu.jpg");
    const int items[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 9}};
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 4; ++column) {
            const int item = items[row][column];
            char frameName[32];
            std::snprintf(frameName, sizeof frameName, "icon_howto_%02d.png", item);
            const Color4B tile = item == 9 ? colourOf(root() + "how_to/icon_asobikata.png") : colourOf(frameName);
            const Vec2 centre = tileCentre(column, row);
            expectColour(insideNearCorner(centre, tileHalf()), tile, "tile " + std::to_string(item));
            // Just below the tile: the backdrop picture.
            expectColour({centre.x, centre.y - tileHalf().height - pick(10, 4)}, backdrop,
                         "backdrop below tile " + std::to_string(item));
        }
    }
    // The backdrop is centred: its lower-left corner region inside the window.
    const Size pictureHalf = GetParam().tablet ? Size(1024, 768) : Size(568, 320);
    expectColour(insideNearCorner({W / 2, H / 2}, pictureHalf) + Vec2(0, pictureHalf.height * 0.1f), backdrop,
                 "backdrop near its corner");
    expectFrameButtons();
}

TEST_P(ParentsPagesScreenshot, HowToPage) {
    HowToLayer* screen = HowToLayer::create();
    show(screen);
    screen->getHowToContent()->changeImage(3);
    TestDriver::stepFrames();
    frame = engine::renderFrame();
    keep("howto_page");
    // The page's picture (2048 x 2000 | 1136 x 900) hangs from the top of
    // the window, centred; its lower part is out of sight.
    const Color4B page = colourOf(root() + "how_to/how-to_03.jpg");
    const float pictureHalfWidth = pick(1024, 568);
    const float left = W / 2 - pictureHalfWidth;
    const float border = pick(2048, 1136) / 40 + 2;
    for (Vec2 p : {Vec2(left + border * 2, H * 0.5f), Vec2(W / 2 + pictureHalfWidth - border * 2, H * 0.3f),
                   Vec2(W / 2 + pictureHalfWidth * 0.5f, 4)}) {
        if (p.x < 0 || p.x >= W) continue;
        expectColour(p, page, "page picture");
    }
    // Where the tiles were, the page covers them.
    expectNotColour(insideNearCorner(tileCentre(0, 1), tileHalf()), colourOf("icon_howto_05.png"), "covered tile");
    // Its top edge is the window's top: drawn alone, without the header over
    // it, the picture's darker border runs along the window's top row.
    const engine::Framebuffer pageAlone = engine::renderNode(screen->getHowToContent());
    const placeholders::Colour dark = placeholders::borderOf(placeholders::colourOf(root() + "how_to/how-to_03.jpg"));
    const Color4B topRow = pageAlone.getPixel(static_cast<int>(W / 2 + pictureHalfWidth * 0.5f), 1);
    EXPECT_TRUE(near(topRow, {dark.r, dark.g, dark.b, 255})) << describe(topRow);
    const Color4B belowBorder =
        pageAlone.getPixel(static_cast<int>(W / 2 + pictureHalfWidth * 0.5f), static_cast<int>(border * 2));
    EXPECT_TRUE(near(belowBorder, page)) << describe(belowBorder);
    // Beside a picture narrower than the window, the light backdrop.
    if (left > 2) expectColour({left / 2, H / 2}, {255, 245, 239, 255}, "page backdrop beside the picture");
    expectFrameButtons();
}

TEST_P(ParentsPagesScreenshot, Inquiries) {
    show(OthersLayer::create());
    keep("inquiries");
    for (int tag : {2, 3, 4}) {
        char frameName[40];
        std::snprintf(frameName, sizeof frameName, "icon_otoiawase_%02d.png", tag);
        const Vec2 centre(W / 2 + (tag - 3.5f) * pick(500, 270), H - pick(570, 225));
        expectColour(insideNearCorner(centre, tileHalf()), colourOf(frameName), frameName);
        expectColour({centre.x, centre.y - tileHalf().height - pick(10, 4)}, {255, 255, 255, 255},
                     std::string("white below ") + frameName);
    }
    // The fourth column and the second row stay white.
    expectColour(tileCentre(3, 0), {255, 255, 255, 255}, "fourth column");
    expectColour(tileCentre(1, 1), {255, 255, 255, 255}, "second row");
    const float side = pick(120, 60), drop = pick(15, 5);
    expectColour({W - inset() - side * 0.15f, H - drop - side * 0.85f}, colourOf("tojiru_Btn.png"), "close button");
    expectColour({inset() + side * 0.15f, H - drop - side * 0.85f}, colourOf("modoru_Btn.png"), "back button");
    expectColour({W / 2 - pick(300, 150) * 0.8f, H - pick(74, 34) - pick(60, 30) * 0.8f}, colourOf("header_08.png"),
                 "title");
}

INSTANTIATE_TEST_SUITE_P(Devices, ParentsPagesScreenshot, ::testing::ValuesIn(kDevices),
                         [](const ::testing::TestParamInfo<Device>& info) { return std::string(info.param.name); });

}  // namespace
