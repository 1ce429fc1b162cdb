// A file that cannot be removed, for the folder-deletion tests: this program's
// own unlink() refuses one chosen path and passes every other call to the C
// library. (Running as root, permissions alone cannot make a file stay.)
#include "tests/app/unlink_hook.h"

#include <dlfcn.h>

#include <cerrno>
#include <string>

namespace {
std::string g_refused;
}  // namespace

void refuseUnlinkOf(const std::string& path) { g_refused = path; }

extern "C" int unlink(const char* path) {
    using Unlink = int (*)(const char*);
    static const Unlink real = reinterpret_cast<Unlink>(::dlsym(RTLD_NEXT, "unlink"));
    if (path && !g_refused.empty() && g_refused == path) {
        errno = EPERM;
        return -1;
    }
    return real(path);
}
