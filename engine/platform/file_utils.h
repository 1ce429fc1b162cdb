#pragma once
// Files of the app: the writable folder, packaged resources found through
// search paths, and plain reads and writes.
//
// Reads (existence, data, sizes, listings, dictionaries) take either an
// absolute path or a resource name, which is looked up with
// fullPathForFilename. Changes (write, remove, rename, create) take the path
// as given. Settings may be changed from any thread.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/generic_value.h"

namespace engine {

class FileUtils {
public:
    static FileUtils* getInstance();

    // The app's private, persistent folder, always ending with "/", created
    // (0700) when asked for and missing. Default: $XDG_DATA_HOME/tappolino/, else
    // $HOME/.local/share/tappolino/.
    std::string getWritablePath();
    void setWritablePath(const std::string& path);  // "" goes back to the default

    // Folder of the packaged resources, ending with "/". Default: the
    // environment variable TP_RESOURCE_ROOT, else "resources/" in the folder
    // the process started in.
    std::string getResourceRoot() const;
    void setResourceRoot(const std::string& path);  // "" goes back to the default

    // Folders tried in order before the resource root itself; relative ones
    // are under the resource root, absolute ones stand alone. Stored with a
    // trailing "/". Empty by default.
    std::vector<std::string> getSearchPaths() const;
    void setSearchPaths(const std::vector<std::string>& paths);
    void addSearchPath(const std::string& path, bool front = false);

    // An absolute name is returned as it is. Otherwise the first existing
    // file or folder of: each search path joined with the name, then the
    // resource root joined with it; "" when there is none.
    std::string fullPathForFilename(const std::string& name) const;
    static bool isAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

    bool isFileExist(const std::string& name) const;       // a regular file
    bool isDirectoryExist(const std::string& name) const;  // a folder

    // Empty on any failure (missing, a folder, unreadable).
    std::vector<unsigned char> getDataFromFile(const std::string& name) const;
    std::string getStringFromFile(const std::string& name) const;
    // The size in bytes, -1 when it is not a readable regular file.
    std::int64_t getFileSize(const std::string& name) const;
    // Full paths of the folder's entries, sorted; folders end with "/". Empty
    // when the folder is missing.
    std::vector<std::string> listFiles(const std::string& folder) const;

    // Atomic replacement (temporary file, flush, rename): false on failure,
    // with the old file left intact.
    bool writeDataToFile(const std::vector<unsigned char>& data, const std::string& path) const;
    bool writeStringToFile(const std::string& text, const std::string& path) const;
    // A missing file is fine (true); a folder is not removed (false).
    bool removeFile(const std::string& path) const;
    // Replaces an existing file at newPath.
    bool renameFile(const std::string& oldPath, const std::string& newPath) const;
    // Creates missing parents too, each with `mode`; true when it exists.
    bool createDirectory(const std::string& path, unsigned mode = 0700) const;
    // Removes the folder and everything in it; a missing folder is fine
    // (true). Refuses "" and "/".
    bool removeDirectory(const std::string& path) const;

    // Property-list dictionaries (engine/platform/property_list.h).
    ValueDict getValueDictFromFile(const std::string& name) const;
    bool writeValueDictToFile(const ValueDict& dict, const std::string& path) const;

    // Back to the defaults (paths and search paths), for tests.
    void resetForTests();

private:
    FileUtils() = default;
    template <typename Accept>
    std::string resolve(const std::string& name, Accept accept) const;

    mutable std::mutex mutex_;
    std::string writablePath_;  // "" = default
    std::string resourceRoot_;  // "" = default
    std::vector<std::string> searchPaths_;
};

}  // namespace engine
