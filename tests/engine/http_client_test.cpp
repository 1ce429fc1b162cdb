/*
 * Drives HttpClient from send() to completion: a transport carries a request out, and the
 * completion runs on the main thread when the director is stepped. Some tests use the real
 * transport against an HTTPS test server; others install a scripted, held or threaded one to
 * decide when, and on which thread, a transfer ends. An Outcome shared with the callback records
 * what the completion saw, and stepUntil() steps until it is filled. Requests are reference
 * counted, with one reference for the test and one for the client. The last tests cover prepare
 * hooks, which work on a body before its completion runs.
 */
#include "engine/network/http_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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
using engine::network::HttpResponseCallback;
using engine::network::ScriptedTransport;
using test_support::ServerFaults;
using test_support::TestCertificates;
using test_support::TestHttpsServer;

namespace {

// What a completion saw.
struct Outcome {
    // The flag that the stepping loops wait for; it stays false when a completion was dropped.
    bool called = false;
    // Counted apart from the flag so that a completion running twice is noticed.
    int calls = 0;
    bool succeed = false;
    // The HTTP status of an answer. The tests also expect 0 for a scripted transfer that failed
    // and -1 for a request refused before any transfer.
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
        // A failed ASSERT in the base SetUp returns from that function alone, so this one has to
        // stop by itself before it uses the server.
        if (HasFatalFailure()) return;
        server_.get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello there", "text/plain");
        });
        // Puts the method in front of the body, so one answer shows that both arrived: a PUT of
        // "ab" gives "PUT:ab", and an empty POST gives "POST:".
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
        // The callback holds its own share of the Outcome, so a completion that comes late still
        // writes to live memory.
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
            // Asked for in lower case although the server sends Content-Type: header names match
            // whatever their case.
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
        // Given up straight after sending; the client's own reference keeps the request alive
        // until its completion is done.
        request->release();
        // An EXPECT, since ASSERT cannot be used in a function that returns a value. After a
        // time-out the caller gets an Outcome whose called is still false.
        EXPECT_TRUE(stepUntil([&] { return out->called; })) << "no completion for " << url;
        return out;
    }
};

// Hands every transfer's completion to the test, which may call it from any thread.
class HeldTransport : public engine::network::HttpTransport {
public:
    // Only stores the completion, so nothing ends until the test calls it. There is no lock: the
    // test sends everything before its worker starts to read dones.
    void start(engine::network::HttpTransfer, Done done) override { dones.push_back(std::move(done)); }
    // Ignores the request, so a stored completion can still be called after the client has given
    // up on it.
    void cancel(uint64_t) override {}
    std::vector<Done> dones;
};

TEST_F(HttpClientTest, BodiesHeadersAndTagsMakeTheRoundTrip) {
    struct Case {
        HttpRequest::Type type;
        std::string path, body, answer;
    };
    // The PUT strings are built with explicit lengths because a literal would otherwise end at its
    // zero byte: "raw", the zero and "bytes" make 9, and "PUT:" in front makes 13.
    const Case cases[] = {
        {HttpRequest::Type::GET, "/hello?x=1&y=two", "", "hello there"},
        {HttpRequest::Type::POST, "/echo", "name=%E3%81%82&age=4", "POST:name=%E3%81%82&age=4"},
        {HttpRequest::Type::POST, "/echo", "", "POST:"},
        {HttpRequest::Type::PUT, "/echo", std::string("raw\0bytes", 9), std::string("PUT:raw\0bytes", 13)},
        {HttpRequest::Type::DELETE, "/echo", "", "DELETE:"},
    };
    // Only its address matters: the same pointer must come back as user data.
    int marker = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(HttpRequest::typeName(c.type)) + " " + c.path);
        // Forgets the requests of earlier cases, so that exactly one is expected below.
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
        // libcurl can add an Expect header to uploads and then hold the body back until the server
        // agrees, so none may be sent.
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
    // Read before the first step after sending, as the lower bound for the frame the completion
    // ran in.
    const unsigned framesAtSend = Director::getInstance()->getTotalFrames();

    // Give the worker every chance to answer; without a step nothing runs.
    ASSERT_TRUE(server_.waitForRequests(1, std::chrono::seconds(10)));
    // The server has the request by now; the pause leaves time for the answer to travel back, so a
    // completion run without a step would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(out->called);

    ASSERT_TRUE(stepUntil([&] { return out->called; }));
    EXPECT_EQ(out->thread, std::this_thread::get_id());
    EXPECT_EQ(out->calls, 1);
    // framesDone leaves out the step in progress, so a completion in the very first step gives an
    // equal count, not a greater one.
    EXPECT_GE(out->framesDone, framesAtSend);
    EXPECT_EQ(HttpClient::getInstance()->getPendingCount(), 0u);
}

TEST_F(HttpClientTest, HttpErrorStatusesAreCompletedTransfersWithTheirCode) {
    server_.setFaults("/broken", ServerFaults{.status = 500});
    const std::pair<std::string, long> cases[] = {{"/nowhere", 404}, {"/broken", 500}};
    for (const auto& [path, code] : cases) {
        SCOPED_TRACE(path);
        auto out = fetch(server_.url(path));
        // succeed means that the transfer completed, not that the status was good. A caller has to
        // look at the code as well, and the error page is still handed over as the body.
        EXPECT_TRUE(out->succeed);
        EXPECT_EQ(out->code, code);
        EXPECT_FALSE(out->body.empty());
    }
}

TEST_F(HttpClientTest, FailedTransfersCarryTheTransportsErrorText) {
    // A certificate for another name, issued by an authority of its own. Its case trusts that
    // authority, so the host name is the one thing left to object to.
    TestCertificates otherNames(TestCertificates::Options{"elsewhere.test", {"elsewhere.test"}, {}, 30});
    ASSERT_TRUE(otherNames.ok()) << otherNames.error();
    TestHttpsServer misnamed(otherNames);
    ASSERT_TRUE(misnamed.start()) << misnamed.error();
    misnamed.get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hi", "text/plain"); });
    // Accepts connections without ever answering the TLS handshake, which libcurl still counts as
    // connecting; that is why the connect time-out applies and not the read one.
    test_support::SilentTcpListener silent;
    ASSERT_TRUE(silent.ok());

    server_.serveGenerated("/big", 256 * 1024);
    // Stalls last until the server stops: only the client's time-out ends them.
    server_.setFaults("/stall-first", ServerFaults{.stallBeforeMs = 60000});
    server_.setFaults("/cut", ServerFaults{.cutMidBody = true});
    server_.serveGenerated("/cut", 256 * 1024);

    struct Case {
        std::string name;
        // Runs after the client was dropped and trust was put back, so it changes the settings for
        // its own case alone.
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
        // Trust is set outside the client and survives it, while time-outs and the CA path belong
        // to the client. Both are put back before setUp, or one case's settings would decide the
        // next one's error.
        engine::network::setTrustedCertificates(TestCertificates::shared().caPath());
        HttpClient::destroyInstance();
        c.setUp();
        const auto started = std::chrono::steady_clock::now();
        auto out = fetch(c.url);
        EXPECT_TRUE(out->called);
        EXPECT_FALSE(out->succeed);
        EXPECT_NE(out->error.find(c.errorPart), std::string::npos) << out->error;
        // The time-outs set above are one second, so six leaves slack yet stays far below the 60
        // second stall: a time-out that did not work would show here.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(6));
        EXPECT_EQ(out->thread, std::this_thread::get_id());
    }
}

TEST_F(HttpClientTest, AnAnswerPastItsSizeLimitIsCutOffAndFails) {
    // 64 * 1024 is 65536, the number that the error text below has to name.
    constexpr long long kLimit = 64 * 1024;
    server_.serveGenerated("/declared", 1024 * 1024);
    // A body of exactly the limit is still accepted, so the limit is inclusive.
    server_.serveGenerated("/exact", kLimit);
    // No declared length, and far more than the client wants: only a check
    // of what arrives can stop it early. The server notes how far it got.
    constexpr size_t kEndless = 128 * 1024 * 1024;
    // Written on a server thread and read on this one, hence atomic; shared, because the handler
    // may outlive the test body.
    auto sent = std::make_shared<std::atomic<size_t>>(0);
    // Set by the callback that the server library runs when it has finished with the response,
    // whether it was sent whole or broken off.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    server_.get("/endless", [sent, ended](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider(
            "application/octet-stream",
            [sent](size_t offset, httplib::DataSink& sink) {
                const std::string chunk(16 * 1024, 'x');
                // A bound for the failing case: a client that never hung up would get a normal end
                // after 128 MiB instead of an endless answer.
                if (offset >= kEndless) {
                    sink.done();
                    return true;
                }
                *sent = offset;
                // The write fails once the client has closed the connection, and the false result
                // ends the answer.
                return sink.write(chunk.data(), chunk.size());
            },
            [ended](bool) { *ended = true; });
    });
    struct Case {
        std::string path;
        bool succeed;
    };
    const Case cases[] = {{"/declared", false}, {"/endless", false}, {"/exact", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto out = std::make_shared<Outcome>();
        HttpRequest* request = makeRequest(server_.url(c.path), HttpRequest::Type::GET, out);
        request->setMaxResponseBytes(kLimit);
        HttpClient::getInstance()->send(request);
        request->release();
        ASSERT_TRUE(stepUntil([&] { return out->called; }));
        EXPECT_EQ(out->succeed, c.succeed) << out->error;
        if (c.succeed) {
            EXPECT_EQ(out->body.size(), static_cast<size_t>(kLimit));
        } else {
            EXPECT_EQ(out->error, "answer larger than the limit of 65536 bytes");
            // What arrived before the cut is not handed over, so a caller cannot take part of a
            // body for the whole.
            EXPECT_TRUE(out->body.empty());
        }
    }
    // The endless answer was cut off soon after the limit, not received whole.
    ASSERT_TRUE(stepUntil([&] { return ended->load(); }));
    // A quarter of 128 MiB is 32 MiB, which leaves room for what the sockets had buffered beyond
    // the 64 KiB limit.
    EXPECT_LT(sent->load(), kEndless / 4);

    // An answer from any transport is held to the same limit.
    auto scripted = std::make_shared<ScriptedTransport>();
    // Eleven bytes against a limit of ten, one too many. This transport returns the answer whole,
    // so the check has to happen on the client's side.
    scripted->setResponder([](const ScriptedTransport::Entry&) {
        return std::optional(ScriptedTransport::Answer::ok(std::string(11, 'x')));
    });
    HttpClient::setTransport(scripted);
    auto out = std::make_shared<Outcome>();
    HttpRequest* request = makeRequest("https://api.test/long", HttpRequest::Type::GET, out);
    request->setMaxResponseBytes(10);
    HttpClient::getInstance()->send(request);
    request->release();
    ASSERT_TRUE(stepUntil([&] { return out->called; }));
    EXPECT_FALSE(out->succeed);
    EXPECT_EQ(out->error, "answer larger than the limit of 10 bytes");
    // The limit is also passed on to the transport, which lets a real one stop early.
    EXPECT_EQ(scripted->requests().at(0).maxBytes, 10);
}

TEST_F(HttpClientTest, AnAnswerThatTricklesEndsAtTheTimeLimit) {
    // Two bytes every 100 ms: fast enough for the read time-out, for ever
    // for a reader without a limit (here, until the server stops).
    server_.get("/trickle", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
            // 400 bytes at two per 100 ms take about 20 seconds, far past the 300 ms allowed, so
            // reaching this end would mean that the limit did not work.
            if (offset >= 400) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return sink.write("..", 2);
        });
    });
    // Well above the gap of 100 ms between writes, so the read time-out cannot be what ends the
    // transfer.
    HttpClient::getInstance()->setTimeoutForRead(5);
    auto out = std::make_shared<Outcome>();
    HttpRequest* request = makeRequest(server_.url("/trickle"), HttpRequest::Type::GET, out);
    // Covers the transfer as a whole, however steadily bytes arrive.
    request->setTimeLimit(std::chrono::milliseconds(300));
    HttpClient::getInstance()->send(request);
    request->release();
    ASSERT_TRUE(stepUntil([&] { return out->called; }));
    EXPECT_FALSE(out->succeed);
    EXPECT_NE(out->error.find("timed out"), std::string::npos) << out->error;
}

TEST_F(HttpClientTest, RedirectsAreFollowedForGetsUpToFiveAndOtherwiseFail) {
    // /hop/N sends the client on to /hop/N-1; /hop/0 is the answer.
    auto hop = [](const httplib::Request& req, httplib::Response& res) {
        // The route's pattern admits digits alone after /hop/, so the conversion has a number to
        // read.
        const int left = std::stoi(req.path.substr(std::string("/hop/").size()));
        if (left == 0) {
            res.set_content(req.method + " arrived", "text/plain");
            return;
        }
        // Odd numbers answer 302 and even ones 307. The table relies on this: a POST stopped at
        // /hop/1 reports 302, a PUT stopped at /hop/2 reports 307.
        res.set_redirect("/hop/" + std::to_string(left - 1), left % 2 ? 302 : 307);
    };
    for (const char* method : {"GET", "POST", "PUT"}) server_.handle(method, "/hop/(\\d+)", hop);

    // Whatever reaches plain http is counted, to show that nothing does.
    httplib::Server plain;
    // Counted on the plain server's thread and read on this one.
    std::atomic<int> plainRequests{0};
    plain.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        ++plainRequests;
        res.set_content("plain", "text/plain");
    });
    // Binding before the thread starts makes the port known here, where the redirect target is
    // built from it.
    const int plainPort = plain.bind_to_any_port("127.0.0.1");
    ASSERT_GT(plainPort, 0);
    std::thread plainThread([&] { plain.listen_after_bind(); });
    const std::string plainUrl = "http://127.0.0.1:" + std::to_string(plainPort) + "/landing";
    server_.get("/to-plain", [plainUrl](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(plainUrl, 302);
    });

    struct Case {
        std::string name;
        HttpRequest::Type type;
        std::string path;
        HttpRequest::Redirects redirects;
        bool succeed;
        long code;
        std::string bodyOrErrorPart;
        size_t serverRequests;
    };
    using R = HttpRequest::Redirects;
    // The last number is how many requests the server sees. Five hops take 1 + 5 = 6. Six hops
    // also stop at 6: /hop/6 down to /hop/1 are fetched, and the redirect from /hop/1, a 302, is
    // one too many. Requests that follow nothing take 1.
    const Case cases[] = {
        {"five hops", HttpRequest::Type::GET, "/hop/5", R::ByMethod, true, 200, "GET arrived", 6},
        {"no hop", HttpRequest::Type::GET, "/hop/0", R::ByMethod, true, 200, "GET arrived", 1},
        {"six hops", HttpRequest::Type::GET, "/hop/6", R::ByMethod, false, 302, "Maximum (5) redirects", 6},
        {"a POST", HttpRequest::Type::POST, "/hop/1", R::ByMethod, false, 302, "a POST request follows no redirects", 1},
        {"a PUT", HttpRequest::Type::PUT, "/hop/2", R::ByMethod, false, 307, "a PUT request follows no redirects", 1},
        {"https to http", HttpRequest::Type::GET, "/to-plain", R::ByMethod, false, 302, "refused a redirect from https to plain http", 1},
        {"to the caller", HttpRequest::Type::GET, "/hop/1", R::ToCaller, true, 302, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.clearRequests();
        auto out = std::make_shared<Outcome>();
        auto location = std::make_shared<std::string>();
        HttpRequest* request = makeRequest(server_.url(c.path), c.type, out);
        request->setRedirects(c.redirects);
        // The callback from makeRequest() is wrapped, not lost: the new one notes the Location
        // header and then fills the Outcome as usual.
        HttpResponseCallback record = request->getCallback();
        request->setResponseCallback([record, location](HttpClient* client, HttpResponse* response) {
            *location = response->getHeaderValue("Location");
            record(client, response);
        });
        HttpClient::getInstance()->send(request);
        request->release();
        ASSERT_TRUE(stepUntil([&] { return out->called; }));
        EXPECT_EQ(out->succeed, c.succeed) << out->error;
        EXPECT_EQ(out->code, c.code);
        if (c.succeed) {
            EXPECT_EQ(out->body, c.bodyOrErrorPart);
        } else {
            EXPECT_NE(out->error.find(c.bodyOrErrorPart), std::string::npos) << out->error;
        }
        // With ToCaller the redirect itself is the successful answer, and Location arrives as the
        // server wrote it, still relative.
        if (c.redirects == R::ToCaller) {
            EXPECT_EQ(*location, "/hop/0");
        }
        EXPECT_EQ(server_.requestCount(), c.serverRequests);
    }
    // Checked after the case that was redirected to plain http, where a single request would show
    // that the refusal came too late.
    EXPECT_EQ(plainRequests, 0);
    // Has to come before the join, since the listening thread does not return until the server is
    // stopped.
    plain.stop();
    plainThread.join();
}

TEST_F(HttpClientTest, ScriptedRedirectsCountAsTheRealTransportCountsThem) {
    auto scripted = std::make_shared<ScriptedTransport>();
    // Answers whatever is sent with the same 302. No hop is taken for these requests, so even a
    // GET ends on the redirect.
    scripted->setResponder([](const ScriptedTransport::Entry&) {
        ScriptedTransport::Answer moved = ScriptedTransport::Answer::ok("", 302);
        moved.headers = {"Location: https://api.test/elsewhere"};
        return std::optional(moved);
    });
    HttpClient::setTransport(scripted);
    const std::pair<HttpRequest::Type, HttpRequest::Redirects> cases[] = {
        {HttpRequest::Type::GET, HttpRequest::Redirects::ByMethod},
        {HttpRequest::Type::POST, HttpRequest::Redirects::ByMethod},
        {HttpRequest::Type::GET, HttpRequest::Redirects::ToCaller},
    };
    for (const auto& [type, redirects] : cases) {
        SCOPED_TRACE(HttpRequest::typeName(type));
        auto out = std::make_shared<Outcome>();
        HttpRequest* request = makeRequest("https://api.test/moved", type, out);
        request->setRedirects(redirects);
        HttpClient::getInstance()->send(request);
        request->release();
        ASSERT_TRUE(stepUntil([&] { return out->called; }));
        EXPECT_EQ(out->code, 302);
        // A redirect left over is a failure unless the caller asked to see it, and the status is
        // reported in both cases.
        EXPECT_EQ(out->succeed, redirects == HttpRequest::Redirects::ToCaller) << out->error;
        if (!out->succeed) {
            EXPECT_NE(out->error.find("redirect not followed"), std::string::npos) << out->error;
        }
    }
}

TEST_F(HttpClientTest, ByteRangesOfAServedBody) {
    constexpr uint64_t kSize = 1000;
    // Both ends are included, as in a Range header: slice(10, 19) gives ten bytes.
    auto slice = [](uint64_t from, uint64_t to) {
        std::string s;
        for (uint64_t i = from; i <= to; ++i) s += TestHttpsServer::generatedByte(i);
        return s;
    };
    server_.serveGenerated("/video.mp4", kSize);
    server_.serveGenerated("/plain/video.mp4", kSize);
    server_.serveGenerated("/paused/video.mp4", kSize);
    // Named by the first part of the path, the fault also applies to /plain/video.mp4 below it.
    server_.setFaults("/plain", ServerFaults{.ignoreRanges = true});
    server_.setFaults("/paused", ServerFaults{.stallMidBodyMs = 200});
    struct Case {
        std::string path, range;
        long code;
        std::string body, contentRange;
    };
    // The body has positions 0 to 999. "990-" runs to the end, "995-5000" is cut to 999, and "-5"
    // means the last five bytes, 995 to 999. Position 1000 is just past the end, so it gives 416
    // with the size alone.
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
        // Holds for the 416 as well, and a server that ignores ranges answers 200 with the whole
        // body, so a caller that wants a part must compare the code with 206.
        EXPECT_TRUE(out->succeed) << out->error;
        EXPECT_EQ(out->code, c.code);
        EXPECT_EQ(out->body, c.body);
        EXPECT_EQ(out->contentRange, c.contentRange);
    }
}

TEST_F(HttpClientTest, RequestsWithoutMethodOrUrlFailWithoutATransfer) {
    // fetch() waits for a completion, so a request refused at once still reports back through a
    // step and does not fail silently.
    auto noMethod = fetch(server_.url("/hello"), HttpRequest::Type::UNKNOWN);
    EXPECT_FALSE(noMethod->succeed);
    EXPECT_EQ(noMethod->code, -1);
    EXPECT_FALSE(noMethod->error.empty());
    auto noUrl = fetch("", HttpRequest::Type::GET);
    EXPECT_FALSE(noUrl->succeed);
    EXPECT_EQ(noUrl->code, -1);
    // Shows that neither request got as far as the server.
    EXPECT_EQ(server_.requestCount(), 0u);
}

TEST_F(HttpClientTest, DestroyingTheClientDropsRequestsInFlight) {
    server_.setFaults("/slow", ServerFaults{.stallBeforeMs = 60000});
    auto out = std::make_shared<Outcome>();
    HttpRequest* request = makeRequest(server_.url("/slow"), HttpRequest::Type::GET, out);
    HttpClient::getInstance()->send(request);
    EXPECT_EQ(request->getReferenceCount(), 2u);  // ours and the client's
    // Makes sure the transfer is really under way; destroying the client earlier would test a
    // request that had not left yet.
    ASSERT_TRUE(server_.waitForRequests(1, std::chrono::seconds(10)));

    const auto started = std::chrono::steady_clock::now();
    HttpClient::destroyInstance();
    // The server holds its answer back for 60 seconds, so a quick return shows that the transfer
    // was broken off and not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    // The client has given its reference back, which leaves ours; the release below is therefore
    // the last one.
    EXPECT_EQ(request->getReferenceCount(), 1u);
    request->release();
    // Enough steps for a completion left in a queue to show itself.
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

    // Falls between the answer and the step that would deliver it, when the transfer is over but
    // its completion has not run.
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
    // Captures locals by reference, which works because the steps that run it happen inside this
    // test.
    first->setResponseCallback([&](HttpClient*, HttpResponse*) {
        firstRan = true;
        // Runs inside a completion of the very client it destroys, so the delivering code must not
        // touch that client once the callback returns. The other answer is queued already and has
        // to be dropped.
        HttpClient::destroyInstance();  // as a restart does
    });
    HttpRequest* other = makeRequest("https://api.test/other", HttpRequest::Type::GET, second);
    for (HttpRequest* r : {first, other}) {
        HttpClient::getInstance()->send(r);
        r->release();
    }
    // Ends both transfers before any step, so the second completion is waiting when the first
    // destroys the client.
    scripted->answerAll(ScriptedTransport::Answer::ok("{}"));
    step();
    step();
    EXPECT_TRUE(firstRan);
    EXPECT_FALSE(second->called);
    // exists() looks without creating, whereas getInstance() would make a new client and spoil the
    // check.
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
    // The order of sending gives the indices used below: 0 is the GET, 1 the POST and 2 the PUT.
    for (HttpRequest* r : {a, b, c}) {
        HttpClient::getInstance()->send(r);
        r->release();
    }

    // Read without a step in between: the transport has the requests as soon as send() returns,
    // and only completions wait for a step.
    auto seen = scripted->requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].url, "https://api.test/v2/one");
    EXPECT_EQ(seen[1].method, HttpRequest::Type::POST);
    EXPECT_EQ(seen[1].body, form);
    EXPECT_EQ(seen[1].tag, "two");
    EXPECT_EQ(seen[2].method, HttpRequest::Type::PUT);
    EXPECT_EQ(server_.requestCount(), 0u);

    // Picks the request by a part of its URL, while answer() takes an index. The status 201 has to
    // reach the completion unchanged.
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
    // No status was received, so the code is 0, unlike the -1 of a request that was never sent.
    EXPECT_EQ(third->code, 0);
    EXPECT_FALSE(first->called);
    // Answered requests leave the pending list, although requests() still keeps them.
    ASSERT_EQ(scripted->pending().size(), 1u);
    EXPECT_EQ(scripted->pending()[0].url, "https://api.test/v2/one");

    // Destroying the client cancels what is still pending.
    HttpClient::destroyInstance();
    // The record remains after the cancel, so the test can read its state, and a later answer to
    // it is turned down.
    EXPECT_EQ(scripted->requests()[0].state, ScriptedTransport::State::Cancelled);
    EXPECT_FALSE(scripted->answer(0, ScriptedTransport::Answer::ok("too late")));
    step();
    EXPECT_FALSE(first->called);
}

TEST_F(HttpClientTest, ScriptedResponderAnswersAsRequestsArrive) {
    auto scripted = std::make_shared<ScriptedTransport>();
    scripted->setResponder([](const ScriptedTransport::Entry& e) -> std::optional<ScriptedTransport::Answer> {
        // An empty optional means no answer for now: the request stays pending and can be answered
        // by hand.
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
    // A few steps, to show that stepping alone does not complete a request that nobody has
    // answered.
    for (int i = 0; i < 3; ++i) step();
    EXPECT_FALSE(other->called);
    EXPECT_TRUE(scripted->findPending("/other").has_value());
}

TEST_F(HttpClientTest, ManyRequestsInFlightEachCompleteOnce) {
    constexpr int kCount = 40;
    std::vector<std::shared_ptr<Outcome>> outs;
    for (int i = 0; i < kCount; ++i) {
        outs.push_back(std::make_shared<Outcome>());
        // A different body for each request, so an answer given to the wrong completion would be
        // seen: request 7 must get "POST:n=7".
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
        // Checked once the last request has ended, so a completion repeated along the way would
        // have raised the count to 2.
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
    // Large enough that the worker is still handing in completions while the director is destroyed
    // and made many times over.
    constexpr int kCount = 20000;
    for (int i = 0; i < kCount; ++i) {
        auto* request = new HttpRequest();
        request->setUrl("https://api.test/race");
        request->setRequestType(HttpRequest::Type::GET);
        HttpClient::getInstance()->send(request);
        request->release();
    }
    // Each completion must be in hand before the worker starts, because dones is read there
    // without a lock.
    ASSERT_EQ(held->dones.size(), static_cast<size_t>(kCount));

    std::atomic<bool> started{false}, finished{false};
    std::thread worker([&] {
        started = true;
        // Plays the part of a transport's thread: each call tries to pass its result to the main
        // thread's director, which may be missing or on its way out.
        for (auto& done : held->dones) done(engine::network::HttpResult{});
        finished = true;
    });
    while (!started) std::this_thread::yield();
    // Alternates between no director and a new one for as long as the worker runs, so that calls
    // meet both states and the changes between them.
    while (!finished) {
        Director::destroyInstance();
        Director::getInstance();
    }
    worker.join();
    Director::destroyInstance();
    // The worker is joined and the last director destroyed, so one that exists now could only have
    // been made by a late completion.
    EXPECT_FALSE(Director::exists());
    // Nothing was stepped, so no completion was delivered and each request still counts as
    // pending.
    EXPECT_EQ(HttpClient::getInstance()->getPendingCount(), static_cast<size_t>(kCount));  // none ran
}


// --- Prepare hooks ------------------------------------------------------

// What the prepare hooks of a test saw, written from the preparing worker.
struct HookLog {
    // Guards both lists: note() runs on the preparing thread while the test may be calling
    // count().
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    std::vector<std::string> bodies;
    void note(const std::vector<char>& body) {
        std::lock_guard lock(mutex);
        threads.push_back(std::this_thread::get_id());
        bodies.emplace_back(body.begin(), body.end());
    }
    // Takes the lock itself. Tests read the lists directly only after a completion has shown that
    // the hook is done.
    size_t count() {
        std::lock_guard lock(mutex);
        return bodies.size();
    }
};

// A hook that notes its call and hands back the body's length.
engine::network::HttpPrepareHook lengthHook(std::shared_ptr<HookLog> log) {
    // The value inside is a size_t, and the reader has to name exactly that type, or any_cast
    // throws.
    return [log](const std::vector<char>& body) -> std::any {
        log->note(body);
        return body.size();
    };
}

// Calls each transfer's completion from a thread of its own, as a real
// transport's worker would.
class ThreadedTransport : public engine::network::HttpTransport {
public:
    // A std::thread destroyed while still joinable ends the program, so each one is joined first.
    ~ThreadedTransport() override {
        for (auto& t : threads) t.join();
    }
    void start(engine::network::HttpTransfer transfer, Done done) override {
        std::lock_guard lock(mutex);
        pending.push_back(std::move(done));
        bodies.emplace_back(transfer.url.substr(transfer.url.rfind('/') + 1));
    }
    void cancel(uint64_t) override {}
    // Ends the transfers in the order sent, each body the URL's last part, on
    // one thread; returns that thread's id once it has handed them all in.
    std::thread::id endAll() {
        std::vector<Done> dones;
        std::vector<std::string> texts;
        {
            // The lists are taken out under the lock and worked through without it, so start() is
            // not blocked while completions are being called.
            std::lock_guard lock(mutex);
            dones.swap(pending);
            texts.swap(bodies);
        }
        std::promise<std::thread::id> id;
        auto got = id.get_future();
        // The promise can only be moved, so it goes into the lambda, which has to be mutable to
        // set it and to move the stored results out.
        threads.emplace_back([dones = std::move(dones), texts = std::move(texts), id = std::move(id)]() mutable {
            for (size_t i = 0; i < dones.size(); ++i) {
                engine::network::HttpResult result;
                result.succeed = true;
                result.code = 200;
                result.data.assign(texts[i].begin(), texts[i].end());
                dones[i](std::move(result));
            }
            // Set after the loop, so whoever waits for the id also knows that each transfer has
            // been handed in.
            id.set_value(std::this_thread::get_id());
        });
        // Blocks until then. The completions themselves still need a step on the main thread.
        return got.get();
    }
    std::mutex mutex;
    std::vector<Done> pending;
    std::vector<std::string> bodies;
    std::vector<std::thread> threads;
};

TEST_F(HttpClientTest, APrepareHookRunsOffTheMainAndTransferThreadsAndItsResultReachesTheCompletion) {
    auto log = std::make_shared<HookLog>();
    // The real transport: the hook is neither on the main thread nor on curl's.
    {
        std::any prepared;
        std::thread::id completedOn;
        auto* request = new HttpRequest();
        request->setUrl(server_.url("/hello"));
        request->setRequestType(HttpRequest::Type::GET);
        request->setPrepareHook(lengthHook(log));
        request->setResponseCallback([&](HttpClient*, HttpResponse* response) {
            prepared = response->getPrepared();
            completedOn = std::this_thread::get_id();
            EXPECT_EQ(response->getResponseDataString(), "hello there");  // the body is still there
        });
        HttpClient::getInstance()->send(request);
        request->release();
        // Waits for the prepared value itself, so this also fails if the completion runs without
        // one.
        ASSERT_TRUE(stepUntil([&] { return prepared.has_value(); }));
        // "hello there" has 11 characters.
        EXPECT_EQ(std::any_cast<size_t>(prepared), 11u);
        EXPECT_EQ(completedOn, std::this_thread::get_id());
        ASSERT_EQ(log->count(), 1u);
        // Only the main thread can be ruled out here, since curl's thread is unknown to the test;
        // the second half compares against a known one.
        EXPECT_NE(log->threads[0], std::this_thread::get_id());
    }
    // Lets go of the client that used the real transport, so the next getInstance() makes one
    // after the new transport is set.
    HttpClient::destroyInstance();

    // A transport whose thread is known.
    auto threaded = std::make_shared<ThreadedTransport>();
    HttpClient::setTransport(threaded);
    auto out = std::make_shared<Outcome>();
    HttpRequest* request = makeRequest("https://api.test/answer", HttpRequest::Type::GET, out);
    request->setPrepareHook(lengthHook(log));
    HttpClient::getInstance()->send(request);
    request->release();
    const std::thread::id transferThread = threaded->endAll();
    ASSERT_TRUE(stepUntil([&] { return out->called; }));
    // The log is shared with the first half, so this call is the second and its entry has index 1.
    ASSERT_EQ(log->count(), 2u);
    EXPECT_NE(log->threads[1], std::this_thread::get_id());
    EXPECT_NE(log->threads[1], transferThread);
    EXPECT_EQ(out->thread, std::this_thread::get_id());
    EXPECT_TRUE(out->succeed);
    EXPECT_EQ(out->body, "answer");
}

TEST_F(HttpClientTest, WhatAHookMadeIsLetGoOfOffTheMainThreadOnceTheCompletionIsDone) {
    // Freeing a large parsed document is work the frame should not wait for.
    struct Made {
        std::shared_ptr<std::promise<std::thread::id>> freedOn;
        ~Made() {
            // Reports the thread that let go last. A promise can be set once only, so the hook
            // must create a single Made.
            if (freedOn) freedOn->set_value(std::this_thread::get_id());
        }
    };
    auto freedOn = std::make_shared<std::promise<std::thread::id>>();
    std::future<std::thread::id> freed = freedOn->get_future();
    auto threaded = std::make_shared<ThreadedTransport>();
    HttpClient::setTransport(threaded);
    bool completed = false;
    auto* request = new HttpRequest();
    request->setUrl("https://api.test/made");
    request->setRequestType(HttpRequest::Type::GET);
    request->setPrepareHook([freedOn](const std::vector<char>&) -> std::any {
        // std::any copies what it holds, so a shared pointer is used: copies share one Made, and
        // its destructor runs once, when the last of them goes.
        auto made = std::make_shared<Made>();
        made->freedOn = freedOn;
        return made;
    });
    request->setResponseCallback([&](HttpClient*, HttpResponse* response) {
        // The pointer form of any_cast gives null for a wrong type and takes no copy. A copy kept
        // here could be the last owner and free the object on the main thread.
        completed = std::any_cast<std::shared_ptr<Made>>(&response->getPrepared()) != nullptr;
    });
    HttpClient::getInstance()->send(request);
    request->release();
    threaded->endAll();
    ASSERT_TRUE(stepUntil([&] { return completed; }));
    // The main thread waits without stepping, so the value has to be freed without help from a
    // later frame. The limit turns a value that is never freed into a failure, not a hang.
    ASSERT_EQ(freed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_NE(freed.get(), std::this_thread::get_id());
}

TEST_F(HttpClientTest, AnswersThatFailReachNoPrepareHook) {
    auto log = std::make_shared<HookLog>();
    auto scripted = std::make_shared<ScriptedTransport>();
    HttpClient::setTransport(scripted);
    struct Case {
        const char* name;
        ScriptedTransport::Answer answer;
        std::string error;
    };
    // A redirect that nothing has followed, which the client reports as a failure although the
    // transfer itself ended well.
    ScriptedTransport::Answer redirect = ScriptedTransport::Answer::ok("", 302);
    redirect.headers = {"Location: https://elsewhere.test/"};
    const Case cases[] = {
        {"past the size limit", ScriptedTransport::Answer::ok(std::string(11, 'x')),
         "answer larger than the limit of 10 bytes"},
        {"a redirect left over", redirect, "HTTP 302 redirect not followed to https://elsewhere.test/"},
        {"a failed transfer", ScriptedTransport::Answer::fail("offline"), "offline"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = std::make_shared<Outcome>();
        HttpRequest* request = makeRequest("https://api.test/x", HttpRequest::Type::GET, out);
        // Matters for the first case alone, whose 11 bytes are one over.
        request->setMaxResponseBytes(10);
        request->setPrepareHook(lengthHook(log));
        HttpClient::getInstance()->send(request);
        request->release();
        // The cases share one URL, which works because earlier requests are answered and no longer
        // pending.
        ASSERT_TRUE(scripted->answerFirst("/x", c.answer));
        ASSERT_TRUE(stepUntil([&] { return out->called; }));
        EXPECT_FALSE(out->succeed);
        EXPECT_EQ(out->error, c.error);
        EXPECT_TRUE(out->body.empty() || c.answer.status == 302);
    }
    // One log serves the three cases, so a single hook call in any of them would show.
    EXPECT_EQ(log->count(), 0u);
}

TEST_F(HttpClientTest, CompletionsKeepTheOrderTheirTransfersEndedInWhateverIsPrepared) {
    auto threaded = std::make_shared<ThreadedTransport>();
    HttpClient::setTransport(threaded);
    // The first answer's hook is slow: the others, with and without a hook,
    // end behind it and must wait for it.
    auto slow = std::make_shared<std::atomic<bool>>(false);
    auto log = std::make_shared<HookLog>();
    std::vector<std::string> order;
    // The order of sending, and also the bodies, as the transport answers with the last part of
    // the URL.
    const std::string names[] = {"slow", "plain", "hooked", "plain2"};
    for (const std::string& name : names) {
        auto* request = new HttpRequest();
        request->setUrl("https://api.test/" + name);
        request->setRequestType(HttpRequest::Type::GET);
        if (name == "slow") {
            // Keeps the preparing thread busy until the test releases it, so the other answers are
            // certain to have ended in the meantime.
            request->setPrepareHook([slow](const std::vector<char>&) -> std::any {
                while (!slow->load()) std::this_thread::yield();
                return {};
            });
        } else if (name == "hooked") {
            request->setPrepareHook(lengthHook(log));
        }
        request->setResponseCallback([&order](HttpClient*, HttpResponse* response) {
            order.push_back(response->getResponseDataString());
        });
        HttpClient::getInstance()->send(request);
        request->release();
    }
    // On return the four transfers have ended, so from here on only the rule about order can hold
    // a completion back.
    threaded->endAll();
    for (int i = 0; i < 5; ++i) step();
    EXPECT_TRUE(order.empty());  // all wait behind the slow hook
    *slow = true;
    // Once the slow hook returns, the answers behind it may go, including the two that had nothing
    // to prepare.
    ASSERT_TRUE(stepUntil([&] { return order.size() == 4; }));
    EXPECT_EQ(order, (std::vector<std::string>{"slow", "plain", "hooked", "plain2"}));
}

TEST_F(HttpClientTest, DestroyingTheClientWhileAnAnswerIsPreparedDropsItAndWhatWaitsBehind) {
    auto threaded = std::make_shared<ThreadedTransport>();
    HttpClient::setTransport(threaded);
    auto started = std::make_shared<std::atomic<bool>>(false);
    // What the hook makes; it must be freed, off the main thread or on it.
    auto made = std::make_shared<std::weak_ptr<std::string>>();
    // The hook writes the weak pointer on its own thread and the test reads it here, so both take
    // this lock.
    auto madeMutex = std::make_shared<std::mutex>();
    auto first = std::make_shared<Outcome>(), second = std::make_shared<Outcome>();
    HttpRequest* a = makeRequest("https://api.test/first", HttpRequest::Type::GET, first);
    a->setPrepareHook([started, made, madeMutex](const std::vector<char>& body) -> std::any {
        // Held by the returned value, while the test keeps a weak pointer, which can tell that the
        // object is gone without keeping it alive.
        auto document = std::make_shared<std::string>(body.begin(), body.end());
        {
            std::lock_guard lock(*madeMutex);
            *made = document;
        }
        *started = true;
        // Long enough that the client goes while this runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return document;
    });
    HttpRequest* b = makeRequest("https://api.test/second", HttpRequest::Type::GET, second);
    // The test's references are kept this time, so that the counts can be read after the client
    // has gone.
    for (HttpRequest* r : {a, b}) HttpClient::getInstance()->send(r);
    // Ends both transfers. The second has no hook, but it waits behind the first, so destroying
    // the client has to drop one answer in preparation and one in the queue.
    threaded->endAll();
    while (!started->load()) std::this_thread::yield();

    HttpClient::destroyInstance();  // returns once the running hook has
    // One means that the client has returned its reference, for the request being prepared here
    // and for the waiting one below.
    EXPECT_EQ(a->getReferenceCount(), 1u);
    EXPECT_EQ(b->getReferenceCount(), 1u);
    a->release();
    b->release();
    for (int i = 0; i < 5; ++i) step();
    EXPECT_FALSE(first->called);
    EXPECT_FALSE(second->called);
    std::lock_guard lock(*madeMutex);
    // The hook's result belongs to a dropped answer, so its last owner must have let go of it, or
    // the document would leak.
    EXPECT_TRUE(made->expired());
}

}  // namespace
