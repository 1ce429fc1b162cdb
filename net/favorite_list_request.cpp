/*
 * Builds the GET in the constructor, so its URL carries the favourite ids as the settings held
 * them when the request was made. The answer is parsed only to judge its "data"; what goes to the
 * cache is the received text itself.
 */
#include "net/favorite_list_request.h"

#include "net/cache_identifiers.h"
#include "net/json.h"
#include "services/cache_manager.h"
#include "services/data_manager.h"

FavoriteListRequest::FavoriteListRequest() {
    setUrl(std::string(hostPath()) + "/series/favorite?" + defaultParams(true) + favoriteParam() + "&count=true");
    setRequestType(Type::GET);
    bindCompletion();
}

std::string FavoriteListRequest::favoriteParam() {
    std::string param = "&favorite=";
    const engine::ValueList ids = DataManager::getInstance()->getArrayData("favoriteArray", engine::ValueList());
    for (size_t i = 0; i < ids.size(); ++i) {
        // The dash goes before each id but the first, so none trails.
        if (i > 0) param += "-";
        param += std::to_string(ids[i].asInt());
    }
    return param;
}

const void* FavoriteListRequest::parseResponseData(void* text) {
    const char* body = static_cast<const char*>(text);
    if (parsedAnswer(body)["data"].isObject()) {
        CacheManager::getInstance()->insertData(body, kFavoriteListCacheIdentifier);
    }
    return text;
}
