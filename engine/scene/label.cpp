/*
 * Turns a label's UTF-8 text into lines of positioned glyphs and a content size. The setters here
 * store their value and call updateLayout, which decodes the text, measures it, cuts each
 * paragraph into lines and aligns them in the box. Line breaks rest on canBreakBefore, which
 * combines the space, CJK and punctuation tests. A layout is rebuilt whole, with nothing reused
 * from the one before.
 */
#include "engine/scene/label.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace engine {

// Skips a single byte after an error, so decoding picks up again at the next valid lead byte. The
// bytes E3 81 41 give U+FFFD, U+FFFD and "A": the third byte is no continuation, then 81 cannot
// start a sequence.
std::u32string decodeUtf8(const std::string& text) {
    std::u32string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        // C0 and C1 could only start overlong forms, so they get length 0, as stray continuation
        // bytes do. F5 and above fall into the three-byte case here and are reset to 0 by the next
        // line.
        size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
        if (len == 3 && c > 0xEF) len = 0;
        char32_t cp = len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
        // The length is tested before any continuation byte is read, so a sequence cut off by the
        // end of the text is not read past it.
        bool ok = len > 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) ok = false;
            // Each continuation byte adds six bits: E3 81 82 builds 3, then 0xC1, then 0x3042.
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are malformed too.
        if (ok && ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
                   (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

namespace {

bool isSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

bool isCjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Closing punctuation, prolonged sound marks and small kana stay with the
// character before them.
bool noBreakBefore(char32_t c) {
    static constexpr std::u32string_view kSet =
        U"、。，．・：；？！゛゜ヽヾゝゞ々ー）］｝」』】〕〉》〙〗”’ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶ"
        U"ㇰㇱㇲㇳㇴㇵㇶㇷㇸㇹㇺㇻㇼㇽㇾㇿ…‥〜～)]},.!?:;%";
    return kSet.find(c) != std::u32string_view::npos;
}

// Opening brackets stay with the character after them.
bool noBreakAfter(char32_t c) {
    static constexpr std::u32string_view kSet = U"（［｛「『【〔〈《〘〖“‘([{";
    return kSet.find(c) != std::u32string_view::npos;
}

// Needs i of at least 1, since it reads the character before. The order of the tests matters: a
// space before i allows a break even in front of closing punctuation. Two Latin letters end up
// false, which keeps words whole.
bool canBreakBefore(const std::u32string& cps, size_t i) {
    char32_t prev = cps[i - 1], cur = cps[i];
    if (isSpace(cur)) return false;  // spaces hang at the end of the line
    if (isSpace(prev)) return true;
    if (noBreakBefore(cur) || noBreakAfter(prev)) return false;
    return isCjk(prev) || isCjk(cur);
}

}  // namespace

Label::Label() { anchor_ = Vec2(0.5f, 0.5f); }

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                            const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment) {
    auto* label = new (std::nothrow) Label();
    if (label && label->initWithTTF(text, fontFile, fontSize, dimensions, hAlignment, vAlignment))
        return static_cast<Label*>(label->autorelease());
    // Reached after a failed allocation too; deleting null does nothing.
    delete label;
    return nullptr;
}

bool Label::initWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                        const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment) {
    text_ = text;
    fontFile_ = fontFile;
    // The comparison turns negative sizes and NaN alike into 0.
    fontSize_ = fontSize > 0 ? fontSize : 0;
    font_ = FontCache::getInstance()->getFont(fontFile);
    dimensions_ = Size(std::max(dimensions.width, 0.0f), std::max(dimensions.height, 0.0f));
    hAlign_ = hAlignment;
    vAlign_ = vAlignment;
    updateLayout();
    return true;
}

void Label::setString(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    updateLayout();
}

void Label::setFontSize(float size) {
    fontSize_ = size > 0 ? size : 0;
    updateLayout();
}

void Label::setFontFile(const std::string& fontFile) {
    fontFile_ = fontFile;
    font_ = FontCache::getInstance()->getFont(fontFile);
    updateLayout();
}

void Label::setMaxLineWidth(float width) {
    maxLineWidth_ = std::max(width, 0.0f);
    updateLayout();
}

void Label::setDimensions(float width, float height) {
    dimensions_ = Size(std::max(width, 0.0f), std::max(height, 0.0f));
    updateLayout();
}

void Label::setAlignment(TextHAlignment h, TextVAlignment v) {
    hAlign_ = h;
    vAlign_ = v;
    updateLayout();
}

float Label::getLineHeight() const { return font_ ? font_->getLineHeight(fontSize_) : 0; }
float Label::getAscent() const { return font_ ? font_->getAscent() * font_->scaleForSize(fontSize_) : 0; }

// Must run after a change to the text, font, size, wrap width, dimensions or alignment. Lines are
// broken first and placed afterwards, because alignment needs the widest line and the line count.
void Label::updateLayout() {
    lines_.clear();
    if (!font_ || text_.empty()) {
        // Empty text keeps the fixed dimensions, with 0 for a side that was left free. Without a
        // font the size is zero whatever the dimensions are.
        setContentSize(font_ ? Size(dimensions_.width, dimensions_.height) : Size());
        return;
    }
    const Font& font = *font_;
    const float scale = font.scaleForSize(fontSize_);
    // A fixed width takes precedence over the maximum line width.
    const float wrap = dimensions_.width > 0 ? dimensions_.width : maxLineWidth_;
    // A glyph that reaches the wrap width by a rounding error still fits.
    const float slack = 1e-3f;

    std::u32string cps = decodeUtf8(text_);
    // Both vectors share their indices with cps, which kern, emit and the break loop depend on.
    std::vector<int> glyphs(cps.size());
    std::vector<float> advances(cps.size());
    for (size_t i = 0; i < cps.size(); ++i) {
        glyphs[i] = font.glyphIndex(cps[i]);
        advances[i] = font.glyphAdvance(glyphs[i]) * scale;
    }
    auto kern = [&](size_t left, size_t right) { return font.kerning(glyphs[left], glyphs[right]) * scale; };

    // Emits the characters [start, end) as one line, without trailing spaces.
    auto emit = [&](size_t start, size_t end) {
        LabelLine line;
        float x = 0;
        for (size_t i = start; i < end; ++i) {
            // The first glyph of a line gets no kerning, since its left neighbour is not on that
            // line. Two advances of 10 with kerning -1 give x positions 0 and 9 and a width of 19.
            if (i > start) x += kern(i - 1, i);
            line.glyphs.push_back({cps[i], glyphs[i], x, advances[i]});
            x += advances[i];
        }
        while (!line.glyphs.empty() && isSpace(line.glyphs.back().codepoint)) line.glyphs.pop_back();
        // Measured after the trailing spaces are dropped, so they do not shift centred or
        // right-aligned text.
        if (!line.glyphs.empty()) line.width = line.glyphs.back().x + line.glyphs.back().advance;
        lines_.push_back(std::move(line));
    };

    size_t paragraphStart = 0;
    // The comparison includes the end so that a final newline yields an empty last line. For "a\n"
    // the second pass starts at 2, finds no newline, emits an empty line and moves the start to 3,
    // which ends the loop.
    while (paragraphStart <= cps.size()) {
        size_t paragraphEnd = cps.find(U'\n', paragraphStart);
        if (paragraphEnd == std::u32string::npos) paragraphEnd = cps.size();
        size_t contentEnd = paragraphEnd;
        if (contentEnd > paragraphStart && cps[contentEnd - 1] == U'\r') --contentEnd;  // "\r\n" line ends

        size_t start = paragraphStart;
        // The inner loop would not run for an empty paragraph, and the blank line would lose its
        // height.
        if (start == contentEnd) emit(start, start);
        while (start < contentEnd) {
            size_t end = contentEnd;
            if (wrap > 0) {
                float x = 0;
                size_t lastBreak = start;
                for (size_t i = start; i < contentEnd; ++i) {
                    if (i > start && canBreakBefore(cps, i)) lastBreak = i;
                    float step = (i > start ? kern(i - 1, i) : 0) + advances[i];
                    // The first character is accepted even when it is wider than the wrap width,
                    // so each pass uses up at least one and the loop ends. Spaces add to x but do
                    // not cause a break themselves.
                    if (i > start && !isSpace(cps[i]) && x + step > wrap + slack) {
                        // With wrap 35 and advances of 10 without kerning, "ab cd" overflows at
                        // "c" and breaks at index 3, just after the space. "abcdef" has no break
                        // position, so it is cut at index 3, where the overflow occurs.
                        end = lastBreak > start ? lastBreak : i;
                        break;
                    }
                    x += step;
                }
            }
            emit(start, end);
            start = end;
        }
        paragraphStart = paragraphEnd + 1;
    }

    float widest = 0;
    for (const LabelLine& line : lines_) widest = std::max(widest, line.width);
    const float lineHeight = font.getLineHeight(fontSize_);
    const float blockHeight = lineHeight * static_cast<float>(lines_.size());
    const Size box(dimensions_.width > 0 ? dimensions_.width : widest,
                   dimensions_.height > 0 ? dimensions_.height : blockHeight);
    float top = box.height;
    // With y pointing up, a box of 100 and a block of 40 put the top of the text at 100 for TOP,
    // 70 for CENTER and 40 for BOTTOM.
    if (vAlign_ == TextVAlignment::CENTER) top = (box.height + blockHeight) / 2;
    if (vAlign_ == TextVAlignment::BOTTOM) top = blockHeight;
    const float ascent = font.getAscent() * scale;
    for (size_t i = 0; i < lines_.size(); ++i) {
        LabelLine& line = lines_[i];
        float x = 0;
        if (hAlign_ == TextHAlignment::CENTER) x = (box.width - line.width) / 2;
        if (hAlign_ == TextHAlignment::RIGHT) x = box.width - line.width;
        // The origin is a baseline, so the first line sits one ascent below the top.
        line.origin = Vec2(x, top - ascent - lineHeight * static_cast<float>(i));
    }
    setContentSize(box);
}

std::string Label::describeExtra() const {
    std::string text;
    for (char c : text_) {
        // Quotes and backslashes are escaped so that the end of the quoted text stays
        // recognisable, and newlines so that they do not split the dump.
        if (c == '"' || c == '\\') {
            text += '\\';
            text += c;
        } else if (c == '\n') {
            text += "\\n";
        } else {
            text += c;
        }
    }
    char size[32];
    std::snprintf(size, sizeof size, "%g", fontSize_);
    std::string out = "text=\"" + text + "\" font=" + fontFile_ + " size=" + size;
    char color[48];
    // Shows the text colour tinted by the node colour: 200 with 128 gives 100, rounded down.
    std::snprintf(color, sizeof color, " color=(%d,%d,%d)", textColor_.r * color_.r / 255,
                  textColor_.g * color_.g / 255, textColor_.b * color_.b / 255);
    out += color;
    if (!font_) out += " font-missing";
    return out;
}

}  // namespace engine
