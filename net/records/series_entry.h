/*
 * Gives typed access to one series' JSON value, read afresh at each call and never validated. Two
 * different ids live side by side, so a caller must pick the one its screen works with.
 */
#pragma once
// One series of the catalogue.
#include <cstdint>
#include <string>

#include "net/json.h"

class SeriesEntry {
public:
    explicit SeriesEntry(JsonValue entry) : entry_(std::move(entry)) {}

    int id() const { return entry_["id"].asInt(); }               // the parents' screens' id
    int seriesId() const { return entry_["series_id"].asInt(); }  // the kids' doors' id
    std::string title() const { return entry_["title"].asString(); }
    std::string thumbnail() const { return entry_["thumbnail"].asString(); }
    std::string doorTablet() const { return entry_["door_tablet"].asString(); }
    std::string doorPhone() const { return entry_["door_phone"].asString(); }
    // The door picture for the device.
    std::string door(bool tablet) const { return tablet ? doorTablet() : doorPhone(); }
    int seriesCount() const { return entry_["series_count"].asInt(); }
    // Read as 64 bits because asInt() would clamp anything above 2147483647.
    std::int64_t accessTime() const { return entry_["access_time"].asInt64(); }
    bool isReload() const { return entry_["is_reload"].asBool(); }

    // Refers to the value held here, so it must not outlive this entry.
    const JsonValue& json() const { return entry_; }

private:
    JsonValue entry_;
};
