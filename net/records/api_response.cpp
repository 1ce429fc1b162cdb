/*
 * Sends stored text through the same parse as any other answer, so both read alike.
 */
#include "net/records/api_response.h"

#include "services/cache_manager.h"

ApiResponse ApiResponse::cached(const std::string& identifier) {
    return parse(CacheManager::getInstance()->selectData(identifier));
}
