// The how-to and inquiries screens as the parents' menu opens them: tiles 5
// and 8 slide them in tagged for the menu's back-key guard, and the back key
// then ends the open screen alone, a shown how-to page included.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/network/http_client.h"
#include "engine/network/scripted_transport.h"
#include "net/download_manager.h"
#include "screens/children/screen_factories.h"
#include "screens/parents/how_to_layer.h"
#include "screens/parents/menu_layer.h"
#include "screens/parents/others_layer.h"
#include "services/data_manager.h"
#include "tests/support/stored_screen_test.h"

namespace {

namespace fs = std::filesystem;
using engine::network::HttpClient;
using engine::network::ScriptedTransport;
using engine::testing::TestDriver;

// Adds what the menu needs on top of the stored-screen set-up: its sprite frames, scripted network
// answers and the flag for the slides.
class ParentsPagesFromMenuTest : public test_support::StoredScreenTest {
protected:
    ParentsPagesFromMenuTest() : StoredScreenTest("parents-pages-menu") {}

    void SetUp() override {
        StoredScreenTest::SetUp();
        // A fatal failure here makes gtest skip the test body, so the menu is never built without
        // its frames.
        ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("phone/menu/menu.plist"));
        useScriptedTransport();
        // The parents' slides were shown already in this launch.
        DataManager::getInstance()->setBoolData(MenuLayer::kParentsSlidesShownKey, true);
    }
};

TEST_F(ParentsPagesFromMenuTest, TheMenuOpensThemAndTheBackKeyEndsThemAlone) {
    struct Case {
        const char* name;
        int tile;
        bool page;
    };
    // All three cases run on one menu, so each pass has to leave it without a sub-screen for the
    // next tap.
    const Case cases[] = {{"how-to topics", 5, false}, {"how-to page", 5, true}, {"inquiries", 8, false}};
    MenuLayer* menu = MenuLayer::create();
    ASSERT_NE(menu, nullptr);
    scene->addChild(menu, 200000, 4876);
    TestDriver::stepFrames();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(TestDriver::tap(menu->getChildByTag(c.tile)));
        // The cast gives null both for a missing child and for one of another type, so the
        // assertion below covers both.
        auto* screen = dynamic_cast<ParentsFrame*>(menu->getChildByTag(MenuLayer::kSubScreenTag));
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->getLocalZOrder(), MenuLayer::kSubScreenZ);
        EXPECT_EQ(dynamic_cast<HowToLayer*>(screen) != nullptr, c.tile == 5);
        EXPECT_EQ(dynamic_cast<OthersLayer*>(screen) != nullptr, c.tile == 8);
        // One frame beyond the slide's length, so the exact position check below meets a finished
        // slide.
        TestDriver::stepSeconds(ParentsFrame::kSlideSeconds + TestDriver::kFrame);
        EXPECT_EQ(screen->getPosition(), engine::Vec2(0, 0));
        if (c.page) {
            ASSERT_TRUE(TestDriver::tap(screen->getChildByTag(2)));
            // The unchecked cast relies on page being set only for tile 5, which opens a
            // HowToLayer.
            ASSERT_TRUE(static_cast<HowToLayer*>(screen)->getHowToContent()->isShow());
        }
        // A single press, even with a page shown: it has to take away the whole screen, not just
        // the page.
        TestDriver::pressBack();
        TestDriver::stepSeconds(ParentsFrame::kSlideSeconds + TestDriver::kFrame);
        // Looked up again by tag, because screen may dangle once the menu has dropped it.
        EXPECT_EQ(menu->getChildByTag(MenuLayer::kSubScreenTag), nullptr);
        EXPECT_EQ(menu->getParent(), scene);
        // A menu that had begun to slide out could still have its parent, so the check above would
        // not notice it alone.
        EXPECT_EQ(menu->getActionByTag(ParentsFrame::kSlideOutActionTag), nullptr);
    }
}

}  // namespace
