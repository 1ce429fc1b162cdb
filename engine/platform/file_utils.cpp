/*
 * Finds, reads, writes and removes files for the engine. Reading calls turn a name into a path
 * through resolve, which tries the search paths and then the resource root, while writing and
 * removing calls use the path exactly as given. The three configured locations are guarded by one
 * mutex, and an empty writable path or resource root means that the default is worked out at each
 * use.
 */
#include "engine/platform/file_utils.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "engine/platform/atomic_file.h"
#include "engine/platform/property_list.h"

namespace engine {

namespace {

namespace fs = std::filesystem;

constexpr const char* kAppFolder = "tappolino/";

// An empty path stays empty: as a setting it means "use the default", and as a search path it
// means the resource root itself.
std::string withSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// stat follows symbolic links, so a link counts as whatever it points to.
bool statIs(const std::string& path, mode_t kind) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == kind;
}

bool isRegularFile(const std::string& path) { return statIs(path, S_IFREG); }
bool isFolder(const std::string& path) { return statIs(path, S_IFDIR); }
bool exists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    // No HOME (a bare service environment): the password database knows it.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit, hence the fallback size.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A user without an entry also returns 0, but leaves found null.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

std::string defaultWritablePath() {
    // Only an absolute XDG_DATA_HOME counts; a relative one is to be ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return withSlash(xdg) + kAppFolder;
    const std::string home = homeFolder();
    // A home of "/home/u" gives "/home/u/.local/share/tappolino/"; without any home the folder
    // under /tmp is named by user id.
    if (!home.empty()) return withSlash(home) + ".local/share/" + kAppFolder;
    return "/tmp/tappolino-" + std::to_string(::getuid()) + "/";
}

std::string defaultResourceRoot() {
    if (const char* root = std::getenv("TP_RESOURCE_ROOT"); root && *root) return withSlash(root);
    // The error_code form reports a missing or unreadable working folder without throwing.
    std::error_code error;
    const fs::path here = fs::current_path(error);
    if (error) return "resources/";
    return withSlash(here.string()) + "resources/";
}

bool readAll(const std::string& path, std::vector<unsigned char>& out) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    // Checked on the open descriptor, so the file tested is the very one read, even if the path is
    // replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    // The size is a hint: read to the end in any case.
    std::size_t capacity = static_cast<std::size_t>(info.st_size) + 1;
    // The spare byte lets the end be seen without growing: a 10-byte file gets 11 bytes, the first
    // read can fill 10 and the next returns 0.
    out.resize(capacity);
    std::size_t got = 0;
    bool ok = true;
    for (;;) {
        // A read into no room would return 0 and pass for the end of the file.
        if (got == out.size()) out.resize(out.size() * 2);
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (!ok) {
        // A read that fails midway hands back nothing rather than the first part.
        out.clear();
        return false;
    }
    out.resize(got);
    return true;
}

}  // namespace

FileUtils* FileUtils::getInstance() {
    static FileUtils* instance = new FileUtils();  // never freed: used until exit
    return instance;
}

std::string FileUtils::getWritablePath() {
    std::lock_guard lock(mutex_);
    // The mutex stays held through the creation below, so createDirectory must not lock it.
    const std::string path = writablePath_.empty() ? defaultWritablePath() : writablePath_;
    // Checked every time (one stat) so that a folder removed behind our back
    // comes back. Best effort: one that cannot be made shows up as failed writes.
    if (!isFolder(path)) createDirectory(path, 0700);
    return path;
}

void FileUtils::setWritablePath(const std::string& path) {
    std::lock_guard lock(mutex_);
    writablePath_ = withSlash(path);
}

std::string FileUtils::getResourceRoot() const {
    std::lock_guard lock(mutex_);
    return resourceRoot_.empty() ? defaultResourceRoot() : resourceRoot_;
}

void FileUtils::setResourceRoot(const std::string& path) {
    std::lock_guard lock(mutex_);
    resourceRoot_ = withSlash(path);
}

std::vector<std::string> FileUtils::getSearchPaths() const {
    std::lock_guard lock(mutex_);
    return searchPaths_;
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    std::lock_guard lock(mutex_);
    searchPaths_.clear();
    // Duplicates in the given list are kept; only addSearchPath filters them.
    for (const auto& path : paths) searchPaths_.push_back(withSlash(path));
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
    std::lock_guard lock(mutex_);
    const std::string entry = withSlash(path);
    // An entry already listed keeps its place, even when front is asked for.
    if (std::find(searchPaths_.begin(), searchPaths_.end(), entry) != searchPaths_.end()) return;
    if (front) {
        searchPaths_.insert(searchPaths_.begin(), entry);
    } else {
        searchPaths_.push_back(entry);
    }
}

// Returns the first candidate that accept approves, or an empty string. An absolute name is tested
// alone, without the search paths.
template <typename Accept>
std::string FileUtils::resolve(const std::string& name, Accept accept) const {
    if (name.empty()) return {};
    if (isAbsolutePath(name)) return accept(name) ? name : std::string();
    std::string root;
    std::vector<std::string> searchPaths;
    {
        // The settings are copied so that the disk checks below run without the lock.
        std::lock_guard lock(mutex_);
        root = resourceRoot_.empty() ? defaultResourceRoot() : resourceRoot_;
        searchPaths = searchPaths_;
    }
    for (const auto& searchPath : searchPaths) {
        // With root "/r/", search path "hd/" and name "a.png", "/r/hd/a.png" is tried before
        // "/r/a.png".
        std::string candidate = isAbsolutePath(searchPath) ? searchPath + name : root + searchPath + name;
        if (accept(candidate)) return candidate;
    }
    std::string candidate = root + name;
    return accept(candidate) ? candidate : std::string();
}

std::string FileUtils::fullPathForFilename(const std::string& name) const {
    // An absolute name comes back unchecked, whereas a relative one that is not found gives an
    // empty string.
    if (isAbsolutePath(name)) return name;
    return resolve(name, exists);
}

bool FileUtils::isFileExist(const std::string& name) const { return !resolve(name, isRegularFile).empty(); }

bool FileUtils::isDirectoryExist(const std::string& name) const { return !resolve(name, isFolder).empty(); }

std::vector<unsigned char> FileUtils::getDataFromFile(const std::string& name) const {
    std::vector<unsigned char> data;
    const std::string path = resolve(name, isRegularFile);
    // A missing, unreadable or empty file all give empty data; getFileSize tells a missing file
    // (-1) from an empty one (0).
    if (!path.empty()) readAll(path, data);
    return data;
}

std::string FileUtils::getStringFromFile(const std::string& name) const {
    const std::vector<unsigned char> data = getDataFromFile(name);
    return std::string(data.begin(), data.end());
}

std::int64_t FileUtils::getFileSize(const std::string& name) const {
    const std::string path = resolve(name, isRegularFile);
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return -1;
    return static_cast<std::int64_t>(info.st_size);
}

std::vector<std::string> FileUtils::listFiles(const std::string& folder) const {
    std::vector<std::string> entries;
    const std::string path = resolve(folder, isFolder);
    if (path.empty()) return entries;
    const std::string prefix = withSlash(path);
    std::error_code error;
    // An error ends the loop, and the entries gathered so far are still returned.
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        std::string entry = prefix + it->path().filename().string();
        std::error_code kindError;
        // Links are followed, so a link to a folder gets the slash as well.
        if (it->is_directory(kindError)) entry += '/';
        entries.push_back(std::move(entry));
    }
    // The file system promises no order; sorting makes the result repeatable.
    std::sort(entries.begin(), entries.end());
    return entries;
}

bool FileUtils::writeDataToFile(const std::vector<unsigned char>& data, const std::string& path) const {
    // Uses the default Durable mode, so the call waits for the disk.
    return writeFileAtomically(path, data.data(), data.size());
}

bool FileUtils::writeStringToFile(const std::string& text, const std::string& path) const {
    return writeFileAtomically(path, text.data(), text.size());
}

bool FileUtils::removeFile(const std::string& path) const {
    if (path.empty()) return false;
    struct stat info {};
    // A file that is already absent counts as removed; ENOTDIR means that a parent in the path is
    // not a folder, so the file cannot exist.
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR;
    // lstat does not follow links, so a link to a folder passes this test and only the link is
    // unlinked.
    if (S_ISDIR(info.st_mode)) return false;
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool FileUtils::renameFile(const std::string& oldPath, const std::string& newPath) const {
    if (oldPath.empty() || newPath.empty()) return false;
    // An existing file at the new path is replaced; a move to another file system fails.
    return std::rename(oldPath.c_str(), newPath.c_str()) == 0;
}

bool FileUtils::createDirectory(const std::string& path, unsigned mode) const {
    if (path.empty()) return false;
    // Each missing folder from the top down, so that every one gets `mode`.
    std::size_t pos = path[0] == '/' ? 1 : 0;
    // For "/a/b/" this makes "/a", then "/a/b"; the last round finds an empty part and makes
    // nothing.
    while (pos <= path.size()) {
        std::size_t next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        if (next > pos) {
            const std::string prefix = path.substr(0, next);
            // EEXIST also covers a plain file in the way, which the final isFolder check catches.
            // Folders already there keep their own mode.
            if (::mkdir(prefix.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
        }
        pos = next + 1;
    }
    return isFolder(path);
}

bool FileUtils::removeDirectory(const std::string& path) const {
    if (path.empty()) return false;
    std::error_code error;
    // Resolves links and ".." first, so that a roundabout spelling of the root, such as "/tmp/..",
    // is refused below.
    const fs::path canonical = fs::weakly_canonical(fs::path(path), error);
    if (error || canonical == canonical.root_path()) return false;
    // Looks at the path as given, not the resolved one, so that a link is seen as a link.
    const fs::file_status status = fs::symlink_status(path, error);
    // Tested before the error, which a missing path may set too; nothing to remove counts as
    // success.
    if (status.type() == fs::file_type::not_found) return true;
    if (error) return false;
    if (status.type() == fs::file_type::symlink) {
        if (!isFolder(path)) return false;  // a link to a file is not a folder
        return ::unlink(path.c_str()) == 0;  // the link only, never what it points to
    }
    if (status.type() != fs::file_type::directory) return false;
    // Links inside the folder are removed themselves, without touching their targets.
    fs::remove_all(path, error);
    return !error;
}

ValueDict FileUtils::getValueDictFromFile(const std::string& name) const {
    const std::string path = resolve(name, isRegularFile);
    if (path.empty()) return {};
    return readPropertyList(path);
}

bool FileUtils::writeValueDictToFile(const ValueDict& dict, const std::string& path) const {
    return writePropertyList(dict, path);
}

void FileUtils::resetForTests() {
    // Empty values bring the default locations back at the next use; files on disk stay as they
    // are.
    std::lock_guard lock(mutex_);
    writablePath_.clear();
    resourceRoot_.clear();
    searchPaths_.clear();
}

}  // namespace engine
