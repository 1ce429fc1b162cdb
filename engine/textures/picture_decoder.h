#pragma once
// PNG and JPEG bytes to straight (not premultiplied) RGBA8 pixels, rows top
// to bottom, with libpng and libjpeg-turbo. Made for bytes from anywhere: a
// picture whose header gives more pixels than the limits allow is refused
// before anything is decoded, a damaged or cut-off one gives no pixels, and
// the libraries' messages are not printed. Any thread.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine::picture {

enum class Result {
    decoded,
    notAPicture,  // neither the PNG signature nor a JPEG start
    tooLarge,     // the header gives more than the limits allow
    damaged,      // the library refused the bytes
};

struct Limits {
    long long maxPixels;  // width * height
    int maxSide;          // width and height each
};

struct Pixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes
};

// Chooses the decoder by the first bytes. `out` is left empty unless the
// result is `decoded`.
Result decode(const uint8_t* data, size_t size, const Limits& limits, Pixels& out);
Result decodePng(const uint8_t* data, size_t size, const Limits& limits, Pixels& out);
Result decodeJpeg(const uint8_t* data, size_t size, const Limits& limits, Pixels& out);

// Whether a header's size is within the limits.
bool fits(long long width, long long height, const Limits& limits);
// "decoded", "not a picture", ... for log lines.
const char* describe(Result result);

}  // namespace engine::picture
