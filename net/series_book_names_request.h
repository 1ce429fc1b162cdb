#pragma once
// The video URLs of one series (a BookFileNames answer), read from the body
// by the sender; not cached.
#include "net/base_request.h"

class SeriesBookNamesRequest : public BaseRequest {
public:
    // GET <root>/series/book_file_names?series_id=<id>&<common query>
    explicit SeriesBookNamesRequest(int seriesId);

    int getSeriesId() const { return seriesId; }

private:
    int seriesId;
};
