#pragma once
// The books of one series. Its answer fills the series' cache entry, sets
// the movie-banner settings for the player, and deletes the stored videos
// of books that the series no longer lists.
#include "net/base_request.h"

class SeriesBooksRequest : public BaseRequest {
public:
    // GET <root>/series/books?series_id=<id>&<common query>&count=true
    explicit SeriesBooksRequest(int seriesId);

    int getSeriesId() const { return seriesId; }

    // For an answer whose "data" is an object (anything else changes
    // nothing): stores the whole text under "seriesBooksCacheIdentifier_<id>",
    // copies "movie_ad" into the four movie-banner settings (0, "" and
    // false when it is missing), and, when "data" holds a "books" array,
    // deletes every stored file of the series that no book's video names.
    // Returns its argument.
    const void* parseResponseData(void* text) override;

private:
    int seriesId;
};
