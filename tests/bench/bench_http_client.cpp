// Throughput of the shared HTTP client against the local HTTPS server: 1,000
// small GETs with 8 in flight, next to its peer, libcurl's multi interface
// driving 8 reused easy handles on one thread, and to a plain easy loop
// making the same requests one after another over one reused connection.
// Compare the client with the multi peer of the same run; on a busy machine
// --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
// spreads the noise over both.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/director.h"
#include "engine/network/http_client.h"
#include "tests/support/test_certificates.h"
#include "tests/support/test_https_server.h"

namespace {

// The requests of one iteration, not of a whole run: three iterations make 3,000. It must not be
// below kInFlight, because the first batch is sent without a check against it.
constexpr int kRequests = 1000;
constexpr int kInFlight = 8;
// The limit for one iteration's requests. The client's loop waits at most kWait at a time, so it
// looks at the deadline again even when nothing completes.
constexpr auto kDeadline = std::chrono::seconds(60);
constexpr auto kWait = std::chrono::milliseconds(100);

using engine::Director;
using engine::network::HttpClient;
using engine::network::HttpRequest;
using engine::network::HttpResponse;

// One server serves all the benchmarks in the process. The first call starts it and adds the
// route; later calls find it running and leave it alone. A failed start still returns the
// instance, so callers test isRunning before they use it.
test_support::TestHttpsServer& server() {
    static test_support::TestHttpsServer instance;
    if (!instance.isRunning() && instance.start()) {
        instance.get("/small", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{\"status\":0}", "application/json");
        });
    }
    return instance;
}

void BM_HttpClientSmallGets(benchmark::State& state) {
    auto& srv = server();
    if (!srv.isRunning()) {
        state.SkipWithError(("no local server: " + srv.error()).c_str());
        return;
    }
    engine::network::setTrustedCertificates(test_support::TestCertificates::shared().caPath());
    const std::string url = srv.url("/small");
    for (auto _ : state) {
        int sent = 0, done = 0, failed = 0;
        // A std::function because the callback inside has to call it again, which an auto lambda
        // cannot do by its own name.
        std::function<void()> sendOne = [&] {
            auto* request = new HttpRequest();
            request->setUrl(url);
            request->setRequestType(HttpRequest::Type::GET);
            // Each completion sends the next request, which keeps eight in flight. Eight go out
            // first, the first 992 completions send one each, 8 + 992 = 1,000, and the last eight
            // are only counted. The counters are plain ints, so the callbacks have to run on this
            // thread.
            request->setResponseCallback([&](HttpClient*, HttpResponse* response) {
                ++done;
                if (!response->isSucceed() || response->getResponseCode() != 200) ++failed;
                if (sent < kRequests) sendOne();
            });
            ++sent;
            HttpClient::getInstance()->send(request);
            request->release();
        };
        for (int i = 0; i < kInFlight; ++i) sendOne();
        // A frame as soon as a completion is posted: this measures the client,
        // not the frame rate, and leaves the cores to the worker and the server.
        Director* director = Director::getInstance();
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (done < kRequests && std::chrono::steady_clock::now() < deadline) {
            director->waitForMainThreadWork(kWait);
            // A step of zero seconds delivers the completions without moving scene time on.
            director->step(0);
        }
        if (done < kRequests || failed) {
            state.SkipWithError("requests failed or timed out");
            break;
        }
    }
    // kIsRate divides the total by the elapsed time, which is wall time here because of
    // UseRealTime: 3,000 requests in 1.5 s would show as 2,000.
    state.counters["requests_per_second"] =
        benchmark::Counter(static_cast<double>(kRequests) * state.iterations(), benchmark::Counter::kIsRate);
    HttpClient::destroyInstance();
    Director::destroyInstance();
}
// Wall time, since this thread mostly waits while other threads work, and its CPU time would leave
// that out.
BENCHMARK(BM_HttpClientSmallGets)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Returning the full size tells libcurl that the bytes were taken; any other count would abort the
// transfer. Without a write callback the bodies would go to stdout.
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

void BM_CurlEasyLoopSmallGets(benchmark::State& state) {
    auto& srv = server();
    if (!srv.isRunning()) {
        state.SkipWithError(("no local server: " + srv.error()).c_str());
        return;
    }
    const std::string url = srv.url("/small");
    const std::string ca = test_support::TestCertificates::shared().caPath();
    // The handle keeps its connection between transfers, so the TLS handshake is paid once and not
    // per request.
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, 10L);
    for (auto _ : state) {
        int failed = 0;
        for (int i = 0; i < kRequests; ++i) {
            // Reset for each request. A transfer that fails before any response counts twice,
            // which does no harm because failed is only tested against zero.
            long code = 0;
            if (curl_easy_perform(easy) != CURLE_OK) ++failed;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
            if (code != 200) ++failed;
        }
        if (failed) {
            state.SkipWithError("requests failed");
            break;
        }
    }
    curl_easy_cleanup(easy);
    state.counters["requests_per_second"] =
        benchmark::Counter(static_cast<double>(kRequests) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CurlEasyLoopSmallGets)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The peer of the shared client: libcurl's multi interface driving 8 easy
// handles, each reused for request after request, on the calling thread.
void BM_CurlMultiSmallGets(benchmark::State& state) {
    auto& srv = server();
    if (!srv.isRunning()) {
        state.SkipWithError(("no local server: " + srv.error()).c_str());
        return;
    }
    const std::string url = srv.url("/small");
    const std::string ca = test_support::TestCertificates::shared().caPath();
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(kInFlight));
    std::vector<CURL*> handles;
    for (int i = 0; i < kInFlight; ++i) {
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, 10L);
        handles.push_back(easy);
    }
    for (auto _ : state) {
        int sent = 0, done = 0, failed = 0;
        // A handle can be added again here because the previous iteration removed each one as it
        // completed.
        for (CURL* easy : handles) {
            curl_multi_add_handle(multi, easy);
            ++sent;
        }
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (done < kRequests && std::chrono::steady_clock::now() < deadline) {
            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                // The handle, the code and the result are read before the removal below, which
                // invalidates msg.
                CURL* easy = msg->easy_handle;
                long code = 0;
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
                if (msg->data.result != CURLE_OK || code != 200) ++failed;
                ++done;
                curl_multi_remove_handle(multi, easy);
                if (sent < kRequests) {
                    // Removing and adding the handle again is what restarts it. Its options stay
                    // set, and the open connection stays in the multi handle's pool.
                    curl_multi_add_handle(multi, easy);
                    ++sent;
                }
            }
            // Skipped after the last completion, when there is no more traffic to wait for.
            if (done < kRequests) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
        if (done < kRequests || failed) {
            state.SkipWithError("requests failed or timed out");
            break;
        }
    }
    // After a timeout some handles are still attached, so each is detached before it is freed, and
    // the multi handle goes last.
    for (CURL* easy : handles) {
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
    }
    curl_multi_cleanup(multi);
    state.counters["requests_per_second"] =
        benchmark::Counter(static_cast<double>(kRequests) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CurlMultiSmallGets)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
