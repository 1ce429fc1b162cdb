/*
 * Wraps the JSON value of one announcement and looks a member up by name at each call, so nothing
 * is checked or converted when it is built. A getter's 0, false or empty text can therefore mean a
 * missing member as well as a sent one; json() lets a caller tell them apart.
 */
#pragma once
// One announcement slide and its link.
#include <string>

#include "net/json.h"

class AnnouncementInfo {
public:
    explicit AnnouncementInfo(JsonValue announcement) : announcement_(std::move(announcement)) {}

    int id() const { return announcement_["id"].asInt(); }
    std::string image() const { return announcement_["image"].asString(); }
    // Needs a JSON true: the number 1 or the text "true" is another kind and reads as false.
    bool showChild() const { return announcement_["show_child"].asBool(); }
    bool showParent() const { return announcement_["show_parent"].asBool(); }
    std::string url() const { return announcement_["url"].asString(); }
    std::string androidUrl() const { return announcement_["android_url"].asString(); }
    bool platformJudge() const { return announcement_["platform_judge"].asBool(); }
    int bookId() const { return announcement_["book_id"].asInt(); }
    std::string videoUrl() const { return announcement_["video_url"].asString(); }
    // The banner for the player (a MovieAdInfo); null or missing when there is none.
    JsonValue movieAd() const { return announcement_["movie_ad"]; }
    bool isPrize() const { return announcement_["is_prize"].asBool(); }
    std::string prizeDigest() const { return announcement_["prize_digest"].asString(); }

    // The reference is valid only while this object lives; copy the value to keep it longer.
    const JsonValue& json() const { return announcement_; }

private:
    JsonValue announcement_;
};
