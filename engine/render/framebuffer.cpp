/*
 * Stores pixels as r, g, b, a bytes, row after row, and converts colours between straight and
 * premultiplied alpha. Single-pixel access checks its bounds, while row() does not.
 */
#include "engine/render/framebuffer.h"

#include <algorithm>
#include <cstring>

namespace engine {

void Framebuffer::resize(int width, int height) {
    if (width <= 0 || height <= 0) {
        width_ = height_ = 0;
        pixels_.clear();
        return;
    }
    width_ = width;
    height_ = height;
    pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
}

Color4B Framebuffer::getPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
    const uint8_t* p = row(y) + static_cast<size_t>(x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

void Framebuffer::setPixel(int x, int y, const Color4B& c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = row(y) + static_cast<size_t>(x) * 4;
    p[0] = c.r; p[1] = c.g; p[2] = c.b; p[3] = c.a;
}

void Framebuffer::fill(const Color4B& c) {
    if (pixels_.empty()) return;
    const uint8_t px[4] = {c.r, c.g, c.b, c.a};
    uint32_t word;
    // Going through memory keeps the r, g, b, a byte order on any endianness.
    std::memcpy(&word, px, 4);
    uint8_t* p = pixels_.data();
    for (size_t i = 0; i < pixels_.size(); i += 4) std::memcpy(p + i, &word, 4);
}

// Adding 127 rounds to nearest: 200 x 130 gives 26127 / 255 = 102, where plain division would give
// 101.
static uint8_t mulDiv255(unsigned a, unsigned b) { return static_cast<uint8_t>((a * b + 127) / 255); }

Color4B premultiply(const Color4B& c) {
    return {mulDiv255(c.r, c.a), mulDiv255(c.g, c.a), mulDiv255(c.b, c.a), c.a};
}

Color4B unpremultiply(const Color4B& c) {
    if (c.a == 0) return {0, 0, 0, 0};
    // Adding half the alpha rounds. The cap matters when a channel exceeds its alpha: v = 200, a =
    // 100 gives 510, kept at 255.
    auto un = [&](uint8_t v) { return static_cast<uint8_t>(std::min(255u, (v * 255u + c.a / 2u) / c.a)); };
    return {un(c.r), un(c.g), un(c.b), c.a};
}

}  // namespace engine
