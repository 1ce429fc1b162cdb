#pragma once
// The loops of the renderer's program path over a FragmentBlock: where a
// row's fragments sample, how their colours become target pixels, and the
// built-in alpha mask a block at a time. Each gives exactly what the
// per-fragment form gives; on x86-64 they are also built for AVX2 and the
// processor's best is picked at run time (the float results stay the same:
// no fused multiply-add, no reordering).
#include <cstdint>

#include "engine/render/program.h"

namespace engine::fragment_rows {

// Where pixel `first + i` of a row samples: the texel position
// start + step x (first + i), each kept within +-limit (not-a-number and
// infinities become 0). With a texture (texels = true) the coordinate is the
// centre of the nearest texel, clamped to [minX, maxX] x [minY, maxY], over
// the texture's size; without one the position itself.
struct Walk {
    float startX = 0, startY = 0, stepX = 0, stepY = 0, limit = 0;
    bool texels = false;
    int minX = 0, maxX = 0, minY = 0, maxY = 0, width = 1, height = 1;
};
void texCoords(const Walk& walk, int first, FragmentBlock& block);

// The block's colours as premultiplied pixels (straight output is
// multiplied by its alpha first), each channel clamped to 0..1 and rounded.
void pixels(const FragmentBlock& block, bool straight, uint32_t* out);

// output = color x (rgb of the "mask_texture" sample, its alpha x red of the
// own texture's sample).
Color4F alphaMask(const FragmentInput& in);
void alphaMaskBlock(const FragmentInput& in, FragmentBlock& block);

}  // namespace engine::fragment_rows
