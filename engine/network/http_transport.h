#pragma once
// What carries a request over the wire. The shared client hands each transfer
// to a transport as plain data (no reference-counted object crosses threads)
// and hears the result through a callback that may run on any thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/network/http_request.h"

namespace engine::network {

struct HttpTransfer {
    uint64_t id = 0;  // unique in the process
    std::string url;
    HttpRequest::Type method = HttpRequest::Type::UNKNOWN;
    std::vector<char> body;
    std::vector<std::string> headers;
    std::string tag;
    long connectTimeout = 0;    // seconds
    long readTimeout = 0;       // seconds under 1 byte/s before giving up
    long long timeLimitMs = 0;  // the whole exchange; 0: none
    long long maxBytes = 0;     // of the answer's body; 0: none
    int maxRedirects = 0;       // followed by the transport; 0: none, a 3xx is the answer
    std::string caBundle;       // empty: the system's trusted certificates
};

struct HttpResult {
    bool succeed = false;
    long code = 0;
    std::string error;
    std::vector<char> data;
    std::vector<char> header;
};

// The error text of an answer cut off at `maxBytes`, the same from every transport.
inline std::string answerTooLargeError(long long maxBytes) {
    return "answer larger than the limit of " + std::to_string(maxBytes) + " bytes";
}

class HttpTransport {
public:
    // Called at most once per transfer, from any thread.
    using Done = std::function<void(HttpResult)>;

    virtual ~HttpTransport() = default;
    virtual void start(HttpTransfer transfer, Done done) = 0;
    // The transfer is abandoned; its Done may still run but is ignored.
    virtual void cancel(uint64_t id) = 0;
};

}  // namespace engine::network
