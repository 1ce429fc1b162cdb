#pragma once
// The answer cache: the last JSON text of each catalogue answer, under a
// fixed identifier. Loaded from the settings entry "cache" at first use;
// from then on memory is the reference: reads never touch the file, and
// every insert writes the whole cache back as the settings entry.
//
// While the settings file cannot be read (a passing failure), the cache is
// not taken as loaded: writing then would replace every stored answer with
// the few in memory. Inserts stay in memory meanwhile, and the load is tried
// again at the next use; texts inserted meanwhile win over the file's.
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
    // Reads the stored cache unless that is done; false when it could not.
    bool load() const;

    mutable engine::ValueDict cache_;
    mutable bool loaded_ = false;
};
