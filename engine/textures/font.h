#pragma once
// A TrueType font file in memory and its metrics, read with stb_truetype, and
// the shared cache of fonts by full path. Main thread only.
//
// A font size is the em size in points (as in typesetting): the line height
// of a font at size s is (ascent - descent + lineGap) x s / unitsPerEm.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/ref.h"
#include "engine/base/ref_ptr.h"

struct stbtt_fontinfo;

namespace engine {

class Font : public Ref {
public:
    Font();
    ~Font() override;

    // The bytes of a .ttf (or the first face of a .ttc); false when they are
    // not a font stb_truetype can read.
    bool initWithData(std::vector<unsigned char> bytes);

    const std::string& getPath() const { return path_; }
    void setPath(const std::string& path) { path_ = path; }

    // Scale from font units to points for a font size.
    float scaleForSize(float fontSize) const;
    // In font units; descent is negative (below the baseline).
    int getAscent() const { return ascent_; }
    int getDescent() const { return descent_; }
    int getLineGap() const { return lineGap_; }
    float getLineHeight(float fontSize) const {
        return static_cast<float>(ascent_ - descent_ + lineGap_) * scaleForSize(fontSize);
    }

    // The glyph of a code point; 0 (the font's missing-glyph picture) when
    // the font has none.
    int glyphIndex(char32_t codepoint) const;
    // Horizontal advance of a glyph, in font units.
    int glyphAdvance(int glyph) const;
    // Kerning between two glyphs, in font units (usually negative or 0).
    int kerning(int left, int right) const;

    // For the renderer: the stb_truetype handle of this font.
    const stbtt_fontinfo* info() const { return info_.get(); }

private:
    std::vector<unsigned char> bytes_;  // the handle points into these
    std::unique_ptr<stbtt_fontinfo> info_;
    std::string path_;
    int ascent_ = 0, descent_ = 0, lineGap_ = 0;
    int unitsPerEm_ = 0;
    mutable std::map<char32_t, int> glyphs_;  // looked-up code points
};

class FontCache {
public:
    static FontCache* getInstance();
    static void destroyInstance();

    // The font of a file, by resource name or path, read once and cached
    // under its full path. Null when it is missing or not a font (not
    // remembered, so a file that appears later loads then).
    Font* getFont(const std::string& nameOrPath);
    void removeAllFonts();
    size_t getFontCount() const { return fonts_.size(); }

private:
    FontCache() = default;
    std::map<std::string, RefPtr<Font>> fonts_;
};

}  // namespace engine
