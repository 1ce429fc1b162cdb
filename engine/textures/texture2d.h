#pragma once
// A picture ready for drawing: RGBA8 pixels with premultiplied alpha (see
// image.h), rows top to bottom, kept in memory for the software renderer.
//
// Sizes come in pixels and in points; points are pixels divided by the
// director's content scale factor, so a half-resolution picture (factor 0.5)
// covers as many points as its full-resolution original.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/geometry.h"
#include "engine/base/ref.h"

namespace engine {

class Image;

class Texture2D : public Ref {
public:
    Texture2D() = default;

    // Copies the image's pixels; false for a null or empty image.
    bool initWithImage(const Image* image);
    // Premultiplied RGBA8 pixels, width * height * 4 bytes, rows top to
    // bottom; false when the sizes do not match. Render textures start here.
    bool initWithData(std::vector<uint8_t> pixels, int width, int height);
    // A fully transparent texture of the given size.
    bool initWithSize(int width, int height);

    // Autoreleased; null on failure.
    static Texture2D* createWithImage(const Image* image);
    static Texture2D* createWithData(std::vector<uint8_t> pixels, int width, int height);

    int getPixelsWide() const { return width_; }
    int getPixelsHigh() const { return height_; }
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    Size getContentSizeInPixels() const { return Size(static_cast<float>(width_), static_cast<float>(height_)); }
    // In points: pixels / the content scale factor.
    Size getContentSize() const;
    bool hasPremultipliedAlpha() const { return true; }

    const std::vector<uint8_t>& getPixels() const { return pixels_; }
    // For drawing into the texture (render textures); the size is fixed.
    std::vector<uint8_t>& getMutablePixels() { return pixels_; }
    // The pixel at (x, y), y counted from the top row; transparent black
    // outside the texture.
    Color4B getPixel(int x, int y) const;

    // The key the texture is cached under (the full path of its file, or
    // the key given with the image); empty when it is not cached.
    const std::string& getPath() const { return path_; }
    void setPath(const std::string& path) { path_ = path; }

    // "<key> <w>x<h>" for dumps.
    std::string describe() const;

private:
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> pixels_;
    std::string path_;
};

// The director's content scale factor, or 1 when there is no director (so
// that asking for a size never creates one).
float contentScaleFactor();

}  // namespace engine
