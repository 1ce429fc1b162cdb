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

#include "engine/core/director.h"
#include "engine/scene/scene.h"
#include "screens/children/main_layer.h"
#include "services/cache_manager.h"
#include "tests/bench/allocation_count.h"
#include "tests/bench/phone_bench_host.h"

namespace {

constexpr float kFrame = 1.0f / 60;
// Long enough for the start animation step, the first check of the queue
// and every picture decode to be over.
constexpr int kSettleFrames = 180;

// Steps `state` frames of the running scene, counting allocations.
void runFrames(benchmark::State& state) {
    engine::Director* director = engine::Director::getInstance();
    for (int i = 0; i < kSettleFrames; ++i) director->step(kFrame);
    const long long before = bench::allocations();
    for (auto _ : state) director->step(kFrame);
    bench::reportAllocationsPerFrame(state, bench::allocations() - before);
}

void BM_EmptySceneFrame(benchmark::State& state) {
    engine::Director* director = engine::Director::getInstance();
    director->runWithScene(engine::Scene::create());
    runFrames(state);
    engine::Director::destroyInstance();
}
BENCHMARK(BM_EmptySceneFrame);

void BM_MainSceneFrame(benchmark::State& state) {
    bench::PhoneBenchHost host("bench-main-scene");
    CacheManager::getInstance()->insertData("{\"data\":{\"backgrounds\":[{\"background_images\":[[]]}]}}",
                                            "bookshelfBgCacheIdentifier");
    engine::Director::getInstance()->runWithScene(MainLayer::createScene());
    runFrames(state);
}
BENCHMARK(BM_MainSceneFrame);

}  // namespace

BENCHMARK_MAIN();
