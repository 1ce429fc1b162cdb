// What the JSON document model costs on the two big answers of the web API:
// a device login of about 1 MB (the catalogue of a large library) and the
// books of a series with 500 books.
//
// BM_LoginParseAndSplit and BM_SeriesBooksParse run the requests' own
// parse, which also writes the answer cache (and for the series the banner
// settings and the stored-file list) to the settings file, as the app does:
// the file then holds the login's three catalogues, so each write is of
// about 1 MB. BM_ReadBooksFromCache reads a series back as a shelf does.
// The parse alone, in the document model, in the ordered tree under it and
// in RapidJSON (a dependency of this benchmark only), on the same texts.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app_host.h"
#include "engine/platform/file_utils.h"
#include "net/cache_identifiers.h"
#include "net/device_login_request.h"
#include "net/json.h"
#include "net/records/api_response.h"
#include "net/records/book_info.h"
#include "net/records/series_book_list.h"
#include "net/records/series_categories.h"
#include "net/series_books_request.h"
#include "services/cache_manager.h"
#include "services/data_manager.h"
#include "services/tp_string.h"
#include "tests/bench/answer_texts.h"

namespace {

using bench_texts::kBooks;
using bench_texts::kSeriesId;
using bench_texts::Setup;
using bench_texts::setup;

// The request's parse on a NUL-terminated copy of the text, as the
// completion hands it over.
template <typename Request, typename... Args>
void runParse(std::string& body, Args... args) {
    Request* request = new Request(args...);
    benchmark::DoNotOptimize(request->parseResponseData(body.data()));
    request->release();
}

void report(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["text_bytes"] = static_cast<double>(bytes);
    state.counters["settings_bytes"] =
        static_cast<double>(std::filesystem::exists(DataManager::filePath())
                                ? std::filesystem::file_size(DataManager::filePath())
                                : 0);
}

// ---------------------------------------------------------------- the app

void BM_LoginParseAndSplit(benchmark::State& state) {
    Setup& s = setup();
    std::string body = s.login;
    for (auto _ : state) runParse<DeviceLoginRequest>(body, std::string("bench"));

    const SeriesCategories catalogue(ApiResponse::cached(kSeriesListCacheIdentifier).data());
    std::size_t series = 0;
    for (int category = 1; category <= 5; ++category) series += catalogue.series(category).size();
    if (series < 1000 || !ApiResponse::cached(kAnnouncementCacheIdentifier).hasData() ||
        !ApiResponse::cached(kBookshelfBgCacheIdentifier).hasData())
        state.SkipWithError("the login was not split into the cache");
    state.counters["series"] = static_cast<double>(series);
    report(state, s.login.size());
}

void BM_SeriesBooksParse(benchmark::State& state) {
    Setup& s = setup();
    std::string login = s.login;
    runParse<DeviceLoginRequest>(login, std::string("bench"));  // the cache of a started app
    std::string body = s.seriesBooks;
    for (auto _ : state) runParse<SeriesBooksRequest>(body, kSeriesId);

    DataManager* settings = DataManager::getInstance();
    const engine::ValueList kept = settings->getArrayData(
        settings->getDicData("series_" + std::to_string(kSeriesId), {}), "seriesBookFileNameArray", {});
    if (CacheManager::getInstance()->selectData(seriesBooksCacheIdentifier(kSeriesId)) != s.seriesBooks ||
        kept.size() != s.storedFiles || settings->getIntData("dataMovieBannerId", 0) == 0)
        state.SkipWithError("the series answer was not stored as it should be");
    report(state, s.seriesBooks.size());
}

void BM_ReadBooksFromCache(benchmark::State& state) {
    Setup& s = setup();
    CacheManager::getInstance()->insertData(s.seriesBooks, seriesBooksCacheIdentifier(kSeriesId));
    std::size_t books = 0;
    for (auto _ : state) {
        const ApiResponse answer = ApiResponse::cached(seriesBooksCacheIdentifier(kSeriesId));
        const SeriesBookList list(answer.data());
        std::size_t chars = list.title().size() + list.movieAd().size();
        books = 0;
        for (const JsonValue& book : list.books()) {
            const BookInfo info(book);
            chars += static_cast<std::size_t>(info.id() + info.categoryId());
            chars += info.title().size() + info.everyplay().size() + info.authorDescription().size();
            if (info.hasThumbnail()) chars += info.thumbnail().size();
            if (info.hasVideo()) chars += info.video().size();
            ++books;
        }
        benchmark::DoNotOptimize(chars);
    }
    if (books != kBooks) state.SkipWithError("the cached series lost books");
    state.counters["books"] = static_cast<double>(books);
    report(state, s.seriesBooks.size());
}

// ---------------------------------------------------------------- parse alone

void label(benchmark::State& state) { state.SetLabel(state.range(0) == 0 ? "login 1 MB" : "series books 500"); }

void BM_DocumentModelParse(benchmark::State& state) {
    const std::string& text = setup().text(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const JsonValue value = JsonValue::parse(text);
        if (!value.isObject()) state.SkipWithError("not parsed");
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    label(state);
}

// The tree the model wraps, without its nesting check and sharing.
void BM_OrderedTreeParse(benchmark::State& state) {
    const std::string& text = setup().text(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto tree = nlohmann::ordered_json::parse(text, nullptr, false);
        if (!tree.is_object()) state.SkipWithError("not parsed");
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    label(state);
}

// A DOM with copied strings and checked UTF-8, the work the model's parse does.
void BM_RapidJsonParse(benchmark::State& state) {
    const std::string& text = setup().text(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse<rapidjson::kParseValidateEncodingFlag>(text.data(), text.size());
        if (document.HasParseError() || !document.IsObject()) {
            state.SkipWithError(rapidjson::GetParseError_En(document.GetParseError()));
            break;
        }
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    label(state);
}

void texts(benchmark::internal::Benchmark* b) {
    b->ArgName("text")->Arg(0)->Arg(1);  // 0: login 1 MB, 1: series books 500
    b->Unit(benchmark::kMillisecond);
}

// These two wait for the settings file: wall time is what the app waits for.
BENCHMARK(BM_LoginParseAndSplit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SeriesBooksParse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadBooksFromCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentModelParse)->Apply(texts);
BENCHMARK(BM_OrderedTreeParse)->Apply(texts);
BENCHMARK(BM_RapidJsonParse)->Apply(texts);

}  // namespace

BENCHMARK_MAIN();
