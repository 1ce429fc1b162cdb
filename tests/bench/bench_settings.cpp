// The settings store reads the whole file on every read by key and writes it
// whole on every write by key, so its speed is the app's. A read by key and
// a write by key on settings files of 10 KB to 5 MB (most of it answer-cache
// texts, as in a well-used install), next to libplist doing the same work on
// the same file: read, parse, look the key up (and for a write: set it,
// format, and replace the file the same atomic way).
#include <benchmark/benchmark.h>
#include <plist/plist.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/platform/atomic_file.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/property_list.h"
#include "services/data_manager.h"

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

struct Folder {
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-settings-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path = pattern + "/";
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// The settings file of a size in a folder of its own; DataManager points at it.
const std::string& settingsFile(long size) {
    static Folder folder;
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

}  // namespace

BENCHMARK_MAIN();
