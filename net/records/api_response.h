#pragma once
// The top level of every answer of the web API and of every cached text:
// the payload under "data" and, in login answers, the maintenance notice.
#include <string>
#include <string_view>

#include "net/json.h"

class ApiResponse {
public:
    explicit ApiResponse(JsonValue answer) : answer_(std::move(answer)) {}
    // Text that is not JSON reads as an answer with an empty payload.
    static ApiResponse parse(std::string_view text) { return ApiResponse(JsonValue::parse(text)); }
    // The text stored in the answer cache under `identifier`.
    static ApiResponse cached(const std::string& identifier);

    // "data" when it is an object: an answer without one is empty.
    bool hasData() const { return answer_["data"].isObject(); }
    JsonObject data() const { return answer_["data"].asObject(); }

    bool isMaintenance() const { return answer_["is_maintenance"].asBool(); }
    std::string title() const { return answer_["title"].asString(); }
    std::string body() const { return answer_["body"].asString(); }

    const JsonValue& json() const { return answer_; }

private:
    JsonValue answer_;
};
