#pragma once
// The movie banner of a series or of an announcement's book.
#include <string>

#include "net/json.h"

class MovieAdInfo {
public:
    explicit MovieAdInfo(JsonValue ad) : ad_(std::move(ad)) {}

    int id() const { return ad_["id"].asInt(); }
    std::string banner() const { return ad_["banner"].asString(); }
    std::string androidUrl() const { return ad_["android_url"].asString(); }
    bool active() const { return ad_["active"].asBool(); }

private:
    JsonValue ad_;
};
