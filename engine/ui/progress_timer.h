#pragma once
// Shows part of a sprite's picture according to a percentage (0 to 100).
//
// BAR: the part shown is a rectangle that grows out of the midpoint. Along
// an axis whose bar change rate is 1 it covers `percentage` of the picture;
// along an axis whose rate is 0 it always covers all of it (rates between
// mix the two). With midpoint (0, y) and rate (1, 0) the bar fills from the
// left; with midpoint (1, y), from the right. Reverse direction mirrors the
// midpoint, so the bar fills from the other side.
//
// RADIAL: a sweep around the midpoint, clockwise from twelve o'clock
// (anticlockwise when reversed), over percentage x 3.6 degrees.
//
// The timer's content size is its sprite's; its anchor is its centre. The
// sprite is owned by the timer, not one of its children; its colour and
// opacity are applied with the timer's.
#include <string>

#include "engine/base/ref_ptr.h"
#include "engine/scene/node.h"
#include "engine/scene/sprite.h"

namespace engine {

class ProgressTimer : public Node {
public:
    enum class Type { RADIAL, BAR };

    ProgressTimer();
    // Autoreleased; null for a null sprite.
    static ProgressTimer* create(Sprite* sprite);
    virtual bool initWithSprite(Sprite* sprite);
    const char* kindName() const override { return "ProgressTimer"; }
    std::string describeExtra() const override;

    Sprite* getSprite() const { return sprite_.get(); }
    // A null sprite is refused.
    void setSprite(Sprite* sprite);

    Type getType() const { return type_; }
    void setType(Type type) { type_ = type; }
    // Clamped to 0..100; NaN reads 0.
    void setPercentage(float percentage);
    float getPercentage() const { return percentage_; }
    // Each component clamped to 0..1.
    void setMidpoint(const Vec2& midpoint);
    const Vec2& getMidpoint() const { return midpoint_; }
    void setBarChangeRate(const Vec2& rate);
    const Vec2& getBarChangeRate() const { return barChangeRate_; }
    void setReverseDirection(bool reverse) { reverse_ = reverse; }
    bool isReverseDirection() const { return reverse_; }

    // BAR: the part of the picture shown, as fractions (0..1, y up) of its
    // width and height. RADIAL: the whole picture (0, 0, 1, 1) once anything
    // shows, empty at 0 %.
    Rect getBarPart() const;
    // The same in the timer's own space (points).
    Rect getShownRect() const;
    // RADIAL: the swept angle in degrees, clockwise from twelve o'clock
    // (negative when reversed).
    float getRadialSweep() const;

    void draw(Renderer& renderer, const AffineTransform& transform) override;

private:
    RefPtr<Sprite> sprite_;
    Type type_ = Type::RADIAL;
    float percentage_ = 0;
    Vec2 midpoint_{0.5f, 0.5f};
    Vec2 barChangeRate_{1, 1};
    bool reverse_ = false;
};

}  // namespace engine
