#pragma once
// Replacing a file so that a crash or a failed write never leaves half of it:
// the bytes go to a temporary file of a unique name in the same folder, are
// flushed to the disk, and the temporary file is then renamed over the target.
#include <cstddef>
#include <string>

namespace engine {

enum class AtomicWriteSync {
    // The bytes and then the rename are flushed to the disk (two fsyncs):
    // once this returns, the new file survives a power cut.
    Durable,
    // Nothing is flushed: readers never see half a file while the system
    // runs, but after a power cut the file may be missing, empty or cut
    // short. Only for files that are checked before use and can be fetched
    // again (downloaded pictures).
    RenameOnly,
};

// False on any failure (missing folder, no space, the target is a folder,
// ...); the old file is then left as it was, the temporary file removed and
// errno tells what failed.
// A new file is private to the app (0600); a replaced one keeps its mode.
bool writeFileAtomically(const std::string& path, const void* data, std::size_t size,
                         AtomicWriteSync sync = AtomicWriteSync::Durable);

// Whether a file name is one of the temporary names above ("." + target name
// + ".tmp-" + six unique letters or digits). A write that was killed leaves
// such a file behind; nothing else makes these names.
bool isAtomicWriteLeftover(const std::string& fileName);

// Removes the temporary files that killed writes left in a folder (not in
// its subfolders). Only for a moment when no write to that folder runs, such
// as launch; returns how many were removed.
int removeAtomicWriteLeftovers(const std::string& folder);

}  // namespace engine
