// The settings store reads the whole file on every read by key and writes it
// whole on every write by key, so its speed is the app's. A read by key and
// a write by key on settings files of 10 KB to 5 MB (most of it answer-cache
// texts, as in a well-used install), next to libplist doing the same work on
// the same file: read, parse, look the key up (and for a write: set it,
// format, and replace the file the same atomic way).
//
// Then what an answer costs the main thread, on settings files of 1 MB and
// 5 MB: a login answer of about 1 MB (three cache entries) and a series
// answer of 500 books (its cache entry, four banner settings, its stored-file
// list). Its JSON parse alone; its settings written in one batch (ours) next
// to the same changes written one by one (as each was written before
// batches); and the request's whole parse as the app runs it. The renames and
// fsyncs per answer are counted. CI's run takes the 1 MB file only;
// TP_BENCH_FULL=1 in the environment adds the 5 MB one.
#include <benchmark/benchmark.h>
#include <plist/plist.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/bench/temp_folder.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/property_list.h"
#include "app/app_host.h"
#include "net/cache_identifiers.h"
#include "net/device_login_request.h"
#include "net/download_manager.h"
#include "net/json.h"
#include "net/records/book_info.h"
#include "net/records/movie_ad_info.h"
#include "net/records/series_book_list.h"
#include "net/series_books_request.h"
#include "services/cache_manager.h"
#include "services/data_manager.h"
#include "tests/support/sync_counts.h"

namespace {

using engine::GenericValue;
using engine::ValueDict;
using engine::ValueList;

constexpr long kSizes[] = {10'000, 100'000, 1'000'000, 5'000'000};

// One catalogue answer as the cache keeps it: about 2 KB of JSON text.
std::string answerText(int n) {
    std::string json = R"({"data":{"title":"シリーズ )" + std::to_string(n) + R"(","books":[)";
    for (int b = 0; b < 8; ++b) {
        const std::string id = std::to_string(n * 100 + b);
        json += R"({"id":)" + id + R"(,"title":"えほん <)" + id + R"(> & なかま","thumbnail":"https://cdn.example/t/)" +
                id + R"(.png","video":"https://cdn.example/v/)" + id + R"(.mp4","category_id":1},)";
    }
    json += R"({}],"movie_ad":{"id":3,"active":true}}})";
    return json;
}

// Flags, a few stored-file lists and the answer cache, grown to the size.
ValueDict makeSettings(long size) {
    ValueDict settings{{"default", "default"},
                       {"dataUUID", "3F2504E0-4F89-11D3-9A0C-0305E82C3301"},
                       {"dataOfflineCount", 0},
                       {"dataSound", true},
                       {"appIsNotFirstLaunching", true}};
    ValueDict cache;
    long estimate = 0;  // formatting the whole file is only worth it near the size
    for (int n = 0;; ++n) {
        if (n % std::max(1L, size / 200'000) == 0 && estimate >= size * 9 / 10) {
            settings["cache"] = cache;
            if (static_cast<long>(engine::propertyListToString(settings).size()) >= size) break;
        }
        estimate += n % 2 == 0 ? 2100 : 60;
        settings["book_" + std::to_string(n)] = n % 7 != 0;
        if (n % 20 == 0)
            settings["series_" + std::to_string(n)] =
                ValueDict{{"seriesBookFileNameArray", ValueList{"0cc175b9c0f1b6a831c399e269772661.mp4",
                                                                "92eb5ffee6ae2fec3ad71c777531578f.mp4"}}};
        if (n % 2 == 0) cache["seriesBooksCacheIdentifier_" + std::to_string(n)] = answerText(n);
    }
    return settings;
}

using Folder = bench::TempFolder;

// The settings file of a size in a folder of its own; DataManager points at it.
const std::string& settingsFile(long size) {
    static Folder folder("bench-settings");
    static std::string files[std::size(kSizes)];
    std::size_t i = 0;
    while (kSizes[i] != size) ++i;
    const std::string sub = folder.path + std::to_string(size) + "/";
    if (files[i].empty()) {
        std::filesystem::create_directories(sub);
        files[i] = sub + "savedata.db";
        if (!engine::writePropertyList(makeSettings(size), files[i])) std::abort();
    }
    engine::FileUtils::getInstance()->setWritablePath(sub);
    return files[i];
}

void report(benchmark::State& state, const std::string& file) {
    const auto bytes = static_cast<double>(std::filesystem::file_size(file));
    state.counters["file_bytes"] = bytes;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

std::vector<char> readBytes(const std::string& path) {
    std::vector<char> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        bytes.resize(static_cast<std::size_t>(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
        std::fclose(f);
    }
    return bytes;
}

// ---------------------------------------------------------------- ours

void BM_ReadByKey(benchmark::State& state) {
    const std::string& file = settingsFile(state.range(0));
    DataManager* data = DataManager::getInstance();
    for (auto _ : state) benchmark::DoNotOptimize(data->getIntData("dataOfflineCount", -1));
    if (data->getIntData("dataOfflineCount", -1) < 0) state.SkipWithError("key not found");
    report(state, file);
}

void BM_WriteByKey(benchmark::State& state) {
    const std::string& file = settingsFile(state.range(0));
    DataManager* data = DataManager::getInstance();
    int n = 0;
    for (auto _ : state) data->setIntData("dataOfflineCount", ++n % 100);
    if (data->getIntData("dataOfflineCount", -1) != n % 100) state.SkipWithError("write lost");
    report(state, file);
}

// ---------------------------------------------------------------- libplist

plist_t plistRead(const std::string& file) {
    const std::vector<char> bytes = readBytes(file);
    plist_t root = nullptr;
    plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    return root;
}

void BM_LibplistReadByKey(benchmark::State& state) {
    const std::string& file = settingsFile(state.range(0));
    for (auto _ : state) {
        plist_t root = plistRead(file);
        uint64_t value = 0;
        if (plist_t item = root ? plist_dict_get_item(root, "dataOfflineCount") : nullptr)
            plist_get_uint_val(item, &value);
        benchmark::DoNotOptimize(value);
        if (!root) state.SkipWithError("libplist could not read the file");
        plist_free(root);
    }
    report(state, file);
}

void BM_LibplistWriteByKey(benchmark::State& state) {
    const std::string& file = settingsFile(state.range(0));
    int n = 0;
    for (auto _ : state) {
        plist_t root = plistRead(file);
        if (!root) {
            state.SkipWithError("libplist could not read the file");
            break;
        }
        plist_dict_set_item(root, "dataOfflineCount", plist_new_uint(static_cast<uint64_t>(++n % 100)));
        char* xml = nullptr;
        uint32_t length = 0;
        plist_to_xml(root, &xml, &length);
        if (!engine::writeFileAtomically(file, xml, length)) state.SkipWithError("write failed");
        plist_to_xml_free(xml);
        plist_free(root);
    }
    report(state, file);
}

void sizes(benchmark::internal::Benchmark* b) {
    for (long size : kSizes) b->Arg(size);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ReadByKey)->Apply(sizes);
BENCHMARK(BM_LibplistReadByKey)->Apply(sizes);
BENCHMARK(BM_WriteByKey)->Apply(sizes);
BENCHMARK(BM_LibplistWriteByKey)->Apply(sizes);

// ---------------------------------------------------------------- answers

constexpr long kAnswerSettingsSizes[] = {1'000'000, 5'000'000};
constexpr int kSeriesId = 11;
constexpr int kSeriesBooks = 500;

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// A login answer of about 1 MB: backgrounds, announcements and a series
// catalogue, each an answer of its own.
const std::string& loginAnswer() {
    static const std::string text = [] {
        std::string backgrounds, announcements, categories;
        for (int i = 0; i < 20; ++i)
            backgrounds += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) +
                           R"(,"image":"https://cdn.example/bg/)" + std::to_string(i) + R"(.png"})";
        for (int i = 0; i < 40; ++i)
            announcements += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) +
                             R"(,"title":"おしらせ <)" + std::to_string(i) +
                             R"(> & more","image":"https://cdn.example/a/)" + std::to_string(i) + R"(.jpg"})";
        for (int c = 0; c < 12; ++c) {
            std::string series;
            for (int s = 0; s < 190; ++s) {
                const std::string id = std::to_string(c * 1000 + s);
                series += (s ? "," : "") + std::string(R"({"id":)") + id + R"(,"title":"どうぶつ えほん )" + id +
                          R"( & うた","thumbnail":"https://cdn.example/s/)" + id +
                          R"(.png","door":"https://cdn.example/d/)" + id +
                          R"(.png","description":"たのしい おはなし <)" + id + R"(>","books_count":12})";
            }
            categories += (c ? "," : "") + std::string(R"({"id":)") + std::to_string(c) + R"(,"name":"カテゴリ )" +
                          std::to_string(c) + R"(","series":[)" + series + "]}";
        }
        return R"({"is_maintenance":false,"data":{"background":{"data":{"backgrounds":[)" + backgrounds +
               R"(]}},"announcement":{"data":{"announcements":[)" + announcements +
               R"(]}},"series":{"data":{"categories":[)" + categories + "]}}}}";
    }();
    return text;
}

std::string videoUrl(int book) { return "https://cdn.example/v/" + std::to_string(book) + ".mp4?v=2"; }

// A series answer of 500 books with its movie banner.
const std::string& seriesAnswer() {
    static const std::string text = [] {
        std::string books;
        for (int b = 0; b < kSeriesBooks; ++b) {
            const std::string id = std::to_string(kSeriesId * 1000 + b);
            books += (b ? "," : "") + std::string(R"({"id":)") + id + R"(,"title":"えほん <)" + id +
                     R"(> & なかま","thumbnail":"https://cdn.example/t/)" + id + R"(.png","video":)" +
                     quoted(videoUrl(b)) + R"(,"category_id":1,"is_free":true})";
        }
        return R"({"data":{"title":"シリーズ","books":[)" + books +
               R"(],"movie_ad":{"id":7011,"banner":"https://cdn.example/b/7011.png","android_url":"https://example/ad","active":true}}})";
    }();
    return text;
}

// The stored files of the series: ten of its books' videos.
ValueList storedNames() {
    ValueList names;
    for (int b = 0; b < 10; ++b) names.emplace_back(DownloadManager::urlMd5String(videoUrl(b * 7)));
    return names;
}

// The texts a login answer stores, as its parse makes them.
std::vector<std::pair<std::string, std::string>> loginEntries(const std::string& answer) {
    const JsonValue data = JsonValue::parse(answer)["data"];
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& [member, identifier] : {std::pair{"background", kBookshelfBgCacheIdentifier},
                                             {"announcement", kAnnouncementCacheIdentifier},
                                             {"series", kSeriesListCacheIdentifier}})
        entries.emplace_back(data[member].serialize() + "\n", identifier);
    return entries;
}

// A settings file of about `size` that already holds this kind of answer
// (the cache grows with every series opened), in a folder of its own with a
// storage root; DataManager and CacheManager point at it.
struct AnswerSettings {
    AnswerSettings(const char* kind, long size) {
        const std::string sub = folder().path + kind + "-" + std::to_string(size) + "/";
        std::filesystem::create_directories(sub + "storage/cached_others/");
        file = sub + "savedata.db";
        ValueDict settings = makeSettings(std::max(10'000L, size - static_cast<long>(loginAnswer().size())));
        ValueDict cache = settings["cache"].asValueDict();
        for (auto& [text, identifier] : loginEntries(loginAnswer())) cache[identifier] = text;
        cache[seriesBooksCacheIdentifier(kSeriesId)] = seriesAnswer();
        settings["cache"] = cache;
        settings["series_" + std::to_string(kSeriesId)] = ValueDict{{"seriesBookFileNameArray", storedNames()}};
        if (!engine::writePropertyList(settings, file)) std::abort();
        engine::FileUtils::getInstance()->setWritablePath(sub);
        host.setResPath(sub + "storage/");
        CacheManager::resetForTests();
        CacheManager::getInstance();  // loaded at launch, before any answer
    }
    ~AnswerSettings() { CacheManager::resetForTests(); }

    static Folder& folder() {
        static Folder instance("bench-settings");
        return instance;
    }
    std::string file;
    AppHost host;
};

// Runs one answer per iteration and reports the disk calls per answer.
template <typename Answer>
void runAnswers(benchmark::State& state, const char* kind, Answer&& answer) {
    AnswerSettings settings(kind, state.range(0));
    test_sync::Counter counter;
    for (auto _ : state) answer();
    const test_sync::Counts made = counter.made();
    const auto answers = static_cast<double>(state.iterations());
    state.counters["renames_per_answer"] = static_cast<double>(made.renames) / answers;
    state.counters["fsyncs_per_answer"] = static_cast<double>(made.fsyncs) / answers;
    report(state, settings.file);
}

// The login's settings writes as they were made before batches: each entry
// by its own insert, each a read and a write of the whole file.
void loginSettings(const std::vector<std::pair<std::string, std::string>>& entries) {
    for (const auto& [text, identifier] : entries) CacheManager::getInstance()->insertData(text, identifier);
}

void BM_LoginAnswerParse(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(loginEntries(loginAnswer()).size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * loginAnswer().size()));
}

void BM_LoginAnswerSettingsOneByOne(benchmark::State& state) {
    const auto entries = loginEntries(loginAnswer());
    runAnswers(state, "login-one-by-one", [&] { loginSettings(entries); });
}

void BM_LoginAnswerSettingsBatch(benchmark::State& state) {
    const auto entries = loginEntries(loginAnswer());
    runAnswers(state, "login-batch", [&] {
        DataManager::Batch batch;
        loginSettings(entries);
    });
}

// The whole parse of the request, parse and settings, as the app runs it.
void BM_LoginAnswerRequest(benchmark::State& state) {
    DeviceLoginRequest request("bench");
    std::string text = loginAnswer();
    runAnswers(state, "login-request", [&] { request.parseResponseData(text.data()); });
}

// The series' settings writes: without a batch as they were made before
// batches (the cache entry, the four banner settings and the pruned list,
// each a read and a write of the whole file, and one more read for pruning);
// in a batch as the request makes them.
void seriesSettings(const std::string& text, const SeriesBookList& list, DataManager::Batch* batch) {
    DataManager* data = DataManager::getInstance();
    CacheManager::getInstance()->insertData(text, seriesBooksCacheIdentifier(kSeriesId));
    const MovieAdInfo ad(list.movieAd());
    data->setIntData("dataMovieBannerId", ad.id());
    data->setStringData("dataMovieBannerUrl", ad.banner());
    data->setStringData("dataMovieAdUrl", ad.androidUrl());
    data->setBoolData("dataMovieActive", ad.active());
    std::set<std::string> listed;
    for (const JsonValue& book : list.books()) listed.insert(DownloadManager::urlMd5String(BookInfo(book).video()));
    const std::string key = "series_" + std::to_string(kSeriesId);
    ValueDict dict = batch ? batch->get(key).asValueDict() : data->getDicData(*data->readDirectory(), key, {});
    ValueList kept;
    for (const GenericValue& name : data->getArrayData(dict, "seriesBookFileNameArray", {}))
        if (listed.count(name.asString())) kept.push_back(name);
    data->setArrayData(dict, "seriesBookFileNameArray", kept);
    data->setDicData(key, dict);
}

void BM_SeriesAnswerParse(benchmark::State& state) {
    for (auto _ : state) {
        const JsonValue answer = JsonValue::parse(seriesAnswer());
        benchmark::DoNotOptimize(SeriesBookList(answer["data"].asObject()).books().size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * seriesAnswer().size()));
}

void BM_SeriesAnswerSettingsOneByOne(benchmark::State& state) {
    const JsonValue answer = JsonValue::parse(seriesAnswer());
    const SeriesBookList list(answer["data"].asObject());
    runAnswers(state, "series-one-by-one", [&] { seriesSettings(seriesAnswer(), list, nullptr); });
}

// The same changes in one batch: the request's parse less its JSON parse.
void BM_SeriesAnswerSettingsBatch(benchmark::State& state) {
    const JsonValue answer = JsonValue::parse(seriesAnswer());
    const SeriesBookList list(answer["data"].asObject());
    runAnswers(state, "series-batch", [&] {
        DataManager::Batch batch;
        seriesSettings(seriesAnswer(), list, &batch);
    });
}

void BM_SeriesAnswerRequest(benchmark::State& state) {
    SeriesBooksRequest request(kSeriesId);
    std::string text = seriesAnswer();
    runAnswers(state, "series-request", [&] { request.parseResponseData(text.data()); });
}

bool fullSizes() {
    const char* full = std::getenv("TP_BENCH_FULL");
    return full && std::strcmp(full, "1") == 0;
}

void answerSizes(benchmark::internal::Benchmark* b) {
    for (long size : kAnswerSettingsSizes)
        if (size == kAnswerSettingsSizes[0] || fullSizes()) b->Arg(size);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_LoginAnswerParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoginAnswerSettingsOneByOne)->Apply(answerSizes);
BENCHMARK(BM_LoginAnswerSettingsBatch)->Apply(answerSizes);
BENCHMARK(BM_LoginAnswerRequest)->Apply(answerSizes);
BENCHMARK(BM_SeriesAnswerParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeriesAnswerSettingsOneByOne)->Apply(answerSizes);
BENCHMARK(BM_SeriesAnswerSettingsBatch)->Apply(answerSizes);
BENCHMARK(BM_SeriesAnswerRequest)->Apply(answerSizes);

}  // namespace

BENCHMARK_MAIN();
