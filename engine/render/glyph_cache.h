#pragma once
// Glyph pictures for labels, rasterised with stb_truetype once per font,
// pixel scale and glyph, and kept as small textures (white, the coverage as
// premultiplied alpha) so that the renderer tints them with the text colour.
// Main thread only.
#include <map>
#include <memory>
#include <tuple>

#include "engine/base/ref_ptr.h"
#include "engine/textures/font.h"
#include "engine/textures/texture2d.h"

namespace engine {

struct GlyphBitmap {
    RefPtr<Texture2D> texture;  // null for a glyph with no ink (a space)
    // The picture's box in pixels from the pen position on the baseline,
    // y down (as stb_truetype gives it).
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class GlyphCache {
public:
    // Beyond this many glyphs the cache starts again empty.
    static constexpr size_t kMaxGlyphs = 4096;

    static GlyphCache* getInstance();
    static void destroyInstance();

    // The glyph drawn at `pixelsPerUnit` (font units to pixels); null for a
    // font without a handle or a non-positive scale.
    const GlyphBitmap* getGlyph(Font* font, float pixelsPerUnit, int glyph);
    size_t getCount() const { return glyphs_.size(); }
    void clear();

private:
    GlyphCache() = default;
    using Key = std::tuple<const Font*, float, int>;
    std::map<Key, GlyphBitmap> glyphs_;
    std::map<const Font*, RefPtr<Font>> fonts_;  // keeps keyed fonts alive
};

}  // namespace engine
