#pragma once
// One request for the shared HTTP client: what to send, a tag by which the
// sender tells answers apart, and the completion that hears the answer.
#include <any>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/ref.h"

namespace engine::network {

class HttpClient;
class HttpResponse;

// Runs on the main thread once the transfer has ended.
using HttpResponseCallback = std::function<void(HttpClient*, HttpResponse*)>;

// Runs off the main thread, on the client's preparing worker (never on the
// transfer's thread), once a transfer has succeeded within its request's
// limits, with the answer's body; what it returns reaches the completion as
// HttpResponse::getPrepared(). It sees the body only: the request may be gone
// by the time it runs, and it must touch no engine object. An exception from
// it gives an empty result.
using HttpPrepareHook = std::function<std::any(const std::vector<char>& body)>;

class HttpRequest : public Ref {
public:
    // UNKNOWN until a sender sets the method; such a request is answered as failed.
    enum class Type { GET, POST, PUT, DELETE, UNKNOWN };

    // What becomes of an answer with a 3xx status.
    enum class Redirects {
        // A GET follows up to kMaxRedirects of them, never from https to
        // plain http; other methods (they may carry a body) follow none. A
        // 3xx that is left over fails the request.
        ByMethod,
        // None is followed: a 3xx is a completed answer, for a caller that
        // follows redirects itself (the web view).
        ToCaller,
    };
    static constexpr int kMaxRedirects = 5;
    // Limits of a request nobody set them on.
    static constexpr long long kDefaultMaxResponseBytes = 8LL * 1024 * 1024;
    static constexpr std::chrono::milliseconds kDefaultTimeLimit{60 * 1000};

    HttpRequest() = default;

    // "GET", "POST", "PUT", "DELETE" or "UNKNOWN".
    static const char* typeName(Type type);

    void setUrl(const std::string& url) { url_ = url; }
    const std::string& getUrl() const { return url_; }

    void setRequestType(Type type) { type_ = type; }
    Type getRequestType() const { return type_; }

    // The body, copied as raw bytes. Null or zero bytes clear it.
    void setRequestData(const char* data, size_t size);
    const char* getRequestData() const { return data_.empty() ? nullptr : data_.data(); }
    size_t getRequestDataSize() const { return data_.size(); }
    const std::vector<char>& getRequestDataBytes() const { return data_; }

    // Extra header lines, each "Name: value".
    void setHeaders(const std::vector<std::string>& headers) { headers_ = headers; }
    const std::vector<std::string>& getHeaders() const { return headers_; }

    void setTag(const std::string& tag) { tag_ = tag; }
    const std::string& getTag() const { return tag_; }

    // An empty callback is allowed: the transfer still runs, nobody hears it.
    void setResponseCallback(HttpResponseCallback callback) { callback_ = std::move(callback); }
    const HttpResponseCallback& getCallback() const { return callback_; }

    // Work on the answer that would otherwise hold up the main thread (a
    // parse); read when the request is sent. Empty (the default): none.
    void setPrepareHook(HttpPrepareHook hook) { prepareHook_ = std::move(hook); }
    const HttpPrepareHook& getPrepareHook() const { return prepareHook_; }

    // The largest body accepted: a longer answer is cut off as soon as it is
    // known to be longer (by its declared length, or as it arrives) and the
    // request fails. 0: no limit.
    void setMaxResponseBytes(long long bytes) { maxResponseBytes_ = bytes; }
    long long getMaxResponseBytes() const { return maxResponseBytes_; }

    // The longest the whole exchange may take, from connecting to the last
    // byte of the answer; past it the request fails. 0: no limit.
    void setTimeLimit(std::chrono::milliseconds limit) { timeLimit_ = limit; }
    std::chrono::milliseconds getTimeLimit() const { return timeLimit_; }

    void setRedirects(Redirects redirects) { redirects_ = redirects; }
    Redirects getRedirects() const { return redirects_; }
    // How many redirects the transfer may follow itself: kMaxRedirects for a
    // GET under Redirects::ByMethod, otherwise none.
    int redirectsToFollow() const;

    // Not owned; the sender keeps it valid until the completion.
    void setUserData(void* data) { userData_ = data; }
    void* getUserData() const { return userData_; }

private:
    std::string url_;
    Type type_ = Type::UNKNOWN;
    std::vector<char> data_;
    std::vector<std::string> headers_;
    std::string tag_;
    HttpResponseCallback callback_;
    HttpPrepareHook prepareHook_;
    void* userData_ = nullptr;
    long long maxResponseBytes_ = kDefaultMaxResponseBytes;
    std::chrono::milliseconds timeLimit_ = kDefaultTimeLimit;
    Redirects redirects_ = Redirects::ByMethod;
};

}  // namespace engine::network
