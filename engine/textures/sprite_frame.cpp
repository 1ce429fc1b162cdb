/*
 * Builds frames from pixels or points and reads them back in points, while the stored geometry
 * stays in pixels. The factories and clone all end in createWithTextureInPixels, which allocates,
 * initialises and autoreleases. The point getters use the scale factor current at the call, so
 * their answers follow a later change of scale.
 */
#include "engine/textures/sprite_frame.h"

#include <new>

#include "engine/textures/texture_cache.h"

namespace engine {

namespace {
// Origin and size take the same factor: at scale 2, {10,20,30,40} in points becomes {20,40,60,80}.
// getRect passes the reciprocal to convert back.
Rect toPixels(const Rect& r, float s) { return Rect(r.origin.x * s, r.origin.y * s, r.size.width * s, r.size.height * s); }
}  // namespace

bool SpriteFrame::initWithTextureInPixels(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                          const Size& originalSize) {
    if (!texture) return false;
    texture_ = texture;
    rect_ = rect;
    rotated_ = rotated;
    offset_ = offset;
    originalSize_ = originalSize;
    return true;
}

SpriteFrame* SpriteFrame::createWithTextureInPixels(Texture2D* texture, const Rect& rect, bool rotated,
                                                    const Vec2& offset, const Size& originalSize) {
    auto* frame = new (std::nothrow) SpriteFrame();
    if (frame && frame->initWithTextureInPixels(texture, rect, rotated, offset, originalSize))
        return static_cast<SpriteFrame*>(frame->autorelease());
    // Reached with null when the allocation failed, which delete ignores, or with a frame that
    // refused a null texture.
    delete frame;
    return nullptr;
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                            const Size& originalSize) {
    float s = contentScaleFactor();
    return createWithTextureInPixels(texture, toPixels(rect, s), rotated, offset * s, originalSize * s);
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect) {
    return createWithTexture(texture, rect, false, Vec2(), rect.size);
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture) {
    if (!texture) return nullptr;
    // The size is already in pixels, so the scale factor is left out.
    Size px = texture->getContentSizeInPixels();
    return createWithTextureInPixels(texture, Rect(Vec2(), px), false, Vec2(), px);
}

SpriteFrame* SpriteFrame::create(const std::string& fileName, const Rect& rect) {
    // A failed load passes null down to initWithTextureInPixels, which refuses it, so the result
    // is null too.
    return createWithTexture(TextureCache::getInstance()->addImage(fileName), rect);
}

SpriteFrame* SpriteFrame::clone() const {
    SpriteFrame* copy = createWithTextureInPixels(texture_.get(), rect_, rotated_, offset_, originalSize_);
    // The factory does not set a name; without this the copy would take the next name it is
    // registered under.
    if (copy) copy->name_ = name_;
    return copy;
}

Rect SpriteFrame::getRect() const { return toPixels(rect_, 1 / contentScaleFactor()); }
Vec2 SpriteFrame::getOffset() const { return offset_ / contentScaleFactor(); }
Size SpriteFrame::getOriginalSize() const { return originalSize_ * (1 / contentScaleFactor()); }

}  // namespace engine
