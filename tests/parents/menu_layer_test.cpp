// The parents' menu through the test driver: its tiles and what they open,
// the offline refusals, the back key with and without an open screen, the
// close with its impression, and the parents' slides by themselves once and
// on the info tab every time.
#include "screens/parents/menu_layer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/network/http_client.h"
#include "engine/network/scripted_transport.h"
#include "engine/ui/message_box.h"
#include "net/download_manager.h"
#include "screens/children/screen_factories.h"
#include "services/data_manager.h"
#include "tests/support/stored_screen_test.h"

namespace {

namespace fs = std::filesystem;
using engine::Vec2;
using engine::network::HttpClient;
using engine::network::ScriptedTransport;
using engine::testing::TestDriver;

// A screen the menu opens, standing in for the real one.
class StandIn : public engine::Node {
public:
    explicit StandIn(std::string kind) : kind_(std::move(kind)) {}
    // The text belongs to the node, so the pointer holds only while the node lives.
    const char* kindName() const override { return kind_.c_str(); }

private:
    std::string kind_;
};

// Follows the engine's create() convention: the creating reference goes to the autorelease pool,
// so the node survives only if something, such as a parent, retains it.
engine::Node* makeStandIn(const std::string& kind) {
    auto* node = new StandIn(kind);
    node->init();
    node->autorelease();
    return node;
}

// Replaces the two places where the menu obtains screens with makers that record each request, so
// tests can tell whether a screen was asked for apart from whether one was added.
class MenuLayerTest : public test_support::StoredScreenTest {
protected:
    MenuLayerTest() : StoredScreenTest("menu-layer-test") {}

    void SetUp() override {
        StoredScreenTest::SetUp();
        // The tiles' pictures are frames of this sheet, so it must be loaded before a menu is
        // made. A fatal failure in SetUp skips the test body.
        ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("phone/menu/menu.plist"));
        // Requests go to a scripted transport instead of the network, and impressionsSent() reads
        // them back from it.
        useScriptedTransport();
        win = engine::Director::getInstance()->getWinSize();

        // The tag is recorded before the null answer is chosen, so a refused press leaves the list
        // empty while a press that yields no screen still shows up in it.
        MenuLayer::testTileScreens() = [this](int tag) -> engine::Node* {
            opened.push_back(tag);
            return giveNoScreen ? nullptr : makeStandIn("Tile" + std::to_string(tag));
        };
        screen_factories::testMakers().announcementSlides = [this](const AnnouncementCallback&, bool forParent) {
            slidesForParent.push_back(forParent);
            return makeStandIn("AnnouncementLayer");
        };
    }
    void TearDown() override {
        // Both hooks are global and capture this fixture, so they are cleared before it goes;
        // otherwise a later test would call into a destroyed object.
        MenuLayer::testTileScreens() = nullptr;
        screen_factories::testMakers() = {};
        StoredScreenTest::TearDown();
    }

    // A menu on the scene as the main scene adds it, at rest; the slides
    // already shown in this launch unless the test says otherwise.
    MenuLayer* openMenu(bool slidesShown = true) {
        // Must be stored before the menu is made and added, because that is when the menu decides
        // whether to open the slides by itself.
        DataManager::getInstance()->setBoolData(MenuLayer::kParentsSlidesShownKey, slidesShown);
        MenuLayer* menu = MenuLayer::create();
        // EXPECT, not ASSERT, because a fatal assertion cannot be used in a function that returns
        // a value. That is why the pointer is tested again below and callers check it too.
        EXPECT_NE(menu, nullptr);
        if (menu) scene->addChild(menu, 200000, 4876);
        TestDriver::stepFrames();
        // Forgets the sounds so far, so that playing() counts from zero for each menu, also when a
        // test opens several in a loop.
        engine::SimpleAudioEngine::end();
        return menu;
    }

    // Impression ids handed to the transport so far, waiting a little for
    // the client's worker.
    std::vector<std::string> impressionsSent(size_t atLeast) {
        std::vector<std::string> ids;
        // The limit keeps a missing report from hanging the test: after five seconds the ids found
        // so far are returned and the caller's expectation fails. A steady clock is not disturbed
        // by changes of the system time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        do {
            // The transport lists all its requests at each look, so the ids are collected afresh;
            // appending would count the same report again on every round.
            ids.clear();
            for (const auto& entry : transport->requests()) {
                if (entry.url.find("/impression_logs") == std::string::npos) continue;
                const std::string key = "impression_id=";
                const auto at = entry.body.find(key);
                if (at == std::string::npos) continue;
                const auto from = at + key.size();
                // If the id is the last field, find() gives npos and the length becomes huge,
                // which substr() cuts to the end of the body.
                ids.push_back(entry.body.substr(from, entry.body.find('&', from) - from));
            }
            // With atLeast 0 this leaves after the first look, without waiting.
            if (ids.size() >= atLeast) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (std::chrono::steady_clock::now() < deadline);
        return ids;
    }

    engine::Size win;
    // Tags of the tiles whose screen was asked for, in the order of the presses.
    std::vector<int> opened;
    // Makes the tile maker answer null, as for a tile that has no screen.
    bool giveNoScreen = false;
    // One entry for each time the slides were asked for, so its size also counts the openings.
    std::vector<bool> slidesForParent;
};

TEST_F(MenuLayerTest, BuildsTheTilesTheTabAndTheCloseButton) {
    MenuLayer* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getBackButton(), nullptr);
    ASSERT_NE(menu->getTitle(), nullptr);
    EXPECT_EQ(menu->getTitle()->getLocalZOrder(), 0);
    EXPECT_EQ(menu->getHeader()->getLocalZOrder(), 0);
    EXPECT_EQ(menu->getCloseButton()->getLocalZOrder(), 1000);

    struct Tile {
        int tag, column, row;
        bool enabled;
    };
    // A tag is row x 4 + column + 1, so 7 stands at column 2 of the second row. The place of 6,
    // column 1 of that row, stays empty, and 4 is present but disabled.
    const Tile tiles[] = {{1, 0, 0, true}, {2, 1, 0, true}, {3, 2, 0, true}, {4, 3, 0, false},
                          {5, 0, 1, true}, {7, 2, 1, true}, {8, 3, 1, true}};
    for (const Tile& t : tiles) {
        SCOPED_TRACE(t.tag);
        auto* tile = menu->getChildByTag<engine::Button>(t.tag);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->getPosition(), ParentsFrame::tilePosition(false, win, t.column, t.row));
        EXPECT_EQ(tile->getScale(), 0.75f);
        EXPECT_EQ(tile->getLocalZOrder(), 0);
        const std::string n = (t.tag < 10 ? "0" : "") + std::to_string(t.tag);
        EXPECT_EQ(tile->getNormalFile(), "icon_" + n + ".png");
        EXPECT_EQ(tile->getPressedFile(), "icon_" + n + "_on.png");
        EXPECT_EQ(tile->getDisabledFile(), "icon_" + n + "_on.png");
        EXPECT_NE(tile->getNormalPicture(), nullptr);
        EXPECT_EQ(tile->isEnabled(), t.enabled);
        // A disabled tile shows the same file as a pressed one, so the picture objects are
        // compared as well as the names.
        EXPECT_EQ(tile->getShownPicture(), t.enabled ? tile->getNormalPicture() : tile->getDisabledPicture());
    }
    EXPECT_EQ(menu->getChildByTag(6), nullptr);

    engine::Button* tab = menu->getInfoTab();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->getNormalFile(), "phone/main/tab_01.png");
    EXPECT_EQ(tab->getPressedFile(), "phone/main/tab_01.png");
    EXPECT_EQ(tab->getDisabledFile(), "");
    // The tab lets touches through to what lies under it.
    EXPECT_FALSE(tab->isSwallowTouches());
    EXPECT_EQ(tab->getAnchorPoint(), Vec2(0, 0));
    ASSERT_GT(tab->getContentSize().height, 0);
    // With the anchor at the bottom left, this puts the tab's top edge 15 above the window's top.
    EXPECT_EQ(tab->getPosition(), Vec2(240, win.height - tab->getContentSize().height + 15));
    EXPECT_EQ(tab->getLocalZOrder(), 1099);
    // The tablet place is checked by the static function alone, with a given height of 164, so no
    // tablet window is needed: y is 1536 - 164 + 15 = 1387.
    EXPECT_EQ(MenuLayer::infoTabPosition(true, {2048, 1536}, 164), Vec2(380, 1536 - 164 + 15));
}

TEST_F(MenuLayerTest, TilesOpenTheirScreensTaggedForTheBackKey) {
    struct Case {
        int tag;
        int z;
        // True if the screen starts one window height below and slides up, false if it stands in
        // place at once.
        bool slidesIn;
    };
    const Case cases[] = {{1, 200000, true}, {2, 6000, false}, {3, 6000, true},
                          {5, 200000, true}, {7, 200000, true}, {8, 200000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        opened.clear();
        MenuLayer* menu = openMenu();
        ASSERT_TRUE(TestDriver::tap(menu->getChildByTag(c.tag)));
        EXPECT_EQ(playing("button.mp3"), 1);
        EXPECT_THAT(opened, ::testing::ElementsAre(c.tag));
        engine::Node* screen = menu->getChildByTag(MenuLayer::kSubScreenTag);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(std::string(screen->kindName()), "Tile" + std::to_string(c.tag));
        EXPECT_EQ(screen->getLocalZOrder(), c.z);
        // Read before any further frame is stepped, while a sliding screen is still at its
        // starting place.
        EXPECT_EQ(screen->getPosition(), Vec2(0, c.slidesIn ? -win.height : 0));
        // One frame more than the slide lasts, so that the action has finished and not just
        // reached its last step. A screen that does not slide must still be at 0 afterwards.
        TestDriver::stepSeconds(ParentsFrame::kSlideSeconds + TestDriver::kFrame);
        EXPECT_NEAR(screen->getPosition().y, 0, 0.01f);
        // The next case needs a scene where only its own menu receives the tap.
        menu->removeFromParent();
    }
}

TEST_F(MenuLayerTest, ATileWithoutAScreenAddsNothing) {
    giveNoScreen = true;
    MenuLayer* menu = openMenu();
    const size_t children = menu->getChildrenCount();
    for (int tag : {1, 2, 3, 5, 7, 8}) ASSERT_TRUE(TestDriver::tap(menu->getChildByTag(tag)));
    // Each tile did ask for its screen, so the unchanged child count below comes from the null
    // answer and not from presses that went astray.
    EXPECT_THAT(opened, ::testing::ElementsAre(1, 2, 3, 5, 7, 8));
    EXPECT_EQ(menu->getChildrenCount(), children);
    EXPECT_EQ(menu->getParent(), scene);
}

TEST_F(MenuLayerTest, TheDisabledTileDoesNotRespond) {
    MenuLayer* menu = openMenu();
    const size_t children = menu->getChildrenCount();
    // The tap goes to the tile's centre as a bare point and its result is not used; what counts is
    // that no screen, sound, child or impression follows.
    TestDriver::tap(TestDriver::centreOf(menu->getChildByTag(MenuLayer::kTileDisabled)));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(playing("button.mp3"), 0);
    EXPECT_EQ(menu->getChildrenCount(), children);
    EXPECT_TRUE(impressionsSent(0).empty());
}

TEST_F(MenuLayerTest, OfflineTheOnlineTilesAreRefused) {
    DownloadManager::getInstance()->setOffline();
    struct Case {
        int tag;
        bool refused;
    };
    const Case cases[] = {{1, true}, {2, true}, {7, true}, {3, false}, {5, false}, {8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        opened.clear();
        // Shown boxes pile up across cases, so they are cleared to let each case expect exactly
        // one or none.
        engine::clearShownMessageBoxes();
        MenuLayer* menu = openMenu();
        ASSERT_TRUE(TestDriver::tap(menu->getChildByTag(c.tag)));
        // The button sound plays also for a refused entry.
        EXPECT_EQ(playing("button.mp3"), 1);
        if (c.refused) {
            EXPECT_EQ(engine::getShownMessageBoxes(),
                      (std::vector<engine::ShownMessageBox>{{"", "オフライン時は利用できません。"}}));
            // The refusal comes before the screen is asked for, not after it has been made.
            EXPECT_TRUE(opened.empty());
            EXPECT_EQ(menu->getChildByTag(MenuLayer::kSubScreenTag), nullptr);
        } else {
            EXPECT_TRUE(engine::getShownMessageBoxes().empty());
            EXPECT_NE(menu->getChildByTag(MenuLayer::kSubScreenTag), nullptr);
        }
        menu->removeFromParent();
    }
}

TEST_F(MenuLayerTest, TheVideosTileReportsItsImpression) {
    MenuLayer* menu = openMenu();
    ASSERT_TRUE(TestDriver::tap(menu->getChildByTag(MenuLayer::kTileVideos)));
    // The request leaves on the client's worker, hence the wait for one. The exact match also
    // shows that opening the menu reports nothing itself.
    EXPECT_THAT(impressionsSent(1), ::testing::ElementsAre("200003"));
}

TEST_F(MenuLayerTest, CloseButtonReportsThenSlidesTheMenuOut) {
    MenuLayer* menu = openMenu();
    // The menu takes itself off the scene when its slide ends; without this reference it could be
    // destroyed before its parent is checked.
    engine::RefPtr<MenuLayer> keep(menu);
    ASSERT_TRUE(TestDriver::tap(menu->getCloseButton()));
    // At the press: the impression, no sound.
    EXPECT_THAT(impressionsSent(1), ::testing::ElementsAre("200008"));
    EXPECT_EQ(playing("close.mp3"), 0);
    // The slide waits for the button's feedback, so right after the press no slide-out action may
    // be running.
    EXPECT_EQ(menu->getActionByTag(ParentsFrame::kSlideOutActionTag), nullptr);
    // After the feedback: the close sound and the slide out.
    TestDriver::stepSeconds(0.15f + TestDriver::kFrame);
    EXPECT_EQ(playing("close.mp3"), 1);
    EXPECT_NE(menu->getActionByTag(ParentsFrame::kSlideOutActionTag), nullptr);
    // A back key while it leaves adds nothing.
    TestDriver::pressBack();
    EXPECT_EQ(playing("close.mp3"), 1);
    TestDriver::stepSeconds(ParentsFrame::kSlideSeconds + TestDriver::kFrame);
    EXPECT_EQ(menu->getParent(), nullptr);
    EXPECT_EQ(impressionsSent(1).size(), 1u);
}

TEST_F(MenuLayerTest, BackKeyByWhatIsOpen) {
    struct Case {
        const char* state;
        // Brings a freshly opened menu into the state under test, before the back key is pressed.
        std::function<void(MenuLayer*)> open;
        bool menuCloses;
    };
    const Case cases[] = {
        {"nothing", [](MenuLayer*) {}, true},
        {"a tile's screen", [](MenuLayer* m) { TestDriver::tap(m->getChildByTag(MenuLayer::kTileNews)); }, false},
        {"the videos tile's screen", [](MenuLayer* m) { TestDriver::tap(m->getChildByTag(MenuLayer::kTileVideos)); },
         false},
        {"the slides", [](MenuLayer* m) { TestDriver::tap(m->getInfoTab()); }, true},
        {"a prize page on the slides",
         [](MenuLayer* m) {
             TestDriver::tap(m->getInfoTab());
             // The page is a child of the slides, not of the menu. Slides alone let the back key
             // close the menu, but slides that carry such a page hold it back.
             m->getChildByTag(MenuLayer::kSlidesTag)->addChild(makeStandIn("PrizeWebLayer"), 6000);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        MenuLayer* menu = openMenu();
        engine::RefPtr<MenuLayer> keep(menu);
        c.open(menu);
        // Drops the sounds made while opening, so that only those of the back key are counted.
        engine::SimpleAudioEngine::end();
        const size_t children = menu->getChildrenCount();
        TestDriver::pressBack();
        TestDriver::stepSeconds(ParentsFrame::kSlideSeconds + TestDriver::kFrame);
        if (c.menuCloses) {
            EXPECT_EQ(playing("close.mp3"), 1);
            EXPECT_EQ(menu->getParent(), nullptr);
        } else {
            EXPECT_EQ(playing("close.mp3"), 0);
            EXPECT_EQ(menu->getParent(), scene);
            EXPECT_EQ(menu->getPosition(), Vec2(0, 0));
            EXPECT_EQ(menu->getChildrenCount(), children);
            // A menu that stayed open must go, or it would also receive the next case's back key.
            // One that closed has already left.
            menu->removeFromParent();
        }
    }
}

TEST_F(MenuLayerTest, ParentsSlidesOpenByThemselvesOnceAndOnTheTabAlways) {
    MenuLayer* first = openMenu(false);
    engine::Node* slides = first->getChildByTag(MenuLayer::kSlidesTag);
    ASSERT_NE(slides, nullptr);
    EXPECT_EQ(slides->getLocalZOrder(), 5000);
    EXPECT_THAT(slidesForParent, ::testing::ElementsAre(true));
    // Read with false as the default, so true can only come from the value the menu stored.
    EXPECT_TRUE(DataManager::getInstance()->getBoolData(MenuLayer::kParentsSlidesShownKey, false));
    first->removeFromParent();

    // The second opening of the launch: none by themselves.
    MenuLayer* second = MenuLayer::create();
    // Added by hand, since openMenu() would overwrite the key that the first menu has just set.
    scene->addChild(second, 200000, 4876);
    EXPECT_EQ(second->getChildByTag(MenuLayer::kSlidesTag), nullptr);
    EXPECT_EQ(slidesForParent.size(), 1u);

    // The tab opens them on every press, without sound, and leaves the key alone.
    DataManager::getInstance()->setBoolData(MenuLayer::kParentsSlidesShownKey, false);
    // The key is false again by now, so the presses show both that the tab opens the slides and
    // that it does not store the key.
    for (int press = 0; press < 2; ++press) {
        ASSERT_TRUE(TestDriver::tap(second->getInfoTab()));
        engine::Node* shown = second->getChildByTag(MenuLayer::kSlidesTag);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->getLocalZOrder(), 5000);
        EXPECT_EQ(shown->getPosition(), Vec2(0, 0));
        // Removed so that the next press has to bring new slides under the same tag.
        second->removeChild(shown);
    }
    // One request from the first menu by itself and two from the tab, all for parents.
    EXPECT_THAT(slidesForParent, ::testing::ElementsAre(true, true, true));
    EXPECT_EQ(playing("button.mp3") + playing("close.mp3"), 0);
    // Read with true as the default, so a missing value would fail as well: the stored false must
    // still be there.
    EXPECT_FALSE(DataManager::getInstance()->getBoolData(MenuLayer::kParentsSlidesShownKey, true));
}

TEST_F(MenuLayerTest, SlidesThatCannotBeMadeAreNotCountedAsShown) {
    // Replaces the fixture's maker for this test; TearDown resets it with the others.
    screen_factories::testMakers().announcementSlides = [](const AnnouncementCallback&, bool) -> engine::Node* {
        return nullptr;
    };
    MenuLayer* menu = openMenu(false);
    EXPECT_EQ(menu->getChildByTag(MenuLayer::kSlidesTag), nullptr);
    // The key is stored only once slides exist, so a failed attempt leaves a later menu free to
    // try again.
    EXPECT_FALSE(DataManager::getInstance()->getBoolData(MenuLayer::kParentsSlidesShownKey, true));
}

}  // namespace
