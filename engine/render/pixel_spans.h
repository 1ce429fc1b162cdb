#pragma once
// The renderer's inner loops: runs of premultiplied RGBA8 pixels (32-bit
// words, bytes r, g, b, a in memory order) laid over a row of the target
// with dst = src + dst x (1 - src alpha), saturating at 255.
//
// Each loop has a portable form and, on x86-64 processors that have AVX2,
// a vector form chosen at run time; both give the same bytes. A texel may be
// tinted first by factors per channel (0..255 each, packed like a pixel):
// channel x factor / 255, rounded; kNoTint leaves it as it is.
#include <cstdint>

namespace engine::spans {

constexpr uint32_t kNoTint = 0xFFFFFFFFu;

// n pixels set to one colour (no blending).
void set(uint32_t* dst, int n, uint32_t px);
// n pixels of one colour over dst.
void fill(uint32_t* dst, int n, uint32_t src);
// n texels of a texture row, tinted, over dst.
void copyRow(uint32_t* dst, const uint32_t* src, int n, uint32_t tint);

// A walk through a texture in 16.16 fixed point: pixel i reads the texel at
// (fx + i dfx, fy + i dfy) >> 16, clamped to [minX, maxX] x [minY, maxY].
struct TexelWalk {
    const uint32_t* texels = nullptr;
    int stride = 0;  // texels per row
    int64_t fx = 0, fy = 0, dfx = 0, dfy = 0;
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
};
// n walked texels, tinted, over dst.
void walkRow(uint32_t* dst, int n, const TexelWalk& walk, uint32_t tint);

// Many rows walked with the same steps (a tile of a turned picture, so
// that the texels it reads stay in the cache): row i starts at
// (fx, fy) of its own; the walk's own fx and fy are not used.
struct WalkedRow {
    uint32_t* dst = nullptr;
    int n = 0;
    int64_t fx = 0, fy = 0;
};
void walkRows(const WalkedRow* rows, int count, const TexelWalk& walk, uint32_t tint);

// Forces the portable loops (true) or goes back to the processor's best.
// For tests that compare the two; not to be changed while drawing.
void setPortableOnly(bool portable);
// Whether the vector loops are in use.
bool usingVectorLoops();

}  // namespace engine::spans
