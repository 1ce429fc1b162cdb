// Reading and writing a settings-sized property list of about 1 MB, next to
// reading the same file's bytes alone, so that the cost of parsing shows
// against the cost of the disk. Then the answer cache's texts alone: written
// by the writer (escaped by runs of plain bytes) next to the byte-by-byte
// escaping it had before, and read back by the fast reader next to the
// element-tree reader.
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
    // Every seventh flag is false (0, 7, 14 and so on), which makes 858 false and 5142 true, so
    // both boolean values occur throughout the file.
    for (int book = 0; book < 6000; ++book) settings["book_" + std::to_string(book)] = book % 7 != 0;
    for (int series = 0; series < 600; ++series) {
        ValueList names;
        for (int i = 0; i < 12; ++i)
            names.emplace_back("series" + std::to_string(series) + "_book" + std::to_string(i) + "_movie.mp4");
        // One entry mixes an array, an integer and a real: progress runs from 0 up to 599 / 600,
        // so it stays below 1 and mostly has a long fraction to format and parse.
        settings["series_" + std::to_string(series)] = ValueDict{{"seriesBookFileNameArray", names},
                                                                 {"updated", 1700000000 + series},
                                                                 {"progress", series / 600.0}};
    }
    ValueDict cache;
    for (int i = 0; i < 250; ++i) {
        std::string json = "{\"books\":[";
        // Each title holds one <, one > and one &, so a text needs 60 replacements, which lengthen
        // it by 200 bytes once escaped. The ids stay distinct because b is below 100: i = 3 and b
        // = 5 give 305.
        for (int b = 0; b < 20; ++b)
            json += "{\"id\":" + std::to_string(i * 100 + b) + ",\"title\":\"Story <" + std::to_string(b) +
                    "> & friends\",\"price\":0},";
        // Every book above ends with a comma, so an empty object closes the array and keeps the
        // JSON valid.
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

// The data the benchmarks share: the settings as a dictionary, the same settings as text in
// memory, and a file of them in a temporary folder that is removed with the object.
struct Files {
    Files() {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and
        // pattern holds the real folder name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-plist-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        folder = pattern + "/";
        settings = makeSettings();
        readPath = folder + "read.plist";
        // The write benchmark has its own path, so it never replaces the file that the read
        // benchmarks use.
        writePath = folder + "write.plist";
        text = engine::propertyListToString(settings);
        if (!engine::writePropertyList(settings, readPath)) std::abort();
    }
    ~Files() {
        // With an error code remove_all reports a failure instead of throwing, which a destructor
        // must not do.
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    std::string folder, readPath, writePath, text;
    ValueDict settings;
};

// Built on the first call and kept until the program exits. All callers get the same object, so a
// benchmark must not change it.
Files& files() {
    static Files instance;
    return instance;
}

// Call it after the timed loop, when iterations() is the final count. The size is that of the text
// in memory, for the file benchmarks too, so their byte rates share one basis.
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

// Touches no file, so the difference from BM_ReadPropertyList is what going through the file adds.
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
        // Every pass writes to the same path, so from the second pass on an existing file is
        // replaced.
        if (!engine::writePropertyList(files().settings, files().writePath)) state.SkipWithError("write failed");
    }
    report(state);
}
BENCHMARK(BM_WritePropertyList);

// ---------------------------------------------------------------- texts

// The answer cache alone: a dictionary of JSON texts, as most of a grown
// settings file is.
const ValueDict& cacheTexts() {
    // Holds its own copy of the cache under the same key, made once, so copying is not repeated on
    // later calls.
    static const ValueDict texts = [] {
        ValueDict cache = files().settings.at("cache").asValueDict();
        return ValueDict{{"cache", cache}};
    }();
    return texts;
}

// The escaping the writer had before: a switch on every byte.
void appendEscapedByteByByte(std::string& out, const std::string& text) {
    // start marks the first byte not yet copied. A plain byte only continues the loop; a replaced
    // one first flushes the run before it. For "a<b", i = 1 appends "a" and "&lt;" and sets start
    // to 2, and the last append adds "b".
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so that UTF-8 bytes from 0x80 up pass the 0x20 test below as plain; as
        // negative values they would be taken for control characters.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const char* replacement = nullptr;
        char numeric[8];
        switch (c) {
            case '&': replacement = "&amp;"; break;
            case '<': replacement = "&lt;"; break;
            case '>': replacement = "&gt;"; break;
            case '\t':
            case '\n': continue;
            // An empty replacement, not a null one, drops the byte: the run before it is still
            // flushed and start moves past it.
            case '\0': replacement = ""; break;
            default:
                if (c >= 0x20) continue;
                // The longest result is "&#31;", six bytes with its terminator, so the buffer
                // suffices. A carriage return becomes "&#13;".
                std::snprintf(numeric, sizeof numeric, "&#%u;", static_cast<unsigned>(c));
                replacement = numeric;
        }
        out.append(text, start, i - start);
        out += replacement;
        start = i + 1;
    }
    // When the last byte was replaced, start equals the size and this appends nothing.
    out.append(text, start, std::string::npos);
}

// The writer's layout of cacheTexts() with that escaping.
std::string formatCacheByteByByte(const ValueDict& texts) {
    std::string out;
    out.reserve(4096);
    // The header, tabs and line breaks must equal the writer's byte for byte, or the comparison in
    // BM_FormatCacheTextsByteByByte fails.
    out +=
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n\t<key>cache</key>\n\t<dict>\n";
    // Entries come in the dictionary's own iteration order, and each is written as a string
    // element, so this suits only a cache whose values are all texts.
    for (const auto& [key, value] : texts.at("cache").asValueDict()) {
        out += "\t\t<key>";
        appendEscapedByteByByte(out, key);
        out += "</key>\n\t\t<string>";
        appendEscapedByteByByte(out, value.asString());
        out += "</string>\n";
    }
    out += "\t</dict>\n</dict>\n</plist>\n";
    return out;
}

// Takes the size from the caller, since these benchmarks handle only the cache. It is the size of
// the escaped text for writing and reading alike.
void reportTexts(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.counters["text_bytes"] = static_cast<double>(bytes);
}

void BM_FormatCacheTexts(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = engine::propertyListToString(cacheTexts());
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    reportTexts(state, bytes);
}
BENCHMARK(BM_FormatCacheTexts);

void BM_FormatCacheTextsByteByByte(benchmark::State& state) {
    // Checked once before the timing starts: the two times are comparable only if both ways
    // produce the same bytes.
    if (formatCacheByteByByte(cacheTexts()) != engine::propertyListToString(cacheTexts()))
        state.SkipWithError("the two escapings differ");
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = formatCacheByteByByte(cacheTexts());
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    reportTexts(state, bytes);
}
BENCHMARK(BM_FormatCacheTextsByteByByte);

void BM_ReadCacheTextsFast(benchmark::State& state) {
    // Formatted before the loop, so that only the reading is timed.
    const std::string text = engine::propertyListToString(cacheTexts());
    for (auto _ : state) {
        ValueDict dict;
        if (!engine::detail::readPropertyListFast(text, dict)) state.SkipWithError("not read");
        benchmark::DoNotOptimize(dict.size());
    }
    reportTexts(state, text.size());
}
BENCHMARK(BM_ReadCacheTextsFast);

// Reads a text made the same way as in BM_ReadCacheTextsFast, so the two times compare the readers
// alone.
void BM_ReadCacheTextsTree(benchmark::State& state) {
    const std::string text = engine::propertyListToString(cacheTexts());
    for (auto _ : state) {
        engine::PropertyListStatus status;
        ValueDict dict = engine::detail::readPropertyListTree(text, status);
        benchmark::DoNotOptimize(dict.size());
    }
    reportTexts(state, text.size());
}
BENCHMARK(BM_ReadCacheTextsTree);

}  // namespace

BENCHMARK_MAIN();
