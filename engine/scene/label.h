#pragma once
// A text node drawn with a TrueType font. The text is UTF-8; "\n" starts a
// new line, and with a wrap width lines also break at spaces and between
// CJK characters (never before closing punctuation or small kana, never
// after opening brackets). A word wider than the wrap width is cut between
// characters. A code point the font lacks takes the font's missing-glyph
// advance.
//
// Content size: the widest line (or the dimensions' width when set) by the
// number of lines times the line height (or the dimensions' height). Lines
// are aligned within that box. Each line's glyph positions are kept for the
// renderer (getLines).
//
// A font file that is missing or not a font gives a label that keeps its
// text but has zero size and no lines; its dump says "font-missing".
#include <string>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/scene/node.h"
#include "engine/textures/font.h"

namespace engine {

enum class TextHAlignment { LEFT, CENTER, RIGHT };
enum class TextVAlignment { TOP, CENTER, BOTTOM };

struct LabelGlyph {
    char32_t codepoint = 0;
    int glyph = 0;        // the font's glyph index (0: missing glyph)
    float x = 0;          // pen position from the line's left end, points
    float advance = 0;    // points, kerning with the next glyph not included
};

struct LabelLine {
    std::vector<LabelGlyph> glyphs;  // without the spaces a wrap left at the end
    float width = 0;                 // points
    Vec2 origin;  // left end of the baseline in the label's own space (y up)
};

class Label : public Node {
public:
    Label();
    const char* kindName() const override { return "Label"; }
    std::string describeExtra() const override;

    // Autoreleased; never null (see the missing font above). A dimensions
    // width above 0 wraps the text at it and fixes the label's width; a
    // height above 0 fixes the label's height.
    static Label* createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                const Size& dimensions = Size(), TextHAlignment hAlignment = TextHAlignment::LEFT,
                                TextVAlignment vAlignment = TextVAlignment::TOP);
    virtual bool initWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                             const Size& dimensions = Size(), TextHAlignment hAlignment = TextHAlignment::LEFT,
                             TextVAlignment vAlignment = TextVAlignment::TOP);

    virtual void setString(const std::string& text);
    const std::string& getString() const { return text_; }

    // Multiplied with the node colour and opacity when drawn.
    void setTextColor(const Color4B& color) { textColor_ = color; }
    const Color4B& getTextColor() const { return textColor_; }

    void setFontSize(float size);
    float getFontSize() const { return fontSize_; }
    // Loads another font (through the font cache).
    void setFontFile(const std::string& fontFile);
    const std::string& getFontFile() const { return fontFile_; }
    Font* getFont() const { return font_.get(); }
    bool isFontLoaded() const { return font_ != nullptr; }

    // Wraps at this width (points; 0: no wrapping) without fixing the
    // label's width.
    void setMaxLineWidth(float width);
    float getMaxLineWidth() const { return maxLineWidth_; }
    void setDimensions(float width, float height);
    const Size& getDimensions() const { return dimensions_; }
    void setWidth(float width) { setDimensions(width, dimensions_.height); }
    void setHeight(float height) { setDimensions(dimensions_.width, height); }

    void setAlignment(TextHAlignment h) { setAlignment(h, vAlign_); }
    void setAlignment(TextHAlignment h, TextVAlignment v);
    void setHorizontalAlignment(TextHAlignment h) { setAlignment(h, vAlign_); }
    void setVerticalAlignment(TextVAlignment v) { setAlignment(hAlign_, v); }
    TextHAlignment getHorizontalAlignment() const { return hAlign_; }
    TextVAlignment getVerticalAlignment() const { return vAlign_; }

    // Points; 0 without a font.
    float getLineHeight() const;
    float getAscent() const;
    int getStringNumLines() const { return static_cast<int>(lines_.size()); }
    const std::vector<LabelLine>& getLines() const { return lines_; }

    void draw(Renderer& renderer, const AffineTransform& transform) override;

protected:
    void updateLayout();

    std::string text_;
    std::string fontFile_;
    float fontSize_ = 12;
    RefPtr<Font> font_;
    Color4B textColor_;
    Size dimensions_;
    float maxLineWidth_ = 0;
    TextHAlignment hAlign_ = TextHAlignment::LEFT;
    TextVAlignment vAlign_ = TextVAlignment::TOP;
    std::vector<LabelLine> lines_;
};

// UTF-8 to code points; each byte of a malformed sequence gives U+FFFD.
std::u32string decodeUtf8(const std::string& text);

}  // namespace engine
