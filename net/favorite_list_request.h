#pragma once
// The books of the user's favourites, by the ids of the settings list
// "favoriteArray".
#include <string>

#include "net/base_request.h"

class FavoriteListRequest : public BaseRequest {
public:
    // GET <root>/series/favorite?<common query>&favorite=<ids>&count=true
    FavoriteListRequest();

    // "&favorite=" and the stored ids joined by "-" ("&favorite=12-5-40";
    // "&favorite=" alone for none).
    static std::string favoriteParam();

    // Stores the whole text under "favoriteListCacheIdentifier" when its
    // "data" is an object; anything else leaves the cache as it was.
    const void* parseResponseData(void* text) override;
};
