// One frame of dragging the video wall of a parents' series (the video
// list with its looping thumbnail wall on a phone window): a finger move of
// 8 points on the wall, its ring step, and the director's frame. The cost
// should stay flat from 15 to 1,000 videos (the ring moves at most one
// column a step, whatever the length), and the steady state should make no
// allocation of its own. The peer in the same run is one frame of an empty
// scene, the director's own floor.
//
// Pictures are never fetched (the books have no thumbnail URL). The machine
// is shared: read the ratio to the peer, not the absolute time.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/app_host.h"
#include "engine/audio/simple_audio_engine.h"
#include "engine/core/director.h"
#include "engine/events/touch.h"
#include "engine/network/http_client.h"
#include "engine/network/scripted_transport.h"
#include "engine/platform/file_utils.h"
#include "engine/scene/scene.h"
#include "engine/textures/sprite_frame_cache.h"
#include "engine/textures/texture_cache.h"
#include "net/download_manager.h"
#include "screens/parents/parent_video_list_layer.h"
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
constexpr int kSettleFrames = 30;
constexpr float kMovePerFrame = 8;
// The finger turns round now and then, so that a long run never reaches
// the container's edge.
constexpr int kFramesEachWay = 20000;
constexpr int kSeriesId = 7;

std::string booksAnswer(int count) {
    std::string books;
    for (int i = 0; i < count; ++i) {
        const std::string id = std::to_string(1000 + i);
        books += (i ? "," : "") + ("{\"id\":" + id + ",\"title\":\"b" + id +
                                   "\",\"thumbnail\":\"\",\"video\":\"https://media.example/v/" + id +
                                   ".mp4\",\"everyplay\":\"sample\"}");
    }
    return "{\"data\":{\"title\":\"wall\",\"books\":[" + books + "]}}";
}

void report(benchmark::State& state, long long allocations) {
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}

void BM_EmptySceneFrame(benchmark::State& state) {
    engine::Director* director = engine::Director::getInstance();
    director->runWithScene(engine::Scene::create());
    for (int i = 0; i < kSettleFrames; ++i) director->step(kFrame);
    const long long before = g_allocations.load(std::memory_order_relaxed);
    for (auto _ : state) director->step(kFrame);
    report(state, g_allocations.load(std::memory_order_relaxed) - before);
    engine::Director::destroyInstance();
}

void BM_VideoWallDragFrame(benchmark::State& state) {
    const int videos = static_cast<int>(state.range(0));
    std::string pattern = (fs::temp_directory_path() / "bench-video-wall-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string folder = pattern + "/";
    auto* files = engine::FileUtils::getInstance();
    files->setResourceRoot(TP_RESOURCE_DIR);
    files->setWritablePath(folder);
    engine::network::HttpClient::setTransport(std::make_shared<engine::network::ScriptedTransport>());
    {
        auto host = std::make_unique<AppHost>();
        host->setUiResRoot("phone/");
        host->setResPath(folder);
        engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("phone/menu/menu.plist");
        CacheManager::getInstance()->insertData(booksAnswer(videos),
                                                "seriesBooksCacheIdentifier_" + std::to_string(kSeriesId));
        engine::Director* director = engine::Director::getInstance();
        engine::Scene* scene = engine::Scene::create();
        director->runWithScene(scene);
        ParentVideoListLayer* list = ParentVideoListLayer::create(kSeriesId, true);
        scene->addChild(list, ParentVideoListLayer::kOpenedZ);
        ListScrollLayer* wall = list->getWall();
        for (int i = 0; i < kSettleFrames; ++i) director->step(kFrame);
        if (!wall->getIsLooping()) state.SkipWithError("the wall does not loop");

        const engine::Size win = director->getWinSize();
        engine::RefPtr<engine::Touch> finger(new engine::Touch(0, engine::Vec2(win.width - 40, win.height / 2)));
        finger->release();
        wall->onTouchBegan(finger.get(), nullptr);
        float x = finger->getLocation().x;
        int frame = 0;
        const long long before = g_allocations.load(std::memory_order_relaxed);
        for (auto _ : state) {
            const bool left = (frame++ / kFramesEachWay) % 2 == 0;
            x += left ? -kMovePerFrame : kMovePerFrame;
            finger->moveTo(engine::Vec2(x, win.height / 2));
            wall->onTouchMoved(finger.get(), nullptr);
            director->step(kFrame);
        }
        report(state, g_allocations.load(std::memory_order_relaxed) - before);
        wall->cleanTouches();
        const float travelled = -500000 - wall->getContentOffset().x;
        state.counters["travel_points"] = benchmark::Counter(travelled);

        engine::Director::destroyInstance();
        DownloadManager::resetForTests();
        engine::network::HttpClient::destroyInstance();
        engine::network::HttpClient::setTransport(nullptr);
        CacheManager::resetForTests();
        engine::SpriteFrameCache::destroyInstance();
        engine::TextureCache::destroyInstance();
    }
    engine::SimpleAudioEngine::end();
    files->resetForTests();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

double least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_EmptySceneFrame)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", least);
BENCHMARK(BM_VideoWallDragFrame)
    ->Arg(15)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", least);

}  // namespace

BENCHMARK_MAIN();
