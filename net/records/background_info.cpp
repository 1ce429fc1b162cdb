/*
 * Digs the media URLs out of the nested JSON of one background.
 */
#include "net/records/background_info.h"

std::string BackgroundInfo::musicUrl() const {
    return background_["background_music"].asObject()["data"].asString();
}

std::vector<std::string> BackgroundInfo::pictureUrls() const {
    std::vector<std::string> urls;
    // The member is a list of lists and only entry 0 is read; if either level is missing, the loop
    // runs zero times.
    for (const JsonValue& picture : background_["background_images"][0].asArray()) {
        std::string url = picture["image"].asString();
        if (!url.empty()) urls.push_back(std::move(url));
    }
    return urls;
}
