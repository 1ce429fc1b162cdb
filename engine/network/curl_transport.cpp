#include "engine/network/curl_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

namespace engine::network {

namespace {

// Reset handles kept for later transfers: a reused handle skips setting up
// its buffers and state again.
constexpr size_t kKeptHandles = 16;
// Transfers at once to one host; further ones wait for a connection to come free.
constexpr long kConnectionsPerHost = 8;
// Idle connections kept open whatever the number of transfers running (by
// default libcurl keeps four per transfer, so a burst's connections would
// close as it ends).
constexpr long kKeptConnections = 16;

}  // namespace

struct CurlTransport::Job {
    HttpTransfer transfer;
    Done done;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    HttpResult result;
    char error[CURL_ERROR_SIZE] = {};
    bool tooLarge = false;  // the body passed transfer.maxBytes and was cut off
    bool fresh = false;     // sent again on a new connection

    ~Job() {
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
    }
};

namespace {

bool startsWith(const std::string& url, const char* scheme) {
    const size_t n = std::strlen(scheme);
    if (url.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    }
    return true;
}

// A kept connection the server had closed as the transfer took it: no
// answer came, so it goes again once on a connection of its own. Only a
// request that could not be sent, or a GET, which the server may have seen
// without harm: a report is never sent twice.
bool diedOnKeptConnection(CURL* easy, int curlCode, long status, HttpRequest::Type method) {
    const bool unsent = curlCode == CURLE_SEND_ERROR;
    const bool unanswered = curlCode == CURLE_RECV_ERROR || curlCode == CURLE_GOT_NOTHING;
    if (status != 0 || !(unsent || (unanswered && method == HttpRequest::Type::GET))) return false;
    long made = -1;
    curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &made);
    return made == 0;
}

// The address of a redirect that was refused for leading from https to plain
// http; empty when the transfer did not end so.
std::string refusedPlainHop(CURL* easy, int curlCode, long status) {
    if (curlCode != CURLE_UNSUPPORTED_PROTOCOL || status < 300 || status >= 400) return {};
    const char* next = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &next);
    return next && startsWith(next, "http://") ? next : std::string();
}

}  // namespace

size_t CurlTransport::onHeader(char* data, size_t size, size_t count, void* user) {
    auto* job = static_cast<Job*>(user);
    std::vector<char>& out = job->result.header;
    // A new status line starts another answer (an interim one, or the next
    // hop of a redirect): keep only the last answer's lines and body.
    if (size * count >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
        out.clear();
        job->result.data.clear();
    }
    out.insert(out.end(), data, data + size * count);
    return size * count;
}

size_t CurlTransport::onBody(char* data, size_t size, size_t count, void* user) {
    auto* job = static_cast<Job*>(user);
    std::vector<char>& out = job->result.data;
    const size_t n = size * count;
    const long long limit = job->transfer.maxBytes;
    if (limit > 0 && static_cast<long long>(out.size() + n) > limit) {
        // Stop now rather than hold whatever the server goes on sending.
        job->tooLarge = true;
        return 0;
    }
    if (out.empty()) {
        // One allocation for a body of declared length, in place of doubling.
        curl_off_t declared = -1;
        curl_easy_getinfo(job->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
        if (declared > 0 && (limit <= 0 || declared <= limit)) out.reserve(static_cast<size_t>(declared));
    }
    out.insert(out.end(), data, data + n);
    return n;
}

CurlTransport::CurlTransport() {
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)initialised;
    multi_ = curl_multi_init();
    // Further transfers to a busy host wait for a connection to come free
    // rather than each opening (and shaking hands on) its own.
    curl_multi_setopt(static_cast<CURLM*>(multi_), CURLMOPT_MAX_HOST_CONNECTIONS, kConnectionsPerHost);
    curl_multi_setopt(static_cast<CURLM*>(multi_), CURLMOPT_MAXCONNECTS, kKeptConnections);
    // A new connection resumes a TLS session that an earlier transfer made,
    // and finds the address an earlier one looked up. Only the worker uses
    // it: no locking.
    CURLSH* share = curl_share_init();
    if (share) {
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    share_ = share;
    worker_ = std::thread([this] { run(); });
}

CurlTransport::~CurlTransport() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
    worker_.join();
    for (void* easy : idle_) curl_easy_cleanup(static_cast<CURL*>(easy));
    idle_.clear();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
    // Last: no handle uses it any more.
    if (share_) curl_share_cleanup(static_cast<CURLSH*>(share_));
}

void CurlTransport::start(HttpTransfer transfer, Done done) {
    auto job = std::make_unique<Job>();
    job->transfer = std::move(transfer);
    job->done = std::move(done);
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        incoming_.push_back(std::move(job));
        // One wakeup for all the transfers started before the worker looks.
        wake = !std::exchange(wakePending_, true);
    }
    if (wake) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void CurlTransport::cancel(uint64_t id) {
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(incoming_.begin(), incoming_.end(),
                               [id](const std::unique_ptr<Job>& j) { return j->transfer.id == id; });
        if (it != incoming_.end()) {
            incoming_.erase(it);
            return;
        }
        cancels_.push_back(id);
        if (std::exchange(wakePending_, true)) return;
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void CurlTransport::addJob(std::unique_ptr<Job> job) {
    const HttpTransfer& t = job->transfer;
    CURL* easy = nullptr;
    if (!idle_.empty()) {
        easy = static_cast<CURL*>(idle_.back());
        idle_.pop_back();
    } else if ((easy = curl_easy_init()) && share_) {
        curl_easy_setopt(easy, CURLOPT_SHARE, static_cast<CURLSH*>(share_));
    }
    if (!easy) {
        job->result.code = -1;
        job->result.error = "could not start a transfer";
        Done done = std::move(job->done);
        if (done) done(std::move(job->result));
        return;
    }
    job->easy = easy;
    curl_easy_setopt(easy, CURLOPT_PRIVATE, job.get());
    if (job->fresh) curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_URL, t.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, job->error);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, job.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, job.get());
    // Verification is never turned off; only the trusted authorities vary.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!t.caBundle.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, t.caBundle.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, t.connectTimeout);
    if (t.readTimeout > 0) {
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, t.readTimeout);
    }
    // A server trickling bytes would otherwise hold the answer for ever.
    if (t.timeLimitMs > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(t.timeLimitMs));
    // An answer declaring a longer body is refused before its body comes.
    if (t.maxBytes > 0) curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.maxBytes));
    if (t.maxRedirects > 0) {
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(t.maxRedirects));
        // What came over https never goes on over plain http.
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, startsWith(t.url, "https://") ? "https" : "http,https");
    }

    const bool hasBody = t.method == HttpRequest::Type::POST || t.method == HttpRequest::Type::PUT ||
                         (t.method == HttpRequest::Type::DELETE && !t.body.empty());
    switch (t.method) {
        case HttpRequest::Type::POST: curl_easy_setopt(easy, CURLOPT_POST, 1L); break;
        case HttpRequest::Type::PUT: curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT"); break;
        case HttpRequest::Type::DELETE: curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE"); break;
        default: curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L); break;
    }
    if (hasBody) {
        static const char kEmpty[] = "";
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t.body.empty() ? kEmpty : t.body.data());
    }

    for (const std::string& h : t.headers) job->headers = curl_slist_append(job->headers, h.c_str());
    // No "Expect: 100-continue" round trip before a larger body.
    job->headers = curl_slist_append(job->headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, job->headers);

    curl_multi_add_handle(static_cast<CURLM*>(multi_), easy);
    running_.emplace(easy, std::move(job));
}

void CurlTransport::retire(Job& job) {
    CURL* easy = job.easy;
    if (!easy) return;
    job.easy = nullptr;
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), easy);
    if (idle_.size() >= kKeptHandles) {
        curl_easy_cleanup(easy);
        return;
    }
    // Forgets every option, and with them the pointers into the job; keeps
    // the share.
    curl_easy_reset(easy);
    idle_.push_back(easy);
}

void CurlTransport::finishJob(Job* job, int curlCode, std::vector<Finished>& finished) {
    auto it = running_.find(job->easy);
    if (it == running_.end()) return;
    std::unique_ptr<Job> owned = std::move(it->second);
    running_.erase(it);

    HttpResult& r = owned->result;
    long code = 0;
    curl_easy_getinfo(owned->easy, CURLINFO_RESPONSE_CODE, &code);
    if (!owned->fresh && !owned->tooLarge && diedOnKeptConnection(owned->easy, curlCode, code, owned->transfer.method)) {
        retire(*owned);
        owned->fresh = true;
        owned->result = {};
        owned->error[0] = '\0';
        if (owned->headers) curl_slist_free_all(std::exchange(owned->headers, nullptr));
        addJob(std::move(owned));
        return;
    }
    r.code = code;
    r.succeed = curlCode == CURLE_OK;
    if (owned->tooLarge || curlCode == CURLE_FILESIZE_EXCEEDED) {
        r.error = answerTooLargeError(owned->transfer.maxBytes);
        r.data = {};
    } else if (const std::string next = refusedPlainHop(owned->easy, curlCode, code); !next.empty()) {
        r.error = "refused a redirect from https to plain http: " + next;
    } else if (!r.succeed) {
        r.error = owned->error[0] ? owned->error : curl_easy_strerror(static_cast<CURLcode>(curlCode));
    }
    retire(*owned);
    if (owned->done) finished.push_back({std::move(owned->done), std::move(r)});
}

void CurlTransport::run() {
    CURLM* multi = static_cast<CURLM*>(multi_);
    for (;;) {
        std::vector<std::unique_ptr<Job>> added;
        std::vector<uint64_t> cancelled;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
            wakePending_ = false;
            added.swap(incoming_);
            cancelled.swap(cancels_);
        }
        for (auto& job : added) addJob(std::move(job));
        for (uint64_t id : cancelled) {
            auto it = std::find_if(running_.begin(), running_.end(),
                                   [id](const auto& entry) { return entry.second->transfer.id == id; });
            if (it == running_.end()) continue;
            retire(*it->second);
            running_.erase(it);
        }

        int active = 0;
        curl_multi_perform(multi, &active);
        int left = 0;
        std::vector<Finished> finished;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Job* job = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &job);
            if (job) finishJob(job, msg->data.result, finished);
        }
        // Told together, so that one step of the main thread takes them all.
        for (Finished& f : finished) f.done(std::move(f.result));
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    for (auto& [easy, job] : running_) curl_multi_remove_handle(multi, static_cast<CURL*>(easy));
    running_.clear();
}

}  // namespace engine::network
