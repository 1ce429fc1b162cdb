// PNG through libpng. libpng reports an error by longjmp to the jump buffer of
// its read structure; every libpng call that can fail is made inside one of
// the small C-style functions below, which set that buffer, hold no object
// with a destructor and return false when the jump lands. The jump therefore
// never crosses a C++ frame with live objects.
#include <png.h>

#include <cstring>
#include <new>
#include <utility>

#include "engine/textures/picture_decoder.h"

namespace engine::picture {

namespace {

struct Source {
    const uint8_t* data;
    size_t size;
    size_t offset;
};

void readBytes(png_structp png, png_bytep out, size_t count) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (count > source->size - source->offset) png_error(png, "cut off");
    std::memcpy(out, source->data + source->offset, count);
    source->offset += count;
}

// Neither prints: the answer is the decoder's result.
[[noreturn]] void fail(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }
void ignoreWarning(png_structp, png_const_charp) {}

// Reads the chunks up to the image data.
bool readHeader(png_structp png, png_infop info, png_uint_32* width, png_uint_32* height) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    return true;
}

// Every colour type, depth and interlace to 8-bit RGBA rows; gamma is left
// as stored. False unless the rows come out as width * 4 bytes.
bool setRgba8Output(png_structp png, png_infop info, png_uint_32 width) {
    if (setjmp(png_jmpbuf(png))) return false;
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    const bool transparentColour = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (depth == 16) png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (transparentColour) png_set_tRNS_to_alpha(png);
    if (!(type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    if (!(type & PNG_COLOR_MASK_ALPHA) && !transparentColour) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return png_get_bit_depth(png, info) == 8 && png_get_channels(png, info) == 4 &&
           png_get_rowbytes(png, info) == static_cast<size_t>(width) * 4;
}

// All rows, then the chunks after them: a file cut off anywhere fails.
bool readRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

struct ReadStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadStructs() { png_destroy_read_struct(&png, &info, nullptr); }
};

}  // namespace

Result decodePng(const uint8_t* data, size_t size, const Limits& limits, Pixels& out) {
    out = {};
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) return Result::notAPicture;
    ReadStructs read;
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, ignoreWarning);
    if (!read.png) return Result::damaged;
    read.info = png_create_info_struct(read.png);
    if (!read.info) return Result::damaged;
    Source source{data, size, 0};
    png_set_read_fn(read.png, &source, readBytes);

    png_uint_32 width = 0, height = 0;
    if (!readHeader(read.png, read.info, &width, &height)) return Result::damaged;
    if (!fits(width, height, limits)) return Result::tooLarge;
    if (!setRgba8Output(read.png, read.info, width)) return Result::damaged;

    const size_t stride = static_cast<size_t>(width) * 4;
    Pixels pixels;
    std::vector<png_bytep> rows;
    try {
        pixels.rgba.resize(stride * height);
        rows.resize(height);
    } catch (const std::bad_alloc&) {
        return Result::tooLarge;
    }
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.rgba.data() + stride * y;
    if (!readRows(read.png, rows.data())) return Result::damaged;
    pixels.width = static_cast<int>(width);
    pixels.height = static_cast<int>(height);
    out = std::move(pixels);
    return Result::decoded;
}

}  // namespace engine::picture
