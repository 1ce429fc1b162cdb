// A bounded fuzz run of the decoding that the texture cache uses
// (Image::initWithImageData): seeded mutants of small sound PNGs and JPEGs
// must each give a sane picture or none, and never crash. CI runs it again
// in the address and undefined-behaviour sanitizer build. TP_FUZZ_ITERATIONS
// makes a longer run by hand.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/textures/image.h"
#include "tests/engine/picture_samples.h"

namespace engine::test {
namespace {

constexpr int kDefaultIterations = 50000;
constexpr unsigned kSeed = 20240611;
// Small, so that a mutant whose header claims a big picture costs little;
// the budget check is the same at any value.
constexpr long long kFuzzMaxPixels = 256 * 256;

std::string pngSeed(int colorType, int depth, bool interlaced, bool transparency) {
    const int width = 13, height = 11;
    const int channels = colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_PALETTE ? 1
                         : colorType == PNG_COLOR_TYPE_GRAY_ALPHA                                 ? 2
                         : colorType == PNG_COLOR_TYPE_RGB                                        ? 3
                                                                                                  : 4;
    const int rowBytes = (width * channels * depth + 7) / 8;
    PngPicture png{.width = width, .height = height, .colorType = colorType, .bitDepth = depth, .interlaced = interlaced};
    png.rows = patternSamples(rowBytes, height, 1);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png.palette = patternSamples(1 << depth, 1, 3);
        if (transparency) png.paletteAlpha = patternSamples(std::min(1 << depth, 7), 1, 1);
    } else if (transparency) {
        png.transparentColour.assign(colorType == PNG_COLOR_TYPE_GRAY ? 1 : 3, depth == 16 ? 0x1234 : 0x56 >> (8 - depth));
    }
    return encodePng(png);
}

std::vector<std::string> seeds() {
    std::vector<std::string> out = {
        pngSeed(PNG_COLOR_TYPE_GRAY, 1, false, false),
        pngSeed(PNG_COLOR_TYPE_GRAY, 8, false, true),
        pngSeed(PNG_COLOR_TYPE_GRAY, 16, true, false),
        pngSeed(PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false),
        pngSeed(PNG_COLOR_TYPE_RGB, 8, false, true),
        pngSeed(PNG_COLOR_TYPE_RGB, 16, false, false),
        pngSeed(PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false),
        pngSeed(PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false),
        pngSeed(PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false),
        pngSeed(PNG_COLOR_TYPE_PALETTE, 8, false, true),
        pngSeed(PNG_COLOR_TYPE_PALETTE, 4, true, true),
        pngSeed(PNG_COLOR_TYPE_PALETTE, 2, false, false),
    };
    for (int components : {3, 1, 4})
        for (bool progressive : {false, true})
            out.push_back(encodeJpeg({.width = 21, .height = 17, .components = components, .progressive = progressive,
                                      .samples = patternSamples(21, 17, components)}));
    return out;
}

bool isPng(const std::string& bytes) { return bytes.size() > 8 && bytes.compare(1, 3, "PNG") == 0; }

// The offsets and lengths of the header fields worth tweaking: the data of
// every PNG chunk, or every JPEG marker segment up to the scan.
std::vector<std::pair<size_t, size_t>> headerFields(const std::string& bytes) {
    std::vector<std::pair<size_t, size_t>> fields;
    if (isPng(bytes)) {
        for (const char* type : {"IHDR", "PLTE", "tRNS", "IDAT"})
            for (size_t at : findPngChunks(bytes, type)) fields.emplace_back(at + 8, std::min<size_t>(13, bytes.size() - at - 8));
        return fields;
    }
    for (uint8_t code : {0xC0, 0xC2, 0xC4, 0xDB, 0xDA, 0xDD, 0xEE}) {
        const size_t at = findJpegMarker(bytes, code);
        if (at != std::string::npos && at + 4 < bytes.size())
            fields.emplace_back(at + 4, std::min<size_t>(20, bytes.size() - at - 4));
    }
    return fields;
}

class Mutator {
public:
    explicit Mutator(unsigned seed) : random_(seed) {}

    std::string mutate(std::string bytes) {
        const int steps = pick(1, 3);
        for (int i = 0; i < steps && !bytes.empty(); ++i) step(bytes);
        // Most PNG mutants get their CRCs back, so that the damage reaches the decoding.
        if (isPng(bytes) && pick(0, 9) < 7) repairPngCrcs(bytes);
        return bytes;
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    size_t place(const std::string& bytes) { return static_cast<size_t>(pick(0, static_cast<int>(bytes.size()) - 1)); }
    char interesting() {
        static const uint8_t values[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x07, 0x08, 0x0F, 0x10, 0x11,
                                         0x3F, 0x40, 0x7F, 0x80, 0xC0, 0xD9, 0xDA, 0xFE, 0xFF};
        return static_cast<char>(values[pick(0, sizeof values - 1)]);
    }

    void step(std::string& bytes) {
        switch (pick(0, 6)) {
            case 0:  // a bit flipped
                bytes[place(bytes)] ^= static_cast<char>(1 << pick(0, 7));
                break;
            case 1:  // a byte set to a value that means something to a parser
                bytes[place(bytes)] = interesting();
                break;
            case 2:  // cut off
                bytes.resize(place(bytes));
                break;
            case 3: {  // a run inserted: random bytes or a copy of a piece
                const size_t at = place(bytes);
                std::string run;
                if (pick(0, 1)) {
                    run.resize(static_cast<size_t>(pick(1, 64)));
                    for (char& c : run) c = static_cast<char>(pick(0, 255));
                } else {
                    run = bytes.substr(place(bytes), static_cast<size_t>(pick(1, 64)));
                }
                bytes.insert(at, run);
                break;
            }
            case 4: {  // a run removed
                const size_t at = place(bytes);
                bytes.erase(at, static_cast<size_t>(pick(1, 64)));
                break;
            }
            default: {  // a header field tweaked: sizes, depths, colour types, table counts
                const auto fields = headerFields(bytes);
                if (fields.empty()) break;
                const auto [at, length] = fields[static_cast<size_t>(pick(0, static_cast<int>(fields.size()) - 1))];
                if (length == 0) break;
                const size_t where = at + static_cast<size_t>(pick(0, static_cast<int>(length) - 1));
                bytes[where] = pick(0, 2) ? interesting() : static_cast<char>(bytes[where] + pick(-2, 2));
                break;
            }
        }
    }

    std::mt19937 random_;
};

int iterations() {
    const char* text = std::getenv("TP_FUZZ_ITERATIONS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : kDefaultIterations;
}

class PictureFuzzTest : public ::testing::Test {
protected:
    void SetUp() override { Image::setMaxPixels(kFuzzMaxPixels); }
    void TearDown() override { Image::setMaxPixels(Image::kDefaultMaxPixels); }
};

TEST_F(PictureFuzzTest, MutantsDecodeToASanePictureOrNone) {
    const std::vector<std::string> pictures = seeds();
    for (const std::string& seed : pictures) {
        Image image;
        ASSERT_TRUE(image.initWithImageData(reinterpret_cast<const uint8_t*>(seed.data()), seed.size()));
    }
    Mutator mutator(kSeed);
    const int n = iterations();
    int decoded = 0;
    for (int i = 0; i < n; ++i) {
        const std::string mutant = mutator.mutate(pictures[static_cast<size_t>(i) % pictures.size()]);
        Image image;
        const bool ok = image.initWithImageData(reinterpret_cast<const uint8_t*>(mutant.data()), mutant.size());
        if (!ok) {
            ASSERT_TRUE(image.isEmpty()) << "mutant " << i;
            continue;
        }
        ++decoded;
        const long long w = image.getWidth(), h = image.getHeight();
        ASSERT_TRUE(w >= 1 && h >= 1 && w <= Image::kMaxSide && h <= Image::kMaxSide && w * h <= kFuzzMaxPixels)
            << "mutant " << i << ": " << w << "x" << h;
        ASSERT_EQ(image.getData().size(), static_cast<size_t>(w * h * 4)) << "mutant " << i;
        const std::vector<uint8_t>& px = image.getData();
        for (size_t p = 0; p < px.size(); p += 4)
            ASSERT_TRUE(px[p] <= px[p + 3] && px[p + 1] <= px[p + 3] && px[p + 2] <= px[p + 3])
                << "mutant " << i << ": not premultiplied at pixel " << p / 4;
    }
    // Some mutants must still be pictures, or the run only tried the first checks.
    EXPECT_GT(decoded, n / 50);
    RecordProperty("iterations", n);
    RecordProperty("decoded", decoded);
}

}  // namespace
}  // namespace engine::test
