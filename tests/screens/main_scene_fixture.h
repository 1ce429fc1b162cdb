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
#include "tests/support/phone_screen_test.h"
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

class MainSceneTest : public test_support::PhoneScreenTest {
protected:
    void SetUp() override {
        PhoneScreenTest::SetUp();
        std::string pattern = (fs::temp_directory_path() / "main-scene-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern + "/";
        engine::FileUtils::getInstance()->setWritablePath(folder + "writable/");
        fs::create_directories(folder + "writable/");
        host->setResPath(folder + "storage/");
        images = folder + "storage/cached_images/";
        others = folder + "storage/cached_others/";
        fs::create_directories(images);
        fs::create_directories(others);

        ASSERT_TRUE(server.start()) << server.error();
        test_support::useLocalApi(server.origin());

        transport = std::make_shared<ScriptedTransport>();
        HttpClient::setTransport(transport);
        engine::clearShownMessageBoxes();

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
        engine::Director::destroyInstance();
        DownloadManager::resetForTests();
        HttpClient::destroyInstance();
        HttpClient::setTransport(nullptr);
        server.stop();
        CacheManager::resetForTests();
        test_support::restoreBuildSettings();
        engine::clearShownMessageBoxes();
        PhoneScreenTest::TearDown();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // A tablet window in place of the phone one.
    void useTablet() {
        host->setTablet(true);
        host->setUiResRoot("tablet/");
        engine::GLView* view = engine::GLView::create("main-scene-test");
        view->setFrameSize(2048, 1536);
        view->setDesignResolutionSize(2048, 1536, engine::ResolutionPolicy::EXACT_FIT);
        engine::Director::getInstance()->setOpenGLView(view);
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

    // Steps frames, giving the workers a moment between them, until `done`.
    static bool stepUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            TestDriver::stepFrames();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return true;
    }
    // Waits for the client to hand requests to the transport (its worker thread).
    bool waitForRequests(const std::string& urlPart, size_t count) {
        return stepUntil([&] {
            size_t seen = 0;
            for (const auto& entry : transport->requests()) seen += entry.url.find(urlPart) != std::string::npos;
            return seen >= count;
        });
    }

    std::string folder, images, others;
    test_support::TestHttpsServer server;
    std::shared_ptr<ScriptedTransport> transport;
    int kidsScreensMade = 0;
    int slidesMade = 0;
    AnnouncementCallback slidesAnswer;
};

}  // namespace main_scene_test
