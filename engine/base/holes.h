#pragma once
// Lists that leave a hole where an entry was removed, so that a walk over
// them keeps its indices, squeeze the holes out once they are at least half
// the list (and not a handful): each squeeze is paid for by the removals
// that made its holes.
#include <cstddef>

namespace engine {

inline constexpr size_t kMinHolesToSqueeze = 64;

inline bool worthSqueezing(size_t holes, size_t size) {
    return holes > 0 && (holes == size || (holes >= kMinHolesToSqueeze && holes * 2 >= size));
}

}  // namespace engine
