// The placeholder pictures' labels: the short-name rule, and the generated
// pictures (a gate key, a sprite sheet's frames) read back from the build's
// resources: text in the contrasting colour in the middle, the picture's own
// colours at its corners.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/property_list.h"
#include "tools/placeholders/label.h"
#include "tools/placeholders/picture.h"

namespace {

using placeholders::Colour;

// The tests check the rule that turns names into labels, the pictures of the finished build, and
// the label drawing on canvases in memory. Built pictures are loaded by readPicture and judged by
// expectLabelled, which takes the expected colours from the placeholders functions. Because those
// functions supply both sides there, the ink test at the end pins their choice to literal colours.
// The gate keys are also compared whole with a picture drawn afresh by expectedPicture.
const std::string kResources = TP_RESOURCE_DIR;

// The table fixes the rule: folders and the extension go, runs of separators become one space, and
// digits part from letters. The words "btn" and "button" go in either case, unless nothing else is
// left. So "main/kids_tab01off.png" loses "main/" and ".png" and splits around 01 into "kids tab
// 01 off".
TEST(PlaceholderShortNameTest, NamesBecomeTheirWords) {
    const struct {
        const char* name;
        const char* shortName;
    } cases[] = {
        {"main/bgm_on.png", "bgm on"},
        {"tablet/main/bgm_off.png", "bgm off"},
        {"check/prntgate_key03.png", "prntgate key 03"},
        {"main/kids_tab01off.png", "kids tab 01 off"},
        {"wall/pattern1.png", "pattern 1"},
        {"how_to/how-to_03.jpg", "how to 03"},
        {"tojiru_Btn.png", "tojiru"},
        {"trunk_room/yajirushi_button_on.png", "yajirushi on"},
        {"check/prntgate_closebtn.png", "prntgate closebtn"},  // only whole words go
        {"song_01.png", "song 01"},
        {"ohanashi_12.gif", "ohanashi 12"},
        {"button.png", "button"},  // nothing else: the word stays
        {"a__b--c.png", "a b c"},
        {"folder.v2/plain", "plain"},
        {".png", "png"},  // a name that is all extension keeps it
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(placeholders::shortName(c.name), c.shortName) << c.name;
}

// Owns the pixels of one loaded picture, four bytes each, row by row from the top. The pixels are
// null when loading failed, and neither at() nor count() checks for that or for the bounds, so
// callers assert the pixels first.
struct Picture {
    int width = 0, height = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> pixels{nullptr, stbi_image_free};
    Colour at(int x, int y) const {
        // The cast comes before the multiplication, so the offset is computed in size_t. In a
        // picture 200 wide, pixel (3, 2) starts at byte (2 * 200 + 3) * 4 = 1612.
        const unsigned char* p = pixels.get() + (static_cast<std::size_t>(y) * width + x) * 4;
        return {p[0], p[1], p[2]};
    }
    // Pixels of exactly that colour in the box.
    int count(Colour colour, int x0, int y0, int x1, int y1) const {
        // x1 and y1 lie just outside the box. Only exact matches count, so pixels blended at a
        // letter's edge are left out.
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += at(x, y) == colour;
        return n;
    }
};

Picture readPicture(const std::string& path) {
    Picture picture;
    int channels = 0;
    picture.pixels.reset(stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 4));
    return picture;
}

// The area's corners show its fill (inside the border), its middle third
// the text colour and the outline colour.
void expectLabelled(const Picture& picture, int x, int y, int w, int h, const std::string& colourName) {
    const Colour fill = placeholders::colourOf(colourName);
    const placeholders::Ink ink = placeholders::inkOn(fill);
    const int border = placeholders::borderWidth(w, h);
    EXPECT_EQ(picture.at(x, y), placeholders::borderOf(fill));
    // The -1 gives the last column or row inside the border: with w = 100 and a border of 2, the
    // columns tested are x + 2 and x + 97. The label must leave these four pixels free.
    for (auto [cx, cy] : {std::pair{x + border, y + border},
                          {x + w - 1 - border, y + border},
                          {x + border, y + h - 1 - border},
                          {x + w - 1 - border, y + h - 1 - border}})
        EXPECT_EQ(picture.at(cx, cy), fill) << cx << "," << cy;
    // More than a hundredth of the middle must be text: for a 200 by 200 key, 66 * 66 = 4356 and
    // 4356 / 100 = 43, so at least 44 pixels. Under 100 pixels the limit rounds down to 0 and one
    // pixel is enough.
    const int middle = w / 3 * (h / 3);
    EXPECT_GT(picture.count(ink.text, x + w / 3, y + h / 3, x + 2 * w / 3, y + 2 * h / 3), middle / 100);
    EXPECT_GT(picture.count(ink.outline, x + w / 3, y + h / 3, x + 2 * w / 3, y + 2 * h / 3), 0);
}

// The picture the generator makes of a name and a label at a size.
placeholders::Canvas expectedPicture(const placeholders::LabelFont& font, int w, int h, const std::string& colourName,
                                     const std::string& label) {
    placeholders::Canvas canvas(w, h);
    // The tile goes first, since it covers the whole canvas and would paint over a label drawn
    // before it.
    canvas.tile(0, 0, w, h, colourName);
    const int border = placeholders::borderWidth(w, h);
    font.draw(canvas, border, border, w - 2 * border, h - 2 * border, label, placeholders::colourOf(colourName));
    return canvas;
}

TEST(PlaceholderPictureTest, AGateKeyShowsItsDigitAtEverySize) {
    placeholders::LabelFont font;
    ASSERT_TRUE(font.load(kResources + "fonts/NIS_R10.ttf"));
    const struct {
        const char* file;
        const char* colourName;
        int size;
    } cases[] = {
        {"tablet/check/prntgate_key05.png", "tablet/check/prntgate_key05.png", 200},
        {"phone/check/prntgate_key05.png", "phone/check/prntgate_key05.png", 100},
        {"ipad_non_retina/tablet/check/prntgate_key05.png", "tablet/check/prntgate_key05.png", 100},
    };
    // The colour name is not always the file's path: the key under ipad_non_retina/ takes the
    // tablet key's name, and so its colour, at half the size.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Picture key = readPicture(kResources + c.file);
        ASSERT_TRUE(key.pixels);
        EXPECT_EQ(key.width, c.size);
        EXPECT_EQ(key.height, c.size);
        expectLabelled(key, 0, 0, key.width, key.height, c.colourName);
        // The list's label, the digit, not the short name.
        const std::vector<std::uint8_t> pixels(key.pixels.get(), key.pixels.get() + key.width * key.height * 4);
        EXPECT_EQ(pixels, expectedPicture(font, key.width, key.height, c.colourName, "5").pixels);
        // Shows that the label matters to the comparison above; if both labels drew the same
        // picture, that one would prove nothing about the digit.
        EXPECT_NE(pixels, expectedPicture(font, key.width, key.height, c.colourName, "prntgate key 05").pixels);
    }
}

TEST(PlaceholderPictureTest, EachSheetFrameShowsItsLabelOnItsOwnArea) {
    const std::string sheet = kResources + "common/animation/open";
    const Picture texture = readPicture(sheet + ".png");
    ASSERT_TRUE(texture.pixels);
    const engine::ValueDict frames = engine::readPropertyList(sheet + ".plist")["frames"].asValueDict();
    // Without this count an empty frame list would pass, as the loop below would check nothing.
    ASSERT_EQ(frames.size(), 60u);
    for (const auto& [name, frame] : frames) {
        SCOPED_TRACE(name);
        int x, y, w, h;
        const std::string rect = frame.asValueDict().at("frame").asString();
        // A text such as "{{50,0},{25,20}}" fills x = 50, y = 0, w = 25 and h = 20. Fewer than
        // four matches would leave some of them unset, so the test stops here.
        ASSERT_EQ(std::sscanf(rect.c_str(), "{{%d,%d},{%d,%d}}", &x, &y, &w, &h), 4);
        // Each frame takes its colour from its own name in the sheet, not from the sheet's path.
        expectLabelled(texture, x, y, w, h, name);
    }
}

class LabelFontTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can count on a loaded
    // font.
    void SetUp() override { ASSERT_TRUE(font.load(kResources + "fonts/NIS_R10.ttf")); }
    placeholders::LabelFont font;
};

TEST_F(LabelFontTest, WritesOnlyInsideItsArea) {
    const Colour fill{200, 120, 90};
    placeholders::Canvas canvas(70, 50);
    canvas.fill(0, 0, 70, 50, fill);
    // draw() changes the canvas in place, so the comparison needs a copy made beforehand.
    const placeholders::Canvas before = canvas;
    font.draw(canvas, 10, 10, 50, 30, "bgm on", fill);
    int changedInside = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 70; ++x) {
            const bool inside = x >= 10 && x < 60 && y >= 10 && y < 40;
            // All four bytes of the pixel are compared, alpha too. Pixel (10, 10) starts at byte
            // (10 * 70 + 10) * 4 = 2840 of the copy.
            const bool changed =
                !std::equal(canvas.at(x, y), canvas.at(x, y) + 4, before.pixels.data() + (y * 70 + x) * 4);
            if (inside)
                changedInside += changed;
            else
                EXPECT_FALSE(changed) << x << "," << y;
        }
    // Of the 50 * 30 = 1500 pixels inside, more than 50 must change; a draw() that did nothing
    // would otherwise pass.
    EXPECT_GT(changedInside, 50);
}

TEST_F(LabelFontTest, TooSmallToReadOrWithoutAFontStaysPlain) {
    const Colour fill{100, 100, 100};
    placeholders::Canvas canvas(16, 16);
    canvas.fill(0, 0, 16, 16, fill);
    const placeholders::Canvas before = canvas;
    // This label is too long to be readable in 16 by 16 pixels, so nothing is drawn, not even a
    // part of it.
    font.draw(canvas, 0, 0, 16, 16, "slideinfo no on", fill);
    placeholders::LabelFont none;
    EXPECT_FALSE(none.loaded());
    none.draw(canvas, 0, 0, 16, 16, "5", fill);
    // One comparison covers both draws, the one with too little room and the one without a font.
    EXPECT_EQ(canvas.pixels, before.pixels);
    EXPECT_FALSE(none.load(kResources + "sound/tap.mp3"));
}

TEST(PlaceholderInkTest, TextContrastsWithItsFill) {
    // A light fill gets black text with a white outline, a dark one the reverse. The parentheses
    // around Colour{...} keep the macro from splitting its arguments at the commas.
    EXPECT_EQ(placeholders::inkOn({230, 230, 200}).text, (Colour{0, 0, 0}));
    EXPECT_EQ(placeholders::inkOn({230, 230, 200}).outline, (Colour{255, 255, 255}));
    EXPECT_EQ(placeholders::inkOn({90, 80, 150}).text, (Colour{255, 255, 255}));
    EXPECT_EQ(placeholders::inkOn({90, 80, 150}).outline, (Colour{0, 0, 0}));
}

}  // namespace
