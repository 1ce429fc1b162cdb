#pragma once
// A parents' screen on a running scene: fresh settings, answer cache and
// storage folders in a temporary folder, the packaged resources with the
// parents' sprite sheet, and a phone or tablet window of a chosen width.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/director.h"
#include "engine/core/gl_view.h"
#include "engine/network/http_client.h"
#include "engine/network/scripted_transport.h"
#include "engine/textures/sprite_frame_cache.h"
#include "engine/ui/message_box.h"
#include "net/download_manager.h"
#include "services/cache_manager.h"
#include "tests/support/phone_screen_test.h"

namespace parents_test {

namespace fs = std::filesystem;

class ParentsScreenTest : public test_support::PhoneScreenTest {
protected:
    void SetUp() override {
        PhoneScreenTest::SetUp();
        std::string pattern = (fs::temp_directory_path() / "parents-screen-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern + "/";
        engine::FileUtils::getInstance()->setWritablePath(folder + "writable/");
        fs::create_directories(folder + "writable/");
        host->setResPath(folder + "storage/");
        images = folder + "storage/cached_images/";
        others = folder + "storage/cached_others/";
        fs::create_directories(images);
        fs::create_directories(others);
        engine::clearShownMessageBoxes();
        // Requests go nowhere unless a test answers them (or uses a server).
        transport = std::make_shared<engine::network::ScriptedTransport>();
        engine::network::HttpClient::setTransport(transport);
        useWindow(false, kPhoneWidth);
    }
    void TearDown() override {
        engine::Director::destroyInstance();
        DownloadManager::resetForTests();
        engine::network::HttpClient::destroyInstance();
        engine::network::HttpClient::setTransport(nullptr);
        CacheManager::resetForTests();
        engine::clearShownMessageBoxes();
        PhoneScreenTest::TearDown();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    static constexpr float kPhoneWidth = 1136, kPhoneHeight = 640;
    static constexpr float kTabletWidth = 2048, kTabletHeight = 1536;

    // A window of this width at the layout's design height, with the
    // layout's UI root and sprite sheet.
    void useWindow(bool tablet, float width) {
        host->setTablet(tablet);
        host->setUiResRoot(tablet ? "tablet/" : "phone/");
        const float height = tablet ? kTabletHeight : kPhoneHeight;
        engine::GLView* view = engine::GLView::create("parents-screen-test");
        view->setFrameSize(width, height);
        view->setDesignResolutionSize(width, height, engine::ResolutionPolicy::EXACT_FIT);
        engine::Director::getInstance()->setOpenGLView(view);
        engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
        ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(
            std::string(tablet ? "tablet/" : "phone/") + "menu/menu.plist"));
    }

    // The cached catalogue with these series (JSON objects) as category 5.
    static void cacheParentsSeries(const std::string& seriesArray) {
        CacheManager::getInstance()->insertData(
            "{\"data\":{\"categories\":{\"1\":[],\"5\":" + seriesArray + "}}}", "seriesListCacheIdentifier");
    }
    // `count` series with ids first, first + 1, ...
    static std::string seriesArray(int count, int first = 1) {
        std::string list;
        for (int i = 0; i < count; ++i) {
            const std::string id = std::to_string(first + i);
            list += (i ? "," : "") + ("{\"id\":" + id + ",\"title\":\"S" + id + "\",\"thumbnail\":\"\"}");
        }
        return "[" + list + "]";
    }

    std::string folder, images, others;
    std::shared_ptr<engine::network::ScriptedTransport> transport;
};

}  // namespace parents_test
