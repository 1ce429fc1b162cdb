#pragma once
// The main scene on a phone (or a tablet) window: fresh settings and storage,
// the packaged resources, the web API on a scripted transport (pings,
// impressions, the ad id report), background pictures and music from the
// local HTTPS server through the real download queue, and recorded makers
// in place of the screens that the main scene opens.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/build_settings.h"
#include "engine/core/gl_view.h"
#include "engine/network/http_client.h"
#include "engine/network/scripted_transport.h"
#include "engine/ui/message_box.h"
#include "net/download_manager.h"
#include "screens/children/main_layer.h"
#include "screens/children/screen_factories.h"
#include "services/cache_manager.h"
#include "tests/support/stored_screen_test.h"
#include "tests/support/test_certificates.h"
#include "tests/support/test_https_server.h"
#include "tests/support/local_api_settings.h"

namespace main_scene_test {

namespace fs = std::filesystem;
using engine::network::HttpClient;
using engine::network::ScriptedTransport;
using engine::testing::TestDriver;

// A screen the main scene opens, standing in for one still to come.
class StandIn : public engine::Node {
public:
    explicit StandIn(const char* kind) : kind_(kind) {}
    const char* kindName() const override { return kind_; }

private:
    const char* kind_;
};

inline engine::Node* makeStandIn(const char* kind) {
    auto* node = new StandIn(kind);
    node->init();
    node->autorelease();
    return node;
}

class MainSceneTest : public test_support::StoredScreenTest {
protected:
    MainSceneTest() : StoredScreenTest("main-scene-test") {}

    void SetUp() override {
        StoredScreenTest::SetUp();
        ASSERT_TRUE(server.start()) << server.error();
        test_support::useLocalApi(server.origin());
        useScriptedTransport();

        auto& makers = screen_factories::testMakers();
        makers.kidsScreen = [this](const ScrollCallback&) {
            ++kidsScreensMade;
            return makeStandIn("SelectLayer");
        };
        makers.announcementSlides = [this](const AnnouncementCallback& onClose, bool) {
            ++slidesMade;
            slidesAnswer = onClose;
            return makeStandIn("AnnouncementLayer");
        };
        makers.recommendedApps = [] { return makeStandIn("RecommendAppLayer"); };
        makers.parentsMenu = [] { return makeStandIn("MenuLayer"); };
    }

    void TearDown() override {
        screen_factories::testMakers() = {};
        StoredScreenTest::TearDown();
        server.stop();
        test_support::restoreBuildSettings();
    }

    // A tablet window in place of the phone one.
    void useTablet() {
        setWindow(2048, 1536, true);
    }

    // The cached backgrounds: one background with these pictures and music.
    static void cacheBackgrounds(const std::vector<std::string>& pictures, const std::string& music = "") {
        std::string list;
        for (const std::string& url : pictures) list += (list.empty() ? "" : ",") + ("{\"image\":\"" + url + "\"}");
        const std::string text = "{\"data\":{\"backgrounds\":[{\"background_music\":{\"data\":\"" + music +
                                 "\"},\"background_images\":[[" + list + "]]}]}}";
        CacheManager::getInstance()->insertData(text, "bookshelfBgCacheIdentifier");
    }
    static void cacheAnnouncements(int count) {
        std::string list;
        for (int i = 0; i < count; ++i) list += (i ? "," : "") + ("{\"id\":" + std::to_string(i + 1) + "}");
        CacheManager::getInstance()->insertData("{\"data\":{\"announcements\":[" + list + "]}}",
                                                "announcementCacheIdentifier");
    }
    // As if an earlier launch had stored the picture.
    void storePicture(const std::string& url) {
        std::ofstream(images + DownloadManager::urlMd5String(url)) << "picture";
    }

    // Runs a new main scene and steps into it.
    MainLayer* openMainScene() {
        engine::Director::getInstance()->replaceScene(MainLayer::createScene());
        TestDriver::stepFrames();
        return mainLayer();
    }
    static MainLayer* mainLayer() { return dynamic_cast<MainLayer*>(TestDriver::findByName("MainLayer")); }

    // Waits for the client to hand requests to the transport (its worker thread).
    bool waitForRequests(const std::string& urlPart, size_t count) {
        return stepUntil([&] {
            size_t seen = 0;
            for (const auto& entry : transport->requests()) seen += entry.url.find(urlPart) != std::string::npos;
            return seen >= count;
        });
    }

    test_support::TestHttpsServer server;
    int kidsScreensMade = 0;
    int slidesMade = 0;
    AnnouncementCallback slidesAnswer;
};

}  // namespace main_scene_test
