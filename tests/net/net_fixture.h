#pragma once
// The app's web API against the local API server over HTTPS with peer
// verification: a fresh storage folder, settings and answer cache, a director
// to run the HTTP completions, an AppHost with a known UUID, and the server
// as the API root.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_host.h"
#include "app/build_settings.h"
#include "engine/core/director.h"
#include "engine/core/gl_view.h"
#include "engine/network/http_client.h"
#include "engine/platform/file_utils.h"
#include "engine/scene/scene.h"
#include "net/base_request.h"
#include "services/cache_manager.h"
#include "tools/api-server/api_server.h"
#include "tests/support/local_api_settings.h"

namespace net_test {

// Hears every answer of the requests it is the delegate of.
class Recorder : public RequestDelegate {
public:
    struct Event {
        bool finished = false;
        std::string tag;
        std::string text;          // the text answer or the failure message
        bool nullMessage = false;  // a failure without a message
        std::vector<char> bytes;   // the answer of a byte request
        int responseCode = 0;
    };

    void requestDidFinished(BaseRequest* request, void* data) override {
        Event e;
        e.finished = true;
        e.tag = request->getTag();
        if (request->getResponseType() == kResponseTypeBinary) {
            e.bytes = *static_cast<std::vector<char>*>(data);
        } else {
            e.text = static_cast<const char*>(data);
        }
        e.responseCode = request->getResponseCode();
        events.push_back(std::move(e));
        if (onFinished) onFinished();
    }
    void requestDidFailed(BaseRequest* request, void* message) override {
        Event e;
        e.tag = request->getTag();
        e.nullMessage = message == nullptr;
        if (message) e.text = static_cast<const char*>(message);
        e.responseCode = request->getResponseCode();
        events.push_back(std::move(e));
    }

    std::vector<Event> events;
    std::function<void()> onFinished;  // runs inside requestDidFinished
};

class NetTest : public ::testing::Test {
protected:
    static constexpr float kFrame = 1.0f / 60;

    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "net-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern + "/";
        engine::FileUtils::getInstance()->setWritablePath(folder);
        CacheManager::resetForTests();
        storedFolder = folder + "storage/cached_others/";
        std::filesystem::create_directories(storedFolder);

        auto* director = engine::Director::getInstance();
        engine::GLView* view = engine::GLView::create("net-test");
        director->setOpenGLView(view);
        setDesignSize(960, 640);
        director->runWithScene(engine::Scene::create());
        director->step(kFrame);

        host = std::make_unique<AppHost>();
        host->setUUID("test-uuid");
        host->setResPath(folder + "storage/");

        ASSERT_TRUE(server.start()) << server.error();
        useServer(server);
    }

    void TearDown() override {
        engine::network::HttpClient::destroyInstance();
        engine::Director::destroyInstance();
        server.stop();
        host.reset();
        test_support::restoreBuildSettings();
        CacheManager::resetForTests();
        engine::FileUtils::getInstance()->resetForTests();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // The app talks to `api` and trusts the authority of the shared test
    // certificates (that of `server`).
    void useServer(const api_server::ApiServer& api) {
        test_support::useLocalApi(api.origin(), server.caPath());
    }

    static void setDesignSize(float width, float height) {
        engine::Director::getInstance()->getOpenGLView()->setDesignResolutionSize(
            width, height, engine::ResolutionPolicy::EXACT_FIT);
    }

    // Steps frames until `done` or the deadline, waiting up to a
    // millisecond between them for an answer to be posted.
    static bool stepUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            engine::Director::getInstance()->step(kFrame);
            engine::Director::getInstance()->waitForMainThreadWork(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Steps until the HTTP client has run every completion.
    static bool settle() {
        return stepUntil([] {
            return !engine::network::HttpClient::exists() ||
                   engine::network::HttpClient::getInstance()->getPendingCount() == 0;
        });
    }

    // Sends as a screen does: delegate and tag set, started, released.
    static void send(BaseRequest* request, RequestDelegate* delegate, const std::string& tag = "") {
        request->setDelegate(delegate);
        request->setTag(tag);
        request->startRequest();
        request->release();
    }
    // Sends and steps until the client is done with it.
    static void sendAndSettle(BaseRequest* request, RequestDelegate* delegate, const std::string& tag = "") {
        send(request, delegate, tag);
        ASSERT_TRUE(settle());
    }

    static std::string cached(const std::string& identifier) {
        return CacheManager::getInstance()->selectData(identifier);
    }
    static void writeFile(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    static bool exists(const std::string& path) { return std::filesystem::exists(path); }

    std::string folder;
    std::string storedFolder;  // <storage root>cached_others/
    std::unique_ptr<AppHost> host;
    api_server::ApiServer server;
};

}  // namespace net_test
