#include "net/series_books_request.h"

#include <cstdio>
#include <optional>
#include <set>

#include "app/app_host.h"
#include "engine/base/log.h"
#include "engine/platform/file_utils.h"
#include "net/cache_identifiers.h"
#include "net/download_manager.h"
#include "net/json.h"
#include "net/records/book_info.h"
#include "net/records/movie_ad_info.h"
#include "net/records/series_book_list.h"
#include "services/cache_manager.h"
#include "services/data_manager.h"

namespace {

constexpr char kFileNames[] = "seriesBookFileNameArray";
constexpr char kStoredFolder[] = "cached_others/";

// A name the download queue can have made: no folder part.
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

void storeMovieBanner(const MovieAdInfo& ad) {
    DataManager* settings = DataManager::getInstance();
    settings->setIntData("dataMovieBannerId", ad.id());
    settings->setStringData("dataMovieBannerUrl", ad.banner());
    settings->setStringData("dataMovieAdUrl", ad.androidUrl());
    settings->setBoolData("dataMovieActive", ad.active());
}

// Keeps the series' stored files that a listed book's video names; deletes
// the others and leaves them out of the list.
void pruneStoredFiles(int seriesId, const JsonArray& books) {
    AppHost* host = AppHost::getInstance();
    if (!host) return;  // no storage root: nothing can be found or deleted
    std::set<std::string> listed;
    for (const JsonValue& book : books) {
        BookInfo info(book);
        // Named exactly as the download queue stored it, or a listed
        // book's video would be taken for a stranger and deleted.
        if (info.hasVideo()) listed.insert(DownloadManager::urlMd5String(info.video()));
    }

    DataManager* settings = DataManager::getInstance();
    const std::string key = "series_" + std::to_string(seriesId);
    // The list is written back whole: when it cannot be read just now, the
    // next answer prunes, rather than this one forgetting the stored files.
    const std::optional<engine::ValueDict> stored = settings->readDirectory();
    if (!stored) {
        engine::debugLog("SeriesBooksRequest", "series %d not pruned: the settings could not be read just now", seriesId);
        return;
    }
    engine::ValueDict dict = settings->getDicData(*stored, key, engine::ValueDict());
    const engine::ValueList names = settings->getArrayData(dict, kFileNames, engine::ValueList());
    engine::ValueList kept;
    const std::string folder = host->getResPath() + kStoredFolder;
    for (const engine::GenericValue& entry : names) {
        const std::string name = entry.asString();
        if (listed.count(name)) {
            kept.push_back(entry);
        } else if (isPlainName(name)) {
            DownloadManager::removeStoredFile(folder + name);
        }
    }
    settings->setArrayData(dict, kFileNames, kept);
    settings->setDicData(key, dict);
}

}  // namespace

SeriesBooksRequest::SeriesBooksRequest(int seriesId) : seriesId(seriesId) {
    setUrl(std::string(hostPath()) + "/series/books?series_id=" + std::to_string(seriesId) + "&" +
           defaultParams(true) + "&count=true");
    setRequestType(Type::GET);
    bindCompletion();
}

const void* SeriesBooksRequest::parseResponseData(void* text) {
    const char* body = static_cast<const char*>(text);
    const JsonValue answer = parsedAnswer(body);
    // A text that is no answer (a portal's page) must not replace what the
    // shelf shows offline, nor decide which videos stay.
    if (!answer["data"].isObject()) return text;
    CacheManager::getInstance()->insertData(body, seriesBooksCacheIdentifier(seriesId));

    const SeriesBookList list(answer["data"].asObject());
    storeMovieBanner(MovieAdInfo(list.movieAd()));
    if (list.hasBooks()) pruneStoredFiles(seriesId, list.books());
    return text;
}
