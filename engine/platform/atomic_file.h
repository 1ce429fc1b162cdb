#pragma once
// Replacing a file so that a crash or a failed write never leaves half of it:
// the bytes go to a temporary file of a unique name in the same folder, are
// flushed to the disk, and the temporary file is then renamed over the target.
#include <cstddef>
#include <string>

namespace engine {

// False on any failure (missing folder, no space, the target is a folder,
// ...); the old file is then left as it was, the temporary file removed and
// errno tells what failed.
// A new file is private to the app (0600); a replaced one keeps its mode.
bool writeFileAtomically(const std::string& path, const void* data, std::size_t size);

}  // namespace engine
