#pragma once
// One animated background of the main scene: its pictures and its music.
#include <string>
#include <vector>

#include "net/json.h"

class BackgroundInfo {
public:
    explicit BackgroundInfo(JsonValue background) : background_(std::move(background)) {}

    // The URL of the background music; "" when there is none.
    std::string musicUrl() const;
    // The pictures of the first list, in order, leaving out empty ones.
    std::vector<std::string> pictureUrls() const;

private:
    JsonValue background_;
};
