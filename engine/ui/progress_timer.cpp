/*
 * Turns a percentage, a midpoint and two change rates into the part of a sprite that shows.
 * getBarPart does this in fractions of the picture, and getShownRect scales the result to the
 * timer's size. The setters clamp what they are given, so the geometry needs no range checks of
 * its own.
 */
#include "engine/ui/progress_timer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace engine {

namespace {
// std::clamp would hand a NaN back, as comparisons with it are false, so it is tested first.
float clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }
}  // namespace

ProgressTimer::ProgressTimer() { anchor_ = Vec2(0.5f, 0.5f); }

ProgressTimer* ProgressTimer::create(Sprite* sprite) {
    auto* timer = new (std::nothrow) ProgressTimer();
    if (timer && timer->initWithSprite(sprite)) return static_cast<ProgressTimer*>(timer->autorelease());
    delete timer;
    return nullptr;
}

bool ProgressTimer::initWithSprite(Sprite* sprite) {
    if (!sprite) return false;
    setSprite(sprite);
    return true;
}

void ProgressTimer::setSprite(Sprite* sprite) {
    // Keeping the old sprite means that a timer made by create() never loses its sprite, which
    // describeExtra relies on.
    if (!sprite) return;
    sprite_ = sprite;
    setContentSize(sprite->getContentSize());
}

void ProgressTimer::setPercentage(float percentage) {
    percentage_ = std::isnan(percentage) ? 0.0f : std::clamp(percentage, 0.0f, 100.0f);
}

void ProgressTimer::setMidpoint(const Vec2& midpoint) { midpoint_ = {clamp01(midpoint.x), clamp01(midpoint.y)}; }

void ProgressTimer::setBarChangeRate(const Vec2& rate) { barChangeRate_ = {clamp01(rate.x), clamp01(rate.y)}; }

Rect ProgressTimer::getBarPart() const {
    float alpha = percentage_ / 100.0f;
    if (type_ == Type::RADIAL) return alpha > 0 ? Rect(0, 0, 1, 1) : Rect();
    // The share of each axis that shows: all of it where the rate is 0,
    // `alpha` of it where the rate is 1.
    Vec2 shown{barChangeRate_.x * alpha + (1 - barChangeRate_.x), barChangeRate_.y * alpha + (1 - barChangeRate_.y)};
    Vec2 mid = reverse_ ? Vec2(1 - midpoint_.x, 1 - midpoint_.y) : midpoint_;
    // The hidden share is split by the midpoint. At 25 % with rate (1, 0) and midpoint (0.5, 0),
    // shown is (0.25, 1) and min is (0.375, 0), so the bar grows both ways from the middle.
    Vec2 min{mid.x * (1 - shown.x), mid.y * (1 - shown.y)};
    return Rect(min.x, min.y, shown.x, shown.y);
}

Rect ProgressTimer::getShownRect() const {
    Rect part = getBarPart();
    return Rect(part.origin.x * size_.width, part.origin.y * size_.height, part.size.width * size_.width,
                part.size.height * size_.height);
}

// At 25 % this is 90 degrees, or -90 when reversed.
float ProgressTimer::getRadialSweep() const { return (reverse_ ? -3.6f : 3.6f) * percentage_; }

std::string ProgressTimer::describeExtra() const {
    char buf[160];
    std::snprintf(buf, sizeof buf, "type=%s percent=%g mid=(%g,%g) rate=(%g,%g)%s",
                  type_ == Type::BAR ? "bar" : "radial", static_cast<double>(percentage_),
                  static_cast<double>(midpoint_.x), static_cast<double>(midpoint_.y),
                  static_cast<double>(barChangeRate_.x), static_cast<double>(barChangeRate_.y),
                  reverse_ ? " reverse" : "");
    return std::string(buf) + " sprite=(" + sprite_->describeExtra() + ")";
}

}  // namespace engine
