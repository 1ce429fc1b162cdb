/*
 * Looks up glyphs by font, scale and index, and on a miss rasterises and stores them. Returned
 * pointers lead into the map: they survive later insertions but not clear(), which getGlyph()
 * itself calls when a miss finds the cache full.
 */
#include "engine/render/glyph_cache.h"

#include <stb_truetype.h>

#include <vector>

namespace engine {

namespace {
std::unique_ptr<GlyphCache>& instance() {
    static std::unique_ptr<GlyphCache> cache;
    return cache;
}
}  // namespace

GlyphCache* GlyphCache::getInstance() {
    if (!instance()) instance().reset(new GlyphCache());
    return instance().get();
}

void GlyphCache::destroyInstance() { instance().reset(); }

void GlyphCache::clear() {
    glyphs_.clear();
    fonts_.clear();
}

const GlyphBitmap* GlyphCache::getGlyph(Font* font, float pixelsPerUnit, int glyph) {
    // Written as !(x > 0) so that not-a-number is refused too; as a map key it would break the
    // ordering.
    if (!font || !font->info() || !(pixelsPerUnit > 0)) return nullptr;
    Key key{font, pixelsPerUnit, glyph};
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return &it->second;
    if (glyphs_.size() >= kMaxGlyphs) clear();

    GlyphBitmap bitmap;
    const stbtt_fontinfo* info = font->info();
    stbtt_GetGlyphBitmapBox(info, glyph, pixelsPerUnit, pixelsPerUnit, &bitmap.x0, &bitmap.y0, &bitmap.x1,
                            &bitmap.y1);
    int w = bitmap.x1 - bitmap.x0, h = bitmap.y1 - bitmap.y0;
    // A glyph that fails this test is still cached, with a null texture, so it is not measured
    // again.
    if (w > 0 && h > 0 && w <= 4096 && h <= 4096) {
        std::vector<unsigned char> coverage(static_cast<size_t>(w) * h);
        stbtt_MakeGlyphBitmap(info, coverage.data(), w, h, w, pixelsPerUnit, pixelsPerUnit, glyph);
        std::vector<uint8_t> rgba(coverage.size() * 4);
        for (size_t i = 0; i < coverage.size(); ++i)
            rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = rgba[i * 4 + 3] = coverage[i];
        auto* texture = new Texture2D();
        if (texture->initWithData(std::move(rgba), w, h)) bitmap.texture = texture;
        texture->release();
    }
    // Without this reference a new font could reuse a freed font's address and hit its glyphs.
    fonts_[font] = font;
    return &glyphs_.emplace(key, std::move(bitmap)).first->second;
}

}  // namespace engine
