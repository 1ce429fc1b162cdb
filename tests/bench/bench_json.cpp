// What the JSON document model costs on the two big answers of the web API:
// a device login of about 1 MB (the catalogue of a large library) and the
// books of a series with 500 books.
//
// BM_LoginParseAndSplit and BM_SeriesBooksParse run the requests' own
// parse, which also writes the answer cache (and for the series the banner
// settings and the stored-file list) to the settings file, as the app does:
// the file then holds the login's three catalogues, so each write is of
// about 1 MB. BM_ReadBooksFromCache reads a series back as a shelf does.
// The parse alone, on the same texts: in the document model, in the ordered
// tree under it, the tree's own reader with nothing built (what its lexer
// costs), RapidJSON's reader building the same ordered tree, and the two
// faster parsers on their own DOMs: RapidJSON and simdjson (dependencies of
// this benchmark only). The model's parse now runs on the HTTP client's
// preparing worker, off the main thread; see bench_answer_completion.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#include <simdjson.h>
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

// The ordered tree's reader with a handler that keeps nothing: the lexer
// and the grammar without the tree.
struct DiscardingSax : nlohmann::json_sax<nlohmann::ordered_json> {
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

void BM_OrderedTreeLexerOnly(benchmark::State& state) {
    const std::string& text = setup().text(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        DiscardingSax sax;
        if (!nlohmann::ordered_json::sax_parse(text, &sax)) state.SkipWithError("not parsed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    label(state);
}

// RapidJSON's reader (validated UTF-8, full-precision doubles) building the
// ordered tree: what a faster lexer under the same tree would give.
class TreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeBuilder> {
public:
    using Tree = nlohmann::ordered_json;
    bool Null() { return put(Tree()); }
    bool Bool(bool b) { return put(Tree(b)); }
    bool Int(int i) { return put(i < 0 ? Tree(static_cast<std::int64_t>(i)) : Tree(static_cast<std::uint64_t>(i))); }
    bool Uint(unsigned u) { return put(Tree(static_cast<std::uint64_t>(u))); }
    bool Int64(std::int64_t i) { return put(i < 0 ? Tree(i) : Tree(static_cast<std::uint64_t>(i))); }
    bool Uint64(std::uint64_t u) { return put(Tree(u)); }
    bool Double(double d) { return put(Tree(d)); }
    bool String(const char* s, rapidjson::SizeType n, bool) { return put(Tree(std::string(s, n))); }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        key_.assign(s, n);
        return true;
    }
    bool StartObject() { return open(Tree::object()); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(Tree::array()); }
    bool EndArray(rapidjson::SizeType) { return close(); }
    Tree root;

private:
    Tree* place(Tree value) {
        if (stack_.empty()) {
            root = std::move(value);
            return &root;
        }
        Tree& parent = *stack_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        Tree& slot = parent[key_];  // a repeated name keeps its place and takes the last value
        slot = std::move(value);
        return &slot;
    }
    bool put(Tree value) {
        place(std::move(value));
        return true;
    }
    bool open(Tree value) {
        stack_.push_back(place(std::move(value)));
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }
    std::vector<Tree*> stack_;
    std::string key_;
};

void BM_RapidJsonReaderIntoOrderedTree(benchmark::State& state) {
    const std::string& text = setup().text(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TreeBuilder builder;
        rapidjson::Reader reader;
        rapidjson::StringStream stream(text.c_str());
        constexpr unsigned kFlags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseFullPrecisionFlag |
                                    rapidjson::kParseIterativeFlag;
        if (reader.Parse<kFlags>(stream, builder).IsError() || !builder.root.is_object()) {
            state.SkipWithError("not parsed");
            break;
        }
        benchmark::DoNotOptimize(builder.root);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    label(state);
}

// simdjson's DOM, its parser kept from one text to the next as a parse
// worker would keep it (it validates UTF-8 too).
void BM_SimdjsonParse(benchmark::State& state) {
    const std::string& text = setup().text(static_cast<int>(state.range(0)));
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(text);
    for (auto _ : state) {
        simdjson::dom::element document;
        if (parser.parse(padded).get(document) != simdjson::SUCCESS || !document.is_object()) {
            state.SkipWithError("not parsed");
            break;
        }
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    label(state);
}

// ---------------------------------------------------------------- the login's three parts

// The text each part of the login is stored as: written again from the
// parsed document, or copied from the answer as the server wrote it.
constexpr const char* kLoginParts[] = {"background", "announcement", "series"};

void BM_LoginPartsSerialize(benchmark::State& state) {
    const std::string& text = setup().login;
    const JsonValue data = JsonValue::parse(text)["data"];
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const char* part : kLoginParts) bytes += (data[part].serialize() + "\n").size();
    }
    state.counters["parts_bytes"] = static_cast<double>(bytes);
}

void BM_LoginPartsMemberText(benchmark::State& state) {
    const std::string& text = setup().login;
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        const std::string_view data = JsonObject::memberText(text, "data").value_or("null");
        for (const char* part : kLoginParts) {
            bytes += (std::string(JsonObject::memberText(data, part).value_or("null")) + "\n").size();
        }
    }
    state.counters["parts_bytes"] = static_cast<double>(bytes);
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
BENCHMARK(BM_OrderedTreeLexerOnly)->Apply(texts);
BENCHMARK(BM_RapidJsonReaderIntoOrderedTree)->Apply(texts);
BENCHMARK(BM_RapidJsonParse)->Apply(texts);
BENCHMARK(BM_SimdjsonParse)->Apply(texts);
BENCHMARK(BM_LoginPartsSerialize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoginPartsMemberText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
