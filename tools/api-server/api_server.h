#pragma once
// The local web API: an HTTPS server on 127.0.0.1 that answers the app's
// calls under "/api/v2" from a sample catalogue, serves the pictures, music
// and videos the answers link to (with byte ranges) and the web pages of the
// app's web views, and keeps a record of the newest requests it got.
//
// Tests run it in-process and switch faults on and off while it runs; the
// api_server program runs it for the desktop app.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/test_https_server.h"
#include "tools/api-server/sample_catalogue.h"

namespace api_server {

// One request as the server read it.
struct ApiCall {
    // 1 for the server's first request, then one more for each; clearing the
    // record does not start the count again.
    uint64_t sequence = 0;
    std::string method;
    std::string path;                          // e.g. "/api/v2/ping"
    std::string rawQuery;                      // the text after "?", as sent
    std::string body;                          // as sent, only its start when it was longer than kept
    size_t bodySize = 0;                       // the size of the whole body
    std::map<std::string, std::string> query;  // decoded; a later name wins
    std::map<std::string, std::string> form;   // the kept body decoded as a form
    httplib::Headers headers;

    std::string header(const std::string& name) const;
};

// The call as one log line: method, path and query, and the body, each cut
// short.
std::string logLine(const ApiCall& call);

// Percent-decoding of one form component ("+" reads as a space).
std::string decodeFormComponent(const std::string& text);
// "a=1&b=2" as a map; a part without "=" gets the empty value.
std::map<std::string, std::string> decodeForm(const std::string& text);

class ApiServer {
public:
    static constexpr const char* kApiPath = "/api/v2";
    // The record keeps the newest requests, each with the start of its body:
    // a server that runs for hours must not hold every upload it was sent.
    static constexpr size_t kKeptCalls = 500;
    static constexpr size_t kKeptBodyBytes = 16 * 1024;

    struct Options {
        // The certificate the server presents; null: TestCertificates::shared().
        const test_support::TestCertificates* certificates = nullptr;
        int port = 0;  // 0: a free port
        LinkSettings links;
        size_t keptCalls = kKeptCalls;
        size_t keptBodyBytes = kKeptBodyBytes;
    };

    ApiServer();
    explicit ApiServer(Options options);
    ~ApiServer();
    ApiServer(const ApiServer&) = delete;
    ApiServer& operator=(const ApiServer&) = delete;

    // False (see error()) when the port cannot be bound or the certificate
    // cannot be loaded.
    bool start();
    void stop();
    bool isRunning() const { return http_.isRunning(); }
    const std::string& error() const { return http_.error(); }

    int port() const { return http_.port(); }
    std::string origin() const { return http_.origin(); }  // "https://127.0.0.1:PORT"
    std::string apiRoot() const { return origin() + kApiPath; }
    // The authority that signed the server's certificate, as a PEM file.
    std::string caPath() const { return certificates_.caPath(); }
    const LinkSettings& links() const { return options_.links; }

    // The data the answers are made from. Edits show in the next answers;
    // media paths that an edit adds are served from then on.
    Catalogue catalogue() const;
    void editCatalogue(const std::function<void(Catalogue&)>& edit);

    // Faults, for every path or for those under `pathPrefix` (a full path
    // such as "/api/v2/device/login"; the longest prefix wins): a status in
    // place of the answer, a stall, a connection cut mid-body, no ranges.
    void setFaults(const test_support::ServerFaults& faults, const std::string& pathPrefix = "");
    // Clears the faults, the maintenance answer and the replaced answers.
    void clearFaults();
    // Every call under "/api/v2" answers 200 with {"is_maintenance": true,
    // "title", "body"} and no "data".
    void setMaintenance(bool on, const std::string& title = "メンテナンス中",
                        const std::string& body = "ただいまメンテナンス中です。しばらくお待ちください。");
    // Answers `method` `path` (a full path) with this status and body instead
    // of the catalogue's answer.
    void setAnswer(const std::string& method, const std::string& path, int status, const std::string& body,
                   const std::string& contentType = "application/json");

    // The kept requests since the record was last cleared, in order; or only
    // those of one path; or only those after the one of a sequence number.
    std::vector<ApiCall> calls() const;
    std::vector<ApiCall> calls(const std::string& path) const;
    std::vector<ApiCall> callsSince(uint64_t sequence) const;
    // How many requests came in since the record was last cleared, the ones
    // no longer kept included.
    size_t callCount() const;
    // The sequence number of the latest request; 0 before the first.
    uint64_t lastSequence() const;
    void clearCalls();
    // Wait until callCount() reaches `count`, or until a request after the
    // one of `sequence` has come in.
    bool waitForCalls(size_t count, std::chrono::milliseconds timeout) const;
    bool waitForCallsSince(uint64_t sequence, std::chrono::milliseconds timeout) const;

    // The whole body served under a media path or URL (its query ignored);
    // empty when the server has no such file.
    std::string mediaBytes(const std::string& pathOrUrl) const;

    // The server underneath, for routes of a test's own.
    test_support::TestHttpsServer& http() { return http_; }

private:
    struct Answer {
        int status = 200;
        std::string body;
        std::string contentType;
    };
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    void installRoutes();
    void record(const httplib::Request& req);
    // An API call: recorded replacements and maintenance first, then the
    // check of the common query, then `handler`.
    void api(const std::string& method, const std::string& pattern, bool needsQuery, Handler handler);
    void page(const std::string& method, const std::string& pattern, Handler handler);
    void serveMedia(const std::string& path);
    bool replaced(const httplib::Request& req, httplib::Response& res);
    static void json(httplib::Response& res, const Json& body, int status = 200);

    Options options_;
    const test_support::TestCertificates& certificates_;
    test_support::TestHttpsServer http_;

    mutable std::mutex mutex_;
    Catalogue catalogue_;
    std::map<std::string, bool> served_;  // media paths with a route
    bool maintenance_ = false;
    std::string maintenanceTitle_, maintenanceBody_;
    std::map<std::string, Answer> answers_;  // "METHOD path"

    mutable std::mutex callsMutex_;
    mutable std::condition_variable callsChanged_;
    std::deque<ApiCall> calls_;  // the newest options_.keptCalls
    uint64_t sequence_ = 0;      // of the latest request
    uint64_t clearedAt_ = 0;     // the sequence number at the last clear
};

}  // namespace api_server
