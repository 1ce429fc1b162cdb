/*
 * Names a request's method, decides its redirect allowance and copies its body in.
 */
#include "engine/network/http_request.h"

namespace engine::network {

const char* HttpRequest::typeName(Type type) {
    switch (type) {
        case Type::GET: return "GET";
        case Type::POST: return "POST";
        case Type::PUT: return "PUT";
        case Type::DELETE: return "DELETE";
        case Type::UNKNOWN: break;
    }
    // Also reached by a value outside the enum.
    return "UNKNOWN";
}

int HttpRequest::redirectsToFollow() const {
    // Zero leaves the curl transport's redirect following switched off.
    return redirects_ == Redirects::ByMethod && type_ == Type::GET ? kMaxRedirects : 0;
}

void HttpRequest::setRequestData(const char* data, size_t size) {
    // Null clears the body whatever the size says.
    if (!data || size == 0) {
        data_.clear();
        return;
    }
    data_.assign(data, data + size);
}

}  // namespace engine::network
