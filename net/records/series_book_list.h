#pragma once
// The books of one series or of the favourites, with the series' movie banner.
#include <string>

#include "net/json.h"

class SeriesBookList {
public:
    explicit SeriesBookList(JsonObject data) : data_(std::move(data)) {}

    std::string title() const { return data_["title"].asString(); }
    // The books in display order (each a BookInfo).
    JsonArray books() const { return data_["books"].asArray(); }
    // Whether "books" is an array at all; an answer without one lists nothing.
    bool hasBooks() const { return data_["books"].isArray(); }
    // The movie banner (a MovieAdInfo); empty when there is none.
    JsonObject movieAd() const { return data_["movie_ad"].asObject(); }

private:
    JsonObject data_;
};
