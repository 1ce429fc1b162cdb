/*
 * Picks the decoder by the leading bytes, and holds the size check and the result texts that go
 * with decoding.
 */
#include "engine/textures/picture_decoder.h"

#include <cstring>

namespace engine::picture {

namespace {
const unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
}

Result decode(const uint8_t* data, size_t size, const Limits& limits, Pixels& out) {
    out = {};
    if (!data) return Result::notAPicture;
    // The length is compared first so that memcmp never reads past a short buffer.
    if (size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0)
        return decodePng(data, size, limits, out);
    // FF D8 is JPEG's start-of-image marker.
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) return decodeJpeg(data, size, limits, out);
    return Result::notAPicture;
}

bool fits(long long width, long long height, const Limits& limits) {
    if (width <= 0 || height <= 0 || width > limits.maxSide || height > limits.maxSide) return false;
    // The budget is inclusive: 4096 x 4096 is 16777216, which passes a limit of exactly that.
    return width * height <= limits.maxPixels;  // both sides are below 2^31 here
}

const char* describe(Result result) {
    switch (result) {
        case Result::decoded: return "decoded";
        case Result::notAPicture: return "not a PNG or JPEG picture";
        case Result::tooLarge: return "more pixels than allowed";
        case Result::damaged: return "damaged or cut off";
    }
    return "?";
}

}  // namespace engine::picture
