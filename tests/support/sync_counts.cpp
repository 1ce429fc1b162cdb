/*
 * Defines fsync and rename itself, so the program's calls land here, are counted in atomics and go
 * on to the next definition that dlsym finds.
 */
#include "tests/support/sync_counts.h"

#include <dlfcn.h>

#include <atomic>

namespace {

std::atomic<long> g_fsyncs{0};
std::atomic<long> g_renames{0};

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
    // Looked up once, on the first call.
    static const auto real = next<int (*)(int)>("fsync");
    ++g_fsyncs;
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    ++g_renames;
    return real(from, to);
}

namespace test_sync {

Counts counts() { return {g_fsyncs.load(), g_renames.load()}; }

}  // namespace test_sync
