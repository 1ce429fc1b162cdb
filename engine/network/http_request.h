#pragma once
// One request for the shared HTTP client: what to send, a tag by which the
// sender tells answers apart, and the completion that hears the answer.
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

class HttpRequest : public Ref {
public:
    // UNKNOWN until a sender sets the method; such a request is answered as failed.
    enum class Type { GET, POST, PUT, DELETE, UNKNOWN };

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
    void* userData_ = nullptr;
};

}  // namespace engine::network
