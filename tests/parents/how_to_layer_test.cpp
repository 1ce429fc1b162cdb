// The how-to screen on a phone: its topics on the parents' frame, a page for
// every topic (and one whose picture is missing), the page over the tiles,
// and the back button, the back key and the close button in both states.
#include "screens/parents/how_to_layer.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/audio/simple_audio_engine.h"
#include "engine/core/director.h"
#include "engine/render/screenshot.h"
#include "engine/textures/sprite_frame_cache.h"
#include "engine/ui/scroll_view.h"
#include "screens/parents/parents_screen_factories.h"
#include "tests/support/phone_screen_test.h"

namespace {

using engine::Size;
using engine::Vec2;
using engine::testing::TestDriver;

constexpr int kMenuTag = 4876, kSubTag = 2671, kSubZ = 200000;

// The fixture holds its own references to the menu and the screen, so both can still be asked
// about their parents after they have slid out and left the scene.
class HowToLayerTest : public test_support::PhoneScreenTest {
protected:
    void SetUp() override {
        PhoneScreenTest::SetUp();
        // A fatal failure here keeps the test body from running without its sprite frames.
        ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("phone/menu/menu.plist"));
        win = engine::Director::getInstance()->getWinSize();
    }
    void TearDown() override {
        // Both references are dropped before the base class tears down. Left to the destructor,
        // they would keep the nodes alive past that point.
        screen.reset();
        menu.reset();
        PhoneScreenTest::TearDown();
    }

    // A stand-in for the parents' menu with the screen slid in on it, at rest.
    void open() {
        menu = engine::Layer::create();
        scene->addChild(menu.get(), 100, kMenuTag);
        engine::Node* made = parents_screens::createHowTo();
        screen = dynamic_cast<HowToLayer*>(made);
        ASSERT_NE(screen, nullptr);
        screen->openOn(menu.get(), kSubZ, kSubTag);
        // One frame more than the slide lasts, so the slide is over and the screen stands at its
        // final place.
        TestDriver::stepSeconds(ParentsFrame::kSlideSeconds + TestDriver::kFrame);
        // Clears the sounds so far, so that later counts hold only what the test itself sets off.
        engine::SimpleAudioEngine::end();
    }
    // Looked up anew at each call, because changeImage puts a new scroll view in place of the old
    // one.
    engine::ScrollView* page() const {
        return screen->getHowToContent()->getChildByTag<engine::ScrollView>(HowToContent::kPageTag);
    }

    Size win;
    engine::RefPtr<engine::Layer> menu;
    engine::RefPtr<HowToLayer> screen;
};

TEST_F(HowToLayerTest, TopicsOnTheFrameWithAPictureInPlaceOfTheWhite) {
    open();
    // The screen's own colour is fully transparent, which lets the picture behind the tiles show.
    EXPECT_EQ(screen->getOpacity(), 0);
    ASSERT_NE(screen->getTitle(), nullptr);
    // Three levels matter here: tiles at 0, the page viewer at 100, title, header and buttons at
    // 1000. A page therefore covers the tiles but leaves back and close within reach.
    EXPECT_EQ(screen->getTitle()->getLocalZOrder(), 1000);
    EXPECT_EQ(screen->getHeader()->getLocalZOrder(), 1000);
    EXPECT_EQ(screen->getCloseButton()->getLocalZOrder(), 1000);
    ASSERT_NE(screen->getBackButton(), nullptr);
    EXPECT_EQ(screen->getBackButton()->getLocalZOrder(), 1000);

    // The backdrop: the menu picture, unscaled, centred, under everything.
    engine::Sprite* backdrop = nullptr;
    // The backdrop is recognised by the file of its texture, as the test has no tag to find it by.
    for (engine::Node* child : screen->getChildren()) {
        auto* sprite = dynamic_cast<engine::Sprite*>(child);
        if (sprite && sprite->getTexture() &&
            sprite->getTexture()->getPath().ends_with("phone/how_to/how-to_menu.jpg"))
            backdrop = sprite;
    }
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(backdrop->getPosition(), Vec2(win.width / 2, win.height / 2));
    EXPECT_EQ(backdrop->getScale(), 1);
    EXPECT_EQ(backdrop->getLocalZOrder(), 0);

    // The grid: items 1 to 7, then 9 in the last cell; no item 8.
    struct Cell {
        int column, row, item;
        std::string normal, pressed;
    };
    const std::string files = std::string(TP_RESOURCE_DIR) + "phone/how_to/";
    const Cell cells[] = {
        {0, 0, 1, "icon_howto_01.png", "icon_howto_01_on.png"},
        {1, 0, 2, "icon_howto_02.png", "icon_howto_02_on.png"},
        {2, 0, 3, "icon_howto_03.png", "icon_howto_03_on.png"},
        {3, 0, 4, "icon_howto_04.png", "icon_howto_04_on.png"},
        {0, 1, 5, "icon_howto_05.png", "icon_howto_05_on.png"},
        {1, 1, 6, "icon_howto_06.png", "icon_howto_06_on.png"},
        {2, 1, 7, "icon_howto_07.png", "icon_howto_07_on.png"},
        {3, 1, 9, "phone/how_to/icon_asobikata.png", "phone/how_to/icon_asobikata_on.png"},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.item);
        // A tile's tag is its item number, and the same number picks the page it opens.
        auto* tile = screen->getChildByTag<engine::Button>(c.item);
        ASSERT_NE(tile, nullptr);
        // The expected place comes from the frame's own grid, so the test follows if that layout
        // changes.
        EXPECT_EQ(tile->getPosition(), ParentsFrame::tilePosition(false, win, c.column, c.row));
        EXPECT_EQ(tile->getScale(), 0.75f);
        EXPECT_EQ(tile->getLocalZOrder(), 0);
        EXPECT_TRUE(tile->getNormalFile().ends_with(c.normal)) << tile->getNormalFile();
        EXPECT_TRUE(tile->getPressedFile().ends_with(c.pressed)) << tile->getPressedFile();
        EXPECT_EQ(tile->getDisabledFile(), tile->getPressedFile());
        EXPECT_NE(tile->getNormalPicture(), nullptr);
        EXPECT_NE(tile->getPressedPicture(), nullptr);
    }
    // The numbering has a gap: the last cell goes from 7 straight to 9.
    EXPECT_EQ(screen->getChildByTag(8), nullptr);

    // The page viewer covers the window above the tiles, below the frame.
    HowToContent* content = screen->getHowToContent();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->getParent(), screen.get());
    EXPECT_EQ(content->getLocalZOrder(), 100);
    // Anchored at its top centre and placed at the window's top centre with the window's size, its
    // lower left corner falls on (0, 0).
    EXPECT_EQ(content->getAnchorPoint(), Vec2(0.5f, 1));
    EXPECT_EQ(content->getPosition(), Vec2(win.width / 2, win.height));
    EXPECT_EQ(content->getBoundingBox().origin, Vec2(0, 0));
    EXPECT_EQ(content->getContentSize(), win);
    EXPECT_FALSE(content->isShow());
}

TEST_F(HowToLayerTest, EachTopicShowsItsPageWithThePicturesTopAtTheWindowsTop) {
    open();
    for (int item : {1, 2, 3, 4, 5, 6, 7, 9}) {
        SCOPED_TRACE(item);
        // Reset in each round, so the count of one belongs to this tap alone.
        engine::SimpleAudioEngine::end();
        ASSERT_TRUE(TestDriver::tap(screen->getChildByTag(item)));
        EXPECT_EQ(playing("button.mp3"), 1);
        EXPECT_EQ(playing("close.mp3"), 0);
        EXPECT_TRUE(screen->getHowToContent()->isShow());
        engine::ScrollView* view = page();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->getPosition(), Vec2(0, 0));
        EXPECT_EQ(view->getViewSize(), win);
        // No direction and no bounce: the scroll view serves as a holder for the page, and the
        // drag below must not move it.
        EXPECT_EQ(view->getDirection(), engine::ScrollView::Direction::NONE);
        EXPECT_FALSE(view->isBounceable());

        // The coloured layer is the scroll view's container, and the picture is its only child.
        auto* backdrop = dynamic_cast<engine::LayerColor*>(view->getContainer());
        ASSERT_NE(backdrop, nullptr);
        EXPECT_EQ(backdrop->getColor(), engine::Color3B(255, 245, 239));
        EXPECT_EQ(backdrop->getOpacity(), 255);
        ASSERT_EQ(backdrop->getChildrenCount(), 1u);
        auto* picture = dynamic_cast<engine::Sprite*>(backdrop->getChildren().front());
        ASSERT_NE(picture, nullptr);
        char name[32];
        // The number is padded to two digits: item 3 gives how-to_03.jpg.
        std::snprintf(name, sizeof name, "phone/how_to/how-to_%02d.jpg", item);
        EXPECT_TRUE(picture->getTexture()->getPath().ends_with(name)) << picture->getTexture()->getPath();
        const float h = picture->getContentSize().height;
        // Makes sure that the offset checked below is negative, so that a page wrongly aligned to
        // the window's bottom would be noticed.
        ASSERT_GT(h, win.height);  // the packaged pages are taller than the window
        EXPECT_EQ(picture->getAnchorPoint(), Vec2(0.5f, 1));
        EXPECT_EQ(picture->getPosition(), Vec2(win.width / 2, h));
        EXPECT_EQ(view->getContentSize(), Size(win.width, h));
        // The container is lowered by what the picture has too much. With a window 640 high and a
        // picture of 1000, the offset is -360 and the top edge lands at 1000 - 360 = 640.
        EXPECT_EQ(view->getContentOffset(), Vec2(0, win.height - h));
        // The picture's top edge on the window's top.
        EXPECT_NEAR(picture->convertToWorldSpace(Vec2(0, h)).y, win.height, 0.01f);

        // A drag leaves the page where it is.
        TestDriver::drag({win.width / 2, win.height / 2}, {win.width / 2, 40});
        EXPECT_EQ(view->getContentOffset(), Vec2(0, win.height - h));
        // Needed before the next round, because the tiles do not answer while a page is shown.
        screen->getHowToContent()->clear();
        EXPECT_FALSE(screen->getHowToContent()->isShow());
    }
}

TEST_F(HowToLayerTest, APageWhosePictureIsMissingShowsItsBackdropOnly) {
    open();
    HowToContent* content = screen->getHowToContent();
    // There is no picture of page 8.
    ASSERT_FALSE(engine::FileUtils::getInstance()->isFileExist(HowToContent::pagePicture(8)));
    // Called directly, as no tile leads to item 8.
    content->changeImage(8);
    ASSERT_TRUE(content->isShow());
    engine::ScrollView* view = page();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getContainer()->getChildrenCount(), 0u);
    // Without a picture to measure, the page takes the window's size and needs no offset.
    EXPECT_EQ(view->getContentSize(), win);
    EXPECT_EQ(view->getContentOffset(), Vec2(0, 0));
    TestDriver::stepFrames();

    // The whole window below the header is the page's backdrop.
    const engine::Framebuffer frame = engine::renderFrame();
    // Scales window units to framebuffer pixels. Node heights count from the bottom and pixel rows
    // from the top, hence win.height - p.y below.
    const float sx = frame.getWidth() / win.width, sy = frame.getHeight() / win.height;
    // Two points lie near the side edges to show that the colour reaches across the window; the
    // highest stops at 0.7 of its height to stay clear of the header.
    for (Vec2 p : {Vec2(2, 2), Vec2(win.width / 2, win.height / 2), Vec2(win.width - 2, win.height * 0.7f)}) {
        SCOPED_TRACE(p.x);
        EXPECT_EQ(frame.getPixel(static_cast<int>(p.x * sx), static_cast<int>((win.height - p.y) * sy)),
                  engine::Color4B(255, 245, 239, 255));
    }
    // The back button still takes it away.
    ASSERT_TRUE(TestDriver::tap(screen->getBackButton()));
    // The page goes only after the button's feedback, so the test lets that run out first.
    TestDriver::stepSeconds(0.2f);
    EXPECT_FALSE(content->isShow());
}

TEST_F(HowToLayerTest, APageReplacesTheShownOneAndTilesBeneathItDoNothing) {
    open();
    HowToContent* content = screen->getHowToContent();
    // Pages are changed directly here, since a tile would not answer while one is shown.
    content->changeImage(2);
    engine::ScrollView* first = page();
    content->changeImage(3);
    // A single child shows that the old page was removed and not merely covered.
    ASSERT_EQ(content->getChildrenCount(), 1u);
    // The old pointer is only compared, not followed, as its page has been replaced.
    EXPECT_NE(page(), first);

    // A tap where a tile lies under the page: no sound, the same page.
    engine::ScrollView* shown = page();
    engine::SimpleAudioEngine::end();
    for (int item : {1, 9}) {
        TestDriver::tap(TestDriver::centreOf(screen->getChildByTag(item)));
        // Calls the handler itself as well, past the routing of touches, so the handler too must
        // refuse while a page is shown.
        screen->onItemBtn(screen->getChildByTag(item), engine::Widget::TouchEventType::ENDED);
    }
    TestDriver::stepFrames();
    EXPECT_EQ(page(), shown);
    EXPECT_EQ(content->getChildrenCount(), 1u);
    EXPECT_TRUE(engine::SimpleAudioEngine::getInstance()->getPlayingEffects().empty());
    // Began, moved and cancelled touches of a tile do nothing either.
    content->clear();
    // The page is gone now, so only the kind of touch can hold the tile back: it acts on ENDED
    // alone.
    for (auto type : {engine::Widget::TouchEventType::BEGAN, engine::Widget::TouchEventType::MOVED,
                      engine::Widget::TouchEventType::CANCELED})
        screen->onItemBtn(screen->getChildByTag(1), type);
    EXPECT_FALSE(content->isShow());
    EXPECT_TRUE(engine::SimpleAudioEngine::getInstance()->getPlayingEffects().empty());
}

TEST_F(HowToLayerTest, BackFromAPageToTheTopicsThenToTheMenu) {
    open();
    ASSERT_TRUE(TestDriver::tap(screen->getChildByTag(5)));
    engine::SimpleAudioEngine::end();
    engine::Button* back = screen->getBackButton();

    // With a page: the close sound at the release, the feedback, then the
    // page goes and the screen stays.
    ASSERT_TRUE(TestDriver::tap(back));
    EXPECT_EQ(playing("close.mp3"), 1);
    EXPECT_TRUE(screen->isFeedbackRunning());
    // The page must still be there while the feedback runs; it goes at the end of it.
    EXPECT_TRUE(screen->getHowToContent()->isShow());
    TestDriver::stepSeconds(0.15f);
    EXPECT_FALSE(screen->getHowToContent()->isShow());
    EXPECT_NEAR(back->getScale(), 0.9f, 0.001f);
    // No slide was started, so this press took away the page and left the screen open.
    EXPECT_EQ(screen->getActionByTag(ParentsFrame::kSlideOutActionTag), nullptr);
    EXPECT_EQ(playing("close.mp3"), 1);
    EXPECT_EQ(screen->getParent(), menu.get());

    // The tiles answer again.
    ASSERT_TRUE(TestDriver::tap(screen->getChildByTag(9)));
    EXPECT_TRUE(screen->getHowToContent()->isShow());
    // Taken away by hand, so that the next press of back finds no page and takes the other path.
    screen->getHowToContent()->clear();
    engine::SimpleAudioEngine::end();

    // Without a page: the sound, and the screen slides out at once without
    // feedback; the menu stays.
    ASSERT_TRUE(TestDriver::tap(back));
    EXPECT_EQ(playing("close.mp3"), 1);
    EXPECT_FALSE(screen->isFeedbackRunning());
    EXPECT_NE(screen->getActionByTag(ParentsFrame::kSlideOutActionTag), nullptr);
    TestDriver::stepSeconds(ParentsFrame::kSlideSeconds + TestDriver::kFrame);
    // The fixture's reference keeps the removed screen alive, and with it the back button read on
    // the next line.
    EXPECT_EQ(screen->getParent(), nullptr);
    EXPECT_NEAR(back->getScale(), 0.9f, 0.001f);  // as the page's back left it
    EXPECT_EQ(menu->getParent(), scene);
}

TEST_F(HowToLayerTest, TheBackKeyAndTheCloseButtonEndTheScreenWithOrWithoutAPage) {
    // The back key does not stop at the page as the back button does: with or without a page, one
    // press ends the screen.
    struct Case {
        const char* name;
        bool page;
        bool closeButton;
    };
    const Case cases[] = {
        {"back key on a page", true, false},
        {"back key on the topics", false, false},
        {"close on a page", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        if (c.page) screen->getHowToContent()->changeImage(1);
        engine::SimpleAudioEngine::end();
        if (c.closeButton) {
            ASSERT_TRUE(TestDriver::tap(screen->getCloseButton()));
            // Only the close button gets this wait before the slide is looked for; after the back
            // key the slide is expected at once.
            TestDriver::stepSeconds(0.15f);
        } else {
            TestDriver::pressBack();
        }
        EXPECT_EQ(playing("close.mp3"), 1);
        // The back key ends the screen; the close button the whole menu.
        engine::Node* leaving = c.closeButton ? static_cast<engine::Node*>(menu.get()) : screen.get();
        EXPECT_NE(leaving->getActionByTag(ParentsFrame::kSlideOutActionTag), nullptr);
        TestDriver::stepSeconds(ParentsFrame::kSlideSeconds + TestDriver::kFrame);
        EXPECT_EQ(leaving->getParent(), nullptr);
        // The screen leaves as a child of the sliding menu and is not taken off it.
        if (c.closeButton) EXPECT_EQ(screen->getParent(), menu.get());
        // After the back key the menu is still in the scene. It is removed and both references are
        // dropped, so that the next open() starts from an empty place.
        menu->removeFromParent();
        screen.reset();
        menu.reset();
        TestDriver::stepFrames();
    }
}

}  // namespace
