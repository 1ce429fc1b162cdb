#pragma once
// What the screen fixtures share on top of PhoneScreenTest:
//  - ScreenStorage: fresh settings and storage in a temporary folder, the
//    writable folder ("writable/": settings file, answer cache) and the
//    host's storage ("storage/" with cached_images/ and cached_others/);
//  - stopScreenServices(): what a screen test leaves running (director,
//    download queue, HTTP client, answer cache, message boxes);
//  - stepUntil(): frames stepped, with a moment for the workers between them;
//  - StoredScreenTest: PhoneScreenTest with all of the above, a scripted
//    transport when asked for and a window of a chosen size.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/app_host.h"
#include "engine/core/director.h"
#include "engine/core/gl_view.h"
#include "engine/network/http_client.h"
#include "engine/network/scripted_transport.h"
#include "engine/platform/file_utils.h"
#include "engine/testing/test_driver.h"
#include "engine/ui/message_box.h"
#include "net/download_manager.h"
#include "services/cache_manager.h"
#include "tests/support/phone_screen_test.h"

namespace test_support {

struct ScreenStorage {
    // Makes the folders and points the files and `host` at them.
    void create(AppHost& host, const std::string& prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern + "/";
        std::filesystem::create_directories(folder + "writable/");
        engine::FileUtils::getInstance()->setWritablePath(folder + "writable/");
        host.setResPath(folder + "storage/");
        images = folder + "storage/cached_images/";
        others = folder + "storage/cached_others/";
        std::filesystem::create_directories(images);
        std::filesystem::create_directories(others);
    }
    void remove() {
        if (folder.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string folder, images, others;
};

inline void stopScreenServices() {
    engine::Director::destroyInstance();
    DownloadManager::resetForTests();
    engine::network::HttpClient::destroyInstance();
    engine::network::HttpClient::setTransport(nullptr);
    CacheManager::resetForTests();
    engine::clearShownMessageBoxes();
}

inline bool stepUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        engine::testing::TestDriver::stepFrames();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return true;
}

class StoredScreenTest : public PhoneScreenTest, protected ScreenStorage {
protected:
    explicit StoredScreenTest(std::string name) : name_(std::move(name)) {}

    void SetUp() override {
        PhoneScreenTest::SetUp();
        create(*host, name_);
        engine::clearShownMessageBoxes();
    }
    // Subclasses drop their own references first, then call this.
    void TearDown() override {
        stopScreenServices();
        PhoneScreenTest::TearDown();
        ScreenStorage::remove();
    }

    // Requests go nowhere unless a test answers them.
    void useScriptedTransport() {
        transport = std::make_shared<engine::network::ScriptedTransport>();
        engine::network::HttpClient::setTransport(transport);
    }
    // A window of this size with the layout's UI root.
    void setWindow(float width, float height, bool tablet) {
        host->setTablet(tablet);
        host->setUiResRoot(tablet ? "tablet/" : "phone/");
        engine::GLView* view = engine::GLView::create(name_);
        view->setFrameSize(width, height);
        view->setDesignResolutionSize(width, height, engine::ResolutionPolicy::EXACT_FIT);
        engine::Director::getInstance()->setOpenGLView(view);
    }

    static bool stepUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
        return test_support::stepUntil(done, limit);
    }

    std::shared_ptr<engine::network::ScriptedTransport> transport;

private:
    std::string name_;
};

}  // namespace test_support
