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

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/director.h"
#include "engine/events/touch.h"
#include "engine/scene/scene.h"
#include "engine/textures/sprite_frame_cache.h"
#include "screens/parents/parent_video_list_layer.h"
#include "services/cache_manager.h"
#include "tests/bench/allocation_count.h"
#include "tests/bench/phone_bench_host.h"

namespace {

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

void BM_EmptySceneFrame(benchmark::State& state) {
    engine::Director* director = engine::Director::getInstance();
    director->runWithScene(engine::Scene::create());
    for (int i = 0; i < kSettleFrames; ++i) director->step(kFrame);
    const long long before = bench::allocations();
    for (auto _ : state) director->step(kFrame);
    bench::reportAllocationsPerFrame(state, bench::allocations() - before);
    engine::Director::destroyInstance();
}

void BM_VideoWallDragFrame(benchmark::State& state) {
    const int videos = static_cast<int>(state.range(0));
    bench::PhoneBenchHost host("bench-video-wall");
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
    const long long before = bench::allocations();
    for (auto _ : state) {
        const bool left = (frame++ / kFramesEachWay) % 2 == 0;
        x += left ? -kMovePerFrame : kMovePerFrame;
        finger->moveTo(engine::Vec2(x, win.height / 2));
        wall->onTouchMoved(finger.get(), nullptr);
        director->step(kFrame);
    }
    bench::reportAllocationsPerFrame(state, bench::allocations() - before);
    wall->cleanTouches();
    const float travelled = -500000 - wall->getContentOffset().x;
    state.counters["travel_points"] = benchmark::Counter(travelled);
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
