/*
 * Turns a picture's name into a repeatable colour and paints it as a bordered rectangle: the whole
 * area goes in the darker colour first, then the inside is painted over it.
 */
#include "tools/placeholders/picture.h"

#include <algorithm>

namespace placeholders {

Colour colourOf(const std::string& name) {
    // 32-bit FNV-1a: the same name gives the same colour on every run, though two names can share
    // one.
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    // Bright enough to show a dark border.
    return {static_cast<std::uint8_t>(80 + hash % 160), static_cast<std::uint8_t>(80 + (hash >> 8) % 160),
            static_cast<std::uint8_t>(80 + (hash >> 16) % 160)};
}

Colour borderOf(Colour fill) {
    return {static_cast<std::uint8_t>(fill.r / 3), static_cast<std::uint8_t>(fill.g / 3),
            static_cast<std::uint8_t>(fill.b / 3)};
}

// A 200 x 120 picture gets 120 / 40 = 3 pixels; below 80 the result stays 1.
int borderWidth(int width, int height) { return std::max(1, std::min(width, height) / 40); }

// Overwrites without blending or clipping, so the area must lie inside the canvas.
void Canvas::fill(int x0, int y0, int w, int h, Colour c, std::uint8_t alpha) {
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            std::uint8_t* p = at(x, y);
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = alpha;
        }
}

void Canvas::tile(int x, int y, int w, int h, const std::string& name) {
    const Colour c = colourOf(name);
    fill(x, y, w, h, borderOf(c));
    const int border = borderWidth(w, h);
    if (w > 2 * border && h > 2 * border) fill(x + border, y + border, w - 2 * border, h - 2 * border, c);
}

}  // namespace placeholders
