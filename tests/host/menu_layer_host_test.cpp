// The parents' menu with the test host activity in a real JVM: the review
// prompt and what its two answers store and open, the tiles' analytics
// labels, and offline the order of report and refusal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_host.h"
#include "app/build_settings.h"
#include "app/engine_entry_points.h"
#include "engine/audio/simple_audio_engine.h"
#include "engine/base/ref_ptr.h"
#include "engine/core/director.h"
#include "engine/network/http_client.h"
#include "engine/network/scripted_transport.h"
#include "engine/platform/file_utils.h"
#include "engine/scene/scene.h"
#include "engine/testing/test_driver.h"
#include "engine/textures/sprite_frame_cache.h"
#include "engine/textures/texture_cache.h"
#include "engine/ui/message_box.h"
#include "net/download_manager.h"
#include "screens/children/screen_factories.h"
#include "screens/parents/menu_layer.h"
#include "services/data_manager.h"
#include "tests/host/jvm_screen_fixture.h"
#include "tests/host/test_jvm.h"

namespace {

namespace fs = std::filesystem;
using engine::network::HttpClient;
using engine::network::ScriptedTransport;
using engine::testing::TestDriver;
using ::testing::ElementsAre;

// The call as the test host records it: method name, then the arguments in order with texts in
// quotes. The title is empty.
const std::string kOfflineBox = "showMessageBox(\"\", \"オフライン時は利用できません。\")";

std::string analytics(const std::string& label) {
    return "sendAnalyticsEvent(\"parents\", \"clicked\", \"" + label + "\", 0)";
}

// Only the calls of these host methods, in order.
std::vector<std::string> callsOf(const std::vector<std::string>& calls, const std::vector<std::string>& methods) {
    // A call counts only if it begins with the name and its opening bracket, so "showLoading"
    // cannot match a longer method name. The outer loop runs over the calls, which keeps their
    // recorded order whatever the order of the methods.
    std::vector<std::string> kept;
    for (const std::string& call : calls)
        for (const std::string& method : methods)
            if (call.rfind(method + "(", 0) == 0) kept.push_back(call);
    return kept;
}

// Fixture with an empty running scene, the menu's sprite frames and message boxes routed to the
// host, so that a test can add the menu and read its effects from the recorded calls.
class MenuLayerHostTest : public host_test::JvmScreenTest {
protected:
    void SetUp() override {
        JvmScreenTest::SetUp();
        host->setUiResRoot("phone/");
        // Marks the introductory slides as seen; otherwise they could open over the menu and take
        // the taps meant for the tiles.
        DataManager::getInstance()->setBoolData(MenuLayer::kParentsSlidesShownKey, true);
        installHostMessageBox();
        engine::Director::getInstance()->runWithScene(engine::Scene::create());
        ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("phone/menu/menu.plist"));
        TestDriver::stepFrames();
        // Stand-ins for the tiles' screens, so that each tap finds the tiles free.
        MenuLayer::testTileScreens() = [](int) { return nullptr; };
    }
    // The screen factory and the message box handler are global, so they are put back before the
    // base fixture takes the rest down; left set, they would reach into later tests.
    void TearDown() override {
        MenuLayer::testTileScreens() = nullptr;
        engine::setMessageBoxHandler(nullptr);
        engine::clearShownMessageBoxes();
        JvmScreenTest::TearDown();
    }

    // Adds a new menu to the running scene and steps frames so that its opening effects are
    // recorded. The check is an EXPECT because ASSERT cannot be used in a function that returns a
    // value; on failure the result is null.
    MenuLayer* openMenu() {
        MenuLayer* menu = MenuLayer::create();
        EXPECT_NE(menu, nullptr);
        if (menu) engine::Director::getInstance()->getRunningScene()->addChild(menu, 200000, 4876);
        TestDriver::stepFrames();
        return menu;
    }
};

TEST_F(MenuLayerHostTest, TheReviewPromptShowsOnlyForItsStoredValue) {
    const std::string callback = std::to_string(reinterpret_cast<std::intptr_t>(&onReviewAlertClosed));
    const std::string prompt = "showAlert(\"レビューのお願い\", \"絵本を楽しんでいただけていたら、ぜひレビューをお願いします。\", "
                               "\"レビューする\", \"あとで\", " + callback + ")";
    // 3 and 5 are the neighbours of 4, which rules out a comparison by range; 0 and 100 are the
    // values the two answers store, so neither answer leads to another prompt.
    for (int stored : {0, 3, 4, 5, 100}) {
        SCOPED_TRACE(stored);
        DataManager::getInstance()->setIntData(MenuLayer::kReviewKey, stored);
        host_test::takeCalls();
        MenuLayer* menu = openMenu();
        const auto alerts = callsOf(host_test::takeCalls(), {"showAlert"});
        if (stored == 4) {
            EXPECT_THAT(alerts, ElementsAre(prompt));
        } else {
            EXPECT_TRUE(alerts.empty());
        }
        menu->removeFromParent();
    }
}

TEST_F(MenuLayerHostTest, TheReviewPromptsAnswers) {
    struct Case {
        int button;
        int stored;
        bool opensStore;
    };
    // Button 0 stores 100 and opens the store page, button 1 stores 0. Any other number, here 2
    // and -1, leaves the 4 in place, so the prompt would come again with the next menu.
    const Case cases[] = {{0, 100, true}, {1, 0, false}, {2, 4, false}, {-1, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Set anew in each round, since the answer of the round before may have changed it.
        DataManager::getInstance()->setIntData(MenuLayer::kReviewKey, 4);
        MenuLayer* menu = openMenu();
        host_test::takeCalls();
        // The host calls back as it does when the user presses a button.
        const auto callback = static_cast<jlong>(reinterpret_cast<std::intptr_t>(&onReviewAlertClosed));
        host_test::callVoid("JNICallBackInt", "(JI)V", callback, static_cast<jint>(c.button));
        // The default -1 differs from every expected value, so a missing entry cannot pass for a
        // stored 0.
        EXPECT_EQ(DataManager::getInstance()->getIntData(MenuLayer::kReviewKey, -1), c.stored);
        const auto browser = callsOf(host_test::takeCalls(), {"openBrowser"});
        if (c.opensStore) {
            EXPECT_THAT(browser, ElementsAre("openBrowser(\"" + buildSettings().storePage + "\")"));
        } else {
            EXPECT_TRUE(browser.empty());
        }
        menu->removeFromParent();
    }
}

TEST_F(MenuLayerHostTest, TilesReportTheirLabels) {
    MenuLayer* menu = openMenu();
    // Holds a reference of its own: the back key takes the menu off its parent, and getParent() is
    // still called on it afterwards.
    engine::RefPtr<MenuLayer> keep(menu);
    const std::pair<int, const char*> tiles[] = {{1, "news_tab"}, {2, "reccomend_tab"}, {3, "movie_tab"},
                                                 {5, "how_tab"},  {7, "bookmanage_tab"}, {8, "inquiry_tab"}};
    for (const auto& [tag, label] : tiles) {
        SCOPED_TRACE(tag);
        host_test::takeCalls();
        ASSERT_TRUE(TestDriver::tap(menu->getChildByTag(tag)));
        const auto calls = host_test::takeCalls();
        // Message boxes are in the filter too, so a tile that reported and was then refused would
        // fail here.
        EXPECT_THAT(callsOf(calls, {"sendAnalyticsEvent", "showMessageBox"}), ElementsAre(analytics(label)));
        // The menu itself never shows the host's loading indicator.
        EXPECT_TRUE(callsOf(calls, {"showLoading"}).empty());
    }
    TestDriver::pressBack();
    TestDriver::stepSeconds(0.3f);
    EXPECT_EQ(menu->getParent(), nullptr);
    // Covers everything since the last tile's calls were taken, that is, the back key and the
    // closing.
    EXPECT_TRUE(callsOf(host_test::takeCalls(), {"showLoading", "removeLoading"}).empty());
}

TEST_F(MenuLayerHostTest, OfflineTheManagementTileReportsBeforeItIsRefused) {
    DownloadManager::getInstance()->setOffline();
    MenuLayer* menu = openMenu();
    struct Case {
        int tag;
        std::vector<std::string> calls;
    };
    // Tiles 1 and 2 are refused without a report, tile 7 reports and is then refused, and tile 3
    // reports with no refusal. The vectors are compared whole, so for tile 7 the order counts as
    // well.
    const Case cases[] = {
        {1, {kOfflineBox}},
        {2, {kOfflineBox}},
        {7, {analytics("bookmanage_tab"), kOfflineBox}},
        {3, {analytics("movie_tab")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        host_test::takeCalls();
        ASSERT_TRUE(TestDriver::tap(menu->getChildByTag(c.tag)));
        EXPECT_EQ(callsOf(host_test::takeCalls(), {"sendAnalyticsEvent", "showMessageBox"}), c.calls);
    }
}

}  // namespace
