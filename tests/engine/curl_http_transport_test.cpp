// The libcurl transport on its own, against the local HTTPS server: what a
// transfer leaves behind for the next one (handles and connections are kept
// between transfers), and the server taking a client's connections at once.
#include "engine/network/curl_transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>
#include <future>

#include "tests/support/test_certificates.h"
#include "tests/support/test_https_server.h"

namespace {

using engine::network::CurlTransport;
using engine::network::HttpRequest;
using engine::network::HttpResult;
using engine::network::HttpTransfer;
using test_support::TestCertificates;
using test_support::TestHttpsServer;

constexpr auto kLimit = std::chrono::seconds(10);
// Transfers to one host at once; each needs a connection of its own.
constexpr int kBurst = 8;

class CurlHttpTransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(TestCertificates::shared().ok()) << TestCertificates::shared().error();
        ASSERT_TRUE(server_.start()) << server_.error();
    }

    HttpTransfer transfer(const std::string& path) {
        HttpTransfer t;
        t.id = nextId_++;
        t.url = server_.url(path);
        t.method = HttpRequest::Type::GET;
        t.connectTimeout = 10;
        t.caBundle = TestCertificates::shared().caPath();
        return t;
    }

    // Starts the transfers and waits for all their results, in their order.
    std::vector<HttpResult> run(std::vector<HttpTransfer> transfers) {
        struct Results {
            std::mutex mutex;
            std::condition_variable finished;
            std::vector<HttpResult> results;
            size_t done = 0;
        };
        // Shared with the callbacks, which may outlive a wait that gave up.
        auto state = std::make_shared<Results>();
        state->results.resize(transfers.size());
        for (size_t i = 0; i < transfers.size(); ++i) {
            transport_.start(std::move(transfers[i]), [state, i](HttpResult r) {
                std::lock_guard lock(state->mutex);
                state->results[i] = std::move(r);
                ++state->done;
                state->finished.notify_all();
            });
        }
        std::unique_lock lock(state->mutex);
        EXPECT_TRUE(state->finished.wait_for(lock, kLimit, [&] { return state->done == state->results.size(); }))
            << "transfers did not finish";
        return state->results;
    }

    // Every transfer of a burst at once, each on a connection of its own:
    // every answer waits until the whole burst has come in.
    void burst(const std::string& path) {
        auto arrived = std::make_shared<int>(0);
        server_.get(path, [this, arrived](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(burstMutex_);
            ++*arrived;
            burstArrived_.notify_all();
            burstArrived_.wait_for(lock, kLimit, [&] { return *arrived % kBurst == 0; });
            res.set_content("ok", "text/plain");
        });
        std::vector<HttpTransfer> transfers;
        for (int i = 0; i < kBurst; ++i) transfers.push_back(transfer(path));
        for (const HttpResult& r : run(std::move(transfers))) EXPECT_TRUE(r.succeed) << r.error;
    }

    TestHttpsServer server_;
    CurlTransport transport_;
    std::mutex burstMutex_;
    std::condition_variable burstArrived_;
    uint64_t nextId_ = 1;
};

TEST_F(CurlHttpTransportTest, TheServerQueuesMoreConnectionsThanAClientOpensAtOnce) {
    // A shorter queue drops the last connections' first packets, and they
    // come a second later.
    EXPECT_GT(server_.connectionQueueLimit(), 2 * kBurst);
}

TEST_F(CurlHttpTransportTest, ATransferKeepsNothingOfTheOneBeforeOnItsHandle) {
    server_.get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hello there", "text/plain");
    });
    server_.post("/hello", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("posted " + req.body, "text/plain");
    });
    HttpTransfer first = transfer("/hello");
    first.method = HttpRequest::Type::POST;
    first.body = {'a', 'b', 'c'};
    first.headers = {"X-Probe: first"};
    first.maxBytes = 4;
    first.timeLimitMs = 5000;
    first.readTimeout = 5;
    first.maxRedirects = 3;
    HttpResult cut = run({first}).front();
    EXPECT_FALSE(cut.succeed);
    ASSERT_FALSE(cut.error.empty());

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        server_.clearRequests();
        HttpResult plain = run({transfer("/hello")}).front();
        EXPECT_TRUE(plain.succeed) << plain.error;
        EXPECT_EQ(plain.code, 200);
        EXPECT_EQ(std::string(plain.data.begin(), plain.data.end()), "hello there");
        EXPECT_EQ(plain.error, "");
        const auto seen = server_.requests();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].method, "GET");
        EXPECT_EQ(seen[0].body, "");
        EXPECT_EQ(seen[0].header("X-Probe"), "");
    }
}

TEST_F(CurlHttpTransportTest, ConnectionsOfABurstStayOpenWhileFewerTransfersRun) {
    // Every answer waits until a whole burst has come in, so that a burst
    // holds one connection per transfer.
    std::mutex portsMutex;
    std::condition_variable arrived;
    std::vector<int> ports;
    server_.get("/burst", [&](const httplib::Request& req, httplib::Response& res) {
        std::unique_lock lock(portsMutex);
        ports.push_back(req.remote_port);
        arrived.notify_all();
        const size_t burstEnd = (ports.size() + kBurst - 1) / kBurst * kBurst;
        arrived.wait_for(lock, kLimit, [&] { return ports.size() >= burstEnd; });
        res.set_content("ok", "text/plain");
    });
    server_.get("/one", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    auto burst = [&] {
        std::vector<HttpTransfer> transfers;
        for (int i = 0; i < kBurst; ++i) transfers.push_back(transfer("/burst"));
        for (const HttpResult& r : run(std::move(transfers))) EXPECT_TRUE(r.succeed) << r.error;
    };

    burst();
    std::set<int> opened;
    {
        std::lock_guard lock(portsMutex);
        opened.insert(ports.begin(), ports.end());
        ports.clear();
    }
    ASSERT_EQ(opened.size(), static_cast<size_t>(kBurst));
    // One transfer alone: by libcurl's default only four connections per
    // running transfer would stay open after it.
    EXPECT_TRUE(run({transfer("/one")}).front().succeed);
    burst();
    std::lock_guard lock(portsMutex);
    for (int port : ports) EXPECT_TRUE(opened.count(port)) << "a new connection from port " << port;
}

// The server closes each connection just after its answer, without telling
// the client, as a server does at its keep-alive timeout: the client's kept
// connections are all dead by the time the next request goes out.
class CurlHttpDeadConnectionsTest : public CurlHttpTransportTest {
protected:
    void SetUp() override {
        server_.setKeepAliveSeconds(0);
        CurlHttpTransportTest::SetUp();
        server_.handle("GET", "/again", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("again", "text/plain");
        });
        for (const char* method : {"POST", "PUT", "DELETE"}) {
            server_.handle(method, "/again", [](const httplib::Request& req, httplib::Response& res) {
                res.set_content("took " + req.body, "text/plain");
            });
        }
        // More dead connections than libcurl tries before giving up.
        burst("/burst");
        ASSERT_TRUE(server_.waitForConnectionsClosed(kLimit));
        server_.clearRequests();
    }
};

TEST_F(CurlHttpDeadConnectionsTest, ARepeatableRequestGoesOnceOnAFreshConnection) {
    const struct {
        HttpRequest::Type method;
        const char* name;
        std::string body;
        const char* answer;
    } cases[] = {
        {HttpRequest::Type::GET, "GET", "", "again"},
        {HttpRequest::Type::PUT, "PUT", "abc", "took abc"},
        {HttpRequest::Type::DELETE, "DELETE", "", "took "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case finds the connections of a burst dead again.
        if (c.method != HttpRequest::Type::GET) {
            burst("/burst");
            ASSERT_TRUE(server_.waitForConnectionsClosed(kLimit));
            server_.clearRequests();
        }
        HttpTransfer t = transfer("/again");
        t.method = c.method;
        t.body.assign(c.body.begin(), c.body.end());
        HttpResult r = run({t}).front();
        EXPECT_TRUE(r.succeed) << r.error;
        EXPECT_EQ(r.code, 200);
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(std::string(r.data.begin(), r.data.end()), c.answer);
        const auto seen = server_.requests();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].method, c.name);
        EXPECT_EQ(seen[0].body, c.body);
    }
}

TEST_F(CurlHttpDeadConnectionsTest, APostIsNotSentAgain) {
    HttpTransfer t = transfer("/again");
    t.method = HttpRequest::Type::POST;
    t.body = {'r', 'e', 'p', 'o', 'r', 't'};
    HttpResult r = run({t}).front();
    EXPECT_FALSE(r.succeed);
    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(r.error.empty());
    // Nothing reached the server, and the client did not try a connection of its own.
    EXPECT_EQ(server_.requestCount(), 0u);

    // A fresh connection is made for the next request as ever.
    HttpResult next = run({transfer("/again")}).front();
    EXPECT_TRUE(next.succeed) << next.error;
}

}  // namespace
