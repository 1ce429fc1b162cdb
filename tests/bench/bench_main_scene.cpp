// One director frame of the shown main scene (backdrop, background layer
// with the mascot, tabs, sound button, the download queue's node and its
// checks), and the allocations that frame makes once the scene has settled:
// the steady state should make none. The peer in the same run is one frame
// of an empty scene, the director's own floor.
//
// Requests (the ping, the reports) go to a scripted transport that never
// answers, so nothing leaves the process. The machine is shared: read the
// ratio to the peer, not the absolute time.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "app/app_host.h"
#include "engine/audio/simple_audio_engine.h"
#include "engine/core/director.h"
#include "engine/network/http_client.h"
#include "engine/network/scripted_transport.h"
#include "engine/platform/file_utils.h"
#include "engine/scene/scene.h"
#include "engine/textures/animation_cache.h"
#include "engine/textures/sprite_frame_cache.h"
#include "engine/textures/texture_cache.h"
#include "net/download_manager.h"
#include "screens/children/main_layer.h"
#include "services/cache_manager.h"

namespace {

std::atomic<long long> g_allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;
constexpr float kFrame = 1.0f / 60;
// Long enough for the start animation step, the first check of the queue
// and every picture decode to be over.
constexpr int kSettleFrames = 180;

// Steps `state` frames of the running scene, counting allocations.
void runFrames(benchmark::State& state) {
    engine::Director* director = engine::Director::getInstance();
    for (int i = 0; i < kSettleFrames; ++i) director->step(kFrame);
    const long long before = g_allocations.load(std::memory_order_relaxed);
    for (auto _ : state) director->step(kFrame);
    const long long made = g_allocations.load(std::memory_order_relaxed) - before;
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(made) / static_cast<double>(state.iterations()));
}

void BM_EmptySceneFrame(benchmark::State& state) {
    engine::Director* director = engine::Director::getInstance();
    director->runWithScene(engine::Scene::create());
    runFrames(state);
    engine::Director::destroyInstance();
}
BENCHMARK(BM_EmptySceneFrame);

void BM_MainSceneFrame(benchmark::State& state) {
    std::string pattern = (fs::temp_directory_path() / "bench-main-scene-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string folder = pattern + "/";
    auto* files = engine::FileUtils::getInstance();
    files->setResourceRoot(TP_RESOURCE_DIR);
    files->setWritablePath(folder);
    auto transport = std::make_shared<engine::network::ScriptedTransport>();
    engine::network::HttpClient::setTransport(transport);
    {
        auto host = std::make_unique<AppHost>();
        host->setUiResRoot("phone/");
        host->setResPath(folder);
        CacheManager::getInstance()->insertData("{\"data\":{\"backgrounds\":[{\"background_images\":[[]]}]}}",
                                                "bookshelfBgCacheIdentifier");
        engine::Director::getInstance()->runWithScene(MainLayer::createScene());
        runFrames(state);
        engine::Director::destroyInstance();
        DownloadManager::resetForTests();
        engine::network::HttpClient::destroyInstance();
        engine::network::HttpClient::setTransport(nullptr);
        CacheManager::resetForTests();
        engine::AnimationCache::destroyInstance();
        engine::SpriteFrameCache::destroyInstance();
        engine::TextureCache::destroyInstance();
    }
    engine::SimpleAudioEngine::end();
    files->resetForTests();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
BENCHMARK(BM_MainSceneFrame);

}  // namespace

BENCHMARK_MAIN();
