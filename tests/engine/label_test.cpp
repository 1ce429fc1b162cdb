/*
 * Checks how a label turns text into measured lines: line counts, wrapping, alignment in a fixed
 * box, behaviour when no font loads, the text dump, and UTF-8 decoding. Expected widths are
 * measured from other labels in the same font and size rather than written as constants, so the
 * tests compare layouts with each other. The wrapping tests rebuild each line's text from its
 * glyphs and compare that with the expected split. Decoding is also tested directly, since a
 * label's glyphs carry the decoded code points.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "engine/scene/label.h"
#include "tests/engine/texture_fixture.h"

namespace engine::test {
namespace {

// An absolute path, so the tests need this font installed on the machine. The 1.164 em line height
// and the lack of kana that tests below rely on belong to this font.
const std::string kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class LabelTest : public TextureTest {
protected:
    static Label* make(const std::string& text, float size = 20) { return Label::createWithTTF(text, kFont, size); }
    static float widthOf(const std::string& text, float size = 20) { return make(text, size)->getContentSize().width; }
    // Rebuilds each laid-out line from the code points of its glyphs, so a character that layout
    // drops, such as the space at a wrap, is missing here too.
    static std::vector<std::u32string> lines(const Label* label) {
        std::vector<std::u32string> out;
        for (const LabelLine& line : label->getLines()) {
            out.emplace_back();
            for (const LabelGlyph& g : line.glyphs) out.back() += g.codepoint;
        }
        return out;
    }
};

TEST_F(LabelTest, HeightIsLinesTimesTheFontLineHeight) {
    Label* one = make("Hello");
    ASSERT_TRUE(one->isFontLoaded());
    const float lineHeight = one->getLineHeight();
    // The size is the em: this font's line (ascent - descent + gap) is 1.164 em.
    EXPECT_NEAR(lineHeight, 20 * 1.164f, 0.02f);
    EXPECT_FLOAT_EQ(one->getContentSize().height, lineHeight);
    // Line height scales with the font size: about 23.28 at 20 becomes about 46.56 at 40.
    EXPECT_NEAR(make("Hello", 40)->getContentSize().height, 2 * lineHeight, 1e-3f);

    struct Case {
        const char* text;
        int lines;
    };
    // A blank line and the empty line after a trailing newline both count towards the height, and
    // \r\n is one break. Three lines come to about 3 * 23.28 = 69.84.
    for (const Case& c : {Case{"Hello\nHello", 2}, Case{"Hello\n\nHi", 3}, Case{"Hello\n", 2}, Case{"Hello\r\nHi", 2}}) {
        SCOPED_TRACE(c.text);
        Label* label = make(c.text);
        EXPECT_EQ(label->getStringNumLines(), c.lines);
        EXPECT_FLOAT_EQ(label->getContentSize().height, c.lines * lineHeight);
        EXPECT_FLOAT_EQ(label->getContentSize().width, one->getContentSize().width);  // the widest line
    }
    EXPECT_GT(widthOf("Hello World"), widthOf("Hello"));
    EXPECT_EQ(make("")->getContentSize(), Size());
}

TEST_F(LabelTest, WrapsAtSpacesWithinTheWidth) {
    const std::string text = "the quick brown fox jumps over the lazy dog";
    // One unit of slack lets the third word fit despite rounding, yet is far too little for "
    // fox".
    const float width = widthOf("the quick brown") + 1;
    Label* label = make(text);
    label->setMaxLineWidth(width);
    ASSERT_GT(label->getStringNumLines(), 2);
    EXPECT_EQ(lines(label)[0], U"the quick brown");
    // Joining with single spaces works because the space at each wrap belongs to neither line; if
    // one were kept, the joined text would hold a double space.
    std::u32string joined;
    for (const auto& line : lines(label)) joined += (joined.empty() ? U"" : U" ") + line;
    EXPECT_EQ(joined, decodeUtf8(text));  // no word cut, none lost
    for (const LabelLine& line : label->getLines()) EXPECT_LE(line.width, width);
    EXPECT_LE(label->getContentSize().width, width);
    EXPECT_FLOAT_EQ(label->getContentSize().height, label->getStringNumLines() * label->getLineHeight());

    // A word wider than the width is cut between letters; nothing is lost.
    Label* word = make("Supercalifragilistic");
    word->setMaxLineWidth(widthOf("Super"));
    EXPECT_GT(word->getStringNumLines(), 2);
    std::u32string all;
    for (const auto& line : lines(word)) all += line;
    EXPECT_EQ(all, U"Supercalifragilistic");
    for (const LabelLine& line : word->getLines()) EXPECT_LE(line.width, widthOf("Super") + 1e-3f);

    // A width narrower than one letter still makes progress.
    Label* narrow = make("abc");
    narrow->setMaxLineWidth(1);
    EXPECT_EQ(lines(narrow), (std::vector<std::u32string>{U"a", U"b", U"c"}));
}

TEST_F(LabelTest, JapaneseMeasuresWithTheMissingGlyphAndWrapsBetweenCharacters) {
    // This font has no kana: each takes the missing glyph's advance.
    Label* kana = make("あ");
    // Glyph 0 is the missing glyph. The widths below are multiples of a single advance, so stop
    // here if the font does have this character.
    ASSERT_EQ(kana->getLines().at(0).glyphs.at(0).glyph, 0);
    const float advance = kana->getContentSize().width;
    EXPECT_GT(advance, 0);
    EXPECT_FLOAT_EQ(widthOf("あいう"), 3 * advance);

    Label* label = make("あいうえおかきくけこ");
    // The half unit absorbs rounding: four characters fit and a fifth does not, so ten split as 4,
    // 4, 2.
    label->setMaxLineWidth(4 * advance + 0.5f);
    EXPECT_EQ(lines(label), (std::vector<std::u32string>{U"あいうえ", U"おかきく", U"けこ"}));

    // The full stop never starts a line: it goes down with the character before it.
    Label* stop = make("あいう。えお");
    // Three characters fit, so a plain split would put the full stop first on line two. Moving う
    // down with it leaves two characters on line one and fills line two with three.
    stop->setMaxLineWidth(3 * advance + 0.5f);
    EXPECT_EQ(lines(stop), (std::vector<std::u32string>{U"あい", U"う。え", U"お"}));

    // Latin words inside Japanese text stay whole.
    Label* mixed = make("これはabcdです");
    // The width has room for "ab", so a layout that cut words would put those letters on the first
    // line.
    mixed->setMaxLineWidth(widthOf("これはab"));
    EXPECT_EQ(lines(mixed)[0], U"これは");
}

TEST_F(LabelTest, DimensionsFixTheBoxAndAlignLines) {
    const float w = widthOf("Hi");
    struct Case {
        TextHAlignment h;
        TextVAlignment v;
        float x;    // expected left end of the line
        float top;  // expected top of the text block
    };
    // The box is 300 by 200 with y growing upwards from its bottom edge. Centred text has its top
    // half a line above the middle, at 100; bottom-aligned text has its top one line height above
    // 0.
    const Case cases[] = {
        {TextHAlignment::LEFT, TextVAlignment::TOP, 0, 200},
        {TextHAlignment::CENTER, TextVAlignment::CENTER, (300 - w) / 2, 100 + 0.5f * make("Hi")->getLineHeight()},
        {TextHAlignment::RIGHT, TextVAlignment::BOTTOM, 300 - w, make("Hi")->getLineHeight()},
    };
    for (const Case& c : cases) {
        Label* label = Label::createWithTTF("Hi", kFont, 20, Size(300, 200), c.h, c.v);
        EXPECT_EQ(label->getContentSize(), Size(300, 200));
        const LabelLine& line = label->getLines().at(0);
        EXPECT_NEAR(line.origin.x, c.x, 1e-3f);
        // The line's origin is on the baseline, one ascent below the top of the block.
        EXPECT_NEAR(line.origin.y, c.top - label->getAscent(), 1e-3f);
    }
    // A width only: wraps at it, height from the lines.
    Label* wrapped = Label::createWithTTF("aaa bbb ccc", kFont, 20, Size(widthOf("aaa bbb"), 0));
    // "aaa bbb" is exactly as wide as the limit and must still fit; treating an equal width as too
    // wide would give three lines.
    EXPECT_EQ(wrapped->getStringNumLines(), 2);
    EXPECT_FLOAT_EQ(wrapped->getContentSize().width, widthOf("aaa bbb"));
    EXPECT_FLOAT_EQ(wrapped->getContentSize().height, 2 * wrapped->getLineHeight());
}

TEST_F(LabelTest, MissingFontKeepsTheTextWithZeroSize) {
    writeFile("fonts/broken.ttf", "not a font at all, only text");
    // Covers a name with no file behind it yet and a file whose content is not a font.
    for (const char* file : {"fonts/NIS_R10.ttf", "fonts/broken.ttf", ""}) {
        SCOPED_TRACE(file);
        Label* label = Label::createWithTTF("テスト", file, 30);
        ASSERT_NE(label, nullptr);
        EXPECT_FALSE(label->isFontLoaded());
        EXPECT_EQ(label->getContentSize(), Size());
        EXPECT_TRUE(label->getLines().empty());
        // Changing the text and the wrap width must also work with no font to measure with, and
        // the new text must be kept.
        label->setString("別の\nテキスト");
        label->setMaxLineWidth(10);
        EXPECT_EQ(label->getString(), "別の\nテキスト");
        EXPECT_NE(label->describeExtra().find("font-missing"), std::string::npos);
    }
    // The packaged font found by resource name once it is there.
    std::filesystem::copy_file(kFont, pathOf("fonts/NIS_R10.ttf"));
    // This name failed to load earlier in the test, so a remembered failure would break this
    // second attempt.
    Label* label = Label::createWithTTF("テスト", "fonts/NIS_R10.ttf", 30);
    EXPECT_TRUE(label->isFontLoaded());
    EXPECT_GT(label->getContentSize().width, 0);
}

TEST_F(LabelTest, DumpShowsTextFontSizeAndColour) {
    Label* label = Label::createWithTTF("say \"hi\"\nbye", kFont, 24);
    label->setTextColor({248, 250, 3, 255});
    EXPECT_EQ(label->kindName(), std::string("Label"));
    // Quotes and newlines are escaped, which keeps the dump on one line. The colour is printed
    // without its alpha.
    EXPECT_EQ(label->describeExtra(), "text=\"say \\\"hi\\\"\\nbye\" font=" + kFont + " size=24 color=(248,250,3)");
    label->setString("x");
    // The dumped colour must reflect setColor as well as the earlier setTextColor.
    label->setColor(Color3B{0, 0, 0});
    EXPECT_EQ(label->describeExtra(), "text=\"x\" font=" + kFont + " size=24 color=(0,0,0)");
}

TEST_F(LabelTest, MalformedUtf8DecodesWithoutLosingTheRest) {
    struct Case {
        std::string bytes;
        std::u32string expected;
    };
    // Each undecodable byte becomes one U+FFFD, so E3 81 without its third byte gives two, and a
    // following "a" survives. The literals are split before "a" and "b" because a hex escape would
    // otherwise take those letters as further digits.
    const Case cases[] = {
        {"caf\xC3\xA9", U"café"},
        {"\xF0\x9F\x98\x80!", U"\U0001F600!"},
        {"a\xFF" "b", U"a\uFFFDb"},
        {"\xE3\x81", U"\uFFFD\uFFFD"},          // cut short
        {"\xC0\xAF", U"\uFFFD\uFFFD"},          // overlong
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // surrogate
        {"\xE3\x81" "a", U"\uFFFD\uFFFDa"},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeUtf8(c.bytes), c.expected);
    // Measuring malformed text must work too: the bad bytes become replacement characters that add
    // width after the "a".
    EXPECT_GT(widthOf("a\xFF\xFE\xE3\x81"), widthOf("a"));
}

}  // namespace
}  // namespace engine::test
