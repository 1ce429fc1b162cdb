/*
 * Builds sample files in memory as byte strings, with no disk access and no state kept between
 * calls. The hash of a seed picks the colours and stripe width of a picture, and the length and
 * filler bytes of a video. readVideo computes the range it is asked for straight from the byte
 * positions, and makeVideo is the same call over the full length, so partial reads and whole
 * bodies agree. The audio depends on its frame count alone.
 */
#include "tools/api-server/sample_media.h"

#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <vector>

namespace api_server {

namespace {

uint32_t hashOf(const std::string& text) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

void appendBytes(std::vector<unsigned char>* out, const void* data, int size) {
    auto* p = static_cast<const unsigned char*>(data);
    out->insert(out->end(), p, p + size);
}

// The fixed head of every video: a 24-byte "ftyp" box, then the header of a
// "free" box that spans the rest of the body.
std::string videoHead(uint64_t size) {
    // The literal is split after \x18 because a following f would be read as part of the hex
    // escape, and the length 24 is passed because the text holds zero bytes.
    std::string head = std::string("\0\0\0\x18" "ftypisom\0\0\x02\0" "isomiso2", 24);
    // A box's size counts its own 8-byte header: a 49152-byte body gives 49128 here, written
    // big-endian as 00 00 BF E8.
    const uint64_t freeSize = size - head.size();
    for (int shift = 24; shift >= 0; shift -= 8) head.push_back(static_cast<char>((freeSize >> shift) & 0xFF));
    head += "free";
    return head;
}

}  // namespace

std::string makePng(int width, int height, const std::string& seed) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    const uint32_t h = hashOf(seed);
    const std::array<unsigned char, 3> base = {static_cast<unsigned char>(64 + (h & 0x7F)),
                                               static_cast<unsigned char>(64 + ((h >> 8) & 0x7F)),
                                               static_cast<unsigned char>(64 + ((h >> 16) & 0x7F))};
    // Bands are 4 to 15 pixels wide and run diagonally: with 4, x + y from 0 to 3 is light and 4
    // to 7 has halved channels.
    const int stripe = 4 + static_cast<int>((h >> 24) % 12);
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            const bool light = ((x + y) / stripe) % 2 == 0;
            for (int c = 0; c < 3; ++c) p[c] = light ? base[c] : static_cast<unsigned char>(base[c] / 2);
            p[3] = 255;
        }
    }
    std::vector<unsigned char> png;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) { appendBytes(static_cast<std::vector<unsigned char>*>(context), data, size); },
        &png, width, height, 4, pixels.data(), width * 4);
    return std::string(png.begin(), png.end());
}

std::string makeSilentMp3(int frames) {
    // 144 * 128000 / 44100 = 417 bytes a frame without padding; all-zero side
    // information decodes as silence.
    constexpr size_t kFrameSize = 417;
    std::string frame(kFrameSize, '\0');
    frame[0] = static_cast<char>(0xFF);
    frame[1] = static_cast<char>(0xFB);
    frame[2] = static_cast<char>(0x90);
    frame[3] = static_cast<char>(0x64);
    std::string out;
    // A negative count becomes 0 here, as the cast to size_t would otherwise ask for a huge
    // reserve.
    out.reserve(kFrameSize * static_cast<size_t>(std::max(frames, 0)));
    for (int i = 0; i < frames; ++i) out += frame;
    return out;
}

uint64_t videoSize(const std::string& seed) { return 48 * 1024 + hashOf(seed) % (48 * 1024); }

void readVideo(const std::string& seed, uint64_t offset, size_t length, std::string& out) {
    const uint64_t size = videoSize(seed);
    out.clear();
    if (offset >= size) return;
    // The subtraction cannot wrap, since offset is below size by now. A length that reaches past
    // the end is cut to what is left.
    length = static_cast<size_t>(std::min<uint64_t>(length, size - offset));
    const std::string head = videoHead(size);
    const uint32_t h = hashOf(seed);
    out.resize(length);
    for (size_t i = 0; i < length; ++i) {
        const uint64_t at = offset + i;
        out[i] = at < head.size() ? head[static_cast<size_t>(at)] : static_cast<char>((at * 31 + h) % 251);
    }
}

std::string makeVideo(const std::string& seed) {
    std::string out;
    readVideo(seed, 0, static_cast<size_t>(videoSize(seed)), out);
    return out;
}

}  // namespace api_server
