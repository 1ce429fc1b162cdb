#pragma once
// The download queue against the local HTTPS server with peer verification:
// a fresh storage root with its cache folders, settings file, director with
// a running scene that holds the queue, an AppHost, a listener that records
// every report, and resources for the progress bar pictures.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_host.h"
#include "app/build_settings.h"
#include "engine/audio/simple_audio_engine.h"
#include "engine/core/director.h"
#include "engine/core/gl_view.h"
#include "engine/network/http_client.h"
#include "engine/platform/file_utils.h"
#include "engine/render/screenshot.h"
#include "engine/scene/scene.h"
#include "engine/textures/sprite_frame_cache.h"
#include "engine/textures/texture_cache.h"
#include "net/download_manager.h"
#include "tests/support/test_certificates.h"
#include "tests/support/test_https_server.h"
#include "tests/support/local_api_settings.h"

namespace downloads_test {

namespace fs = std::filesystem;

// One report of the queue, or the place coming back (Regained).
struct Report {
    enum Kind { Progress, Complete, Failure, Regained };
    Kind kind;
    std::string url;
    std::string current, total;  // progress only
    bool retry = false;          // failure only
    unsigned frame = 0;          // the director's frame count when it came
};

class Listener : public DownloadManagerDelegate {
public:
    void downloadFileWithProgress(DownloadInfo info) override {
        add({Report::Progress, info["URL"].asString(), info["CURRENT"].asString(), info["TOTAL"].asString()});
    }
    void downloadFileDidComplete(DownloadInfo info) override { add({Report::Complete, info["URL"].asString(), "", ""}); }
    void downloadFileDidFailure(DownloadInfo info) override {
        add({Report::Failure, info["URL"].asString(), "", "", info["retry"].asBool()});
    }
    void downloadListenerRegained() override { add({Report::Regained, "", "", ""}); }

    std::vector<Report> of(Report::Kind kind, const std::string& url) const {
        std::vector<Report> found;
        for (const Report& r : reports) {
            if (r.kind == kind && r.url == url) found.push_back(r);
        }
        return found;
    }
    size_t count(Report::Kind kind, const std::string& url) const { return of(kind, url).size(); }
    std::vector<bool> retryFlags(const std::string& url) const {
        std::vector<bool> flags;
        for (const Report& r : of(Report::Failure, url)) flags.push_back(r.retry);
        return flags;
    }

    std::vector<Report> reports;
    std::function<void(const Report&)> onReport;  // runs inside the report

private:
    void add(Report report) {
        report.frame = engine::Director::getInstance()->getTotalFrames();
        reports.push_back(report);
        if (onReport) onReport(reports.back());
    }
};

// Paths whose answers are held back until the test lets them go.
class Gates {
public:
    void open(const std::string& path) {
        std::lock_guard lock(mutex_);
        open_.insert(path);
    }
    void openAll() { all_ = true; }
    // Waits (on a server thread) until the path is opened, at most 30 s.
    void wait(const std::string& path) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!isOpen(path) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

private:
    bool isOpen(const std::string& path) const {
        std::lock_guard lock(mutex_);
        return all_ || open_.count(path) > 0;
    }
    mutable std::mutex mutex_;
    std::set<std::string> open_;
    std::atomic<bool> all_{false};
};

class DownloadTest : public ::testing::Test {
protected:
    static constexpr float kFrame = 1.0f / 60;

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "downloads-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern + "/";
        auto* files = engine::FileUtils::getInstance();
        files->setWritablePath(folder + "writable/");
        files->setResourceRoot(folder + "res/");
        writePicture(folder + "res/phone/main/progress_bar_bk.png", 100, 12);
        writePicture(folder + "res/phone/main/progress_bar.png", 98, 10);
        writePicture(folder + "res/placeholder.png", 160, 120);

        auto* director = engine::Director::getInstance();
        director->setOpenGLView(engine::GLView::create("downloads-test"));
        director->getOpenGLView()->setDesignResolutionSize(960, 640, engine::ResolutionPolicy::EXACT_FIT);
        scene = engine::Scene::create();
        director->runWithScene(scene);
        director->step(kFrame);

        host = std::make_unique<AppHost>();
        host->setResPath(folder + "storage/");
        host->setUiResRoot("phone/");
        others = folder + "storage/cached_others/";
        images = folder + "storage/cached_images/";
        fs::create_directories(others);
        fs::create_directories(images);

        ASSERT_TRUE(server.start()) << server.error();
        test_support::useLocalApi(server.origin());
    }

    void TearDown() override {
        gates.openAll();
        DownloadManager::resetForTests();
        DownloadTask::setStallTimeout(0);
        engine::network::HttpClient::destroyInstance();
        engine::Director::destroyInstance();
        server.stop();
        host.reset();
        engine::SimpleAudioEngine::end();
        engine::SpriteFrameCache::destroyInstance();
        engine::TextureCache::destroyInstance();
        test_support::restoreBuildSettings();
        engine::FileUtils::getInstance()->resetForTests();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // The queue as the main scene holds it: on the running scene, checking,
    // reporting to `listener`.
    DownloadManager* queue() {
        DownloadManager* manager = DownloadManager::getInstance();
        if (!manager->getParent()) scene->addChild(manager);
        manager->startCheckTasks();
        manager->delegate = &listener;
        return manager;
    }

    // Steps frames without waiting: director time runs far ahead of the clock.
    static void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) engine::Director::getInstance()->step(kFrame);
    }
    // Steps frames, giving the workers a moment between them, until `done`
    // or the deadline.
    static bool stepUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            step();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return true;
    }
    // Steps like stepUntil for a number of director seconds.
    static void stepSecondsSlowly(float seconds) {
        const int frames = static_cast<int>(seconds * 60 + 0.5f);
        for (int i = 0; i < frames; ++i) {
            step();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

    bool completes(const std::string& url) {
        return stepUntil([&] { return listener.count(Report::Complete, url) > 0; });
    }
    bool fails(const std::string& url, size_t times = 1) {
        return stepUntil([&] { return listener.count(Report::Failure, url) >= times; });
    }

    std::string stored(const std::string& url) const { return others + DownloadManager::urlMd5String(url); }
    std::string partial(const std::string& url) const { return stored(url) + DownloadTask::kPartialSuffix; }

    // Byte i of a served body is i % 251.
    static std::string generated(size_t size, size_t from = 0) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = test_support::TestHttpsServer::generatedByte(from + i);
        return bytes;
    }
    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static void writeFile(const std::string& path, const std::string& bytes) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    static bool exists(const std::string& path) { return fs::exists(path); }
    // An opaque PNG of one colour.
    static void writePicture(const std::string& path, int width, int height, uint8_t red = 200) {
        fs::create_directories(fs::path(path).parent_path());
        std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 4));
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = red;
            pixels[i + 1] = 90;
            pixels[i + 2] = 40;
            pixels[i + 3] = 255;
        }
        ASSERT_TRUE(engine::writePNG(pixels, width, height, path));
    }
    std::string pictureBytes(int width, int height, uint8_t red = 200) const {
        const std::string path = folder + "picture.png";
        writePicture(path, width, height, red);
        std::string bytes = contents(path);
        fs::remove(path);
        return bytes;
    }

    // The requests the server saw for a path, in order.
    std::vector<test_support::RecordedRequest> requestsFor(const std::string& path) const {
        std::vector<test_support::RecordedRequest> found;
        for (auto& request : server.requests()) {
            if (request.path == path) found.push_back(request);
        }
        return found;
    }
    // A GET route answered with `body` once the gate of its path opens.
    void serveHeld(const std::string& path, std::string body) {
        server.get(path, [this, path, body](const httplib::Request&, httplib::Response& res) {
            gates.wait(path);
            res.set_content(body, "application/octet-stream");
        });
    }

    std::string folder;
    std::string others;  // <storage root>cached_others/
    std::string images;  // <storage root>cached_images/
    engine::Scene* scene = nullptr;
    std::unique_ptr<AppHost> host;
    test_support::TestHttpsServer server;
    Gates gates;
    Listener listener;
};

}  // namespace downloads_test
