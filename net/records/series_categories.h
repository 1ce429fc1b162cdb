#pragma once
// The catalogue payload: "categories" keyed by the category number as
// decimal text ("1" stories, "2" songs, "3" play, "4" study, "5" videos for
// parents), each an array of series in display order.
#include "net/json.h"

class SeriesCategories {
public:
    explicit SeriesCategories(JsonObject data) : data_(std::move(data)) {}

    JsonObject categories() const { return data_["categories"].asObject(); }
    // The series of one category; empty when the catalogue lacks it.
    JsonArray series(int category) const;

private:
    JsonObject data_;
};
