#pragma once
// The placeholder pictures' pixels: a solid colour made from the picture's
// name inside a darker border of the same hue, so that each one is told
// apart on a dumped frame.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace placeholders {

struct Colour {
    std::uint8_t r, g, b;
    bool operator==(const Colour&) const = default;
};

// The fill colour of the picture of that name.
Colour colourOf(const std::string& name);
// The border's colour around a fill colour.
Colour borderOf(Colour fill);
// The border's width in pixels for a picture of that size.
int borderWidth(int width, int height);

// RGBA pixels, rows top to bottom.
struct Canvas {
    Canvas(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4, 0) {}
    std::uint8_t* at(int x, int y) { return &pixels[(static_cast<std::size_t>(y) * width + x) * 4]; }
    void fill(int x0, int y0, int w, int h, Colour c, std::uint8_t alpha = 255);
    // The name's colour inside its border, on the area at (x, y).
    void tile(int x, int y, int w, int h, const std::string& name);

    int width, height;
    std::vector<std::uint8_t> pixels;
};

}  // namespace placeholders
