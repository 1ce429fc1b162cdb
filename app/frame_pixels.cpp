/*
 * Packs each four-byte pixel into one integer and drops the fourth byte: 0x12, 0x34, 0x56, 0xFF
 * become 0x00123456.
 */
#include "app/frame_pixels.h"

#include <cstddef>

void copyFrameAsRGB(const engine::Framebuffer& frame, uint32_t* out) {
    const uint8_t* in = frame.getPixels().data();
    const size_t count = static_cast<size_t>(frame.getWidth()) * frame.getHeight();
    for (size_t i = 0; i < count; ++i, in += 4)
        out[i] = (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | uint32_t{in[2]};
}
