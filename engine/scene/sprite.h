#pragma once
// A node that shows a picture: the whole of a texture, an area of it, or a
// sprite frame of a sheet. Anchor at its centre by default; its content size
// is the untrimmed size of what it shows, in points.
//
// What the renderer needs is kept here: the texture, the area in pixels, the
// rotated flag, where the (possibly trimmed) area sits inside the content box
// (getOffsetPosition) and the flips. Without a texture a sprite is a plain
// rectangle of its colour.
#include <string>

#include "engine/base/ref_ptr.h"
#include "engine/scene/node.h"
#include "engine/textures/sprite_frame.h"
#include "engine/textures/texture2d.h"

namespace engine {

class Sprite : public Node {
public:
    Sprite();
    const char* kindName() const override { return "Sprite"; }
    std::string describeExtra() const override;

    // Autoreleased. An empty sprite (no texture, zero size):
    static Sprite* create();
    // Null when the file is missing or does not decode.
    static Sprite* create(const std::string& fileName);
    static Sprite* create(const std::string& fileName, const Rect& rect);  // rect in points
    // Null when there is no frame of that name in the sprite-frame cache.
    static Sprite* createWithSpriteFrameName(const std::string& name);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    // The whole texture, or an area of it (points).
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);

    bool init() override;
    virtual bool initWithFile(const std::string& fileName);
    virtual bool initWithFile(const std::string& fileName, const Rect& rect);
    virtual bool initWithSpriteFrameName(const std::string& name);
    virtual bool initWithSpriteFrame(SpriteFrame* frame);
    virtual bool initWithTexture(Texture2D* texture);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);

    // Changes the picture, not the area shown nor the content size; a sprite
    // that showed nothing yet takes the whole texture.
    virtual void setTexture(Texture2D* texture);
    // Through the texture cache; false (nothing changes) when it does not load.
    bool setTexture(const std::string& fileName);
    Texture2D* getTexture() const { return texture_.get(); }

    // The area of the texture shown, in points; the content size becomes its
    // size (or untrimmedSize).
    void setTextureRect(const Rect& rect);
    void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
    Rect getTextureRect() const;
    const Rect& getTextureRectInPixels() const { return rectInPixels_; }
    bool isTextureRectRotated() const { return rotated_; }

    virtual void setSpriteFrame(SpriteFrame* frame);
    // Nothing changes when the cache has no frame of that name.
    void setSpriteFrame(const std::string& name);
    // The frame shown: the one set, or a new one (autoreleased) of the
    // texture and area shown; null without a texture.
    SpriteFrame* getSpriteFrame() const;
    // Whether the sprite shows this frame's texture and area.
    bool isFrameDisplayed(const SpriteFrame* frame) const;

    void setFlippedX(bool flipped) { flippedX_ = flipped; }
    void setFlippedY(bool flipped) { flippedY_ = flipped; }
    bool isFlippedX() const { return flippedX_; }
    bool isFlippedY() const { return flippedY_; }

    // Where the bottom-left corner of the texture area lies in the node's own
    // space (points): not the origin when a sheet trimmed the picture.
    const Vec2& getOffsetPosition() const { return offsetPosition_; }
    // The rectangle the texture area covers in the node's own space.
    Rect getQuadRect() const;

    void draw(Renderer& renderer, const AffineTransform& transform) override;

protected:
    // Shows an area of the current texture (all in pixels).
    void showArea(const Rect& rect, bool rotated, const Size& untrimmedSize, const Vec2& offset);

    RefPtr<Texture2D> texture_;
    RefPtr<SpriteFrame> spriteFrame_;  // the frame last set, while it is what is shown
    Rect rectInPixels_;
    bool rotated_ = false;
    Vec2 frameOffsetInPixels_;  // trimming offset of the frame shown
    Vec2 offsetPosition_;
    bool flippedX_ = false, flippedY_ = false;
};

}  // namespace engine
