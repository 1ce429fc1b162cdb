#include "services/cache_manager.h"

#include "services/data_manager.h"

namespace {

const char kSettingsKey[] = "cache";
CacheManager* g_instance = nullptr;

}  // namespace

CacheManager* CacheManager::getInstance() {
    if (!g_instance) g_instance = new CacheManager();
    return g_instance;
}

void CacheManager::resetForTests() {
    delete g_instance;
    g_instance = nullptr;
}

CacheManager::CacheManager() : cache_(DataManager::getInstance()->getDicData(kSettingsKey, {})) {}

void CacheManager::insertData(const std::string& json, const std::string& identifier) {
    cache_.insert_or_assign(identifier, json);
    DataManager::getInstance()->setDicData(kSettingsKey, cache_);
}

std::string CacheManager::selectData(const std::string& identifier) const {
    const auto it = cache_.find(identifier);
    return it == cache_.end() ? std::string("{}") : it->second.asString();
}
