/*
 * Encodes pictures to PNG and JPEG strings with libpng and libjpeg, and builds, searches or
 * patches such strings byte by byte. The two encode functions own the C++ objects and the
 * clean-up; they pass pointers to writePng and writeJpeg, which hold the setjmp and come back with
 * false when the library reports an error. The encoder then drops what was produced and returns an
 * empty string. The PNG helpers walk chunks by their length fields, the JPEG helpers walk marker
 * segments up to the first scan.
 */
#include "tests/engine/picture_samples.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace engine::test {

namespace {

// The libraries report errors by longjmp: the writers below hold no C++
// object between their setjmp and the library calls, as the decoders do.

void appendBytes(png_structp png, png_bytep data, size_t size) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}
void noFlush(png_structp) {}
[[noreturn]] void pngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngIgnore(png_structp, png_const_charp) {}

// Takes raw pointers because a longjmp would skip the destructors of anything built here. The
// caller keeps the vectors alive during the call and destroys the structs whether this returns
// true or false.
bool writePng(png_structp png, png_infop info, const PngPicture* p, png_colorp palette, png_color_16* colour,
              png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, p->width, p->height, p->bitDepth, p->colorType,
                 p->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Three bytes make one entry, so 6 bytes give 2. With 7 bytes the division drops the odd one,
    // just as the loop in encodePng does, and count and array agree.
    if (!p->palette.empty()) png_set_PLTE(png, info, palette, static_cast<int>(p->palette.size() / 3));
    if (!p->paletteAlpha.empty())
        png_set_tRNS(png, info, p->paletteAlpha.data(), static_cast<int>(p->paletteAlpha.size()), nullptr);
    if (!p->transparentColour.empty()) png_set_tRNS(png, info, nullptr, 0, colour);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

// Lives in encodeJpeg, outside the frame that calls setjmp, so its members are still usable for
// clean-up after a jump. The script stays here because libjpeg keeps a pointer to it, not a copy.
struct JpegWriter {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    std::jmp_buf jump;
    unsigned char* buffer;
    unsigned long size;
    std::vector<jpeg_scan_info> script;
};

// DC of all components in three bit steps, then every AC coefficient of every
// component on its own, first its upper bits, then one bit more, twice.
std::vector<jpeg_scan_info> scanPerCoefficientScript(int components) {
    std::vector<jpeg_scan_info> script;
    jpeg_scan_info dc{};
    dc.comps_in_scan = components;
    for (int c = 0; c < components; ++c) dc.component_index[c] = c;
    for (int bit : {2, 1, 0}) {
        // Ah names the bit position sent before and Al the one sent now: the pairs are 0/2, then
        // 2/1, then 1/0. A refinement scan must continue where the last one stopped.
        dc.Ah = bit == 2 ? 0 : bit + 1;
        dc.Al = bit;
        script.push_back(dc);
    }
    for (int bit : {2, 1, 0})
        for (int c = 0; c < components; ++c)
            for (int k = 1; k < 64; ++k) {
                jpeg_scan_info ac{};
                ac.comps_in_scan = 1;
                ac.component_index[0] = c;
                ac.Ss = ac.Se = k;
                ac.Ah = bit == 2 ? 0 : bit + 1;
                ac.Al = bit;
                script.push_back(ac);
            }
    return script;
}

// Replaces the default handler, which would end the process. It finds the jump buffer through
// client_data, so writeJpeg sets that before the first library call that can fail.
[[noreturn]] void jpegFail(j_common_ptr info) { std::longjmp(static_cast<JpegWriter*>(info->client_data)->jump, 1); }

bool writeJpeg(JpegWriter* w, const JpegPicture* p) {
    if (setjmp(w->jump)) return false;
    w->info.err = jpeg_std_error(&w->errors);
    w->errors.error_exit = jpegFail;
    w->info.client_data = w;
    jpeg_create_compress(&w->info);
    jpeg_mem_dest(&w->info, &w->buffer, &w->size);
    w->info.image_width = p->width;
    w->info.image_height = p->height;
    w->info.input_components = p->components;
    w->info.in_color_space = p->components == 1 ? JCS_GRAYSCALE : p->components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&w->info);
    jpeg_set_quality(&w->info, 95, TRUE);
    if (p->progressive) jpeg_simple_progression(&w->info);
    if (p->scanPerCoefficient) {
        // Overrides any script from jpeg_simple_progression. libjpeg sees from the scans
        // themselves that the file is progressive, so this works without the progressive flag.
        w->info.scan_info = w->script.data();
        w->info.num_scans = static_cast<int>(w->script.size());
    }
    jpeg_start_compress(&w->info, TRUE);
    const size_t stride = static_cast<size_t>(p->width) * p->components;
    while (w->info.next_scanline < w->info.image_height) {
        // jpeg_write_scanlines moves next_scanline on, which ends the loop. In an RGB picture 4
        // pixels wide the stride is 12 and row 2 starts at byte 24.
        JSAMPROW row = const_cast<JSAMPROW>(p->samples.data() + stride * w->info.next_scanline);
        jpeg_write_scanlines(&w->info, &row, 1);
    }
    jpeg_finish_compress(&w->info);
    return true;
}

uint32_t readBigEndian32(const std::string& bytes, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3]));
}

std::string bigEndian32(uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

constexpr size_t kPngSignatureSize = 8;

}  // namespace

std::string encodePng(const PngPicture& picture) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngIgnore);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    png_set_write_fn(png, &out, appendBytes, noFlush);
    std::vector<png_color> palette;
    for (size_t i = 0; i + 2 < picture.palette.size(); i += 3)
        palette.push_back({picture.palette[i], picture.palette[i + 1], picture.palette[i + 2]});
    png_color_16 colour{};
    if (picture.transparentColour.size() == 1) colour.gray = picture.transparentColour[0];
    if (picture.transparentColour.size() == 3) {
        colour.red = picture.transparentColour[0];
        colour.green = picture.transparentColour[1];
        colour.blue = picture.transparentColour[2];
    }
    std::vector<png_bytep> rows;
    // The row length comes from the data, not from the width, so packed depths need no special
    // case: 8 bytes over a height of 4 are rows of 2 bytes. A height of 0 must not reach the
    // division.
    const size_t stride = picture.height > 0 ? picture.rows.size() / picture.height : 0;
    std::vector<uint8_t> bytes = picture.rows;
    for (int y = 0; y < picture.height; ++y) rows.push_back(bytes.data() + stride * y);
    const bool written = writePng(png, info, &picture, palette.data(), &colour, rows.data());
    png_destroy_write_struct(&png, &info);
    return written ? out : std::string();
}

std::string encodeJpeg(const JpegPicture& picture) {
    JpegWriter writer{};
    if (picture.scanPerCoefficient) writer.script = scanPerCoefficientScript(picture.components);
    const bool written = writeJpeg(&writer, &picture);
    std::string out;
    if (written && writer.buffer) out.assign(reinterpret_cast<const char*>(writer.buffer), writer.size);
    jpeg_destroy_compress(&writer.info);
    std::free(writer.buffer);
    return out;
}

// Sums are cut to a byte: x 5, y 3, component 2 give 145 + 159 + 194 = 498, stored as 242.
std::vector<uint8_t> patternSamples(int width, int height, int components) {
    std::vector<uint8_t> samples;
    samples.reserve(static_cast<size_t>(width) * height * components);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) samples.push_back(static_cast<uint8_t>(x * 29 + y * 53 + c * 97));
    return samples;
}

std::string pngChunk(const std::string& type, const std::string& data) {
    // The CRC covers type and data but not the length field, and the length counts the data alone.
    std::string typed = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
    return bigEndian32(static_cast<uint32_t>(data.size())) + typed + bigEndian32(static_cast<uint32_t>(crc));
}

std::string pngHeaderOnly(uint32_t width, uint32_t height) {
    const std::string ihdr = bigEndian32(width) + bigEndian32(height) + std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", kPngSignatureSize) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", "") +
           pngChunk("IEND", "");
}

void repairPngCrcs(std::string& png) {
    size_t at = kPngSignatureSize;
    while (at + 12 <= png.size()) {
        const uint32_t length = readBigEndian32(png, at);
        // The loop condition keeps this subtraction from wrapping. A length that runs past the end
        // stops the repair, since no later chunk can be located.
        if (length > png.size() - at - 12) return;
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4), length + 4);
        // Four bytes replace four, so later offsets hold. With length 13 at offset 8 the CRC is at
        // 29 and the next chunk at 33.
        png.replace(at + 8 + length, 4, bigEndian32(static_cast<uint32_t>(crc)));
        at += 12 + length;
    }
}

std::vector<size_t> findPngChunks(const std::string& png, const std::string& type) {
    std::vector<size_t> found;
    size_t at = kPngSignatureSize;
    while (at + 12 <= png.size()) {
        const uint32_t length = readBigEndian32(png, at);
        // Recorded before the length is checked, so a last chunk whose length runs past the end is
        // still found; repairPngCrcs leaves such a chunk alone.
        if (png.compare(at + 4, 4, type) == 0) found.push_back(at);
        if (length > png.size() - at - 12) break;
        at += 12 + length;
    }
    return found;
}

size_t findJpegMarker(const std::string& jpeg, uint8_t code) {
    size_t at = 2;  // after the start marker
    while (at + 4 <= jpeg.size() && static_cast<uint8_t>(jpeg[at]) == 0xFF) {
        const uint8_t marker = static_cast<uint8_t>(jpeg[at + 1]);
        if (marker == code) return at;
        if (marker == 0xDA) break;  // entropy-coded data follows
        // The length counts its own two bytes but not the marker's: FF E0 00 10 moves on by 2 + 16
        // = 18.
        at += 2 + (static_cast<size_t>(static_cast<uint8_t>(jpeg[at + 2])) << 8 | static_cast<uint8_t>(jpeg[at + 3]));
    }
    return std::string::npos;
}

std::string withJpegSize(std::string jpeg, uint16_t width, uint16_t height) {
    // Frame codes of baseline, extended and progressive Huffman files. If none is found, the copy
    // comes back unchanged.
    for (uint8_t frame : {0xC0, 0xC1, 0xC2}) {
        const size_t at = findJpegMarker(jpeg, frame);
        if (at == std::string::npos) continue;
        // FF Cn, length (2), precision (1), height (2), width (2)
        jpeg[at + 5] = static_cast<char>(height >> 8);
        jpeg[at + 6] = static_cast<char>(height);
        jpeg[at + 7] = static_cast<char>(width >> 8);
        jpeg[at + 8] = static_cast<char>(width);
        break;
    }
    return jpeg;
}

}  // namespace engine::test
