#include "engine/network/http_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "engine/core/director.h"
#include "engine/network/scripted_transport.h"
#include "tests/engine/https_fixture.h"
#include "tests/support/silent_tcp_listener.h"
#include "tests/support/test_certificates.h"
#include "tests/support/test_https_server.h"

using engine::Director;
using engine::network::HttpClient;
using engine::network::HttpRequest;
using engine::network::HttpResponse;
using engine::network::ScriptedTransport;
using test_support::ServerFaults;
using test_support::TestCertificates;
using test_support::TestHttpsServer;

namespace {

// What a completion saw.
struct Outcome {
    bool called = false;
    int calls = 0;
    bool succeed = false;
    long code = 0;
    std::string error;
    std::string body;
    std::string tag;
    void* userData = nullptr;
    std::thread::id thread;
    unsigned framesDone = 0;  // steps completed before the one the completion ran in
    std::string contentType;
    std::string contentRange;
};

class HttpClientTest : public engine::test::HttpsTest {
protected:
    void SetUp() override {
        HttpsTest::SetUp();
        if (HasFatalFailure()) return;
        server_.get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello there", "text/plain");
        });
        auto echo = [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method + ":" + req.body, "text/plain");
        };
        server_.post("/echo", echo);
        server_.put("/echo", echo);
        server_.del("/echo", echo);
    }

    // A request whose completion fills `out`; the caller owns one reference.
    static HttpRequest* makeRequest(const std::string& url, HttpRequest::Type type,
                                    std::shared_ptr<Outcome> out) {
        auto* request = new HttpRequest();
        request->setUrl(url);
        request->setRequestType(type);
        request->setResponseCallback([out](HttpClient*, HttpResponse* response) {
            out->called = true;
            ++out->calls;
            out->succeed = response->isSucceed();
            out->code = response->getResponseCode();
            out->error = response->getErrorBuffer();
            out->body = response->getResponseDataString();
            out->tag = response->getHttpRequest()->getTag();
            out->userData = response->getHttpRequest()->getUserData();
            out->thread = std::this_thread::get_id();
            out->framesDone = Director::getInstance()->getTotalFrames();
            out->contentType = response->getHeaderValue("content-type");
            out->contentRange = response->getHeaderValue("Content-Range");
        });
        return request;
    }

    // Sends one request and steps until its completion has run.
    std::shared_ptr<Outcome> fetch(const std::string& url, HttpRequest::Type type = HttpRequest::Type::GET,
                                   const std::string& body = {}) {
        auto out = std::make_shared<Outcome>();
        HttpRequest* request = makeRequest(url, type, out);
        request->setRequestData(body.data(), body.size());
        HttpClient::getInstance()->send(request);
        request->release();
        EXPECT_TRUE(stepUntil([&] { return out->called; })) << "no completion for " << url;
        return out;
    }
};

// Hands every transfer's completion to the test, which may call it from any thread.
class HeldTransport : public engine::network::HttpTransport {
public:
    void start(engine::network::HttpTransfer, Done done) override { dones.push_back(std::move(done)); }
    void cancel(uint64_t) override {}
    std::vector<Done> dones;
};

TEST_F(HttpClientTest, BodiesHeadersAndTagsMakeTheRoundTrip) {
    struct Case {
        HttpRequest::Type type;
        std::string path, body, answer;
    };
    const Case cases[] = {
        {HttpRequest::Type::GET, "/hello?x=1&y=two", "", "hello there"},
        {HttpRequest::Type::POST, "/echo", "name=%E3%81%82&age=4", "POST:name=%E3%81%82&age=4"},
        {HttpRequest::Type::POST, "/echo", "", "POST:"},
        {HttpRequest::Type::PUT, "/echo", std::string("raw\0bytes", 9), std::string("PUT:raw\0bytes", 13)},
        {HttpRequest::Type::DELETE, "/echo", "", "DELETE:"},
    };
    int marker = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(HttpRequest::typeName(c.type)) + " " + c.path);
        server_.clearRequests();
        auto out = std::make_shared<Outcome>();
        HttpRequest* request = makeRequest(server_.url(c.path), c.type, out);
        request->setRequestData(c.body.data(), c.body.size());
        request->setHeaders({"X-Test-Header: yes"});
        request->setTag("tag-" + c.path);
        request->setUserData(&marker);
        HttpClient::getInstance()->send(request);
        request->release();
        ASSERT_TRUE(stepUntil([&] { return out->called; }));

        EXPECT_TRUE(out->succeed) << out->error;
        EXPECT_EQ(out->code, 200);
        EXPECT_EQ(out->body, c.answer);
        EXPECT_EQ(out->tag, "tag-" + c.path);
        EXPECT_EQ(out->userData, &marker);
        EXPECT_EQ(out->contentType, "text/plain");
        EXPECT_TRUE(out->error.empty());

        auto seen = server_.requests();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].method, HttpRequest::typeName(c.type));
        EXPECT_EQ(seen[0].body, c.body);
        EXPECT_EQ(seen[0].header("X-Test-Header"), "yes");
        EXPECT_EQ(seen[0].header("Expect"), "");
        if (c.type == HttpRequest::Type::GET) {
            EXPECT_EQ(seen[0].path, "/hello");
            EXPECT_EQ(seen[0].query, "x=1&y=two");
        }
    }
}

TEST_F(HttpClientTest, CompletionRunsOnTheMainThreadDuringALaterStep) {
    auto out = std::make_shared<Outcome>();
    HttpRequest* request = makeRequest(server_.url("/hello"), HttpRequest::Type::GET, out);
    HttpClient::getInstance()->send(request);
    request->release();
    const unsigned framesAtSend = Director::getInstance()->getTotalFrames();

    // Give the worker every chance to answer; without a step nothing runs.
    ASSERT_TRUE(server_.waitForRequests(1, std::chrono::seconds(10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(out->called);

    ASSERT_TRUE(stepUntil([&] { return out->called; }));
    EXPECT_EQ(out->thread, std::this_thread::get_id());
    EXPECT_EQ(out->calls, 1);
    EXPECT_GE(out->framesDone, framesAtSend);
    EXPECT_EQ(HttpClient::getInstance()->getPendingCount(), 0u);
}

TEST_F(HttpClientTest, HttpErrorStatusesAreCompletedTransfersWithTheirCode) {
    server_.setFaults("/broken", ServerFaults{.status = 500});
    const std::pair<std::string, long> cases[] = {{"/nowhere", 404}, {"/broken", 500}};
    for (const auto& [path, code] : cases) {
        SCOPED_TRACE(path);
        auto out = fetch(server_.url(path));
        EXPECT_TRUE(out->succeed);
        EXPECT_EQ(out->code, code);
        EXPECT_FALSE(out->body.empty());
    }
}

TEST_F(HttpClientTest, FailedTransfersCarryTheTransportsErrorText) {
    TestCertificates otherNames(TestCertificates::Options{"elsewhere.test", {"elsewhere.test"}, {}, 30});
    ASSERT_TRUE(otherNames.ok()) << otherNames.error();
    TestHttpsServer misnamed(otherNames);
    ASSERT_TRUE(misnamed.start()) << misnamed.error();
    misnamed.get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hi", "text/plain"); });
    test_support::SilentTcpListener silent;
    ASSERT_TRUE(silent.ok());

    server_.serveGenerated("/big", 256 * 1024);
    // Stalls last until the server stops: only the client's time-out ends them.
    server_.setFaults("/stall-first", ServerFaults{.stallBeforeMs = 60000});
    server_.setFaults("/cut", ServerFaults{.cutMidBody = true});
    server_.serveGenerated("/cut", 256 * 1024);

    struct Case {
        std::string name;
        std::function<void()> setUp;  // on the fresh client, before sending
        std::string url;
        std::string errorPart;  // of libcurl's words
    };
    const Case cases[] = {
        {"system authorities do not know the test one",
         [] { engine::network::setTrustedCertificates(""); }, server_.url("/hello"), "certificate problem"},
        {"a CA bundle that does not exist",
         [] { HttpClient::getInstance()->setSSLVerification("/nonexistent/ca.pem"); }, server_.url("/hello"),
         "/nonexistent/ca.pem"},
        {"certificate for another host name",
         [&] { HttpClient::getInstance()->setSSLVerification(otherNames.caPath()); }, misnamed.url("/hello"),
         "host name"},
        {"stall before the answer", [] { HttpClient::getInstance()->setTimeoutForRead(1); },
         server_.url("/stall-first"), "too slow"},
        {"peer that never starts TLS", [] { HttpClient::getInstance()->setTimeoutForConnect(1); },
         silent.url("/"), "timeout"},
        {"connection cut mid-body", [] {}, server_.url("/cut"), "remaining to read"},
        {"nothing listening", [] {}, "https://127.0.0.1:1/", "connect"},
        {"not an HTTP address", [] {}, "file:///etc/passwd", "not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::network::setTrustedCertificates(TestCertificates::shared().caPath());
        HttpClient::destroyInstance();
        c.setUp();
        const auto started = std::chrono::steady_clock::now();
        auto out = fetch(c.url);
        EXPECT_TRUE(out->called);
        EXPECT_FALSE(out->succeed);
        EXPECT_NE(out->error.find(c.errorPart), std::string::npos) << out->error;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(6));
        EXPECT_EQ(out->thread, std::this_thread::get_id());
    }
}

TEST_F(HttpClientTest, ByteRangesOfAServedBody) {
    constexpr uint64_t kSize = 1000;
    auto slice = [](uint64_t from, uint64_t to) {
        std::string s;
        for (uint64_t i = from; i <= to; ++i) s += TestHttpsServer::generatedByte(i);
        return s;
    };
    server_.serveGenerated("/video.mp4", kSize);
    server_.serveGenerated("/plain/video.mp4", kSize);
    server_.serveGenerated("/paused/video.mp4", kSize);
    server_.setFaults("/plain", ServerFaults{.ignoreRanges = true});
    server_.setFaults("/paused", ServerFaults{.stallMidBodyMs = 200});
    struct Case {
        std::string path, range;
        long code;
        std::string body, contentRange;
    };
    const Case cases[] = {
        {"/video.mp4", "", 200, slice(0, kSize - 1), ""},
        {"/video.mp4", "bytes=10-19", 206, slice(10, 19), "bytes 10-19/1000"},
        {"/video.mp4", "bytes=990-", 206, slice(990, 999), "bytes 990-999/1000"},
        {"/video.mp4", "bytes=995-5000", 206, slice(995, 999), "bytes 995-999/1000"},
        {"/video.mp4", "bytes=-5", 206, slice(995, 999), "bytes 995-999/1000"},
        {"/video.mp4", "bytes=1000-", 416, "range not satisfiable", "bytes */1000"},
        {"/plain/video.mp4", "bytes=10-19", 200, slice(0, kSize - 1), ""},
        {"/paused/video.mp4", "bytes=100-", 206, slice(100, 999), "bytes 100-999/1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.range);
        auto out = std::make_shared<Outcome>();
        HttpRequest* request = makeRequest(server_.url(c.path), HttpRequest::Type::GET, out);
        if (!c.range.empty()) request->setHeaders({"Range: " + c.range});
        HttpClient::getInstance()->send(request);
        request->release();
        ASSERT_TRUE(stepUntil([&] { return out->called; }));
        EXPECT_TRUE(out->succeed) << out->error;
        EXPECT_EQ(out->code, c.code);
        EXPECT_EQ(out->body, c.body);
        EXPECT_EQ(out->contentRange, c.contentRange);
    }
}

TEST_F(HttpClientTest, RequestsWithoutMethodOrUrlFailWithoutATransfer) {
    auto noMethod = fetch(server_.url("/hello"), HttpRequest::Type::UNKNOWN);
    EXPECT_FALSE(noMethod->succeed);
    EXPECT_EQ(noMethod->code, -1);
    EXPECT_FALSE(noMethod->error.empty());
    auto noUrl = fetch("", HttpRequest::Type::GET);
    EXPECT_FALSE(noUrl->succeed);
    EXPECT_EQ(noUrl->code, -1);
    EXPECT_EQ(server_.requestCount(), 0u);
}

TEST_F(HttpClientTest, DestroyingTheClientDropsRequestsInFlight) {
    server_.setFaults("/slow", ServerFaults{.stallBeforeMs = 60000});
    auto out = std::make_shared<Outcome>();
    HttpRequest* request = makeRequest(server_.url("/slow"), HttpRequest::Type::GET, out);
    HttpClient::getInstance()->send(request);
    EXPECT_EQ(request->getReferenceCount(), 2u);  // ours and the client's
    ASSERT_TRUE(server_.waitForRequests(1, std::chrono::seconds(10)));

    const auto started = std::chrono::steady_clock::now();
    HttpClient::destroyInstance();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    EXPECT_EQ(request->getReferenceCount(), 1u);
    request->release();
    for (int i = 0; i < 30; ++i) step();
    EXPECT_FALSE(out->called);

    // The next client is a new one that works.
    auto next = fetch(server_.url("/hello"));
    EXPECT_TRUE(next->succeed);
    EXPECT_FALSE(out->called);
}

TEST_F(HttpClientTest, DestroyingTheClientDropsCompletionsAlreadyQueued) {
    auto scripted = std::make_shared<ScriptedTransport>();
    HttpClient::setTransport(scripted);
    auto out = std::make_shared<Outcome>();
    HttpRequest* request = makeRequest("https://api.test/queued", HttpRequest::Type::GET, out);
    HttpClient::getInstance()->send(request);
    request->release();
    ASSERT_TRUE(scripted->answer(0, ScriptedTransport::Answer::ok("late")));  // queued for the next step

    HttpClient::destroyInstance();
    for (int i = 0; i < 5; ++i) step();
    EXPECT_FALSE(out->called);
}

TEST_F(HttpClientTest, ACompletionMayDestroyTheClient) {
    auto scripted = std::make_shared<ScriptedTransport>();
    HttpClient::setTransport(scripted);
    auto second = std::make_shared<Outcome>();
    bool firstRan = false;
    auto* first = new HttpRequest();
    first->setUrl("https://api.test/restart");
    first->setRequestType(HttpRequest::Type::GET);
    first->setResponseCallback([&](HttpClient*, HttpResponse*) {
        firstRan = true;
        HttpClient::destroyInstance();  // as a restart does
    });
    HttpRequest* other = makeRequest("https://api.test/other", HttpRequest::Type::GET, second);
    for (HttpRequest* r : {first, other}) {
        HttpClient::getInstance()->send(r);
        r->release();
    }
    scripted->answerAll(ScriptedTransport::Answer::ok("{}"));
    step();
    step();
    EXPECT_TRUE(firstRan);
    EXPECT_FALSE(second->called);
    EXPECT_FALSE(HttpClient::exists());
}

TEST_F(HttpClientTest, ScriptedTransportRecordsRequestsAndAnswersThemLater) {
    auto scripted = std::make_shared<ScriptedTransport>();
    HttpClient::setTransport(scripted);
    auto first = std::make_shared<Outcome>(), second = std::make_shared<Outcome>(),
         third = std::make_shared<Outcome>();
    const std::string form = "id=7&name=x";
    HttpRequest* a = makeRequest("https://api.test/v2/one", HttpRequest::Type::GET, first);
    HttpRequest* b = makeRequest("https://api.test/v2/two", HttpRequest::Type::POST, second);
    HttpRequest* c = makeRequest("https://api.test/v2/three", HttpRequest::Type::PUT, third);
    b->setRequestData(form.data(), form.size());
    b->setTag("two");
    for (HttpRequest* r : {a, b, c}) {
        HttpClient::getInstance()->send(r);
        r->release();
    }

    auto seen = scripted->requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].url, "https://api.test/v2/one");
    EXPECT_EQ(seen[1].method, HttpRequest::Type::POST);
    EXPECT_EQ(seen[1].body, form);
    EXPECT_EQ(seen[1].tag, "two");
    EXPECT_EQ(seen[2].method, HttpRequest::Type::PUT);
    EXPECT_EQ(server_.requestCount(), 0u);

    ASSERT_TRUE(scripted->answerFirst("/two", ScriptedTransport::Answer::ok("{\"status\":0}", 201)));
    ASSERT_TRUE(scripted->answer(2, ScriptedTransport::Answer::fail("offline")));
    EXPECT_FALSE(scripted->answer(2, ScriptedTransport::Answer::ok("again")));  // answered already
    EXPECT_FALSE(second->called);  // answers arrive on a step, not inside answer()

    step();
    EXPECT_TRUE(second->called);
    EXPECT_TRUE(second->succeed);
    EXPECT_EQ(second->code, 201);
    EXPECT_EQ(second->body, "{\"status\":0}");
    EXPECT_EQ(second->tag, "two");
    EXPECT_TRUE(third->called);
    EXPECT_FALSE(third->succeed);
    EXPECT_EQ(third->error, "offline");
    EXPECT_EQ(third->code, 0);
    EXPECT_FALSE(first->called);
    ASSERT_EQ(scripted->pending().size(), 1u);
    EXPECT_EQ(scripted->pending()[0].url, "https://api.test/v2/one");

    // Destroying the client cancels what is still pending.
    HttpClient::destroyInstance();
    EXPECT_EQ(scripted->requests()[0].state, ScriptedTransport::State::Cancelled);
    EXPECT_FALSE(scripted->answer(0, ScriptedTransport::Answer::ok("too late")));
    step();
    EXPECT_FALSE(first->called);
}

TEST_F(HttpClientTest, ScriptedResponderAnswersAsRequestsArrive) {
    auto scripted = std::make_shared<ScriptedTransport>();
    scripted->setResponder([](const ScriptedTransport::Entry& e) -> std::optional<ScriptedTransport::Answer> {
        if (e.url.find("/ping") == std::string::npos) return std::nullopt;
        return ScriptedTransport::Answer::ok("pong");
    });
    HttpClient::setTransport(scripted);
    auto ping = fetch("https://api.test/ping");
    EXPECT_TRUE(ping->succeed);
    EXPECT_EQ(ping->body, "pong");

    auto other = std::make_shared<Outcome>();
    HttpRequest* request = makeRequest("https://api.test/other", HttpRequest::Type::GET, other);
    HttpClient::getInstance()->send(request);
    request->release();
    for (int i = 0; i < 3; ++i) step();
    EXPECT_FALSE(other->called);
    EXPECT_TRUE(scripted->findPending("/other").has_value());
}

TEST_F(HttpClientTest, ManyRequestsInFlightEachCompleteOnce) {
    constexpr int kCount = 40;
    std::vector<std::shared_ptr<Outcome>> outs;
    for (int i = 0; i < kCount; ++i) {
        outs.push_back(std::make_shared<Outcome>());
        std::string body = "n=" + std::to_string(i);
        HttpRequest* r = makeRequest(server_.url("/echo"), HttpRequest::Type::POST, outs.back());
        r->setRequestData(body.data(), body.size());
        HttpClient::getInstance()->send(r);
        r->release();
    }
    ASSERT_TRUE(stepUntil([&] {
        return std::all_of(outs.begin(), outs.end(), [](const auto& o) { return o->called; });
    }));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(outs[i]->calls, 1);
        EXPECT_EQ(outs[i]->body, "POST:n=" + std::to_string(i));
    }
}

TEST_F(HttpClientTest, TransfersEndingWhileTheDirectorIsDestroyedNeitherUseNorMakeOne) {
    // Completions arrive from another thread while the main thread destroys
    // the director again and again: none may reach a director being deleted,
    // and none may make one on that thread.
    auto held = std::make_shared<HeldTransport>();
    HttpClient::setTransport(held);
    constexpr int kCount = 20000;
    for (int i = 0; i < kCount; ++i) {
        auto* request = new HttpRequest();
        request->setUrl("https://api.test/race");
        request->setRequestType(HttpRequest::Type::GET);
        HttpClient::getInstance()->send(request);
        request->release();
    }
    ASSERT_EQ(held->dones.size(), static_cast<size_t>(kCount));

    std::atomic<bool> started{false}, finished{false};
    std::thread worker([&] {
        started = true;
        for (auto& done : held->dones) done(engine::network::HttpResult{});
        finished = true;
    });
    while (!started) std::this_thread::yield();
    while (!finished) {
        Director::destroyInstance();
        Director::getInstance();
    }
    worker.join();
    Director::destroyInstance();
    EXPECT_FALSE(Director::exists());
    EXPECT_EQ(HttpClient::getInstance()->getPendingCount(), static_cast<size_t>(kCount));  // none ran
}

}  // namespace
