#pragma once
// The answer cache's identifiers: where each catalogue answer is kept.
#include <string>

constexpr const char kSeriesListCacheIdentifier[] = "seriesListCacheIdentifier";
constexpr const char kFavoriteListCacheIdentifier[] = "favoriteListCacheIdentifier";
constexpr const char kBookshelfBgCacheIdentifier[] = "bookshelfBgCacheIdentifier";
constexpr const char kAnnouncementCacheIdentifier[] = "announcementCacheIdentifier";

// "seriesBooksCacheIdentifier_%d" for one series.
inline std::string seriesBooksCacheIdentifier(int seriesId) {
    return "seriesBooksCacheIdentifier_" + std::to_string(seriesId);
}
