// Setting up and tearing down a scene of N plain nodes: each node is made,
// added to the running scene and given an action sequence, a timer, both, or
// neither (the peer: the cost of the nodes themselves); then one frame runs
// and the scene's children are removed with cleanup. What the action manager
// and the scheduler add over the peer should grow linearly with N.
//
// The counters setup_s and teardown_s split each iteration's time. N is
// 2,000 so that CI's run stays short; TP_BENCH_FULL=1 in the environment
// gives 100,000.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/actions/actions.h"
#include "engine/core/director.h"
#include "engine/scene/scene.h"

namespace {

using namespace engine;
using Clock = std::chrono::steady_clock;

constexpr float kFrame = 1.0f / 60;

enum Load { kNeither = 0, kActions = 1, kTimers = 2, kBoth = 3 };

int nodeCount() {
    const char* full = std::getenv("TP_BENCH_FULL");
    return full && std::strcmp(full, "1") == 0 ? 100000 : 2000;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_SetupTeardown(benchmark::State& state) {
    const auto load = static_cast<int>(state.range(0));
    const int count = nodeCount();
    Director* director = Director::getInstance();
    Scene* scene = Scene::create();
    director->runWithScene(scene);
    director->step(kFrame);
    double setup = 0, teardown = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < count; ++i) {
            Node* node = Node::create();
            scene->addChild(node);
            if (load & kActions)
                node->runAction(Sequence::create(MoveBy::create(1.0f, Vec2(10, 0)), ScaleTo::create(0.5f, 1.5f),
                                                 FadeTo::create(0.5f, 128)));
            if (load & kTimers) node->schedule([](float) {}, 1.0f, "tick");
        }
        director->step(kFrame);  // the first frame, and the setup's autoreleased objects go
        const auto built = Clock::now();
        scene->removeAllChildren();
        const auto end = Clock::now();
        setup += seconds(built - start);
        teardown += seconds(end - built);
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["setup_s"] = setup / runs;
    state.counters["teardown_s"] = teardown / runs;
    state.counters["nodes"] = count;
    Director::destroyInstance();
}

// The least of the repetitions is the steadiest figure on a shared machine.
double least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_SetupTeardown)
    ->ArgName("load")  // 0 neither, 1 actions, 2 timers, 3 both
    ->Arg(kNeither)
    ->Arg(kActions)
    ->Arg(kTimers)
    ->Arg(kBoth)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", least);

}  // namespace

BENCHMARK_MAIN();
