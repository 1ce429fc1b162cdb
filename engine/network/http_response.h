#pragma once
// The answer to one HttpRequest, handed to its completion on the main thread.
#include <algorithm>
#include <any>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/network/http_request.h"

namespace engine::network {

// The value of the last line called `name` (any case) of header lines as
// received ("Name: value\r\n"...), trimmed; empty when there is none.
inline std::string headerValue(const std::vector<char>& header, const std::string& name) {
    std::string found;
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    };
    const std::string want = lower(name);
    size_t start = 0;
    const std::string all(header.begin(), header.end());
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(start, end - start);
        start = end + 1;
        size_t colon = line.find(':');
        if (colon == std::string::npos || lower(line.substr(0, colon)) != want) continue;
        size_t b = line.find_first_not_of(" \t", colon + 1);
        size_t e = line.find_last_not_of(" \t\r");
        found = (b == std::string::npos || e < b) ? std::string() : line.substr(b, e - b + 1);
    }
    return found;
}

class HttpResponse : public Ref {
public:
    explicit HttpResponse(HttpRequest* request) : request_(request) {}

    HttpRequest* getHttpRequest() const { return request_.get(); }

    // True when the transfer completed within the request's limits, whatever
    // the HTTP status (judging a 4xx or 5xx is the caller's business) except
    // a 3xx: that is an answer only under HttpRequest::Redirects::ToCaller,
    // and otherwise a failure (not followed, or one hop too many).
    bool isSucceed() const { return succeed_; }
    void setSucceed(bool succeed) { succeed_ = succeed; }

    // The HTTP status; 0 when no answer came, -1 when the transfer never started.
    long getResponseCode() const { return code_; }
    void setResponseCode(long code) { code_ = code; }

    // The transport's own words for a failure; empty on success.
    const char* getErrorBuffer() const { return error_.c_str(); }
    const std::string& getErrorText() const { return error_; }
    void setErrorBuffer(const std::string& text) { error_ = text; }

    std::vector<char>* getResponseData() { return &data_; }
    const std::vector<char>& getResponseDataBytes() const { return data_; }
    std::string getResponseDataString() const { return std::string(data_.begin(), data_.end()); }
    void setResponseData(std::vector<char> data) { data_ = std::move(data); }

    // The header lines of the answer as received ("Name: value\r\n"...).
    std::vector<char>* getResponseHeader() { return &header_; }
    void setResponseHeader(std::vector<char> header) { header_ = std::move(header); }

    // The value of the last header line called `name` (any case), trimmed;
    // empty when there is none.
    std::string getHeaderValue(const std::string& name) const { return headerValue(header_, name); }

    // What the request's prepare hook made of the body; empty when it has
    // no hook, the transfer failed or the hook gave nothing.
    const std::any& getPrepared() const { return prepared_; }
    void setPrepared(std::any prepared) { prepared_ = std::move(prepared); }
    std::any takePrepared() { return std::exchange(prepared_, std::any()); }

private:
    RefPtr<HttpRequest> request_;
    bool succeed_ = false;
    long code_ = 0;
    std::string error_;
    std::vector<char> data_;
    std::vector<char> header_;
    std::any prepared_;
};

}  // namespace engine::network
