#include "net/series_books_request.h"

#include <cstdio>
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

void storeMovieBanner(DataManager::Batch& settings, const MovieAdInfo& ad) {
    settings.set("dataMovieBannerId", ad.id());
    settings.set("dataMovieBannerUrl", ad.banner());
    settings.set("dataMovieAdUrl", ad.androidUrl());
    settings.set("dataMovieActive", ad.active());
}

// Keeps the series' stored files that a listed book's video names; deletes
// the others and leaves them out of the list.
void pruneStoredFiles(DataManager::Batch& settings, int seriesId, const JsonArray& books) {
    AppHost* host = AppHost::getInstance();
    if (!host) return;  // no storage root: nothing can be found or deleted
    std::set<std::string> listed;
    for (const JsonValue& book : books) {
        BookInfo info(book);
        // Named exactly as the download queue stored it, or a listed
        // book's video would be taken for a stranger and deleted.
        if (info.hasVideo()) listed.insert(DownloadManager::urlMd5String(info.video()));
    }

    DataManager* data = DataManager::getInstance();
    const std::string key = "series_" + std::to_string(seriesId);
    // The list is written back whole: when it cannot be read just now, the
    // next answer prunes, rather than this one forgetting the stored files.
    if (!settings.readable()) {
        engine::debugLog("SeriesBooksRequest", "series %d not pruned: the settings could not be read just now", seriesId);
        return;
    }
    engine::ValueDict dict = settings.get(key).asValueDict();
    const engine::ValueList names = data->getArrayData(dict, kFileNames, engine::ValueList());
    engine::ValueList kept;
    const std::string folder = host->getResPath() + kStoredFolder;
    for (const engine::GenericValue& entry : names) {
        const std::string name = entry.asString();
        if (listed.count(name)) {
            kept.push_back(entry);
        } else if (isPlainName(name) && !DownloadManager::getInstance()->deleteStoredFileNamed(folder, name)) {
            // A download still writes it: the name stays, for the next answer to prune.
            kept.push_back(entry);
        }
    }
    data->setArrayData(dict, kFileNames, kept);
    settings.set(key, std::move(dict));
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
    // The cache entry, the banner and the stored-file list in one read and
    // one write of the settings file.
    DataManager::Batch settings;
    CacheManager::getInstance()->insertData(body, seriesBooksCacheIdentifier(seriesId));

    const SeriesBookList list(answer["data"].asObject());
    storeMovieBanner(settings, MovieAdInfo(list.movieAd()));
    if (list.hasBooks()) pruneStoredFiles(settings, seriesId, list.books());
    return text;
}
