// The news chooser on the parents' frame: its three category buttons and the
// header's label where they belong on phones and tablets (drawn and checked
// on the pixels; TP_SCREENSHOT_DIR keeps the pictures), a category opening its
// feed, and the back key and frame buttons with a feed open and without.
#include <filesystem>
#include <string>

#include "engine/core/gl_view.h"
#include "engine/render/screenshot.h"
#include "engine/scene/label.h"
#include "screens/parents/kindelo_layer.h"
#include "screens/parents/news_select_layer.h"
#include "screens/parents/parents_screen_factories.h"
#include "tests/host/web_screen_fixture.h"
#include "tests/support/keep_screenshot.h"

namespace web_screen_test {
namespace {

using engine::RefPtr;
using engine::Vec2;
using ::testing::Contains;

// `window` serves as both frame and design size, so one point is one pixel and positions can be
// probed in the picture directly. `tablet` picks the resources and the expected sizes.
struct Device {
    const char* name;
    bool tablet;
    engine::Size window;
};

// The two phones share a height and differ in width, which shows up any inset or tile scale that
// wrongly follows the width.
const Device kDevices[] = {
    {"phone", false, {1136, 640}},
    {"wide_phone", false, {1400, 640}},
    {"tablet", true, {2048, 1536}},
};

class NewsSelectTest : public WebScreenTest, public ::testing::WithParamInterface<Device> {
protected:
    void SetUp() override {
        WebScreenTest::SetUp();
        // A fatal check in the base SetUp just returns from that function, so without this line
        // the setup would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        use(GetParam());
        menu = engine::Layer::create();
        scene->addChild(menu.get());
    }
    void TearDown() override {
        // Both references are dropped before the base fixture is torn down, so neither layer is
        // kept alive past it.
        chooser.reset();
        menu.reset();
        WebScreenTest::TearDown();
    }

    void use(const Device& d) {
        if (d.tablet) {
            host->setTablet(true);
            host->setUiResRoot("tablet/");
            // The cache is emptied before the tablet atlas goes in, so no frame already held under
            // the same name stands in for a tablet one. Phones skip this block and run on what the
            // base fixture prepared.
            engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
            ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("tablet/menu/menu.plist"));
        }
        engine::GLView* view = engine::GLView::create("news-select-test");
        view->setFrameSize(d.window.width, d.window.height);
        view->setDesignResolutionSize(d.window.width, d.window.height, engine::ResolutionPolicy::EXACT_FIT);
        engine::Director::getInstance()->setOpenGLView(view);
        // Read after the new view is in place, because the expected positions are worked out from
        // it.
        win = engine::Director::getInstance()->getWinSize();
    }

    // Opened on the menu as the news tile does, slid in.
    NewsSelectLayer* openChooser() {
        auto* layer = dynamic_cast<NewsSelectLayer*>(parents_screens::createNewsSelect());
        EXPECT_NE(layer, nullptr);
        if (!layer) return nullptr;
        // Held before it is opened, so a test can still ask the layer for its parent after it has
        // left the menu. A second call lets go of the earlier chooser.
        chooser = layer;
        layer->openOn(menu.get(), 100, 2671);
        // Time for the slide to end; the first test then expects the layer at (0, 0).
        TestDriver::stepSeconds(0.3f);
        return layer;
    }
    engine::Button* categoryButton(int tag) const { return chooser->getChildByTag<engine::Button>(tag); }

    RefPtr<engine::Layer> menu;
    RefPtr<NewsSelectLayer> chooser;
};

INSTANTIATE_TEST_SUITE_P(Devices, NewsSelectTest, ::testing::ValuesIn(kDevices),
                         [](const ::testing::TestParamInfo<Device>& info) { return std::string(info.param.name); });

TEST_P(NewsSelectTest, ThreeCategoriesInTheFirstThreeColumnsAndTheTitleOnTheHeader) {
    const Device& d = GetParam();
    NewsSelectLayer* layer = openChooser();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getPosition(), Vec2(0, 0));

    struct Category {
        int tag;
        const char* title;
        float size[2];  // tablet, phone
    };
    // The tag less 2 is the column, so tags 2, 3 and 4 stand in columns 0, 1 and 2 of the first
    // row. The five-character title is set smaller than the three-character ones.
    const Category categories[] = {{2, "くらし", {90, 50}}, {3, "ビューティ", {72, 40}}, {4, "フード", {90, 50}}};
    for (const Category& c : categories) {
        SCOPED_TRACE(c.title);
        engine::Button* button = categoryButton(c.tag);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->getPosition(), ParentsFrame::tilePosition(d.tablet, win, c.tag - 2, 0));
        EXPECT_EQ(button->getScale(), d.tablet ? 1.0f : 0.75f);
        EXPECT_EQ(button->getNormalFile(), "icon_baseA.png");
        EXPECT_EQ(button->getPressedFile(), "icon_baseB.png");
        EXPECT_EQ(button->getLocalZOrder(), 0);
        ASSERT_EQ(button->getChildrenCount(), 1u);
        auto* title = dynamic_cast<engine::Label*>(button->getChildren().at(0));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->getString(), c.title);
        EXPECT_EQ(title->getFontSize(), c.size[d.tablet ? 0 : 1]);
        EXPECT_EQ(title->getFontFile(), "fonts/NIS_R10.ttf");
        EXPECT_EQ(title->getTextColor(), (engine::Color4B{254, 99, 108, 255}));
    }

    auto* heading = dynamic_cast<engine::Label*>(layer->getTitleLabel());
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->getParent(), layer->getHeader());
    EXPECT_EQ(heading->getString(), "ニュース");
    EXPECT_EQ(heading->getFontSize(), d.tablet ? 90 : 40);
    const engine::Size band = layer->getHeader()->getContentSize();
    // The label sits a little above the band's middle: 12 points on tablets, 4 on phones.
    EXPECT_EQ(heading->getPosition(), Vec2(band.width / 2, band.height / 2 + (d.tablet ? 12 : 4)));
    EXPECT_EQ(layer->getTitle(), nullptr);

    // The frame buttons stay 5 points in on every phone, wide ones too.
    const float inset = d.tablet ? 30 : 5, drop = d.tablet ? 15 : 5;
    // Worked through: close is at (1131, 635) on the phone, (1395, 635) on the wide phone and
    // (2018, 1521) on the tablet.
    EXPECT_EQ(layer->getCloseButton()->getPosition(), Vec2(win.width - inset, win.height - drop));
    EXPECT_EQ(layer->getBackButton()->getPosition(), Vec2(inset, win.height - drop));
    EXPECT_EQ(layer->getCloseButton()->getLocalZOrder(), 1000);
    EXPECT_EQ(layer->getBackButton()->getLocalZOrder(), 1000);

    const engine::Framebuffer frame = engine::renderFrame();
    test_support::keepScreenshot(frame, std::string("news_select_") + d.name);
    // Scene points count up from the bottom and picture rows down from the top, so y is turned
    // over: on a phone y = 160 is read from row 480.
    auto at = [&](Vec2 p) { return frame.getPixel(static_cast<int>(p.x), static_cast<int>(win.height - p.y)); };
    const engine::Color4B white{255, 255, 255, 255};
    EXPECT_EQ(at({win.width / 2, win.height / 4}), white);  // the backdrop
    for (int column = 0; column < 3; ++column) {
        // Above the centre, clear of the title text, inside the picture.
        engine::Button* button = categoryButton(column + 2);
        // Half the height would be the picture's edge, so 0.4 stays a tenth of the height inside
        // it.
        const float up = button->getContentSize().height * button->getScale() * 0.4f;
        EXPECT_NE(at(button->getPosition() + Vec2(0, up)), white) << "column " << column;
    }
    EXPECT_EQ(at(ParentsFrame::tilePosition(d.tablet, win, 3, 0)), white);  // the fourth column stays empty
    EXPECT_EQ(at(ParentsFrame::tilePosition(d.tablet, win, 0, 1)), white);  // and the second row
    EXPECT_NE(at({win.width / 4, win.height - 4}), white);                  // the header band
    // The probes go inward and down from the buttons' positions: on the phone, close is read at
    // (1123, 627), which is 13 rows below the top.
    const float in = d.tablet ? 20 : 8;
    EXPECT_NE(at({win.width - inset - in, win.height - drop - in}), white);  // close
    EXPECT_NE(at({inset + in, win.height - drop - in}), white);              // back
}

// A category opens its feed on the chooser, waiting below the window; the
// back key then closes the feed alone, and only after it is gone the chooser.
TEST_P(NewsSelectTest, ACategoryOpensItsFeedAndTheBackKeyClosesOneAtATime) {
    NewsSelectLayer* layer = openChooser();
    ASSERT_NE(layer, nullptr);
    // Drops what opening the chooser recorded, so the calls checked below stem from the tap.
    host_test::takeCalls();
    ASSERT_TRUE(TestDriver::tap(categoryButton(3)));
    auto* feed = layer->getChildByTag<KindeloLayer>(KindeloLayer::kTag);
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->getLocalZOrder(), KindeloLayer::kZ);
    // The button's tag is carried through: 3 picks the page address and also ends the event's
    // label, "news_3".
    EXPECT_EQ(feed->getStartUrl(), KindeloLayer::pageAddress(3));
    // One window height down is just out of sight. The feed stays there while showLoading covers
    // the wait.
    EXPECT_EQ(feed->getPosition(), Vec2(0, -win.height));
    EXPECT_EQ(feed->getContentSize(), win);
    const auto calls = host_test::takeCalls();
    EXPECT_THAT(calls, Contains("sendAnalyticsEvent(\"parents\", \"clicked\", \"news_3\", 0)"));
    EXPECT_THAT(calls, Contains("showLoading()"));

    TestDriver::pressBack();
    EXPECT_TRUE(feed->isClosing());
    TestDriver::stepSeconds(0.3f);
    // 0.3 seconds is enough for the chooser itself to leave, as the end of this test shows.
    // Finding it still on the menu proves that the key reached the feed alone.
    EXPECT_EQ(layer->getParent(), menu.get());
    TestDriver::stepSeconds(0.2f);
    // Half a second after the key the feed is gone, and the chooser has not moved.
    EXPECT_EQ(layer->getChildByTag(KindeloLayer::kTag), nullptr);
    EXPECT_EQ(layer->getPosition(), Vec2(0, 0));

    TestDriver::pressBack();
    TestDriver::stepSeconds(0.3f);
    EXPECT_EQ(layer->getParent(), nullptr);
    EXPECT_EQ(menu->getParent(), scene);
}

// The back button takes the chooser away; the close button the whole menu.
TEST_P(NewsSelectTest, BackButtonLeavesTheMenuCloseButtonClosesIt) {
    NewsSelectLayer* layer = openChooser();
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(TestDriver::tap(layer->getBackButton()));
    TestDriver::stepSeconds(0.5f);
    EXPECT_EQ(layer->getParent(), nullptr);
    // The menu must survive this step, since the second half opens a new chooser on it.
    EXPECT_EQ(menu->getParent(), scene);

    layer = openChooser();
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(TestDriver::tap(layer->getCloseButton()));
    TestDriver::stepSeconds(0.5f);
    // `menu` is a counted reference, so it can be asked for its parent even after it has been
    // taken out of the scene.
    EXPECT_EQ(menu->getParent(), nullptr);
}

}  // namespace
}  // namespace web_screen_test
