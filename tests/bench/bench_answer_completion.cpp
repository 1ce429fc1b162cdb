// What an answer costs the main thread: from the end of its transfer to the
// return of its delegate, for the 1 MB device login and the 500-book series.
//
// The transfer ends on a thread of its own (as curl's worker would end it)
// while the main thread runs frames as fast as they go; the figure (manual
// time) is the main thread's time in the frame that ran the completion. Two
// ways side by side, in the same run:
//   way 0, "parse on main": no prepare hook, so the request's parse reads the
//          text on the main thread inside the completion (as before);
//   way 1, "prepared": the hook that BaseRequest::startRequest gives text
//          answers parses it on the client's preparing worker.
// Counters: parse_ms is the off-thread parse (way 1 only), end_to_delegate_ms
// the wall time from the transfer's end to the delegate's return. Full run:
//   TP_BENCH_FULL=1 build/bench_answer_completion --benchmark_repetitions=5
//
// Texts: 0, the login; 1, the series books. Requests: 0, the parse alone (a
// request whose parse only reads the document: no settings write); 1, the
// app's own request for the text (DeviceLoginRequest, SeriesBooksRequest)
// with its settings writes (the answer cache, the banner and the stored-file
// list), so that main-time(request 1) minus main-time(request 0) of the same
// text and way is what the writes cost.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/director.h"
#include "engine/core/gl_view.h"
#include "engine/network/http_client.h"
#include "engine/scene/scene.h"
#include "net/base_request.h"
#include "net/device_login_request.h"
#include "net/series_books_request.h"
#include "tests/bench/answer_texts.h"

namespace {

using Clock = std::chrono::steady_clock;
using engine::Director;
using engine::network::HttpClient;
using engine::network::HttpResult;
using engine::network::HttpTransfer;
using engine::network::HttpTransport;

constexpr float kFrame = 1.0f / 60;

// TP_BENCH_FULL=1: more answers per repetition (under ctest: a few).
bool fullRun() {
    const char* full = std::getenv("TP_BENCH_FULL");
    return full && std::string(full) == "1";
}

// Holds each transfer until the benchmark ends it.
class HeldTransport : public HttpTransport {
public:
    void start(HttpTransfer, Done done) override {
        std::lock_guard lock(mutex);
        held.push_back(std::move(done));
    }
    void cancel(uint64_t) override {}
    Done take() {
        std::lock_guard lock(mutex);
        Done done = std::move(held.back());
        held.clear();
        return done;
    }
    std::mutex mutex;
    std::vector<Done> held;
};

// Reads the document as a screen would, and nothing else.
class ParseOnlyRequest : public BaseRequest {
public:
    ParseOnlyRequest() {
        setUrl("https://api.test/answer");
        setRequestType(Type::GET);
        bindCompletion();
    }
    const void* parseResponseData(void* text) override {
        const JsonValue answer = parsedAnswer(static_cast<const char*>(text));
        members = answer["data"].asObject().size();
        return text;
    }
    std::size_t members = 0;
};

class Delegate : public RequestDelegate {
public:
    void requestDidFinished(BaseRequest*, void* data) override {
        ok = data != nullptr;
        done = Clock::now();
        finished = true;
    }
    void requestDidFailed(BaseRequest*, void*) override { failed = true; }
    bool finished = false, failed = false, ok = false;
    Clock::time_point done;
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

BaseRequest* makeRequest(int text, int kind) {
    if (kind == 0) return new ParseOnlyRequest();
    if (text == 0) return new DeviceLoginRequest("bench");
    return new SeriesBooksRequest(bench_texts::kSeriesId);
}

void BM_AnswerCompletion(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const int kind = static_cast<int>(state.range(1));
    const bool prepared = state.range(2) == 1;
    bench_texts::Setup& s = bench_texts::setup();
    const std::string& text = s.text(which);

    auto transport = std::make_shared<HeldTransport>();
    HttpClient::setTransport(transport);
    Director* director = Director::getInstance();
    if (!director->getOpenGLView()) director->setOpenGLView(engine::GLView::create("bench"));
    director->runWithScene(engine::Scene::create());
    director->step(kFrame);
    // The cache of a started app, for the series' parse to write beside.
    {
        std::string login = s.login;
        DeviceLoginRequest warm("bench");
        warm.parseResponseData(login.data());
    }

    std::atomic<double> parseMs{0};
    double parseTotal = 0, latencyTotal = 0;
    for (auto _ : state) {
        Delegate delegate;
        BaseRequest* request = makeRequest(which, kind);
        request->setDelegate(&delegate);
        // startRequest's hook, timed; none for the old way.
        request->setPrepareHook(prepared ? engine::network::HttpPrepareHook([&parseMs](const std::vector<char>& body) {
            const auto start = Clock::now();
            std::any document = BaseRequest::prepareTextAnswer(body);
            parseMs = ms(Clock::now() - start);
            return document;
        })
                                         : nullptr);
        HttpClient::getInstance()->send(request);
        request->release();

        HttpResult result;
        result.succeed = true;
        result.code = 200;
        result.data.assign(text.begin(), text.end());
        HttpTransport::Done done = transport->take();
        const auto ended = Clock::now();
        std::thread transfer([&] { done(std::move(result)); });

        double mainMs = 0;
        while (!delegate.finished && !delegate.failed) {
            const auto start = Clock::now();
            director->step(kFrame);
            if (delegate.finished || delegate.failed) mainMs = ms(Clock::now() - start);
        }
        transfer.join();
        if (delegate.failed || !delegate.ok) {
            state.SkipWithError("the answer failed");
            break;
        }
        state.SetIterationTime(mainMs / 1000.0);
        latencyTotal += ms(delegate.done - ended);
        parseTotal += parseMs.load();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["end_to_delegate_ms"] = n ? latencyTotal / n : 0;
    state.counters["parse_ms"] = n ? parseTotal / n : 0;
    state.counters["text_bytes"] = static_cast<double>(text.size());
    state.SetLabel(std::string(which == 0 ? "login 1 MB" : "series books 500") +
                   (kind == 0 ? ", parse alone" : ", with its writes") + (prepared ? ", prepared" : ", parse on main"));

    HttpClient::destroyInstance();
    HttpClient::setTransport(nullptr);
    Director::destroyInstance();
}

// text: 0 login, 1 series books; request: 0 parse alone, 1 the app's; way: 0 parse on main, 1 prepared
BENCHMARK(BM_AnswerCompletion)
    ->ArgNames({"text", "request", "way"})
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(fullRun() ? 20 : 3)  // a prepared parse costs the main thread so little that a minimum time would take long
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
