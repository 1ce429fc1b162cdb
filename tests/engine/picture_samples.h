#pragma once
// PNG and JPEG bytes made in memory with libpng and libjpeg-turbo, and the
// crafted headers and chunk repairs that the decoder tests and the fuzz run
// use.
#include <cstdint>
#include <string>
#include <vector>

namespace engine::test {

struct PngPicture {
    int width = 0, height = 0;
    int colorType = 0;  // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<uint8_t> rows{};            // the packed rows as stored, top to bottom
    std::vector<uint8_t> palette{};         // r, g, b per entry
    std::vector<uint8_t> paletteAlpha{};    // tRNS of a palette picture
    std::vector<uint16_t> transparentColour{};  // tRNS of grey (one value) or RGB (three)
};
// Empty when libpng refuses the picture.
std::string encodePng(const PngPicture& picture);

struct JpegPicture {
    int width = 0, height = 0;
    int components = 3;  // 1 grey, 3 RGB, 4 CMYK (Adobe, inverted)
    bool progressive = false;
    // Progressive in some 570 scans, each AC coefficient of each component
    // sent in three steps of one bit: valid, but a pass over the picture each.
    bool scanPerCoefficient = false;
    std::vector<uint8_t> samples{};  // width * height * components, rows top to bottom
};
// Empty when libjpeg refuses the picture.
std::string encodeJpeg(const JpegPicture& picture);

// A picture of w x h pixels whose every sample is a function of its place.
std::vector<uint8_t> patternSamples(int width, int height, int components);

// A PNG chunk: length, type, data and its CRC.
std::string pngChunk(const std::string& type, const std::string& data);
// Signature, an IHDR of that size (8-bit RGBA), an empty IDAT and IEND.
std::string pngHeaderOnly(uint32_t width, uint32_t height);
// Recomputes the CRC of every whole chunk, so that a change inside a chunk
// reaches the decoder instead of failing the CRC check.
void repairPngCrcs(std::string& png);
// Offsets of the chunks of that type (their length field).
std::vector<size_t> findPngChunks(const std::string& png, const std::string& type);

// The same JPEG with the size in its frame header replaced.
std::string withJpegSize(std::string jpeg, uint16_t width, uint16_t height);
// Offset of the first marker segment with that code (its 0xFF), npos if none.
size_t findJpegMarker(const std::string& jpeg, uint8_t code);

}  // namespace engine::test
