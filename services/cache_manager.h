#pragma once
// The answer cache: the last JSON text of each catalogue answer, under a
// fixed identifier. Loaded once from the settings entry "cache" at first use;
// from then on memory is the reference: reads never touch the file, and
// every insert writes the whole cache back as the settings entry.
// Main thread only.
#include <string>

#include "engine/base/generic_value.h"

class CacheManager {
public:
    static CacheManager* getInstance();

    // The text first, the identifier second.
    void insertData(const std::string& json, const std::string& identifier);
    // The stored text, or "{}" when the identifier was never written.
    std::string selectData(const std::string& identifier) const;

    // Test only: forgets the instance, so that the next getInstance() loads
    // the settings file again, as a new process does.
    static void resetForTests();

private:
    CacheManager();
    engine::ValueDict cache_;
};
