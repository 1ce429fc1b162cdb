/*
 * Turns encoded bytes, a file or raw pixels into premultiplied RGBA held in memory. A file is
 * resolved and read by initWithImageFile, then handed to decode, which lets picture::decode fill a
 * local buffer, moves it in and premultiplies it; raw pixels skip the decoder. These loads start
 * with clear(), so a refused picture leaves the image empty and not with its old content. The
 * pixel budget is process-wide and is read afresh at each decode.
 */
#include "engine/textures/image.h"

#include <atomic>
#include <new>
#include <utility>

#include "engine/base/log.h"
#include "engine/platform/file_utils.h"
#include "engine/textures/picture_decoder.h"

namespace engine {

namespace {
std::atomic<long long> g_maxPixels{Image::kDefaultMaxPixels};

picture::Limits currentLimits() { return {g_maxPixels.load(std::memory_order_relaxed), Image::kMaxSide}; }
}  // namespace

void Image::setMaxPixels(long long maxPixels) {
    // Relaxed order is enough: the budget is a single number and no other data is published with
    // it.
    g_maxPixels.store(maxPixels > 0 ? maxPixels : kDefaultMaxPixels, std::memory_order_relaxed);
}

long long Image::getMaxPixels() { return g_maxPixels.load(std::memory_order_relaxed); }

void Image::clear() {
    width_ = height_ = 0;
    pixels_.clear();
    filePath_.clear();
}

void Image::premultiplyAlpha(uint8_t* rgba, size_t pixelCount) {
    for (size_t i = 0; i < pixelCount; ++i, rgba += 4) {
        unsigned a = rgba[3];
        // Opaque pixels would come out unchanged, so they are skipped.
        if (a == 255) continue;
        // Adding 127 rounds to the nearest value: 100 at alpha 127 gives 12827 / 255 = 50, where
        // plain division of 12700 would give 49.
        rgba[0] = static_cast<uint8_t>((rgba[0] * a + 127) / 255);
        rgba[1] = static_cast<uint8_t>((rgba[1] * a + 127) / 255);
        rgba[2] = static_cast<uint8_t>((rgba[2] * a + 127) / 255);
    }
}

bool Image::initWithImageData(const uint8_t* data, size_t size) {
    return decode(data, size) == picture::Result::decoded;
}

picture::Result Image::decode(const uint8_t* data, size_t size) {
    clear();
    picture::Pixels decoded;
    const picture::Result result = picture::decode(data, size, currentLimits(), decoded);
    if (result != picture::Result::decoded) return result;
    width_ = decoded.width;
    height_ = decoded.height;
    pixels_ = std::move(decoded.rgba);
    premultiplyAlpha(pixels_.data(), static_cast<size_t>(width_) * static_cast<size_t>(height_));
    return result;
}

bool Image::initWithImageFile(const std::string& nameOrPath) {
    // decode clears too, but an unresolved path returns before reaching it.
    clear();
    FileUtils* files = FileUtils::getInstance();
    std::string path = files->fullPathForFilename(nameOrPath);
    if (path.empty()) return false;
    std::vector<unsigned char> bytes = files->getDataFromFile(path);
    if (picture::Result result = decode(bytes.data(), bytes.size()); result != picture::Result::decoded) {
        debugLog("engine", "picture %s not loaded: %s", path.c_str(), picture::describe(result));
        return false;
    }
    // Set after decode, whose clear() would wipe it.
    filePath_ = path;
    return true;
}

bool Image::initWithRawData(const uint8_t* rgba, int width, int height, bool premultiplied) {
    clear();
    if (!rgba || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
    // With both sides at most 16384, count * 4 is at most 2^30, which fits even a 32-bit size_t.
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
    // The swap hands the buffer over without a copy and leaves pixels_ empty for certain;
    // filePath_ stays as it was.
    out.swap(pixels_);
    width_ = height_ = 0;
    return out;
}

}  // namespace engine
