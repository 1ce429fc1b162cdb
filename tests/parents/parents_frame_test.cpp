/*
 * Checks the frame shared by the parents' screens: its header, title, buttons and tile grid, its
 * slides, and how it takes touches and the back key. A small screen derived from the frame adds
 * two tiles that note their releases, and the tests build it in a menu style or a sub-screen
 * style. openMenuAndSub() stacks one on the other, which is the state from which closing, going
 * back and covered touches are tried. Time moves only when a test steps frames, so positions and
 * scales can be checked in the middle of a movement.
 */
#include "screens/parents/parents_frame.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_host.h"
#include "tests/support/phone_screen_test.h"
#include "engine/audio/simple_audio_engine.h"
#include "engine/core/director.h"
#include "engine/events/event_dispatcher.h"
#include "engine/events/event_listener_touch.h"
#include "engine/events/input.h"
#include "engine/platform/file_utils.h"
#include "engine/render/screenshot.h"
#include "engine/scene/scene.h"
#include "engine/testing/test_driver.h"
#include "engine/textures/sprite_frame_cache.h"
#include "engine/textures/texture_cache.h"
#include "widgets/tap_test.h"

namespace {

using engine::Size;
using engine::Vec2;
using engine::testing::TestDriver;

// Sub-screens lie above everything of the menu, its close button included.
constexpr int kSubZ = 200000;

// A screen on the frame with the common behaviour and two tiles that record
// their releases.
class TestScreen : public ParentsFrame {
public:
    // The tiles get tags 1 and 2 in columns 0 and 1 of the first row. The vector is kept as a
    // pointer, so it has to outlive the screen; null records nothing.
    bool init(const ParentsFrameStyle& style, std::vector<int>* taps) {
        if (!initFrame(style)) return false;
        for (int c = 0; c < 2; ++c)
            addTile(c, 0, "icon_baseA.png", "icon_baseB.png", c + 1,
                    [taps](engine::Ref* sender, engine::Widget::TouchEventType type) {
                        // Counts a release on the tile; presses, moves and cancelled touches leave
                        // no entry.
                        if (type == engine::Widget::TouchEventType::ENDED && taps)
                            taps->push_back(static_cast<engine::Node*>(sender)->getTag());
                    });
        return true;
    }
};

// The menu is the lowest level, so it has no back button; its z orders stay at their defaults.
ParentsFrameStyle menuStyle() {
    ParentsFrameStyle s;
    s.titleFrame = "header_menu.png";
    s.hasBackButton = false;
    return s;
}
// The buttons lie above the header and title, so neither can cover them.
ParentsFrameStyle subStyle() {
    ParentsFrameStyle s;
    s.headerZ = 1000;
    s.titleFrame = "header_03.png";
    s.titleZ = 1000;
    s.closeZ = 10000;
    s.backZ = 10000;
    return s;
}

// A running scene, the build's resources and the parents' sheet on a phone.
class ParentsFrameTest : public test_support::PhoneScreenTest {
protected:
    void SetUp() override {
        PhoneScreenTest::SetUp();
        // The frame's pictures are looked up by name in this sheet, so it must be loaded before a
        // screen is made.
        ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("phone/menu/menu.plist"));
        win = engine::Director::getInstance()->getWinSize();
    }
    void TearDown() override {
        // Releases the screens while the engine is still up, before the base teardown.
        menu.reset();
        sub.reset();
        PhoneScreenTest::TearDown();
    }

    engine::RefPtr<TestScreen> make(const ParentsFrameStyle& style, std::vector<int>* tapsTo = nullptr) {
        auto* screen = new TestScreen;
        EXPECT_TRUE(screen->init(style, tapsTo ? tapsTo : &taps));
        // Hands the creating reference to the pool; the returned pointer holds its own, so the
        // screen lives on after the pool is emptied and after it has left the scene.
        screen->autorelease();
        return engine::RefPtr<TestScreen>(screen);
    }
    // The menu on the scene, a sub-screen slid in on it, both at rest.
    void openMenuAndSub() {
        // The menu records into its own vector, so a touch that falls through the sub-screen shows
        // up there and not among the sub-screen's taps.
        menu = make(menuStyle(), &menuTaps);
        scene->addChild(menu.get(), 100, 4876);
        sub = make(subStyle());
        sub->openOn(menu.get(), kSubZ, 2671);
        TestDriver::stepSeconds(ParentsFrame::kSlideSeconds + 0.05f);
        // Clears the sounds played so far, so that the counts of close.mp3 start from zero in each
        // pass.
        engine::SimpleAudioEngine::end();
    }

    Size win;
    engine::RefPtr<TestScreen> menu, sub;
    std::vector<int> taps, menuTaps;
};

TEST_F(ParentsFrameTest, BuildsTheFrameWithTheScreensValues) {
    // The expected inset of 5 holds for phones narrower than this width; a wider window would fail
    // below for the wrong reason.
    ASSERT_LT(win.width, ParentsFrame::kWidePhoneWidth);
    struct Case {
        const char* name;
        ParentsFrameStyle style;
    };
    ParentsFrameStyle labelled = subStyle();
    // An empty frame name means no title picture, for screens that show their title as text.
    labelled.titleFrame.clear();
    const Case cases[] = {{"menu", menuStyle()}, {"sub-screen", subStyle()}, {"text title", labelled}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::RefPtr<TestScreen> screen = make(c.style);
        EXPECT_EQ(screen->getContentSize(), win);
        EXPECT_EQ(screen->getColor(), engine::Color3B::WHITE);
        EXPECT_EQ(screen->getOpacity(), 255);

        engine::Sprite* header = screen->getHeader();
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->getAnchorPoint(), Vec2(0.5f, 1));
        EXPECT_EQ(header->getScaleX(), 1.02f);
        EXPECT_EQ(header->getScaleY(), 1);
        // Anchored at its top centre and placed 2 above the window's edge, so the header reaches
        // past the top.
        EXPECT_EQ(header->getPosition(), Vec2(win.width / 2, win.height + 2));
        EXPECT_EQ(header->getLocalZOrder(), c.style.headerZ);
        EXPECT_GT(header->getContentSize().width, 0);

        if (c.style.titleFrame.empty()) {
            EXPECT_EQ(screen->getTitle(), nullptr);
        } else {
            ASSERT_NE(screen->getTitle(), nullptr);
            EXPECT_EQ(screen->getTitle()->getPosition(), Vec2(win.width / 2, win.height - 34));
            EXPECT_EQ(screen->getTitle()->getLocalZOrder(), c.style.titleZ);
            EXPECT_GT(screen->getTitle()->getContentSize().width, 0);
        }

        engine::Button* close = screen->getCloseButton();
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->getNormalFile(), "tojiru_Btn.png");
        EXPECT_EQ(close->getPressedFile(), "tojiru_Btn.png");
        EXPECT_EQ(close->getDisabledFile(), "tojiru_Btn.png");
        EXPECT_NE(close->getNormalPicture(), nullptr);
        EXPECT_EQ(close->getAnchorPoint(), Vec2(1, 1));
        EXPECT_EQ(close->getPosition(), Vec2(win.width - 5, win.height - 5));
        EXPECT_EQ(close->getLocalZOrder(), c.style.closeZ);

        engine::Button* back = screen->getBackButton();
        if (!c.style.hasBackButton) {
            EXPECT_EQ(back, nullptr);
        } else {
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->getNormalFile(), "modoru_Btn.png");
            EXPECT_EQ(back->getDisabledFile(), "modoru_Btn.png");
            EXPECT_NE(back->getNormalPicture(), nullptr);
            EXPECT_EQ(back->getAnchorPoint(), Vec2(0, 1));
            EXPECT_EQ(back->getPosition(), Vec2(5, win.height - 5));
            EXPECT_EQ(back->getLocalZOrder(), c.style.backZ);
        }

        // Phone tiles: 270 apart, the first row 225 below the top, at 0.75.
        for (int tag = 1; tag <= 2; ++tag) {
            auto* tile = screen->getChildByTag<engine::Button>(tag);
            ASSERT_NE(tile, nullptr);
            // Columns are centred on the window: tag 1 in column 0 lies 1.5 steps left of the
            // middle, -405, and tag 2 lies at -135.
            EXPECT_EQ(tile->getPosition(), Vec2(win.width / 2 + (tag - 1 - 1.5f) * 270, win.height - 225));
            EXPECT_EQ(tile->getScale(), 0.75f);
            EXPECT_EQ(tile->getNormalFile(), "icon_baseA.png");
            EXPECT_EQ(tile->getPressedFile(), "icon_baseB.png");
            EXPECT_EQ(tile->getDisabledFile(), "icon_baseB.png");
        }
        // The phone grid has columns 0 to 3 and rows 0 and 1. Column 4 and row 2 are refused with
        // null, and no child is added.
        EXPECT_EQ(screen->addTile(4, 0, "icon_baseA.png", "icon_baseB.png", 9, nullptr), nullptr);
        EXPECT_EQ(screen->addTile(0, 2, "icon_baseA.png", "icon_baseB.png", 9, nullptr), nullptr);
        EXPECT_EQ(screen->getChildByTag(9), nullptr);
    }
}

TEST_F(ParentsFrameTest, AScreenWithoutTheWhiteDrawsNothingOfItsOwn) {
    struct Case {
        const char* name;
        bool white;
        engine::Color4B middle;  // premultiplied, over transparent black
    };
    const Case cases[] = {{"white", true, {255, 255, 255, 255}}, {"without", false, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParentsFrameStyle style = subStyle();
        style.whiteBackdrop = c.white;
        engine::RefPtr<TestScreen> screen = make(style);
        scene->addChild(screen.get());
        // An opacity of 0 applies to the screen's own white alone; its header is still drawn, as
        // the last pixel check shows.
        EXPECT_EQ(screen->getOpacity(), c.white ? 255 : 0);
        EXPECT_EQ(screen->getContentSize(), win);
        ASSERT_NE(screen->getHeader(), nullptr);
        ASSERT_NE(screen->getCloseButton(), nullptr);
        // Pixel rows count from the top, unlike node positions: height - 20 is near the bottom
        // edge, and 5 is within the header.
        const engine::Framebuffer frame = engine::renderNode(screen.get());
        // Below the tiles, away from every part of the frame.
        EXPECT_EQ(frame.getPixel(static_cast<int>(win.width / 2), static_cast<int>(win.height - 20)), c.middle);
        // The header is drawn either way.
        EXPECT_EQ(frame.getPixel(static_cast<int>(win.width / 2), 5).a, 255);
        // Takes the screen off before the next case adds its own.
        screen->removeFromParent();
    }
}

TEST_F(ParentsFrameTest, TilesFromSpriteFramesOrPictureFiles) {
    engine::RefPtr<TestScreen> screen = make(subStyle());
    const std::string normal = ParentsFrame::uiPicture("how_to/icon_asobikata.png");
    const std::string pressed = ParentsFrame::uiPicture("how_to/icon_asobikata_on.png");
    engine::Button* fromFiles =
        screen->addTile(3, 1, normal, pressed, 9, nullptr, 5, engine::TextureResType::LOCAL);
    ASSERT_NE(fromFiles, nullptr);
    EXPECT_NE(fromFiles->getNormalPicture(), nullptr);
    EXPECT_NE(fromFiles->getPressedPicture(), nullptr);
    // The pressed picture also serves as the disabled one.
    EXPECT_EQ(fromFiles->getDisabledFile(), pressed);
    EXPECT_EQ(fromFiles->getPosition(), ParentsFrame::tilePosition(false, win, 3, 1));
    EXPECT_EQ(fromFiles->getScale(), 0.75f);
    EXPECT_EQ(fromFiles->getLocalZOrder(), 5);
    // A frame name is not a file, nor a file a frame name.
    EXPECT_EQ(screen->addTile(2, 1, "icon_baseA.png", "icon_baseB.png", 8, nullptr, 0, engine::TextureResType::LOCAL)
                  ->getNormalPicture(),
              nullptr);
    // Without a type the names are taken as sprite frames, so file paths find no picture. The tile
    // is still created, as in the opposite case above.
    EXPECT_EQ(screen->addTile(1, 1, normal, pressed, 7, nullptr)->getNormalPicture(), nullptr);
}

TEST_F(ParentsFrameTest, LayoutOnTabletsAndPhones) {
    struct Case {
        const char* name;
        bool tablet;
        float width, height;
        bool narrowInset;
        float inset, drop;
    };
    // 1299 and 1300 pin the limit: a phone from 1300 on gets the wide inset of 40, unless the
    // narrow inset is asked for. Tablets use 30 and 15 at both widths.
    const Case cases[] = {
        {"phone", false, 1136, 640, false, 5, 5},
        {"phone just below 1300", false, 1299, 640, false, 5, 5},
        {"wide phone", false, 1300, 640, false, 40, 5},
        {"wide phone, news chooser", false, 1400, 640, true, 5, 5},
        {"tablet", true, 2048, 1536, false, 30, 15},
        {"wide tablet", true, 2732, 1536, false, 30, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Size s(c.width, c.height);
        // The two buttons mirror each other: the same inset from the right edge for close and from
        // the left for back.
        EXPECT_EQ(ParentsFrame::closeButtonPosition(c.tablet, s, c.narrowInset),
                  Vec2(c.width - c.inset, c.height - c.drop));
        EXPECT_EQ(ParentsFrame::backButtonPosition(c.tablet, s, c.narrowInset), Vec2(c.inset, c.height - c.drop));
        EXPECT_EQ(ParentsFrame::headerPosition(s), Vec2(c.width / 2, c.height + 2));
        EXPECT_EQ(ParentsFrame::titlePosition(c.tablet, s).y, c.height - (c.tablet ? 74 : 34));
    }
    // Tablet grid: the last tile of the second row.
    EXPECT_EQ(ParentsFrame::tilePosition(true, Size(2048, 1536), 3, 1), Vec2(1024 + 750, 1536 - 570 - 550));
    // On a phone, column 0 lies 1.5 * 270 = 405 left of the middle and the second row 270 below
    // the first. The tablet's steps are 500 across, which gives 750 for the last column, and 550
    // down.
    EXPECT_EQ(ParentsFrame::tilePosition(false, Size(1136, 640), 0, 1), Vec2(568 - 405, 640 - 225 - 270));
}

TEST_F(ParentsFrameTest, SlidesInFromBelowAndOutBeforeRemoval) {
    menu = make(menuStyle());
    scene->addChild(menu.get());
    sub = make(subStyle());
    sub->openOn(menu.get(), kSubZ, 2671);
    EXPECT_EQ(sub->getParent(), menu.get());
    EXPECT_EQ(sub->getTag(), 2671);
    EXPECT_EQ(sub->getLocalZOrder(), kSubZ);
    // openOn() puts the screen one window height down right away, before a frame has run, so it is
    // not seen in its final place first.
    EXPECT_EQ(sub->getPosition(), Vec2(0, -win.height));

    // Constant speed: halfway at 0.1 s, in place at 0.2 s.
    TestDriver::stepSeconds(0.1f);
    EXPECT_NEAR(sub->getPosition().y, -win.height / 2, 1);
    // It takes touches while it slides: a press released before the tile
    // moved on reaches it.
    const Vec2 tile = TestDriver::centreOf(sub->getChildByTag(1));
    TestDriver::touchDown(tile);
    TestDriver::touchUp(tile);
    EXPECT_THAT(taps, ::testing::ElementsAre(1));
    TestDriver::stepSeconds(0.1f);
    EXPECT_NEAR(sub->getPosition().y, 0, 0.01f);
    // A finished slide leaves no action behind that could still move the screen.
    EXPECT_EQ(sub->getNumberOfRunningActions(), 0u);

    // Out: a second request while leaving changes nothing.
    sub->slideOut();
    TestDriver::stepSeconds(0.1f);
    // Had the second request restarted the slide, the screen would be about halfway down after the
    // next 0.1 s. The checks below find it at the bottom and removed.
    sub->slideOut();
    EXPECT_NEAR(sub->getPosition().y, -win.height / 2, 1);
    EXPECT_EQ(sub->getParent(), menu.get());
    TestDriver::stepSeconds(0.1f);
    // One more frame, because the removal follows the movement.
    TestDriver::stepFrames();
    EXPECT_EQ(sub->getParent(), nullptr);
    EXPECT_NEAR(sub->getPosition().y, -win.height, 0.01f);
    EXPECT_EQ(sub->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(menu->getParent(), scene);
}

TEST_F(ParentsFrameTest, CloseLeavesTheParentsAreaAndBackStepsOneLevel) {
    struct Case {
        const char* name;
        bool close;
        int soundsAtPress;
    };
    // Close sounds as soon as it is released, back only when its feedback ends. After the feedback
    // both have played once.
    const Case cases[] = {{"close", true, 1}, {"back", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openMenuAndSub();
        engine::Button* button = c.close ? sub->getCloseButton() : sub->getBackButton();
        ASSERT_TRUE(TestDriver::tap(button));
        // A second release during the feedback is ignored.
        ASSERT_TRUE(TestDriver::tap(button));
        EXPECT_EQ(playing("close.mp3"), c.soundsAtPress);
        // While the feedback runs the button's release starts nothing new, which is why the second
        // tap adds no sound.
        EXPECT_TRUE(sub->isFeedbackRunning());

        // Feedback: up to 1.1 in 0.05 s, down to 0.9 in 0.1 s, then the action.
        // The second tap stepped the first frame of it.
        TestDriver::stepFrames(2);
        // With the frame stepped by the second tap, three frames have run, which is the 0.05 s of
        // the upward part.
        EXPECT_NEAR(button->getScale(), 1.1f, 0.01f);
        // Nothing slides until the feedback is over.
        EXPECT_EQ(menu->getNumberOfRunningActions(), 0u);
        EXPECT_EQ(sub->getNumberOfRunningActions(), 0u);
        TestDriver::stepSeconds(0.1f);
        EXPECT_NEAR(button->getScale(), 0.9f, 0.001f);
        EXPECT_FALSE(sub->isFeedbackRunning());
        EXPECT_EQ(playing("close.mp3"), 1);

        // Close moves the menu and carries the sub-screen along as its child; back moves the
        // sub-screen and leaves the menu in place.
        engine::Node* leaving = c.close ? static_cast<engine::Node*>(menu.get()) : sub.get();
        engine::Node* staying = c.close ? static_cast<engine::Node*>(sub.get()) : menu.get();
        EXPECT_NE(leaving->getActionByTag(ParentsFrame::kSlideOutActionTag), nullptr);
        EXPECT_EQ(staying->getNumberOfRunningActions(), 0u);
        // The slide plus one frame for the removal.
        TestDriver::stepSeconds(ParentsFrame::kSlideSeconds + TestDriver::kFrame);
        EXPECT_EQ(button->getScale(), 0.9f);
        if (c.close) {
            // The sub-screen leaves with the menu.
            EXPECT_EQ(menu->getParent(), nullptr);
            EXPECT_EQ(sub->getParent(), menu.get());
        } else {
            EXPECT_EQ(sub->getParent(), nullptr);
            EXPECT_EQ(menu->getParent(), scene);
            EXPECT_EQ(menu->getPosition(), Vec2(0, 0));
            // After back the menu is still on the scene and would lie under the one the next pass
            // opens.
            menu->removeFromParent();
        }
        EXPECT_EQ(playing("close.mp3"), 1);
    }
}

TEST_F(ParentsFrameTest, EveryTouchIsTakenAndTilesReachTheScreen) {
    std::vector<std::string> heard;
    // Registers listeners that would hear any touch the screens let through; they have to stay
    // silent until the menu is removed.
    listenBelowTheScreen(heard);
    openMenuAndSub();

    const Vec2 tile1 = TestDriver::centreOf(sub->getChildByTag(1));
    const Vec2 tile2 = TestDriver::centreOf(sub->getChildByTag(2));
    const Vec2 points[] = {
        {5, 5},                                        // bottom corner
        {(tile1.x + tile2.x) / 2, tile1.y},            // between two tiles
        {win.width / 2, win.height - 10},              // on the header
    };
    // None of these points is on a tile or a button, so an entry in taps or in heard would mean
    // the screen let a touch go astray.
    for (const Vec2& p : points) TestDriver::tap(p);
    TestDriver::drag({5, 5}, {win.width / 2, 200});
    ASSERT_TRUE(TestDriver::tap(sub->getChildByTag(2)));
    ASSERT_TRUE(TestDriver::tap(sub->getChildByTag(1)));
    // The menu's tile under the sub-screen's: the covering one takes it.
    ASSERT_TRUE(TestDriver::tap(menu->getChildByTag(1)));
    EXPECT_TRUE(heard.empty()) << heard.size();
    // The third entry comes from the tap aimed at the menu's tile. The sub-screen's tile 1 lies at
    // the same place above it and takes the touch.
    EXPECT_THAT(taps, ::testing::ElementsAre(2, 1, 1));
    EXPECT_TRUE(menuTaps.empty());
    EXPECT_EQ(sub->getParent(), menu.get());
    EXPECT_EQ(menu->getParent(), scene);

    // Tap versus drag: the straight distance from the press to the release.
    auto* tile = sub->getChildByTag<engine::Button>(1);
    // A diagonal of 12 and 12 is a distance of about 17 and still a tap; 15 and 15 is about 21 and
    // a drag, so the limit lies between them.
    TestDriver::drag(tile1, tile1 + Vec2(12, 12));
    EXPECT_TRUE(isTap(tile));
    TestDriver::drag(tile1, tile1 + Vec2(15, 15));
    EXPECT_FALSE(isTap(tile));

    // The control for the check above: with the screens gone, the same kind of tap reaches both
    // listeners, so the earlier silence was the screens' doing.
    menu->removeFromParent();
    TestDriver::tap(Vec2{5, 5});
    EXPECT_THAT(heard, ::testing::ElementsAre("below", "last"));
}

TEST_F(ParentsFrameTest, BackKeySlidesTheScreenOutAndOtherKeysDoNothing) {
    // Added straight to the scene without openOn(), so it stands in place with no slide running.
    sub = make(subStyle());
    scene->addChild(sub.get());
    for (auto key : {engine::EventKeyboard::KeyCode::KEY_BACKSPACE, engine::EventKeyboard::KeyCode::KEY_BACK}) {
        engine::input::keyPressed(key);
        engine::input::keyReleased(key);
    }
    // Only the back key counted, and only its release.
    EXPECT_EQ(playing("close.mp3"), 1);
    EXPECT_NE(sub->getActionByTag(ParentsFrame::kSlideOutActionTag), nullptr);
    // The key skips the button's feedback: the slide starts at once and the button does not move.
    EXPECT_EQ(sub->getBackButton()->getNumberOfRunningActions(), 0u);
    // A second press while the screen leaves sounds again but does not restart the slide, which
    // ends on time below.
    TestDriver::pressBack();
    EXPECT_EQ(playing("close.mp3"), 2);
    TestDriver::stepSeconds(ParentsFrame::kSlideSeconds + TestDriver::kFrame);
    EXPECT_EQ(sub->getParent(), nullptr);
    EXPECT_NEAR(sub->getPosition().y, -win.height, 0.01f);

    // Off stage, its listeners no longer hear the key.
    TestDriver::pressBack();
    EXPECT_EQ(playing("close.mp3"), 2);
    // Gone, it leaves no listener behind.
    ParentsFrame* raw = sub.get();
    sub.reset();
    // The old pointer serves as a bare address to look listeners up by; the screen behind it was
    // released, so it must not be dereferenced.
    EXPECT_TRUE(engine::Director::getInstance()->getEventDispatcher().getListenersForTarget(raw).empty());
}

}  // namespace
