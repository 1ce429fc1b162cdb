// Reading and writing a settings-sized property list of about 1 MB, next to
// reading the same file's bytes alone, so that the cost of parsing shows
// against the cost of the disk.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/platform/file_utils.h"
#include "engine/platform/property_list.h"

namespace {

using engine::GenericValue;
using engine::ValueDict;
using engine::ValueList;

// Shaped like a well-used settings file: per-book flags, per-series lists of
// stored files, an answer cache of JSON texts and a download list.
ValueDict makeSettings() {
    ValueDict settings;
    settings["dataUUID"] = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
    settings["dataOfflineCount"] = 3;
    settings["dataSound"] = true;
    settings["volume"] = 0.75;
    for (int book = 0; book < 6000; ++book) settings["book_" + std::to_string(book)] = book % 7 != 0;
    for (int series = 0; series < 600; ++series) {
        ValueList names;
        for (int i = 0; i < 12; ++i)
            names.emplace_back("series" + std::to_string(series) + "_book" + std::to_string(i) + "_movie.mp4");
        settings["series_" + std::to_string(series)] = ValueDict{{"seriesBookFileNameArray", names},
                                                                 {"updated", 1700000000 + series},
                                                                 {"progress", series / 600.0}};
    }
    ValueDict cache;
    for (int i = 0; i < 250; ++i) {
        std::string json = "{\"books\":[";
        for (int b = 0; b < 20; ++b)
            json += "{\"id\":" + std::to_string(i * 100 + b) + ",\"title\":\"Story <" + std::to_string(b) +
                    "> & friends\",\"price\":0},";
        json += "{}]}";
        cache["catalogue_" + std::to_string(i)] = json;
    }
    settings["cache"] = cache;
    ValueList downloads;
    for (int i = 0; i < 200; ++i)
        downloads.emplace_back(ValueDict{{"url", "https://example.invalid/video/" + std::to_string(i) + ".mp4"},
                                         {"directory", "cached_others/" + std::to_string(i % 10) + "/"}});
    settings["downloadFileListFile"] = downloads;
    return settings;
}

struct Files {
    Files() {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-plist-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        folder = pattern + "/";
        settings = makeSettings();
        readPath = folder + "read.plist";
        writePath = folder + "write.plist";
        text = engine::propertyListToString(settings);
        if (!engine::writePropertyList(settings, readPath)) std::abort();
    }
    ~Files() {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    std::string folder, readPath, writePath, text;
    ValueDict settings;
};

Files& files() {
    static Files instance;
    return instance;
}

void report(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(files().text.size()));
    state.counters["file_bytes"] = static_cast<double>(files().text.size());
}

void BM_ReadFileBytes(benchmark::State& state) {
    auto* utils = engine::FileUtils::getInstance();
    for (auto _ : state) {
        auto data = utils->getDataFromFile(files().readPath);
        benchmark::DoNotOptimize(data.data());
    }
    report(state);
}
BENCHMARK(BM_ReadFileBytes);

void BM_ReadPropertyList(benchmark::State& state) {
    for (auto _ : state) {
        ValueDict dict = engine::readPropertyList(files().readPath);
        benchmark::DoNotOptimize(dict.size());
    }
    report(state);
}
BENCHMARK(BM_ReadPropertyList);

void BM_ParsePropertyListFromMemory(benchmark::State& state) {
    for (auto _ : state) {
        ValueDict dict = engine::propertyListFromString(files().text);
        benchmark::DoNotOptimize(dict.size());
    }
    report(state);
}
BENCHMARK(BM_ParsePropertyListFromMemory);

void BM_FormatPropertyList(benchmark::State& state) {
    for (auto _ : state) {
        std::string text = engine::propertyListToString(files().settings);
        benchmark::DoNotOptimize(text.data());
    }
    report(state);
}
BENCHMARK(BM_FormatPropertyList);

// Includes the flush to disk and the rename that make the write atomic.
void BM_WritePropertyList(benchmark::State& state) {
    for (auto _ : state) {
        if (!engine::writePropertyList(files().settings, files().writePath)) state.SkipWithError("write failed");
    }
    report(state);
}
BENCHMARK(BM_WritePropertyList);

}  // namespace

BENCHMARK_MAIN();
