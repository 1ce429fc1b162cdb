// From the opening scene to the main scene shown, against the local API
// server on 127.0.0.1: the movie's end reported at once, the login answered,
// every background picture already stored (an earlier run fetched them). It
// reports the whole time, the share of building the main scene, and the
// settings file's writes (renames) and fsyncs per launch.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/app_host.h"
#include "app/build_settings.h"
#include "engine/audio/simple_audio_engine.h"
#include "engine/core/director.h"
#include "engine/core/gl_view.h"
#include "engine/network/http_client.h"
#include "engine/platform/file_utils.h"
#include "engine/scene/scene.h"
#include "engine/textures/animation_cache.h"
#include "engine/textures/sprite_frame_cache.h"
#include "engine/textures/texture_cache.h"
#include "net/download_manager.h"
#include "screens/children/main_layer.h"
#include "screens/children/opening_layer.h"
#include "services/cache_manager.h"
#include "services/preload_manager.h"
#include "tests/bench/temp_folder.h"
#include "tests/support/sync_counts.h"
#include "tests/support/test_certificates.h"
#include "tools/api-server/api_server.h"
#include "tests/support/local_api_settings.h"

namespace {

constexpr float kFrame = 1.0f / 60;
using Clock = std::chrono::steady_clock;

class Launch {
public:
    Launch() {
        auto* files = engine::FileUtils::getInstance();
        files->setResourceRoot(TP_RESOURCE_DIR);
        files->setWritablePath(folder_.path + "writable/");
        std::filesystem::create_directories(folder_.path + "writable/");
        std::filesystem::create_directories(folder_.path + "storage/cached_images/");
        std::filesystem::create_directories(folder_.path + "storage/cached_others/");
        api_server::ApiServer::Options options;
        options.certificates = &test_support::TestCertificates::shared();
        server_ = std::make_unique<api_server::ApiServer>(options);
        if (!server_->start()) std::abort();
        test_support::useLocalApi(server_->origin());
        OpeningLayer::setRandomSeedForTests(1);
        // The first run stores the pictures; the ones measured find them.
        if (run() < 0) std::abort();
    }
    ~Launch() {
        end();
        server_->stop();
        test_support::restoreBuildSettings();
        OpeningLayer::setRandomSeedForTests(std::nullopt);
        engine::SimpleAudioEngine::end();
        engine::FileUtils::getInstance()->resetForTests();
    }

    // One launch as a new process makes it; seconds until the main scene
    // shows its backgrounds, -1 when it did not within 30 s.
    double run() {
        end();
        host_ = std::make_unique<AppHost>();
        host_->setUiResRoot("phone/");
        host_->setResPath(folder_.path + "storage/");
        auto* director = engine::Director::getInstance();
        engine::GLView* view = engine::GLView::create("bench-launch");
        view->setFrameSize(1136, 640);
        view->setDesignResolutionSize(1136, 640, engine::ResolutionPolicy::EXACT_FIT);
        director->setOpenGLView(view);

        const auto start = Clock::now();
        director->runWithScene(OpeningLayer::createScene());
        director->step(kFrame);
        onOpeningVideoFinished();
        const auto deadline = start + std::chrono::seconds(30);
        for (;;) {
            MainLayer* main = MainLayer::current();
            if (main && main->isShowingBackgrounds() && !director->isInTransition()) break;
            if (Clock::now() > deadline) return -1;
            director->step(kFrame);
            // Real time passes only while the login's answer is awaited;
            // the rest (the 1 s fade) runs as fast as the frames come.
            OpeningLayer* opening = OpeningLayer::current();
            if (opening && !opening->isDataPhaseDone()) director->waitForMainThreadWork(std::chrono::milliseconds(1));
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

private:
    // What a process leaves behind when it ends; the files stay.
    void end() {
        engine::Director::destroyInstance();
        DownloadManager::resetForTests();
        engine::network::HttpClient::destroyInstance();
        CacheManager::resetForTests();
        engine::AnimationCache::destroyInstance();
        engine::SpriteFrameCache::destroyInstance();
        engine::TextureCache::destroyInstance();
        PreloadManager::resetForTests();
        host_.reset();
    }

    bench::TempFolder folder_{"bench-launch"};
    std::unique_ptr<api_server::ApiServer> server_;
    std::unique_ptr<AppHost> host_;
};

void BM_LaunchToTheMainScene(benchmark::State& state) {
    Launch launch;
    double total = 0;
    test_sync::Counts made;
    for (auto _ : state) {
        const test_sync::Counter counter;
        const double seconds = launch.run();
        if (seconds < 0) {
            state.SkipWithError("the main scene did not show");
            return;
        }
        const test_sync::Counts now = counter.made();
        made.fsyncs += now.fsyncs;
        made.renames += now.renames;
        total += seconds;
        state.SetIterationTime(seconds);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["renames_per_launch"] = made.renames / n;
    state.counters["fsyncs_per_launch"] = made.fsyncs / n;
    state.counters["launch_ms"] = total * 1000 / n;
}

// The main scene's construction alone, from the stored answers and with
// the picture caches empty, as in a new process: the share of scene
// building (sprite sheets and pictures decoded included) in the launch above.
void BM_BuildTheMainScene(benchmark::State& state) {
    Launch launch;
    for (auto _ : state) {
        engine::Director::getInstance()->runWithScene(engine::Scene::create());
        engine::Director::getInstance()->step(kFrame);
        engine::AnimationCache::destroyInstance();
        engine::SpriteFrameCache::destroyInstance();
        engine::TextureCache::destroyInstance();
        PreloadManager::resetForTests();
        const auto start = Clock::now();
        engine::RefPtr<engine::Scene> scene(MainLayer::createScene());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        scene.reset();
        engine::Director::destroyInstance();
    }
}

BENCHMARK(BM_LaunchToTheMainScene)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BuildTheMainScene)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
