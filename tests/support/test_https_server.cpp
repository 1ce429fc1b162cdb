#include "tests/support/test_https_server.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace test_support {

namespace {

// What one write hands to TLS: large, so that the per-write costs (a poll,
// the library's bookkeeping) vanish beside the encryption.
constexpr size_t kWriteBlock = 256 * 1024;
// The longest view generatedBlock gives.
constexpr size_t kGeneratedBlock = 1024 * 1024;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// One "bytes=a-b", "bytes=a-" or "bytes=-n" range; false for anything else,
// which is then answered with the whole body.
bool parseRange(const std::string& header, uint64_t size, uint64_t& start, uint64_t& end, bool& satisfiable) {
    const std::string prefix = "bytes=";
    if (header.rfind(prefix, 0) != 0) return false;
    std::string range = header.substr(prefix.size());
    if (range.find(',') != std::string::npos) return false;
    size_t dash = range.find('-');
    if (dash == std::string::npos) return false;
    std::string first = range.substr(0, dash), last = range.substr(dash + 1);
    auto digits = [](const std::string& s) {
        // At most 18 digits, so std::stoull cannot overflow and throw.
        return !s.empty() && s.size() < 19 && std::all_of(s.begin(), s.end(), ::isdigit);
    };
    satisfiable = true;
    // A suffix range counts from the end: of 1000 bytes, "bytes=-200" gives 800 to 999, and
    // "bytes=-5000" gives everything from 0. Zero bytes, or a suffix of an empty body, cannot be
    // satisfied.
    if (first.empty()) {
        if (!digits(last)) return false;
        uint64_t n = std::stoull(last);
        if (n == 0 || size == 0) {
            satisfiable = false;
            return true;
        }
        start = n >= size ? 0 : size - n;
        end = size - 1;
        return true;
    }
    if (!digits(first) || (!last.empty() && !digits(last))) return false;
    start = std::stoull(first);
    // `end` is inclusive and clamped to the body: of 1000 bytes, "bytes=900-5000" gives 900 to
    // 999. For an empty body size - 1 wraps round, but start >= size then marks the range
    // unsatisfiable, so `end` goes unused.
    end = last.empty() ? size - 1 : std::min<uint64_t>(std::stoull(last), size - 1);
    // A backward range such as "bytes=5-2" is malformed, not unsatisfiable, so it gets the whole
    // body.
    if (!last.empty() && std::stoull(last) < start) return false;
    if (start >= size) satisfiable = false;
    return true;
}

// Whether a request's If-Range names the version being served (RFC 9110
// 13.1.5): then its Range is honoured, else the whole body goes out.
bool ifRangeMatches(const std::string& ifRange, const BodyValidators& validators) {
    // Weak tags do not match, on either side. A quoted value is compared with the ETag; anything
    // else is taken as a date and must equal Last-Modified character for character.
    if (ifRange.rfind("W/", 0) == 0) return false;
    if (!ifRange.empty() && ifRange.front() == '"') {
        return !validators.etag.empty() && validators.etag.rfind("W/", 0) != 0 && validators.etag == ifRange;
    }
    return !validators.lastModified.empty() && validators.lastModified == ifRange;
}

// Runs each connection on the pool and tells when one is closed: the library
// serves a connection in one task and closes it as the task ends.
class CountingQueue : public httplib::TaskQueue {
public:
    CountingQueue(size_t threads, std::function<void(int)> changed) : pool_(threads), changed_(std::move(changed)) {}
    void enqueue(std::function<void()> fn) override {
        // Counted on queueing, before a thread picks the connection up, so that one still waiting
        // for a thread is already open to waitForConnectionsClosed().
        changed_(1);
        pool_.enqueue([this, fn = std::move(fn)] {
            fn();
            changed_(-1);
        });
    }
    // Joins the pool's threads, so a connection still being served holds up the shutdown until its
    // task ends.
    void shutdown() override { pool_.shutdown(); }

private:
    httplib::ThreadPool pool_;
    std::function<void(int)> changed_;
};

}  // namespace

// Names are compared without regard to case and the first match wins. A missing header and an
// empty one both give an empty string.
std::string RecordedRequest::header(const std::string& name) const {
    const std::string want = lower(name);
    for (const auto& [key, value] : headers) {
        if (lower(key) == want) return value;
    }
    return {};
}

std::string_view TestHttpsServer::generatedBlock(uint64_t offset, size_t length) {
    // One period more than the longest view, so that a view may start at any
    // phase of the pattern.
    static const std::string pattern = [] {
        std::string bytes(kGeneratedBlock + kGeneratedPeriod, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = generatedByte(i);
        return bytes;
    }();
    // The view may be shorter than asked: for 3 MiB it holds 1 MiB, and the caller must go on from
    // where it ends. The pattern is static, so views outlive the call.
    return std::string_view(pattern).substr(offset % kGeneratedPeriod, std::min(length, kGeneratedBlock));
}

TestHttpsServer::TestHttpsServer(const TestCertificates& certificates) : certificates_(certificates) {}

TestHttpsServer::~TestHttpsServer() { stop(); }

bool TestHttpsServer::start(int port) {
    // Already running: the port asked for is ignored and the present one stays.
    if (running_) return true;
    // A peer that hangs up mid-answer must not kill the test process.
    std::signal(SIGPIPE, SIG_IGN);
    if (!certificates_.ok()) {
        error_ = "no certificates: " + certificates_.error();
        return false;
    }
    server_ = std::make_unique<httplib::SSLServer>(certificates_.serverCertPath().c_str(),
                                                   certificates_.serverKeyPath().c_str());
    if (!server_->is_valid()) {
        error_ = "the TLS server could not load its certificate";
        server_.reset();
        return false;
    }
    // Each open connection holds a thread, idle keep-alive ones too: leave
    // room for stalls and a client's spare connections, and let idle ones go
    // soon so that a queued connection does not wait long.
    server_->new_task_queue = [this] {
        // The library takes ownership of the queue returned here. The lock is dropped before
        // notifying, so that a woken waiter can take it at once.
        return new CountingQueue(64, [this](int change) {
            {
                std::lock_guard lock(mutex_);
                openConnections_ += change;
            }
            changed_.notify_all();
        });
    };
    server_->set_keep_alive_max_count(100000);
    server_->set_keep_alive_timeout(keepAliveSeconds_);
    server_->set_tcp_nodelay(true);
    // Every path goes to dispatch(), which does the routing itself; routes can therefore be added
    // while the server runs. HEAD has no registration of its own: the library passes it to the Get
    // handlers.
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { dispatch(req, res); };
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    server_->Put(".*", handler);
    server_->Delete(".*", handler);
    server_->Patch(".*", handler);
    server_->Options(".*", handler);

    // The library listens with a backlog of 5: of a client's 8 connections
    // opened at once, some would find the queue full, and their SYNs would
    // be sent again only after a second. Keep the socket to listen again
    // with the system's backlog.
    auto listening = std::make_shared<int>(-1);
    // This must be set before binding, as the library calls it on the new socket. It replaces the
    // library's own option setter, hence the call to the default one. The shared pointer keeps the
    // number alive for as long as the server holds the callback.
    server_->set_socket_options([listening](socket_t sock) {
        httplib::default_socket_options(sock);
        *listening = sock;
    });
    if (port > 0) {
        port_ = server_->bind_to_port("127.0.0.1", port) ? port : -1;
    } else {
        port_ = server_->bind_to_any_port("127.0.0.1");
    }
    if (port_ <= 0) {
        error_ = "cannot bind 127.0.0.1";
        server_.reset();
        return false;
    }
    // Should it fail, the server still serves, only slower to take many
    // connections at once.
    listenSocket_ = *listening;
    // A second listen on a listening socket just changes its backlog.
    if (listenSocket_ >= 0) ::listen(listenSocket_, SOMAXCONN);
    {
        // Cleared before the thread starts: after an earlier stop() it is still true, and pause()
        // would give up at once.
        std::lock_guard lock(mutex_);
        stopping_ = false;
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Binding alone does not mean that the accept loop runs, so wait for it, for up to five
    // seconds.
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!server_->is_running()) {
        error_ = "the server did not start";
        stop();
        return false;
    }
    running_ = true;
    return true;
}

// The order matters. Setting stopping_ and notifying first frees handlers asleep in pause(), for
// which the thread would otherwise wait. The join comes before the reset because the thread uses
// server_. A server that was not started, or is already stopped, passes through unharmed.
void TestHttpsServer::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
    listenSocket_ = -1;
    running_ = false;
}

int TestHttpsServer::connectionQueueLimit() const {
    if (!running_ || listenSocket_ < 0) return 0;
    // For a listening socket the system reports its queue's limit here.
    tcp_info info{};
    socklen_t size = sizeof(info);
    if (::getsockopt(listenSocket_, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return 0;
    // On Linux tcpi_sacked holds the backlog limit of a listening socket, while tcpi_unacked holds
    // the connections now queued. A result of 0 means that the limit is not known.
    return static_cast<int>(info.tcpi_sacked);
}

std::string TestHttpsServer::origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

// The pattern must match the whole path, without the query. A route has either a handler, as here,
// or a body maker, as in the serve functions below; dispatch() tells them apart by that.
void TestHttpsServer::handle(const std::string& method, const std::string& pathPattern, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_.push_back({method, std::regex(pathPattern), std::move(handler), nullptr});
}

namespace {
std::string escapeRegex(const std::string& text) {
    // Puts a backslash before each special character: "/v1/a.json" becomes "/v1/a\.json", whose
    // dot matches nothing but a dot.
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}
}  // namespace

void TestHttpsServer::serveBody(const std::string& path, std::string body, const std::string& contentType,
                                BodyValidators validators) {
    // One copy of the text is shared by all answers; each view function holds a reference, so the
    // text lasts as long as an answer still being sent.
    auto data = std::make_shared<const std::string>(std::move(body));
    std::lock_guard lock(mutex_);
    routes_.push_back({"GET", std::regex(escapeRegex(path)), nullptr, [data, contentType, validators] {
                           Body b;
                           b.size = data->size();
                           b.contentType = contentType;
                           b.validators = validators;
                           b.view = [data](uint64_t offset, size_t length) {
                               return std::string_view(*data).substr(offset, length);
                           };
                           return b;
                       }});
}

void TestHttpsServer::serveFile(const std::string& path, const std::string& filePath, const std::string& contentType) {
    std::lock_guard lock(mutex_);
    // Runs for each request, so a file changed, created or deleted since the last one is noticed,
    // and every answer has its own stream position. No validators are set, so a request with
    // If-Range gets the whole file.
    routes_.push_back({"GET", std::regex(escapeRegex(path)), nullptr, [filePath, contentType] {
                           Body b;
                           b.contentType = contentType;
                           std::error_code ec;
                           b.size = std::filesystem::file_size(filePath, ec);
                           if (ec) {
                               b.found = false;
                               return b;
                           }
                           auto in = std::make_shared<std::ifstream>(filePath, std::ios::binary);
                           b.read = [in](uint64_t offset, size_t length, std::string& out) {
                               out.resize(length);
                               in->seekg(static_cast<std::streamoff>(offset));
                               in->read(out.data(), static_cast<std::streamsize>(length));
                               // A file that has shrunk gives fewer bytes than asked; an empty
                               // piece makes sendSlice() break off.
                               out.resize(static_cast<size_t>(std::max<std::streamsize>(in->gcount(), 0)));
                           };
                           return b;
                       }});
}

void TestHttpsServer::serveGenerated(const std::string& path, uint64_t size, BodyReader reader,
                                     const std::string& contentType, BodyValidators validators) {
    std::lock_guard lock(mutex_);
    routes_.push_back({"GET", std::regex(escapeRegex(path)), nullptr, [size, reader, contentType, validators] {
                           Body b;
                           b.size = size;
                           b.contentType = contentType;
                           b.validators = validators;
                           if (reader) {
                               b.read = reader;
                           } else {
                               // Views stop at the declared size: with size 1000, asking for 4096
                               // bytes at offset 900 gives 100. The minimum is taken in 64 bits,
                               // before narrowing to size_t.
                               b.view = [size](uint64_t offset, size_t length) {
                                   if (offset >= size) return std::string_view();
                                   return generatedBlock(offset, static_cast<size_t>(std::min<uint64_t>(length, size - offset)));
                               };
                           }
                           return b;
                       }});
}

void TestHttpsServer::setFaults(const ServerFaults& faults) {
    std::lock_guard lock(mutex_);
    globalFaults_ = faults;
}

// Replaces any faults set earlier for the same prefix. Requests already past faultsFor() keep the
// copy they took.
void TestHttpsServer::setFaults(const std::string& pathPrefix, const ServerFaults& faults) {
    std::lock_guard lock(mutex_);
    prefixFaults_[pathPrefix] = faults;
}

void TestHttpsServer::clearFaults() {
    std::lock_guard lock(mutex_);
    globalFaults_ = ServerFaults();
    prefixFaults_.clear();
}

// The longest matching prefix wins and replaces the global faults as a whole; the two are not
// merged. With "/a" and "/a/b" set, "/a/b/c" takes those of "/a/b". The >= lets an empty prefix
// override the global faults. The result is a copy, usable after the lock is gone.
ServerFaults TestHttpsServer::faultsFor(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const ServerFaults* best = &globalFaults_;
    size_t bestLength = 0;
    for (const auto& [prefix, faults] : prefixFaults_) {
        if (path.rfind(prefix, 0) == 0 && prefix.size() >= bestLength) {
            best = &faults;
            bestLength = prefix.size();
        }
    }
    return *best;
}

std::vector<RecordedRequest> TestHttpsServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

size_t TestHttpsServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

void TestHttpsServer::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

// False on time-out. An idle keep-alive connection counts as open until the client closes it or
// its keep-alive time runs out.
bool TestHttpsServer::waitForConnectionsClosed(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return openConnections_ == 0; });
}

// Counts requests since the last clearRequests(). A request is recorded on arrival, so it may
// still be unanswered when this returns true.
bool TestHttpsServer::waitForRequests(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

// Sleeps for the full time and gives true, or gives false as soon as the server stops. Other
// notifications on changed_ just test the condition again.
bool TestHttpsServer::pause(int ms) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping_; });
    return !stopping_;
}

void TestHttpsServer::record(const httplib::Request& req) {
    // A recorder takes the place of the list: requests_ does not grow then, and waitForRequests()
    // has nothing to count.
    if (recorder_) {
        recorder_(req);
        return;
    }
    RecordedRequest record;
    record.method = req.method;
    record.path = req.path;
    // req.path lacks the query, so it is cut from the raw target: "/a?b=1" gives "b=1".
    size_t question = req.target.find('?');
    if (question != std::string::npos) record.query = req.target.substr(question + 1);
    record.headers = req.headers;
    record.params = req.params;
    record.body = req.body;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(record));
    }
    changed_.notify_all();
}

void TestHttpsServer::dispatch(const httplib::Request& req, httplib::Response& res) {
    // Recorded before any fault applies, so stalled and refused requests show up too.
    record(req);

    // This server answers Range headers itself (or not, when told to ignore
    // them); the library must not slice the answers a second time.
    const_cast<httplib::Request&>(req).ranges.clear();

    const ServerFaults faults = faultsFor(req.path);
    // A stall broken off by stop() answers 503 instead of going on to the route.
    if (faults.stallBeforeMs > 0 && !pause(faults.stallBeforeMs)) {
        res.status = 503;
        return;
    }

    Route route;
    bool found = false;
    // A forced status skips the search, so no handler runs for it.
    if (faults.status == 0) {
        const std::string method = req.method == "HEAD" ? "GET" : req.method;
        std::lock_guard lock(mutex_);
        // Searched from the newest, so a later registration overrides an earlier one for the same
        // path. The route is copied out because handlers run without the lock and may call methods
        // that take it.
        for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
            if (it->method == method && std::regex_match(req.path, it->pattern)) {
                route = *it;
                found = true;
                break;
            }
        }
    }

    if (faults.status != 0) {
        res.status = faults.status;
        res.set_content("status " + std::to_string(faults.status), "text/plain");
    } else if (!found) {
        res.status = 404;
        res.set_content("not found", "text/plain");
    } else if (route.body) {
        sendBody(req, res, route.body(), faults);
        return;
    } else {
        route.handler(req, res);
        // The library's -1 means that the handler set no status.
        if (res.status == -1) res.status = 200;
    }

    // A body set in one piece goes out through the faults too.
    if ((faults.cutMidBody || faults.stallMidBodyMs > 0) && !res.body.empty()) {
        auto text = std::make_shared<const std::string>(std::move(res.body));
        // A moved-from string has unspecified contents, hence the explicit clear.
        res.body.clear();
        std::string type = res.get_header_value("Content-Type");
        // Headers can hold repeats, and set_content_provider adds the type again, so the old entry
        // is read and then removed.
        res.headers.erase("Content-Type");
        auto body = std::make_shared<Body>();
        body->size = text->size();
        body->view = [text](uint64_t offset, size_t length) { return std::string_view(*text).substr(offset, length); };
        sendSlice(res, body, 0, body->size, type.empty() ? "text/plain" : type, faults);
    }
}

void TestHttpsServer::sendBody(const httplib::Request& req, httplib::Response& res, const Body& body,
                               const ServerFaults& faults) {
    if (!body.found) {
        res.status = 404;
        res.set_content("not found", "text/plain");
        return;
    }
    // The library asks for the content after the handler has returned, when the caller's Body is
    // gone; the provider needs a copy of its own.
    auto shared = std::make_shared<Body>(body);
    if (!body.validators.etag.empty()) res.set_header("ETag", body.validators.etag);
    if (!body.validators.lastModified.empty()) res.set_header("Last-Modified", body.validators.lastModified);
    const bool sameVersion = !req.has_header("If-Range") || ifRangeMatches(req.get_header_value("If-Range"), body.validators);
    uint64_t start = 0, end = 0;
    bool satisfiable = true;
    // Without a usable range, or when If-Range names another version, control falls through to the
    // whole body with status 200.
    if (!faults.ignoreRanges && sameVersion && req.has_header("Range") &&
        parseRange(req.get_header_value("Range"), body.size, start, end, satisfiable)) {
        res.set_header("Accept-Ranges", "bytes");
        if (!satisfiable) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(body.size));
            res.set_content("range not satisfiable", "text/plain");
            return;
        }
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(start) + "-" + std::to_string(end) + "/" +
                                            std::to_string(body.size));
        // Both ends are inclusive: "bytes=200-499" sends 499 - 200 + 1 = 300 bytes.
        sendSlice(res, shared, start, end - start + 1, body.contentType, faults);
        return;
    }
    res.status = 200;
    res.set_header("Accept-Ranges", faults.ignoreRanges ? "none" : "bytes");
    sendSlice(res, shared, 0, body.size, body.contentType, faults);
}

void TestHttpsServer::sendSlice(httplib::Response& res, std::shared_ptr<Body> body, uint64_t start, uint64_t length,
                                const std::string& contentType, const ServerFaults& faults) {
    if (length == 0) {
        res.set_content("", contentType);
        return;
    }
    const bool broken = faults.cutMidBody || faults.stallMidBodyMs > 0;
    // Half of the slice, not of the body. The announced length stays whole, so a client sees a cut
    // answer as incomplete.
    const uint64_t half = length / 2;
    // Shared because the provider is called many times for one answer, and the stall must happen
    // once.
    auto stalled = std::make_shared<bool>(false);
    // The reader's block, kept for the whole answer.
    auto buffer = std::make_shared<std::string>();
    // With a reader, the view points into the buffer and holds until the next call, which
    // overwrites it.
    auto piece = [body, buffer](uint64_t offset, size_t n) -> std::string_view {
        if (body->view) return body->view(offset, n);
        body->read(offset, n, *buffer);
        return *buffer;
    };
    res.set_content_provider(
        static_cast<size_t>(length), contentType,
        [this, start, half, broken, faults, stalled, piece](size_t offset, size_t want, httplib::DataSink& sink) {
            if (faults.trickleBytesPerSecond > 0) {
                // Ten pieces a second: 5000 bytes a second go out as 500 every 100 ms, the first
                // at once. Rates below 10 still send one byte a time. This branch returns before
                // the cut and stall are looked at.
                const size_t size = std::max(1, faults.trickleBytesPerSecond / 10);
                if (offset > 0 && !pause(100)) return false;
                const std::string_view chunk = piece(start + offset, std::min(want, size));
                return !chunk.empty() && sink.write(chunk.data(), chunk.size());
            }
            if (broken && offset >= half) {
                if (faults.cutMidBody) return false;  // closes the connection
                if (!*stalled) {
                    *stalled = true;
                    // After the stall the second half goes out at full speed.
                    if (!pause(faults.stallMidBodyMs)) return false;
                }
            }
            size_t n = std::min(want, kWriteBlock);
            // Ends a block exactly at the half, where the fault sets in: a slice of 1000000 bytes
            // goes out as 262144, then 237856, and the next call finds offset 500000.
            if (broken && offset < half) n = std::min<size_t>(n, static_cast<size_t>(half - offset));
            const std::string_view chunk = piece(start + offset, n);
            // The source ended before the announced length; breaking off keeps the library from
            // asking for the same offset again.
            if (chunk.empty()) return false;
            return sink.write(chunk.data(), chunk.size());
        });
}

}  // namespace test_support
