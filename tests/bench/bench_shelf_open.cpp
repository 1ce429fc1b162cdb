// Opening the shelf of a cached series of 500 books, as a door does once its
// series is in the answer cache: BM_ShelfOpen is the whole of
// BookShelfLayer::create. The parts it is made of run in the same binary and
// the same run, so that the time can be split: reading the cached answer
// (the JSON parse), reading the settings file (the shelf reads it for the
// shown books of the row and of the play list), and building the row of
// thumbnails (nodes, one settings read, the stored-file probes). Books carry
// no thumbnail URL, so nothing is fetched. The machine is shared: read the
// shares, not the absolute times.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/director.h"
#include "engine/scene/scene.h"
#include "net/cache_identifiers.h"
#include "net/records/api_response.h"
#include "net/records/series_book_list.h"
#include "screens/children/book_shelf_layer.h"
#include "screens/children/book_shelf_scroll_layer.h"
#include "services/cache_manager.h"
#include "services/data_manager.h"
#include "tests/bench/phone_bench_host.h"

namespace {

constexpr float kFrame = 1.0f / 60;
constexpr int kBooks = 500;
constexpr int kSeries = 21;

class CachedSeries {
public:
    CachedSeries() {
        host_.usePhoneWindow();
        std::string list;
        for (int id = 1; id <= kBooks; ++id) {
            list += (id > 1 ? "," : "") +
                    ("{\"id\":" + std::to_string(id) + ",\"title\":\"book " + std::to_string(id) +
                     "\",\"thumbnail\":null,\"video\":\"https://127.0.0.1:9/v/" + std::to_string(id) +
                     ".mp4?v=1\",\"everyplay\":\"sample\",\"category_id\":1,\"author_description\":\"a\"}");
        }
        CacheManager::getInstance()->insertData(R"({"data":{"title":"b","books":[)" + list + "]}}",
                                                seriesBooksCacheIdentifier(kSeries));
        // A settings file of a used app: a few hundred keys.
        DataManager* data = DataManager::getInstance();
        for (int id = 1; id <= 200; ++id) data->setBoolData("book_" + std::to_string(id), true);
        scene_ = engine::Scene::create();
        engine::Director::getInstance()->runWithScene(scene_);
        engine::Director::getInstance()->step(kFrame);
    }
    engine::Scene* scene() const { return scene_; }
    static void drain() { engine::Director::getInstance()->step(kFrame); }

private:
    bench::PhoneBenchHost host_{"bench-shelf-open"};
    engine::Scene* scene_ = nullptr;
};

void BM_ShelfOpen(benchmark::State& state) {
    CachedSeries series;
    for (auto _ : state) {
        BookShelfLayer* shelf = BookShelfLayer::create(kSeries, {});
        series.scene()->addChild(shelf, 80);
        benchmark::DoNotOptimize(shelf);
        state.PauseTiming();
        shelf->removeFromParent();
        CachedSeries::drain();
        state.ResumeTiming();
    }
}

void BM_ReadCachedAnswer(benchmark::State& state) {
    CachedSeries series;
    for (auto _ : state) {
        JsonArray books = SeriesBookList(ApiResponse::cached(seriesBooksCacheIdentifier(kSeries)).data()).books();
        benchmark::DoNotOptimize(books);
    }
}

void BM_ReadSettings(benchmark::State& state) {
    CachedSeries series;
    for (auto _ : state) benchmark::DoNotOptimize(DataManager::getInstance()->getDirectory());
}

void BM_BuildRow(benchmark::State& state) {
    CachedSeries series;
    const JsonArray books = SeriesBookList(ApiResponse::cached(seriesBooksCacheIdentifier(kSeries)).data()).books();
    for (auto _ : state) {
        engine::RefPtr<BookShelfScrollLayer> row = BookShelfScrollLayer::createShelfScrollLayer(books);
        benchmark::DoNotOptimize(row.get());
        state.PauseTiming();
        row.reset();
        CachedSeries::drain();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_ShelfOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCachedAnswer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSettings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildRow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
