/*
 * Encodes small PNG and JPEG pictures in memory, decodes them and compares the result with
 * premultiplied RGBA8, four bytes a pixel. Broken files are made by editing the bytes of sound
 * ones, so each differs from a decodable picture by a known fault. Most checks go through Image,
 * some also through the texture cache by way of a written file, and the header checks call the
 * decoder directly to tell its reasons for refusal apart. The pixel budget is shared by all
 * images, so it is put back after each test.
 */
#include "engine/textures/picture_decoder.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/textures/image.h"
#include "engine/textures/texture_cache.h"
#include "tests/engine/picture_samples.h"
#include "tests/engine/texture_fixture.h"

namespace engine::test {
namespace {

// The pointer borrows from the string, which must outlive its use; pass a named string, not a
// temporary.
const uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Works on its own copy, so the caller's rows stay straight. The count passed on is in pixels,
// hence the division by four.
std::vector<uint8_t> premultiplied(std::vector<uint8_t> rgba) {
    Image::premultiplyAlpha(rgba.data(), rgba.size() / 4);
    return rgba;
}

// Compares only the common length: an empty or shorter vector counts as no difference, so sizes
// have to be assured by the caller.
int maxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int most = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) most = std::max(most, std::abs(a[i] - b[i]));
    return most;
}

// Pictures from outside: each test starts and ends with the default budget.
class PictureDecoderTest : public TextureTest {
protected:
    void TearDown() override {
        Image::setMaxPixels(Image::kDefaultMaxPixels);
        TextureTest::TearDown();
    }

    static std::string rgbPng() {
        return encodePng({.width = 8, .height = 8, .colorType = PNG_COLOR_TYPE_RGB, .rows = patternSamples(8, 8, 3)});
    }
    // Both variants encode the same samples, which is what makes their decoded pixels comparable.
    static std::string rgbJpeg(bool progressive = false) {
        return encodeJpeg({.width = 16, .height = 16, .progressive = progressive, .samples = patternSamples(16, 16, 3)});
    }
};

// Samples under 8 bits are packed from the high bit down. 0xA0 starts with bits 1, 0, 1: white,
// black, white. 0x3C holds 3 and 12 of 15, and times 17 that gives 51 and 204. 0x60 in 2-bit
// palette indices reads 1, 2, 0: red, green, black. 16-bit samples keep their high byte without
// rounding, so 0x10FF becomes 0x10 and not 0x11.
TEST_F(PictureDecoderTest, EveryPngKindBecomesPremultipliedRgba8) {
    struct Case {
        const char* what;
        PngPicture png;
        std::vector<uint8_t> expected;  // empty: the rows are straight RGBA8
    };
    // Colours are scaled by alpha / 255: grey 100 at alpha 128 gives 50, and 200, 100, 50 give
    // 100, 50, 25. A pixel matching the transparent colour has alpha 0, so its colour turns to
    // zeros too. A palette entry beyond the alpha list is opaque, as the second one here.
    const Case cases[] = {
        {"grey 1-bit", {.width = 3, .height = 1, .colorType = PNG_COLOR_TYPE_GRAY, .bitDepth = 1, .rows = {0xA0}},
         {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
        {"grey 4-bit", {.width = 2, .height = 1, .colorType = PNG_COLOR_TYPE_GRAY, .bitDepth = 4, .rows = {0x3C}},
         {51, 51, 51, 255, 204, 204, 204, 255}},
        {"grey 16-bit",
         {.width = 2, .height = 1, .colorType = PNG_COLOR_TYPE_GRAY, .bitDepth = 16, .rows = {0x12, 0x34, 0xAB, 0xCD}},
         {0x12, 0x12, 0x12, 255, 0xAB, 0xAB, 0xAB, 255}},
        {"grey with a transparent value",
         {.width = 2, .height = 1, .colorType = PNG_COLOR_TYPE_GRAY, .rows = {10, 200}, .transparentColour = {10}},
         {0, 0, 0, 0, 200, 200, 200, 255}},
        {"grey and alpha", {.width = 2, .height = 1, .colorType = PNG_COLOR_TYPE_GRAY_ALPHA, .rows = {100, 128, 50, 255}},
         {50, 50, 50, 128, 50, 50, 50, 255}},
        {"RGB with a transparent colour",
         {.width = 2, .height = 1, .colorType = PNG_COLOR_TYPE_RGB, .rows = {1, 2, 3, 4, 5, 6}, .transparentColour = {4, 5, 6}},
         {1, 2, 3, 255, 0, 0, 0, 0}},
        {"RGB 16-bit",
         {.width = 1, .height = 1, .colorType = PNG_COLOR_TYPE_RGB, .bitDepth = 16, .rows = {0x10, 0xFF, 0x20, 0, 0x30, 1}},
         {0x10, 0x20, 0x30, 255}},
        {"RGBA 16-bit",
         {.width = 1, .height = 1, .colorType = PNG_COLOR_TYPE_RGB_ALPHA, .bitDepth = 16,
          .rows = {200, 9, 100, 9, 50, 9, 128, 9}},
         {100, 50, 25, 128}},
        {"palette with transparency",
         {.width = 2, .height = 1, .colorType = PNG_COLOR_TYPE_PALETTE, .rows = {0, 1},
          .palette = {10, 20, 30, 200, 100, 50}, .paletteAlpha = {128}},
         {5, 10, 15, 128, 200, 100, 50, 255}},
        {"palette 2-bit",
         {.width = 3, .height = 1, .colorType = PNG_COLOR_TYPE_PALETTE, .bitDepth = 2, .rows = {0x60},
          .palette = {0, 0, 0, 255, 0, 0, 0, 255, 0}},
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 255}},
        {"RGBA", {.width = 9, .height = 9, .colorType = PNG_COLOR_TYPE_RGB_ALPHA, .rows = patternSamples(9, 9, 4)}, {}},
        {"RGBA interlaced",
         {.width = 9, .height = 9, .colorType = PNG_COLOR_TYPE_RGB_ALPHA, .interlaced = true,
          .rows = patternSamples(9, 9, 4)},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string png = encodePng(c.png);
        // An encoder that failed would otherwise look like a decoder fault.
        ASSERT_FALSE(png.empty());
        Image image;
        ASSERT_TRUE(image.initWithImageData(bytesOf(png), png.size()));
        EXPECT_EQ(image.getWidth(), c.png.width);
        EXPECT_EQ(image.getHeight(), c.png.height);
        // The interlaced case expects the same rows as the plain one: the decoder must put the
        // passes back in normal order.
        EXPECT_EQ(image.getData(), c.expected.empty() ? premultiplied(c.png.rows) : c.expected);
    }
}

TEST_F(PictureDecoderTest, GreyCmykAndProgressiveJpegsBecomeOpaqueRgba8) {
    // Grey: the top half dark, the bottom half light.
    std::vector<uint8_t> grey;
    // The change falls at row 8, on the edge of JPEG's 8 by 8 blocks, so each block is flat and
    // lossy coding barely alters it.
    for (int y = 0; y < 16; ++y) grey.insert(grey.end(), 16, y < 8 ? 40 : 220);
    const std::string greyJpeg = encodeJpeg({.width = 16, .height = 16, .components = 1, .samples = grey});
    Image image;
    ASSERT_TRUE(image.initWithImageData(bytesOf(greyJpeg), greyJpeg.size()));
    const std::vector<uint8_t>& px = image.getData();
    // Byte offsets of pixels (4, 4) and (4, 12), as (y * width + x) * 4: 272 and 784. Both lie
    // well inside their halves.
    const size_t top = (4 * 16 + 4) * 4, bottom = (12 * 16 + 4) * 4;
    EXPECT_NEAR(px[top], 40, 3);
    EXPECT_NEAR(px[bottom], 220, 3);
    EXPECT_EQ(px[top], px[top + 1]);
    EXPECT_EQ(px[top], px[top + 2]);
    EXPECT_EQ(px[bottom + 3], 255);

    // CMYK as Adobe stores it, inverted: the left half without black, the right half half black.
    std::vector<uint8_t> cmyk;
    // Stored inverted, 255 means no ink, so a colour channel is its ink value times black / 255.
    // On the right that is 255 * 128 / 255 = 128 and 128 * 128 / 255, about 64; on the left black
    // is 255 and changes nothing.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) cmyk.insert(cmyk.end(), {255, 128, 0, static_cast<uint8_t>(x < 8 ? 255 : 128)});
    const std::string cmykJpeg = encodeJpeg({.width = 16, .height = 16, .components = 4, .samples = cmyk});
    ASSERT_TRUE(image.initWithImageData(bytesOf(cmykJpeg), cmykJpeg.size()));
    const std::vector<uint8_t> left(image.getData().begin() + top, image.getData().begin() + top + 4);
    // 32 bytes on is 8 pixels to the right, which is pixel (12, 4) in the half with black.
    const std::vector<uint8_t> right(image.getData().begin() + top + 32, image.getData().begin() + top + 36);
    EXPECT_LE(maxDifference(left, {255, 128, 0, 255}), 3);
    EXPECT_LE(maxDifference(right, {128, 64, 0, 255}), 3);

    // A progressive picture holds the same coefficients as the baseline one.
    Image baseline;
    const std::string plain = rgbJpeg(), progressive = rgbJpeg(true);
    ASSERT_TRUE(baseline.initWithImageData(bytesOf(plain), plain.size()));
    ASSERT_TRUE(image.initWithImageData(bytesOf(progressive), progressive.size()));
    EXPECT_EQ(image.getData(), baseline.getData());
}

// stb decoded these, filling in what was missing or ignoring the damage.
TEST_F(PictureDecoderTest, DamagedOrCutOffPicturesGiveNoTextureAndPrintNothing) {
    const std::string png = rgbPng(), jpeg = rgbJpeg();
    // Offsets point at a chunk's length field, its very start, so the text can be cut or extended
    // there without splitting a chunk. A missing chunk makes at() throw instead of yielding a bad
    // offset.
    const size_t idat = findPngChunks(png, "IDAT").at(0), iend = findPngChunks(png, "IEND").at(0);
    std::string badCrc = png;
    badCrc[iend - 1] ^= 0x55;  // the last byte of the image data's CRC
    // Two codes of length 1 leave no code for the longer lengths.
    std::string overSubscribed = jpeg;
    const size_t dht = findJpegMarker(jpeg, 0xC4);
    ASSERT_NE(dht, std::string::npos);
    // Skips the two marker bytes, two length bytes and the table's id byte, to reach the 16 counts
    // of codes per length, starting with length 1.
    const size_t counts = dht + 5;
    int moved = 0;
    // Moves two codes from longer lengths to length 1. Counts 0, 1, 5 would become 2, 0, 4: the
    // total is unchanged, so the segment still has its right size and only the code lengths are
    // impossible.
    for (size_t i = counts + 1; i < counts + 16 && moved < 2; ++i) {
        while (overSubscribed[i] > 0 && moved < 2) {
            --overSubscribed[i];
            ++overSubscribed[counts];
            ++moved;
        }
    }
    // With fewer moved the table might still be valid and the case below would test nothing.
    ASSERT_EQ(moved, 2);

    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"png cut in its image data", png.substr(0, idat + 20)},
        {"png without its end chunk", png.substr(0, iend)},
        {"png with a wrong CRC on its image data", badCrc},
        {"jpeg cut in its scan", jpeg.substr(0, jpeg.size() * 3 / 4)},
        {"jpeg without its end marker", jpeg.substr(0, jpeg.size() - 2)},
        {"jpeg with an over-subscribed Huffman table", overSubscribed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image image;
        // The capture must be fetched again before another begins, so the check in between is an
        // EXPECT, which carries on after a failure; an ASSERT would leave the capture open.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(image.initWithImageData(bytesOf(c.bytes), c.bytes.size()));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // A failed decode must leave no partly filled picture behind.
        EXPECT_TRUE(image.isEmpty());
        writeFile("damaged", c.bytes);
        EXPECT_EQ(TextureCache::getInstance()->addImage("damaged"), nullptr);
    }
    // A valid picture of too many scans would cost a pass over the picture each.
    const std::string manyScans = encodeJpeg(
        {.width = 16, .height = 16, .progressive = true, .scanPerCoefficient = true, .samples = patternSamples(16, 16, 3)});
    // Proves that the encoder did produce a file, so the refusal below comes from the decoder.
    ASSERT_FALSE(manyScans.empty());
    Image image;
    EXPECT_FALSE(image.initWithImageData(bytesOf(manyScans), manyScans.size()));

    // The sound pictures they were made from decode; so does one whose only
    // damage is in a chunk that can be left out, and libpng's warning about it
    // is not printed.
    EXPECT_TRUE(image.initWithImageData(bytesOf(png), png.size()));
    EXPECT_TRUE(image.initWithImageData(bytesOf(jpeg), jpeg.size()));
    // The length is given because the keyword and text are separated by a zero byte, at which a
    // plain literal would end: 7 + 1 + 5 = 13.
    std::string badText = pngChunk("tEXt", std::string("Comment\0hello", 13));
    badText.back() ^= 0x55;
    // Inserted at a chunk boundary ahead of the image data, so every other chunk keeps its bytes
    // and its valid CRC.
    const std::string withBadText = png.substr(0, idat) + badText + png.substr(idat);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(image.initWithImageData(bytesOf(withBadText), withBadText.size()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(PictureDecoderTest, AHeaderOverThePixelBudgetIsRefusedBeforeDecoding) {
    EXPECT_EQ(Image::getMaxPixels(), 16LL * 1024 * 1024);
    const picture::Limits limits{Image::getMaxPixels(), Image::kMaxSide};
    const std::string jpeg = rgbJpeg(), progressive = rgbJpeg(true);
    struct Case {
        uint16_t width, height;
        bool refused;
    };
    // The budget is 4096 * 4096 = 16777216 pixels and is itself allowed. 4097 by 4096 is 4096
    // pixels over, and 8192 by 4096 is twice as many.
    const Case cases[] = {
        {20000, 20000, true}, {16384, 16384, true}, {8192, 4096, true}, {4097, 4096, true}, {4096, 4096, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Only the claimed size is large; the bytes stay few. A refusal as too large instead of
        // damaged therefore shows that the size was judged before the data was found lacking.
        const std::string claims[] = {pngHeaderOnly(c.width, c.height), withJpegSize(jpeg, c.width, c.height),
                                      withJpegSize(progressive, c.width, c.height)};
        for (const std::string& bytes : claims) {
            picture::Pixels pixels;
            const picture::Result result = picture::decode(bytesOf(bytes), bytes.size(), limits, pixels);
            // Within the budget the missing data is found out: no picture all the same.
            EXPECT_EQ(result, c.refused ? picture::Result::tooLarge : picture::Result::damaged);
            EXPECT_TRUE(pixels.rgba.empty());
        }
    }

    // A picture at the budget decodes; one pixel row more is refused, by the cache too.
    Image::setMaxPixels(8 * 8);
    Image image;
    for (const char* kind : {"png", "jpeg"}) {
        SCOPED_TRACE(kind);
        auto make = [&](int w, int h) {
            return std::string(kind) == "png"
                       ? encodePng({.width = w, .height = h, .colorType = PNG_COLOR_TYPE_RGB, .rows = patternSamples(w, h, 3)})
                       : encodeJpeg({.width = w, .height = h, .samples = patternSamples(w, h, 3)});
        };
        // 8 by 8 is 64 pixels, exactly the budget set above, and 8 by 9 is 72.
        const std::string atBudget = make(8, 8), over = make(8, 9);
        EXPECT_TRUE(image.initWithImageData(bytesOf(atBudget), atBudget.size()));
        // The image held a picture from the line before, so this also covers a refusal on an image
        // already in use.
        EXPECT_FALSE(image.initWithImageData(bytesOf(over), over.size()));
        writeFile("over", over);
        EXPECT_EQ(TextureCache::getInstance()->addImage("over"), nullptr);
    }
}

}  // namespace
}  // namespace engine::test
