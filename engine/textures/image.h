#pragma once
// A decoded picture in memory: RGBA, 8 bits per channel, rows top to bottom.
//
// Pixels are kept with premultiplied alpha (each colour channel already
// multiplied by alpha, rounded): the renderer blends with
// (ONE, ONE_MINUS_SRC_ALPHA), which gives correct edges when scaling and
// needs no per-pixel multiply at draw time. Decoding does this once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/ref.h"

namespace engine {

namespace picture {
enum class Result;
}

class Image : public Ref {
public:
    // Pictures wider or taller than this are refused rather than risking a
    // huge allocation on a damaged or hostile file.
    static constexpr int kMaxSide = 16384;
    // The pixel budget's default (16 Mpixel, 64 MB of RGBA).
    static constexpr long long kDefaultMaxPixels = 16LL * 1024 * 1024;

    // Pictures whose header gives more pixels (width * height) than this
    // are refused before anything is decoded; a value below 1 gives the
    // default back. Set at launch; any thread.
    static void setMaxPixels(long long maxPixels);
    static long long getMaxPixels();

    Image() = default;

    // PNG or JPEG file bytes, which may come from anywhere (libpng and
    // libjpeg-turbo, within kMaxSide and the pixel budget). False (and the
    // image stays empty) when the bytes are not a picture that decodes.
    bool initWithImageData(const uint8_t* data, size_t size);
    bool initWithImageData(const std::vector<uint8_t>& bytes) { return initWithImageData(bytes.data(), bytes.size()); }
    // A file, by name (resolved through the resource search paths) or path.
    bool initWithImageFile(const std::string& nameOrPath);
    // Raw RGBA8 pixels, rows top to bottom; `premultiplied` tells whether
    // they already are (if not they are premultiplied here).
    bool initWithRawData(const uint8_t* rgba, int width, int height, bool premultiplied);

    // Autoreleased; null when the bytes or the file do not decode.
    static Image* createWithImageData(const uint8_t* data, size_t size);
    static Image* createWithImageFile(const std::string& nameOrPath);

    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    bool isEmpty() const { return pixels_.empty(); }
    // width * height * 4 bytes, premultiplied RGBA.
    const std::vector<uint8_t>& getData() const { return pixels_; }
    // Moves the pixels out (the image becomes empty).
    std::vector<uint8_t> takeData();
    // Where the picture came from, when it was read from a file.
    const std::string& getFilePath() const { return filePath_; }

    static void premultiplyAlpha(uint8_t* rgba, size_t pixelCount);

private:
    void clear();
    picture::Result decode(const uint8_t* data, size_t size);

    int width_ = 0, height_ = 0;
    std::vector<uint8_t> pixels_;
    std::string filePath_;
};

}  // namespace engine
