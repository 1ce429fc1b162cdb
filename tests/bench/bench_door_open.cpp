// Opening the door of a cached series of N books (500 by default) until its
// shelf is shown at the door's half-way point, on a phone, offline so that
// the books come from the answer cache at once; and where that time goes,
// each part measured on its own in the same run:
//   BM_CachedAnswerRead   the cached text out of the answer cache and its JSON read
//   BM_ShownBookReads     the settings reads that pick the shown books ("book_%d")
//   BM_ShelfRowBuild      the shelf's row: thumbnails made and laid out
//   BM_ShelfBuild         the whole shelf (the three above and the rest of it)
//   BM_DoorOpenToShelf    the tap to the shelf shown: the shelf, and the
//                         door's frames up to half-way (the masked copy
//                         rendered afresh each frame)
// Thumbnails have no picture (the placeholder), so no decoding is counted.
// The machine is shared: read the parts as shares of the whole.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/director.h"
#include "engine/scene/layer.h"
#include "engine/scene/scene.h"
#include "net/download_manager.h"
#include "net/json.h"
#include "net/records/api_response.h"
#include "net/records/series_book_list.h"
#include "screens/children/book_shelf_layer.h"
#include "screens/children/book_shelf_scroll_layer.h"
#include "screens/children/select_layer.h"
#include "services/cache_manager.h"
#include "services/data_manager.h"
#include "services/preload_manager.h"
#include "tests/bench/phone_bench_host.h"
#include "widgets/door_button.h"

namespace {

namespace fs = std::filesystem;
constexpr float kFrame = 1.0f / 60;
constexpr int kSeries = 201;

// A phone, the kids' screen on tab 1 with one door series whose N books are
// in the answer cache, and the run offline.
class CachedSeries {
public:
    explicit CachedSeries(int books) {
        fs::create_directories(host.folder() + "cached_others/");
        fs::create_directories(host.folder() + "cached_images/");
        auto* director = engine::Director::getInstance();
        host.usePhoneWindow();

        CacheManager::getInstance()->insertData(
            R"({"data":{"categories":{"2":[{"series_id":201,"door_phone":"","door_tablet":""}]}}})",
            "seriesListCacheIdentifier");
        std::string list;
        for (int i = 1; i <= books; ++i) {
            char book[256];
            std::snprintf(book, sizeof book,
                          R"(%s{"id":%d,"title":"book %d","thumbnail":"","video":"https://v.example.invalid/%d.mp4?v=1",)"
                          R"("everyplay":"","category_id":2,"author_description":"someone"})",
                          i > 1 ? "," : "", 10000 + i, i, i);
            list += book;
        }
        answer = R"({"data":{"title":"series","books":[)" + list + R"(],"movie_ad":null}})";
        identifier = "seriesBooksCacheIdentifier_" + std::to_string(kSeries);
        CacheManager::getInstance()->insertData(answer, identifier);
        // A parent hid every tenth book.
        for (int i = 10; i <= books; i += 10)
            DataManager::getInstance()->setBoolData("book_" + std::to_string(10000 + i), false);
        DownloadManager::getInstance()->setOffline();

        engine::Scene* scene = engine::Scene::create();
        director->runWithScene(scene);
        PreloadManager::loadGameResources(false);
        mainLayer = engine::Layer::create();
        mainLayer->setName("MainLayer");
        scene->addChild(mainLayer);
        kids = SelectLayer::create({}, {});
        if (kids) mainLayer->addChild(kids, 1000, 4873);
        director->step(kFrame);
    }
    ~CachedSeries() { PreloadManager::resetForTests(); }

    DoorButton* door() const {
        CorporateLayer* page = kids ? kids->getCurrentDoorPage() : nullptr;
        return page && page->getDoorCount() > 0 ? page->getDoor(1) : nullptr;
    }

    bench::PhoneBenchHost host{"bench-door-open"};
    std::string answer, identifier;
    engine::Layer* mainLayer = nullptr;
    SelectLayer* kids = nullptr;
};

int bookCount(const benchmark::State& state) { return static_cast<int>(state.range(0)); }

void BM_CachedAnswerRead(benchmark::State& state) {
    CachedSeries series(bookCount(state));
    for (auto _ : state) {
        const JsonArray books = SeriesBookList(ApiResponse::cached(series.identifier).data()).books();
        benchmark::DoNotOptimize(books.size());
    }
}

void BM_ShownBookReads(benchmark::State& state) {
    CachedSeries series(bookCount(state));
    const JsonArray books = SeriesBookList(ApiResponse::cached(series.identifier).data()).books();
    DataManager* data = DataManager::getInstance();
    for (auto _ : state) {
        const engine::ValueDict settings = data->getDirectory();
        int shown = 0;
        for (const JsonValue& book : books)
            shown += data->getBoolData(settings, "book_" + std::to_string(book["id"].asInt()), true);
        benchmark::DoNotOptimize(shown);
    }
}

void BM_ShelfRowBuild(benchmark::State& state) {
    CachedSeries series(bookCount(state));
    const JsonArray books = SeriesBookList(ApiResponse::cached(series.identifier).data()).books();
    for (auto _ : state) {
        engine::RefPtr<BookShelfScrollLayer> row(BookShelfScrollLayer::createShelfScrollLayer(books));
        benchmark::DoNotOptimize(row.get());
        state.PauseTiming();
        row.reset();
        engine::Director::getInstance()->step(kFrame);  // the autoreleased nodes go
        state.ResumeTiming();
    }
}

void BM_ShelfBuild(benchmark::State& state) {
    CachedSeries series(bookCount(state));
    for (auto _ : state) {
        engine::RefPtr<BookShelfLayer> shelf(BookShelfLayer::create(kSeries, {}));
        benchmark::DoNotOptimize(shelf.get());
        state.PauseTiming();
        shelf.reset();
        engine::Director::getInstance()->step(kFrame);
        state.ResumeTiming();
    }
}

void BM_DoorOpenToShelf(benchmark::State& state) {
    CachedSeries series(bookCount(state));
    DoorButton* door = series.door();
    if (!door) {
        state.SkipWithError("no door");
        return;
    }
    engine::Director* director = engine::Director::getInstance();
    long frames = 0;
    for (auto _ : state) {
        // The tap as the door's touch handler hears it.
        series.kids->getCurrentDoorPage()->onButton(door, engine::Widget::TouchEventType::BEGAN);
        series.kids->getCurrentDoorPage()->onButton(door, engine::Widget::TouchEventType::ENDED);
        while (!series.kids->getBookShelf() || series.kids->getBookShelf()->getPosition() != engine::Vec2(0, 0)) {
            director->step(kFrame);
            ++frames;
        }
        state.PauseTiming();
        while (door->getAnimationFlag()) director->step(kFrame);
        series.kids->changeLayer(1);  // back to the doors; the shelf goes
        director->step(kFrame);
        state.ResumeTiming();
    }
    state.counters["frames_to_shelf"] = benchmark::Counter(static_cast<double>(frames) / state.iterations());
}

double least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(500)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", least);
}

BENCHMARK(BM_CachedAnswerRead)->Apply(sizes);
BENCHMARK(BM_ShownBookReads)->Apply(sizes);
BENCHMARK(BM_ShelfRowBuild)->Apply(sizes);
BENCHMARK(BM_ShelfBuild)->Apply(sizes);
BENCHMARK(BM_DoorOpenToShelf)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
