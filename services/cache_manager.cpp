#include "services/cache_manager.h"

#include "engine/base/log.h"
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

CacheManager::CacheManager() { load(); }

bool CacheManager::load() const {
    if (loaded_) return true;
    // Within an answer's batch, the batch's one read serves.
    DataManager::Batch settings;
    if (!settings.readable()) return false;
    engine::ValueDict cache = DataManager::getInstance()->getDicData(settings.directory(), kSettingsKey, {});
    for (auto& [identifier, text] : cache_) cache.insert_or_assign(identifier, std::move(text));
    cache_ = std::move(cache);
    loaded_ = true;
    return true;
}

void CacheManager::insertData(const std::string& json, const std::string& identifier) {
    // One read and one write of the settings file, or a part of the batch
    // that handles the whole answer.
    DataManager::Batch settings;
    const bool loaded = load();
    cache_.insert_or_assign(identifier, json);
    if (!loaded) {
        engine::debugLog("CacheManager", "%s not stored: the settings could not be read just now", identifier.c_str());
        return;
    }
    // The whole cache is the entry, lent to the batch's write rather than
    // copied, however many answers the batch inserts.
    settings.setDictionaryFrom(kSettingsKey, cache_);
}

std::string CacheManager::selectData(const std::string& identifier) const {
    load();
    const auto it = cache_.find(identifier);
    return it == cache_.end() ? std::string("{}") : it->second.asString();
}
