#include "engine/textures/image.h"

#include <stb_image.h>

#include <cstring>
#include <limits>
#include <new>

#include "engine/platform/file_utils.h"

namespace engine {

void Image::clear() {
    width_ = height_ = 0;
    pixels_.clear();
    filePath_.clear();
}

void Image::premultiplyAlpha(uint8_t* rgba, size_t pixelCount) {
    for (size_t i = 0; i < pixelCount; ++i, rgba += 4) {
        unsigned a = rgba[3];
        if (a == 255) continue;
        rgba[0] = static_cast<uint8_t>((rgba[0] * a + 127) / 255);
        rgba[1] = static_cast<uint8_t>((rgba[1] * a + 127) / 255);
        rgba[2] = static_cast<uint8_t>((rgba[2] * a + 127) / 255);
    }
}

bool Image::initWithImageData(const uint8_t* data, size_t size) {
    clear();
    if (!data || size == 0 || size > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
    int len = static_cast<int>(size);
    int w = 0, h = 0, channels = 0;
    // Check the header first so that a damaged size never reaches the allocator.
    if (!stbi_info_from_memory(data, len, &w, &h, &channels)) return false;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
    stbi_uc* decoded = stbi_load_from_memory(data, len, &w, &h, &channels, 4);
    if (!decoded) return false;
    size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    try {
        pixels_.assign(decoded, decoded + bytes);
    } catch (const std::bad_alloc&) {
        stbi_image_free(decoded);
        clear();
        return false;
    }
    stbi_image_free(decoded);
    width_ = w;
    height_ = h;
    premultiplyAlpha(pixels_.data(), static_cast<size_t>(w) * static_cast<size_t>(h));
    return true;
}

bool Image::initWithImageFile(const std::string& nameOrPath) {
    clear();
    FileUtils* files = FileUtils::getInstance();
    std::string path = files->fullPathForFilename(nameOrPath);
    if (path.empty()) return false;
    std::vector<unsigned char> bytes = files->getDataFromFile(path);
    if (!initWithImageData(bytes.data(), bytes.size())) return false;
    filePath_ = path;
    return true;
}

bool Image::initWithRawData(const uint8_t* rgba, int width, int height, bool premultiplied) {
    clear();
    if (!rgba || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
    size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    pixels_.assign(rgba, rgba + count * 4);
    width_ = width;
    height_ = height;
    if (!premultiplied) premultiplyAlpha(pixels_.data(), count);
    return true;
}

Image* Image::createWithImageData(const uint8_t* data, size_t size) {
    auto* image = new (std::nothrow) Image();
    if (image && image->initWithImageData(data, size)) return static_cast<Image*>(image->autorelease());
    delete image;
    return nullptr;
}

Image* Image::createWithImageFile(const std::string& nameOrPath) {
    auto* image = new (std::nothrow) Image();
    if (image && image->initWithImageFile(nameOrPath)) return static_cast<Image*>(image->autorelease());
    delete image;
    return nullptr;
}

std::vector<uint8_t> Image::takeData() {
    std::vector<uint8_t> out;
    out.swap(pixels_);
    width_ = height_ = 0;
    return out;
}

}  // namespace engine
