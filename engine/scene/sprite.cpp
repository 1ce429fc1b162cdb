/*
 * Keeps what a sprite shows as a texture plus an area in pixels, and derives the content size and
 * the area's offset in points from them. The factories run an init through make(), and each init
 * leads to showArea(), directly or by way of setTextureRect() or setSpriteFrame(). Rects and sizes
 * given in points are multiplied by contentScaleFactor() on the way in and divided by it on the
 * way out. spriteFrame_ must be held only while it matches what is shown, so setting a plain area
 * drops it.
 */
#include "engine/scene/sprite.h"

#include <new>

#include "engine/textures/sprite_frame_cache.h"
#include "engine/textures/texture_cache.h"

namespace engine {

namespace {

// A failed init deletes the sprite and gives null, so callers never receive a half-built one.
// Callers spell out reference parameter types because an argument alone would deduce std::string,
// which does not match an init taking const std::string&.
template <typename... Args>
Sprite* make(bool (Sprite::*init)(Args...), Args... args) {
    auto* sprite = new (std::nothrow) Sprite();
    if (sprite && (sprite->*init)(args...)) return static_cast<Sprite*>(sprite->autorelease());
    delete sprite;
    return nullptr;
}

Rect scaled(const Rect& r, float s) { return Rect(r.origin.x * s, r.origin.y * s, r.size.width * s, r.size.height * s); }

}  // namespace

// Set here and not in init(), because the initWith... methods do not call init().
Sprite::Sprite() { anchor_ = Vec2(0.5f, 0.5f); }

Sprite* Sprite::create() { return make(&Sprite::init); }
Sprite* Sprite::create(const std::string& fileName) {
    return make<const std::string&>(&Sprite::initWithFile, fileName);
}
Sprite* Sprite::create(const std::string& fileName, const Rect& rect) {
    return make<const std::string&, const Rect&>(&Sprite::initWithFile, fileName, rect);
}
Sprite* Sprite::createWithSpriteFrameName(const std::string& name) {
    return make<const std::string&>(&Sprite::initWithSpriteFrameName, name);
}
Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) { return make(&Sprite::initWithSpriteFrame, frame); }
Sprite* Sprite::createWithTexture(Texture2D* texture) {
    return make<Texture2D*>(&Sprite::initWithTexture, texture);
}
Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    return make<Texture2D*, const Rect&, bool>(&Sprite::initWithTexture, texture, rect, rotated);
}

bool Sprite::init() {
    texture_.reset();
    spriteFrame_.reset();
    showArea(Rect(), false, Size(), Vec2());
    return true;
}

bool Sprite::initWithFile(const std::string& fileName) {
    // A null texture needs no check here: initWithTexture() turns it into false.
    return initWithTexture(TextureCache::getInstance()->addImage(fileName));
}

bool Sprite::initWithFile(const std::string& fileName, const Rect& rect) {
    return initWithTexture(TextureCache::getInstance()->addImage(fileName), rect);
}

bool Sprite::initWithSpriteFrameName(const std::string& name) {
    return initWithSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName(name));
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
    if (!frame || !frame->getTexture()) return false;
    setSpriteFrame(frame);
    return true;
}

bool Sprite::initWithTexture(Texture2D* texture) {
    if (!texture) return false;
    return initWithTexture(texture, Rect(Vec2(), texture->getContentSize()));
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    if (!texture) return false;
    texture_ = texture;
    spriteFrame_.reset();
    setTextureRect(rect, rotated, rect.size);
    return true;
}

void Sprite::setTexture(Texture2D* texture) {
    if (texture == texture_.get()) return;
    texture_ = texture;
    // A frame of another texture no longer describes the picture, and getSpriteFrame() would go on
    // returning it.
    if (spriteFrame_ && spriteFrame_->getTexture() != texture) spriteFrame_.reset();
    // An empty area means nothing was shown yet. Otherwise the pixel area stays as it is, even
    // when the new texture has another size.
    if (texture && (rectInPixels_.size.width <= 0 || rectInPixels_.size.height <= 0)) {
        Size px = texture->getContentSizeInPixels();
        showArea(Rect(Vec2(), px), false, px, Vec2());
    }
}

bool Sprite::setTexture(const std::string& fileName) {
    Texture2D* texture = TextureCache::getInstance()->addImage(fileName);
    if (!texture) return false;
    setTexture(texture);
    return true;
}

void Sprite::setTextureRect(const Rect& rect) { setTextureRect(rect, false, rect.size); }

void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize) {
    float s = contentScaleFactor();
    spriteFrame_.reset();
    showArea(scaled(rect, s), rotated, untrimmedSize * s, Vec2());
}

Rect Sprite::getTextureRect() const { return scaled(rectInPixels_, 1 / contentScaleFactor()); }

// With a scale factor of 2, an untrimmed size of 100x100 pixels, an area of 60x80 and an offset of
// (4,-6), the content size is 50x50 points and the area's corner lies at ((50-30)/2+2,
// (50-40)/2-3) = (12,2).
void Sprite::showArea(const Rect& rect, bool rotated, const Size& untrimmedSize, const Vec2& offset) {
    rectInPixels_ = rect;
    rotated_ = rotated;
    frameOffsetInPixels_ = offset;
    float s = contentScaleFactor();
    Size untrimmed = untrimmedSize * (1 / s);
    // This call is virtual: an override sees the new area and rotation, but still the old
    // offsetPosition_.
    setContentSize(untrimmed);
    // The kept area is centred in the untrimmed box, then moved by the trim offset.
    offsetPosition_ = Vec2((untrimmed.width - rect.size.width / s) / 2 + offset.x / s,
                           (untrimmed.height - rect.size.height / s) / 2 + offset.y / s);
}

Rect Sprite::getQuadRect() const {
    float s = contentScaleFactor();
    return Rect(offsetPosition_, Size(rectInPixels_.size.width / s, rectInPixels_.size.height / s));
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (!frame) return;
    RefPtr<SpriteFrame> keep(frame);  // the frame may be the one held now
    texture_ = frame->getTexture();
    showArea(frame->getRectInPixels(), frame->isRotated(), frame->getOriginalSizeInPixels(),
             frame->getOffsetInPixels());
    spriteFrame_ = frame;
}

void Sprite::setSpriteFrame(const std::string& name) {
    setSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName(name));
}

SpriteFrame* Sprite::getSpriteFrame() const {
    if (spriteFrame_) return spriteFrame_.get();
    if (!texture_) return nullptr;
    // size_ holds the untrimmed size in points that showArea() stored, so scaling it gives back
    // the pixels. A content size set by hand afterwards ends up in the new frame too.
    Size untrimmed = size_ * contentScaleFactor();
    return SpriteFrame::createWithTextureInPixels(texture_.get(), rectInPixels_, rotated_, frameOffsetInPixels_,
                                                  untrimmed);
}

// Compares texture, area and rotation, not pointers, so a separately built frame of the same area
// counts as displayed.
bool Sprite::isFrameDisplayed(const SpriteFrame* frame) const {
    return frame && texture_ && frame->getTexture() == texture_.get() && frame->getRectInPixels() == rectInPixels_ &&
           frame->isRotated() == rotated_;
}

std::string Sprite::describeExtra() const {
    std::string out;
    // A frame without a name falls through to the texture's path.
    if (spriteFrame_ && !spriteFrame_->getName().empty()) {
        out = "frame=" + spriteFrame_->getName();
    } else if (texture_) {
        out = "texture=" + (texture_->getPath().empty() ? std::string("(uncached)") : texture_->getPath());
    } else {
        out = "texture=none";
    }
    if (flippedX_) out += " flipX";
    if (flippedY_) out += " flipY";
    return out;
}

}  // namespace engine
