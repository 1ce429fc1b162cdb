#pragma once
// A local HTTPS server for tests: listens on 127.0.0.1 at a port of its own
// choosing, runs in-process on its own thread, answers with handlers that
// tests register, can serve bodies with byte ranges, records every request,
// and can be told to misbehave (any status, a stall, a cut connection,
// ranges ignored).
#include <httplib.h>
// The resolver's compatibility header, pulled in by the library, defines
// DELETE as a macro; it would hide HttpRequest::Type::DELETE.
#ifdef DELETE
#undef DELETE
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/test_certificates.h"

namespace test_support {

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string query;  // the raw text after '?', empty when none
    httplib::Headers headers;
    httplib::Params params;
    std::string body;

    std::string header(const std::string& name) const;
};

struct ServerFaults {
    int status = 0;             // answer this status (with a short text) instead of the route
    int stallBeforeMs = 0;      // wait this long before answering
    int stallMidBodyMs = 0;     // send half the body, wait, then send the rest
    bool cutMidBody = false;    // send half the body, then close the connection
    bool ignoreRanges = false;  // whole bodies with 200 whatever Range asks
    int trickleBytesPerSecond = 0;  // send bodies this slowly, in ten pieces a second
};

// What the serve* routes send to tell versions of a body apart. A request
// whose If-Range names another version gets the whole body, as from a real
// server: an entity tag matches only a strong, equal ETag, a date only an
// equal Last-Modified.
struct BodyValidators {
    std::string etag;          // sent as ETag when not empty ("\"v1\"", "W/\"v1\"")
    std::string lastModified;  // sent as Last-Modified when not empty
};

class TestHttpsServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    // Fills `out` with `length` bytes of the body from `offset`. `out` is
    // the same string on every call of one answer, so resizing it costs
    // nothing after the first block.
    using BodyReader = std::function<void(uint64_t offset, size_t length, std::string& out)>;

    explicit TestHttpsServer(const TestCertificates& certificates = TestCertificates::shared());
    ~TestHttpsServer();
    TestHttpsServer(const TestHttpsServer&) = delete;
    TestHttpsServer& operator=(const TestHttpsServer&) = delete;

    // Binds 127.0.0.1 on `port` (0: a free one) and starts serving; false
    // (see error()) when it cannot.
    bool start(int port = 0);
    // Stops at once: stalls end early and the serving thread is joined.
    void stop();
    bool isRunning() const { return running_; }
    const std::string& error() const { return error_; }
    // How many connections the system holds for it before they are taken
    // (the listening queue); 0 when not running.
    int connectionQueueLimit() const;

    // How long an idle kept-alive connection stays open; 0: it closes just
    // after its answer, without telling the client. Set it before start.
    void setKeepAliveSeconds(int seconds) { keepAliveSeconds_ = seconds; }

    int port() const { return port_; }
    // "https://127.0.0.1:PORT"
    std::string origin() const;
    std::string url(const std::string& pathAndQuery) const { return origin() + pathAndQuery; }

    // Routes: `pathPattern` is a regular expression matched against the whole
    // path. The latest matching route wins, so a test can override one. Any
    // time, also while running. An unmatched request gets 404.
    void handle(const std::string& method, const std::string& pathPattern, Handler handler);
    void get(const std::string& pathPattern, Handler handler) { handle("GET", pathPattern, std::move(handler)); }
    void post(const std::string& pathPattern, Handler handler) { handle("POST", pathPattern, std::move(handler)); }
    void put(const std::string& pathPattern, Handler handler) { handle("PUT", pathPattern, std::move(handler)); }
    void del(const std::string& pathPattern, Handler handler) { handle("DELETE", pathPattern, std::move(handler)); }

    // GET (and HEAD) of exactly `path` serves a body with byte ranges.
    void serveBody(const std::string& path, std::string body,
                   const std::string& contentType = "application/octet-stream", BodyValidators validators = {});
    // The file as it is when asked for; 404 when it is missing.
    void serveFile(const std::string& path, const std::string& filePath,
                   const std::string& contentType = "application/octet-stream");
    // `size` bytes made by `reader`, never held in memory; the default body
    // is byte i = i % 251 (generatedByte), so any slice can be checked.
    void serveGenerated(const std::string& path, uint64_t size, BodyReader reader = nullptr,
                        const std::string& contentType = "application/octet-stream", BodyValidators validators = {});
    static char generatedByte(uint64_t index) { return static_cast<char>(index % kGeneratedPeriod); }
    // The default generated body from `offset`, at most `length` bytes of it
    // and never fewer than min(length, 1 MiB): a view into one precomputed
    // stretch of the repeating pattern, which lives as long as the process.
    static std::string_view generatedBlock(uint64_t offset, size_t length);
    static constexpr uint64_t kGeneratedPeriod = 251;

    // Faults for every request, or for those whose path starts with `pathPrefix`
    // (the longest matching prefix wins over the global faults).
    void setFaults(const ServerFaults& faults);
    void setFaults(const std::string& pathPrefix, const ServerFaults& faults);
    void clearFaults();

    std::vector<RecordedRequest> requests() const;
    size_t requestCount() const;
    void clearRequests();
    // Waits until the server has closed every connection it took.
    bool waitForConnectionsClosed(std::chrono::milliseconds timeout) const;
    // Waits until at least `count` requests have come in.
    bool waitForRequests(size_t count, std::chrono::milliseconds timeout) const;
    // Hands every request to `recorder` in place of the record above, which
    // then stays empty: for a server that keeps a record of its own. Set it
    // before start; it runs on the serving threads.
    using Recorder = std::function<void(const httplib::Request&)>;
    void recordWith(Recorder recorder) { recorder_ = std::move(recorder); }

private:
    struct Body {
        uint64_t size = 0;
        BodyReader read;
        // For bodies already in memory: up to `length` bytes from `offset`
        // without a copy; empty at the end. Used in place of `read` when set.
        std::function<std::string_view(uint64_t offset, size_t length)> view;
        std::string contentType;
        bool found = true;
        BodyValidators validators;
    };
    struct Route {
        std::string method;
        std::regex pattern;
        Handler handler;
        std::function<Body()> body;  // set for the serve* routes
    };

    void dispatch(const httplib::Request& req, httplib::Response& res);
    void record(const httplib::Request& req);
    ServerFaults faultsFor(const std::string& path) const;
    void sendBody(const httplib::Request& req, httplib::Response& res, const Body& body, const ServerFaults& faults);
    void sendSlice(httplib::Response& res, std::shared_ptr<Body> body, uint64_t start, uint64_t length,
                   const std::string& contentType, const ServerFaults& faults);
    // Sleeps unless the server stops first; false when it stopped.
    bool pause(int ms);

    const TestCertificates& certificates_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
    int listenSocket_ = -1;
    int keepAliveSeconds_ = 1;  // the library's, kept to widen its queue
    std::atomic<bool> running_{false};
    std::string error_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::vector<Route> routes_;
    ServerFaults globalFaults_;
    std::map<std::string, ServerFaults> prefixFaults_;
    std::vector<RecordedRequest> requests_;
    int openConnections_ = 0;
    Recorder recorder_;
};

}  // namespace test_support
