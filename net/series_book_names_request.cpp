/*
 * Builds the GET for one series and keeps the id, so the sender can ask the request which series
 * it was for.
 */
#include "net/series_book_names_request.h"

#include <string>

SeriesBookNamesRequest::SeriesBookNamesRequest(int seriesId) : seriesId(seriesId) {
    setUrl(std::string(hostPath()) + "/series/book_file_names?series_id=" + std::to_string(seriesId) + "&" +
           defaultParams(true));
    setRequestType(Type::GET);
    bindCompletion();
}
