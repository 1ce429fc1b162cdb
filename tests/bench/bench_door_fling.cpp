// A fast fling across the door row of a kids' tab with N series: one frame
// moves the row by 300 points (a hard fling on a phone), which runs the
// ring step, the scroll report up the chain and the director's frame. The
// ring moves at most one door per frame and never makes or drops a node, so
// the cost should stay flat from 10 to 100 series (1,000 with
// TP_BENCH_FULL=1), and the steady state should allocate nothing.
//
// Peers in the same run: the same page standing still (the frame without the
// scroll), and the frame drawn as well (the software renderer), moving and
// still. Read the ratios of moving to still at each N; the machine is shared.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/director.h"
#include "engine/render/screenshot.h"
#include "engine/scene/scene.h"
#include "screens/children/corporate_layer.h"
#include "services/cache_manager.h"
#include "tests/bench/allocation_count.h"
#include "tests/bench/phone_bench_host.h"

namespace {

constexpr float kFrame = 1.0f / 60;
constexpr float kFlingStep = 300;  // points a frame
constexpr int kSettleFrames = 30;
constexpr long long kFramesEachWay = 1000;

bool fullSizes() {
    const char* full = std::getenv("TP_BENCH_FULL");
    return full && std::strcmp(full, "1") == 0;
}

// A phone window, a catalogue of `series` songs series and their door page
// on a running scene; torn down at the end.
class DoorRow {
public:
    explicit DoorRow(int series) {
        std::string list;
        for (int i = 1; i <= series; ++i) {
            list += (i > 1 ? "," : "") + std::string(R"({"series_id":)") + std::to_string(i) +
                    R"(,"door_phone":"","door_tablet":""})";
        }
        CacheManager::getInstance()->insertData("{\"data\":{\"categories\":{\"2\":[" + list + "]}}}",
                                                "seriesListCacheIdentifier");
        auto* director = engine::Director::getInstance();
        host.usePhoneWindow();
        engine::Scene* scene = engine::Scene::create();
        director->runWithScene(scene);
        page = CorporateLayer::create(
            CATEGORY_TYPE_SONGS, [](int, bool) {}, [this](float delta, SCROLL_CALLBACK_TYPE) { reportedDistance += std::abs(delta); });
        if (page) {
            page->setPosition(engine::Vec2(568, 47));
            scene->addChild(page);
        }
        for (int i = 0; i < kSettleFrames; ++i) director->step(kFrame);
    }
    // One frame: the fling's offset change (when moving), then the director's step.
    void frame(bool moving, bool drawn) {
        if (moving) {
            // Back and forth, well inside the container's half a million points each way.
            if (++frames % kFramesEachWay == 0) direction = -direction;
            engine::ScrollView* view = page->getScrollView();
            view->setContentOffset(view->getContentOffset() + engine::Vec2(direction * kFlingStep, 0), false);
        }
        engine::Director::getInstance()->step(kFrame);
        if (drawn) benchmark::DoNotOptimize(engine::renderFrame().getWidth());
    }

    bench::PhoneBenchHost host{"bench-door-fling"};
    CorporateLayer* page = nullptr;
    double reportedDistance = 0;
    long long frames = 0;
    float direction = -1;
};

void run(benchmark::State& state, bool moving, bool drawn) {
    DoorRow row(static_cast<int>(state.range(0)));
    if (!row.page || row.page->getDoorCount() == 0) {
        state.SkipWithError("no door page");
        return;
    }
    // Warm up: the first frames of a fling, and anything made once.
    for (int i = 0; i < 20; ++i) row.frame(moving, drawn);
    const long long before = bench::allocations();
    for (auto _ : state) row.frame(moving, drawn);
    bench::reportAllocationsPerFrame(state, bench::allocations() - before);
    state.counters["doors"] = row.page->getDoorCount();
    // The distance the scroll reports carried up, a frame: 300 while moving.
    state.counters["reported_per_frame"] =
        benchmark::Counter(row.reportedDistance / static_cast<double>(state.iterations() + 20));
}

void BM_DoorRowFling(benchmark::State& state) { run(state, true, false); }
void BM_DoorRowStill(benchmark::State& state) { run(state, false, false); }
void BM_DoorRowFlingDrawn(benchmark::State& state) { run(state, true, true); }
void BM_DoorRowStillDrawn(benchmark::State& state) { run(state, false, true); }

double least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10)->Arg(100);
    if (fullSizes()) b->Arg(1000);
    b->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", least);
}

BENCHMARK(BM_DoorRowFling)->Apply(sizes);
BENCHMARK(BM_DoorRowStill)->Apply(sizes);
BENCHMARK(BM_DoorRowFlingDrawn)->Apply(sizes);
BENCHMARK(BM_DoorRowStillDrawn)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
