/*
 * Writes a file by filling a temporary one beside the target and renaming it into place, and
 * recognises and removes temporary files left by writes that never finished. The writer and the
 * recogniser share the name constants, so a change to the naming must keep both in step, or
 * leftovers go unnoticed.
 */
#include "engine/platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace engine {

namespace {

// The temporary file of a write to "name" is "." + name + ".tmp-XXXXXX",
// the X made unique by mkostemp (letters and digits).
constexpr char kTempPrefix[] = ".";
constexpr char kTempInfix[] = ".tmp-";
constexpr char kTempUnique[] = "XXXXXX";
// sizeof counts the closing zero byte, so this is 7 - 1 = 6.
constexpr std::size_t kTempUniqueLength = sizeof kTempUnique - 1;
// Keeps the temporary name within the file-name limit.
constexpr std::size_t kMaxTempBaseLength = 200;

bool isAsciiLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool writeAll(int fd, const char* data, std::size_t size) {
    // One write may take only part of the bytes, so the loop moves on by what was accepted; a
    // signal before any byte just means trying again.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// The rename itself reaches the disk only when the folder is flushed too.
void syncFolder(const std::string& folder) {
    // Failure here goes unreported, as the rename has already taken place.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool writeFileAtomically(const std::string& path, const void* data, std::size_t size, AtomicWriteSync sync) {
    const bool durable = sync == AtomicWriteSync::Durable;
    if (path.empty() || path.back() == '/') return false;
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Only the temporary name is cut: a target name of 250 bytes gives 1 + 200 + 5 + 6 = 212.
    if (name.size() > kMaxTempBaseLength) name.resize(kMaxTempBaseLength);
    const std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string pattern = prefix + kTempPrefix + name + kTempInfix + kTempUnique;

    // mkostemp writes the unique letters into its argument, so it needs a writable,
    // zero-terminated buffer.
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    const std::string tempPath(temp.data());

    struct stat old {};
    bool ok = true;
    // The mask drops the file-type bits: 0100644 becomes 0644. Without this step the new file
    // would keep mkostemp's 0600.
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    ok = ok && writeAll(fd, static_cast<const char*>(data), size);
    // Flushed before the rename, so that the target name never reaches the disk ahead of its
    // contents.
    ok = ok && (!durable || ::fsync(fd) == 0);
    // close stands first so that it runs even after an earlier failure; its own error also counts.
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(tempPath.c_str(), path.c_str()) == 0;
    if (!ok) {
        // Saved because unlink may overwrite errno.
        const int error = errno;  // what failed, for the caller's log
        ::unlink(tempPath.c_str());
        errno = error;
        return false;
    }
    if (durable) syncFolder(folder);
    return true;
}

bool isAtomicWriteLeftover(const std::string& fileName) {
    const std::string prefix = kTempPrefix, infix = kTempInfix;
    const std::size_t fixed = prefix.size() + infix.size() + kTempUniqueLength;
    // With 12 fixed characters, only lengths 13 to 212 can come from a write.
    if (fileName.size() <= fixed || fileName.size() > fixed + kMaxTempBaseLength) return false;
    if (fileName.compare(0, prefix.size(), prefix) != 0) return false;
    // For ".a.tmp-x1Y2z3", 13 characters long, this is 13 - 6 - 5 = 2, where ".tmp-" begins.
    const std::size_t infixAt = fileName.size() - kTempUniqueLength - infix.size();
    if (fileName.compare(infixAt, infix.size(), infix) != 0) return false;
    return std::all_of(fileName.end() - static_cast<std::ptrdiff_t>(kTempUniqueLength), fileName.end(),
                       isAsciiLetterOrDigit);
}

int removeAtomicWriteLeftovers(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    int removed = 0;
    while (const struct dirent* entry = ::readdir(dir)) {
        if (!isAtomicWriteLeftover(entry->d_name)) continue;
        const std::string path = prefix + entry->d_name;
        struct stat info {};
        // Only plain files: the writes make nothing else.
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::unlink(path.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

}  // namespace engine
