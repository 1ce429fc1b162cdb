/*
 * Fills textures with RGBA8 pixels and answers questions about their size and content. The three
 * init methods meet in initWithData, which takes over the buffer once its length matches the
 * dimensions; the factories wrap them with allocation and autorelease. Later reads rely on that
 * match between buffer and size.
 */
#include "engine/textures/texture2d.h"

#include <new>

#include "engine/core/director.h"
#include "engine/textures/image.h"

namespace engine {

float contentScaleFactor() {
    // Asked first because getInstance could otherwise bring a director into being.
    if (!Director::exists()) return 1;
    float scale = Director::getInstance()->getContentScaleFactor();
    // Callers divide by this, so zero or a negative factor becomes 1.
    return scale > 0 ? scale : 1;
}

bool Texture2D::initWithImage(const Image* image) {
    if (!image || image->isEmpty()) return false;
    return initWithData(image->getData(), image->getWidth(), image->getHeight());
}

bool Texture2D::initWithData(std::vector<uint8_t> pixels, int width, int height) {
    if (width <= 0 || height <= 0) return false;
    // A 2x3 picture needs exactly 24 bytes. Both checks come before any member is touched, so a
    // refused call keeps the old contents.
    if (pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) return false;
    pixels_ = std::move(pixels);
    width_ = width;
    height_ = height;
    return true;
}

bool Texture2D::initWithSize(int width, int height) {
    // Tested here as well because a negative size cast to size_t would ask for an enormous buffer
    // before initWithData could refuse it.
    if (width <= 0 || height <= 0) return false;
    return initWithData(std::vector<uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0),
                        width, height);
}

Texture2D* Texture2D::createWithImage(const Image* image) {
    auto* texture = new (std::nothrow) Texture2D();
    if (texture && texture->initWithImage(image)) return static_cast<Texture2D*>(texture->autorelease());
    delete texture;
    return nullptr;
}

Texture2D* Texture2D::createWithData(std::vector<uint8_t> pixels, int width, int height) {
    auto* texture = new (std::nothrow) Texture2D();
    if (texture && texture->initWithData(std::move(pixels), width, height))
        return static_cast<Texture2D*>(texture->autorelease());
    delete texture;
    return nullptr;
}

Size Texture2D::getContentSize() const {
    float scale = contentScaleFactor();
    // At a factor of 0.5, 100 pixels give 200 points.
    return Size(width_ / scale, height_ / scale);
}

Color4B Texture2D::getPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
    // Four bytes per pixel, row by row: in a texture 10 wide, (3, 2) is pixel 23 and starts at
    // byte 92.
    const uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

std::string Texture2D::describe() const {
    return (path_.empty() ? std::string("(uncached)") : path_) + " " + std::to_string(width_) + "x" +
           std::to_string(height_);
}

}  // namespace engine
