#pragma once
// A block of RGBA8 pixels with premultiplied alpha that the renderer draws
// into. Rows are stored from index 0 upwards; which way is up on the picture
// depends on the view transform drawing into it (the window's frame keeps
// row 0 at the top, a render texture keeps it at the bottom).
#include <cstdint>
#include <vector>

#include "engine/base/geometry.h"

namespace engine {

class Framebuffer {
public:
    Framebuffer() = default;
    // Transparent black; a non-positive side gives an empty buffer.
    Framebuffer(int width, int height) { resize(width, height); }

    // Resizes and clears to transparent black.
    void resize(int width, int height);
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    bool isEmpty() const { return pixels_.empty(); }

    // width * height * 4 bytes.
    const std::vector<uint8_t>& getPixels() const { return pixels_; }
    std::vector<uint8_t>& getMutablePixels() { return pixels_; }
    uint8_t* row(int y) { return pixels_.data() + static_cast<size_t>(y) * width_ * 4; }
    const uint8_t* row(int y) const { return pixels_.data() + static_cast<size_t>(y) * width_ * 4; }

    // Premultiplied, as stored; transparent black outside the buffer.
    Color4B getPixel(int x, int y) const;
    void setPixel(int x, int y, const Color4B& premultiplied);
    // Fills every pixel with a premultiplied colour.
    void fill(const Color4B& premultiplied);

private:
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> pixels_;
};

// Straight colour (alpha = opacity) to premultiplied, rounded.
Color4B premultiply(const Color4B& straight);
// Premultiplied to straight; transparent pixels give (0, 0, 0, 0).
Color4B unpremultiply(const Color4B& premultiplied);

}  // namespace engine
