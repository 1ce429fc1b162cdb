#pragma once
// One picture inside a texture: the area it occupies (in pixels), whether it
// is stored turned 90 degrees clockwise, and, for a picture whose transparent
// border was trimmed away, where the kept area sits inside the original.
//
//   rect          the area of the texture, in pixels; width and height are
//                 those of the picture as shown (a rotated one occupies
//                 height x width pixels of the texture)
//   offset        the kept area's centre minus the original's centre, in
//                 pixels, y upwards
//   originalSize  the untrimmed size, in pixels
//
// The point-valued getters divide by the content scale factor.
#include <string>

#include "engine/base/geometry.h"
#include "engine/base/ref.h"
#include "engine/base/ref_ptr.h"
#include "engine/textures/texture2d.h"

namespace engine {

class SpriteFrame : public Ref {
public:
    SpriteFrame() = default;

    // Rects, offsets and sizes in pixels.
    bool initWithTextureInPixels(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                 const Size& originalSize);

    // Autoreleased; null for a null texture or a file that does not load.
    // The whole texture:
    static SpriteFrame* createWithTexture(Texture2D* texture);
    // `rect` in points, not rotated, not trimmed:
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect);
    static SpriteFrame* create(const std::string& fileName, const Rect& rect);
    // Everything in points:
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                          const Size& originalSize);
    // Everything in pixels:
    static SpriteFrame* createWithTextureInPixels(Texture2D* texture, const Rect& rect, bool rotated,
                                                  const Vec2& offset, const Size& originalSize);

    SpriteFrame* clone() const;  // autoreleased

    Texture2D* getTexture() const { return texture_.get(); }
    void setTexture(Texture2D* texture) { texture_ = texture; }

    const Rect& getRectInPixels() const { return rect_; }
    void setRectInPixels(const Rect& rect) { rect_ = rect; }
    bool isRotated() const { return rotated_; }
    void setRotated(bool rotated) { rotated_ = rotated; }
    const Vec2& getOffsetInPixels() const { return offset_; }
    void setOffsetInPixels(const Vec2& offset) { offset_ = offset; }
    const Size& getOriginalSizeInPixels() const { return originalSize_; }
    void setOriginalSizeInPixels(const Size& size) { originalSize_ = size; }

    Rect getRect() const;
    Vec2 getOffset() const;
    Size getOriginalSize() const;

    // The name the frame was first registered under in the sprite-frame
    // cache; "" for a frame made by hand. For dumps.
    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }

private:
    RefPtr<Texture2D> texture_;
    Rect rect_;
    bool rotated_ = false;
    Vec2 offset_;
    Size originalSize_;
    std::string name_;
};

}  // namespace engine
