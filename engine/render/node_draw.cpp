// How the scene graph's own kinds of node draw themselves.
#include <cmath>

#include "engine/render/glyph_cache.h"
#include "engine/render/renderer.h"
#include "engine/scene/label.h"
#include "engine/scene/layer.h"
#include "engine/scene/sprite.h"

namespace engine {

void Sprite::draw(Renderer& renderer, const AffineTransform& transform) {
    renderer.drawSprite(*this, transform);
}

void LayerColor::draw(Renderer& renderer, const AffineTransform& transform) {
    renderer.fillRect(transform, Rect(0, 0, size_.width, size_.height),
                      Color4B{color_.r, color_.g, color_.b, getDisplayedOpacity()});
}

void Label::draw(Renderer& renderer, const AffineTransform& transform) {
    if (!font_ || lines_.empty()) return;
    // Glyphs are rasterised at the pixel size they land on, so text stays
    // sharp under scaling; the scale is rounded to 1/8 to bound the cache.
    AffineTransform m = renderer.getViewTransform() * transform;
    // The root of the determinant is the geometric mean of the scales: 2 by 8 gives 4. Rotation
    // does not change it, and fabs admits mirrored transforms.
    float pixelsPerPoint = std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
    // 1.3 becomes 10 / 8 = 1.25. Anything below 1/16 becomes 0, and the label is then not drawn.
    pixelsPerPoint = std::round(pixelsPerPoint * 8) / 8;
    if (!(pixelsPerPoint > 0)) return;
    float perUnit = font_->scaleForSize(fontSize_) * pixelsPerPoint;
    Color4B color{static_cast<uint8_t>(textColor_.r * color_.r / 255), static_cast<uint8_t>(textColor_.g * color_.g / 255),
                  static_cast<uint8_t>(textColor_.b * color_.b / 255),
                  static_cast<uint8_t>(textColor_.a * getDisplayedOpacity() / 255)};
    if (color.a == 0) return;
    GlyphCache* cache = GlyphCache::getInstance();
    TextureDraw d;
    d.color = color;
    d.programState = getProgramState();
    for (const LabelLine& line : lines_) {
        for (const LabelGlyph& g : line.glyphs) {
            // The pointer is used only within this pass of the loop, since the next getGlyph() may
            // empty a full cache.
            const GlyphBitmap* bitmap = cache->getGlyph(font_.get(), perUnit, g.glyph);
            if (!bitmap || !bitmap->texture) continue;
            // Dividing by the same rounded scale turns pixels back into label units. The bitmap's
            // y runs down, so y1 is the bottom edge and is subtracted: at scale 2, y0 = -14 and y1
            // = 2 give a box starting 1 below the baseline and 8 high.
            Rect box(line.origin.x + g.x + bitmap->x0 / pixelsPerPoint, line.origin.y - bitmap->y1 / pixelsPerPoint,
                     (bitmap->x1 - bitmap->x0) / pixelsPerPoint, (bitmap->y1 - bitmap->y0) / pixelsPerPoint);
            d.texture = bitmap->texture.get();
            renderer.drawTexture(transform, box, d);
        }
    }
}

}  // namespace engine
