// A fast fling across a book shelf of 10, 100 and 1,000 books on a phone
// window: one frame is the scroll view's fling step (the content offset moves
// 60 points, did-scroll runs the shelf's handler: the ring step and the
// scroll callback) and the director's step. The ring moves at most one
// thumbnail per frame and never creates or destroys one, so the cost must be
// flat in the number of books, and the steady state allocates nothing.
//
// The peer in the same run is the same shelf standing still (the director's
// step alone); read the ratio fling / still at each size and the ratio of the
// fling at 1,000 books to the fling at 10. The machine is shared with other
// builds: absolute times are noisy.
//   build/bench_shelf_fling --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "engine/core/director.h"
#include "engine/render/screenshot.h"
#include "engine/scene/scene.h"
#include "net/cache_identifiers.h"
#include "screens/children/book_shelf_layer.h"
#include "screens/children/book_shelf_scroll_layer.h"
#include "services/cache_manager.h"
#include "tests/bench/allocation_count.h"
#include "tests/bench/phone_bench_host.h"
#include "widgets/tp_image_sprite.h"

namespace {

constexpr float kFrame = 1.0f / 60;
constexpr float kFlingStep = 60;  // points per frame: a fast fling
// Turn back before the container's edge (about 500,000 points each way).
constexpr float kTravel = 400000;
constexpr int kSeries = 21;
constexpr int kSettleFrames = 10;

class Shelf {
public:
    explicit Shelf(int books) {
        auto* director = engine::Director::getInstance();
        host_.usePhoneWindow();

        std::string list;
        for (int id = 1; id <= books; ++id) {
            list += (id > 1 ? "," : "") + ("{\"id\":" + std::to_string(id) +
                                           ",\"video\":\"https://127.0.0.1:9/v/" + std::to_string(id) + ".mp4\"}");
        }
        CacheManager::getInstance()->insertData(R"({"data":{"title":"b","books":[)" + list + "]}}",
                                                seriesBooksCacheIdentifier(kSeries));
        engine::Scene* scene = engine::Scene::create();
        director->runWithScene(scene);
        director->step(kFrame);
        layer_ = BookShelfLayer::create(kSeries, [this](float delta, SCROLL_CALLBACK_TYPE) { travelled_ += delta; });
        scene->addChild(layer_, 80);
        row_ = layer_->getShelf();
        start_ = row_->getContentOffset().x;
        for (int i = 0; i < kSettleFrames; ++i) director->step(kFrame);
    }
    // One frame of the fling: the offset moves, then the director steps.
    void flingFrame() {
        float x = row_->getContentOffset().x + direction_ * kFlingStep;
        if (x < start_ - kTravel || x > start_ + kTravel) {
            direction_ = -direction_;
            x = row_->getContentOffset().x + direction_ * kFlingStep;
        }
        row_->setContentOffset(engine::Vec2(x, 0));
        engine::Director::getInstance()->step(kFrame);
    }
    static void stillFrame() { engine::Director::getInstance()->step(kFrame); }
    // Whether thumbnails still stand at both edges of the window: the ring
    // has kept up with the fling.
    bool covered() const {
        float least = 1e9f, most = -1e9f;
        const float offset = row_->getContentOffset().x;
        for (const TPImageSprite* t : row_->thumbnails()) {
            least = std::min(least, t->getPositionX() + offset);
            most = std::max(most, t->getPositionX() + offset);
        }
        return least <= BookShelfScrollLayer::kSpacing[1] && most >= 1136 - BookShelfScrollLayer::kSpacing[1];
    }

    int thumbnails() const { return static_cast<int>(row_->thumbnails().size()); }
    bool looping() const { return row_->isLooping(); }

private:
    bench::PhoneBenchHost host_{"bench-shelf-fling"};
    BookShelfLayer* layer_ = nullptr;
    BookShelfScrollLayer* row_ = nullptr;
    float start_ = 0;
    float direction_ = -1;
    float travelled_ = 0;
};

template <bool kFling>
void BM_Shelf(benchmark::State& state) {
    Shelf shelf(static_cast<int>(state.range(0)));
    if (!shelf.looping()) {
        state.SkipWithError("the shelf does not loop");
        return;
    }
    // A first pass round the ring, so that every thumbnail has moved once.
    for (int i = 0; i < 2 * shelf.thumbnails() * 4 + kSettleFrames; ++i) kFling ? shelf.flingFrame() : shelf.stillFrame();
    const long long before = bench::allocations();
    for (auto _ : state) kFling ? shelf.flingFrame() : shelf.stillFrame();
    const long long made = bench::allocations() - before;
    if (!shelf.covered()) state.SkipWithError("the ring fell behind the fling");
    bench::reportAllocationsPerFrame(state, made);
    state.counters["thumbnails"] = shelf.thumbnails();
}

void BM_ShelfFling(benchmark::State& state) { BM_Shelf<true>(state); }

// For scale: the same fling with each frame drawn by the software renderer
// that stands in for the GPU (not part of the ring's budget).
void BM_ShelfFlingDrawn(benchmark::State& state) {
    Shelf shelf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        shelf.flingFrame();
        benchmark::DoNotOptimize(engine::renderFrame());
    }
}
BENCHMARK(BM_ShelfFlingDrawn)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);
void BM_ShelfStill(benchmark::State& state) { BM_Shelf<false>(state); }
BENCHMARK(BM_ShelfFling)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShelfStill)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
