// JPEG through libjpeg-turbo. Its error handler must not return, so ours
// longjmps to the buffer of the decoding context; every libjpeg call that can
// fail is made inside one of the small C-style functions below, which set
// that buffer, hold no object with a destructor and return false when the
// jump lands. The jump therefore never crosses a C++ frame with live objects.
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE

#include <jpeglib.h>

#include <new>
#include <utility>

#include "engine/textures/picture_decoder.h"

namespace engine::picture {

namespace {

// A sound progressive picture has a dozen scans; a damaged or hostile one
// can have thousands, each a pass over the whole picture.
constexpr int kMaxScans = 500;

struct Context {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
};

Context* contextOf(j_common_ptr info) { return static_cast<Context*>(info->client_data); }

[[noreturn]] void fail(j_common_ptr info) { std::longjmp(contextOf(info)->jump, 1); }

// Nothing is printed. A warning means damaged data (a cut-off file, a bad
// Huffman code, data where a marker belongs) that libjpeg would fill in
// with grey: such a picture is refused. Trace messages are ignored.
void onMessage(j_common_ptr info, int level) {
    if (level < 0) fail(info);
}
void ignoreOutput(j_common_ptr) {}

void onProgress(j_common_ptr info) {
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans) fail(info);
}

// Sets the context up and reads the markers up to the first scan; output
// 8-bit RGBA, or CMYK for four-channel pictures (made RGBA afterwards).
bool readHeader(Context* c, const uint8_t* data, size_t size) {
    if (setjmp(c->jump)) return false;
    c->info.err = jpeg_std_error(&c->errors);
    c->errors.error_exit = fail;
    c->errors.emit_message = onMessage;
    c->errors.output_message = ignoreOutput;
    c->info.client_data = c;
    jpeg_create_decompress(&c->info);
    c->progress.progress_monitor = onProgress;
    c->info.progress = &c->progress;
    jpeg_mem_src(&c->info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&c->info, TRUE) != JPEG_HEADER_OK) return false;
    const bool fourChannels = c->info.jpeg_color_space == JCS_CMYK || c->info.jpeg_color_space == JCS_YCCK;
    c->info.out_color_space = fourChannels ? JCS_CMYK : JCS_EXT_RGBA;
    return true;
}

// Starts decoding (a progressive picture is read whole here).
bool start(Context* c) {
    if (setjmp(c->jump)) return false;
    return jpeg_start_decompress(&c->info) == TRUE;
}

// All rows, then the rest of the stream up to its end marker.
bool readRows(Context* c, uint8_t* pixels, size_t stride) {
    if (setjmp(c->jump)) return false;
    while (c->info.output_scanline < c->info.output_height) {
        JSAMPROW row = pixels + stride * c->info.output_scanline;
        if (jpeg_read_scanlines(&c->info, &row, 1) != 1) return false;
    }
    return jpeg_finish_decompress(&c->info) == TRUE;
}

// Adobe's CMYK, as stored by the programs that write it: inverted, so the
// colour is the stored channel times the stored black.
void cmykToRgba(uint8_t* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i, pixels += 4) {
        const unsigned k = pixels[3];
        for (int channel = 0; channel < 3; ++channel)
            pixels[channel] = static_cast<uint8_t>((pixels[channel] * k + 127) / 255);
        pixels[3] = 255;
    }
}

struct ContextOwner {
    Context context{};
    ~ContextOwner() { jpeg_destroy_decompress(&context.info); }  // also after a failed creation
};

}  // namespace

Result decodeJpeg(const uint8_t* data, size_t size, const Limits& limits, Pixels& out) {
    out = {};
    if (!data || size < 2 || data[0] != 0xFF || data[1] != 0xD8) return Result::notAPicture;
    ContextOwner owner;
    Context* c = &owner.context;
    if (!readHeader(c, data, size)) return Result::damaged;
    if (!fits(c->info.image_width, c->info.image_height, limits)) return Result::tooLarge;
    if (!start(c)) return Result::damaged;
    const jpeg_decompress_struct& info = c->info;
    if (info.output_width != info.image_width || info.output_height != info.image_height ||
        info.output_components != 4)
        return Result::damaged;

    const size_t stride = static_cast<size_t>(info.output_width) * 4;
    Pixels pixels;
    try {
        pixels.rgba.resize(stride * info.output_height);
    } catch (const std::bad_alloc&) {
        return Result::tooLarge;
    }
    if (!readRows(c, pixels.rgba.data(), stride)) return Result::damaged;
    if (info.out_color_space == JCS_CMYK)
        cmykToRgba(pixels.rgba.data(), static_cast<size_t>(info.output_width) * info.output_height);
    pixels.width = static_cast<int>(info.output_width);
    pixels.height = static_cast<int>(info.output_height);
    out = std::move(pixels);
    return Result::decoded;
}

}  // namespace engine::picture
