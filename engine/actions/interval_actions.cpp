/*
 * Changes a node's position, scale or opacity over time. Starting an action resets its clock and
 * reads the target's current values; the inherited step() or a parent's advanceTo() then calls
 * update() with a progress, from which the new value is computed between start and end. Since the
 * start is read afresh, one action can be run again from wherever the target is by then. Clones
 * copy the settings, not the state of a run.
 */
#include "engine/actions/interval_actions.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/node.h"

namespace engine {

namespace {

// Exact at both ends: t == 0 gives a, t == 1 gives b.
float lerp(float a, float b, float t) { return a * (1 - t) + b * t; }

Vec2 lerp(const Vec2& a, const Vec2& b, float t) { return {lerp(a.x, b.x, t), lerp(a.y, b.y, t)}; }

}  // namespace

// --- ActionInterval

void ActionInterval::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    elapsed_ = 0;
    // Holds isDone() false until the first step. Otherwise a zero-length action would count as
    // done at once, and its update(1) might never run.
    firstTick_ = true;
}

float ActionInterval::timeLeft() const {
    double left = duration_ - elapsed_;
    // Uses the same tolerance as isDone(), so a rounding remainder such as 0.000004 s is reported
    // as no time left.
    return left > kTimeTolerance ? static_cast<float>(left) : 0.0f;
}

// --- MoveBy

MoveBy* MoveBy::create(float duration, const Vec2& delta) {
    auto* action = new MoveBy();
    action->initWithDuration(duration);
    action->delta_ = delta;
    action->autorelease();
    return action;
}

MoveBy* MoveBy::clone() const { return create(duration_, delta_); }

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Both begin equal, so the first update sees only moves made after the start.
    start_ = previous_ = target ? target->getPosition() : Vec2();
}

void MoveBy::update(float t) {
    if (!target_) return;
    // Whatever moved the target since the last update moves the path with it.
    start_ += target_->getPosition() - previous_;
    // Remembers what is written, to be compared with the position found next time. With a delta of
    // 100 from x = 0, t = 0.25 writes 25; if something then shifts the target to 35, the update at
    // 0.5 moves start_ to 10 and writes 60.
    previous_ = start_ + delta_ * t;
    target_->setPosition(previous_);
}

// --- MoveTo

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    auto* action = new MoveTo();
    action->initWithDuration(duration);
    action->end_ = position;
    action->autorelease();
    return action;
}

MoveTo* MoveTo::clone() const { return create(duration_, end_); }

void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target ? target->getPosition() : Vec2();
}

void MoveTo::update(float t) {
    // Writes an absolute position, so unlike MoveBy it overrides any other move made meanwhile.
    // Progress above 1 carries the target past end_.
    if (target_) target_->setPosition(lerp(start_, end_, t));
}

// --- ScaleTo, ScaleBy

ScaleTo* ScaleTo::create(float duration, float scale) { return create(duration, scale, scale); }

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
    auto* action = new ScaleTo();
    action->initWithDuration(duration);
    action->endX_ = scaleX;
    action->endY_ = scaleY;
    action->autorelease();
    return action;
}

ScaleTo* ScaleTo::clone() const { return create(duration_, endX_, endY_); }

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (!target) return;
    startX_ = target->getScaleX();
    startY_ = target->getScaleY();
}

void ScaleTo::update(float t) {
    if (!target_) return;
    target_->setScaleX(lerp(startX_, endX_, t));
    target_->setScaleY(lerp(startY_, endY_, t));
}

ScaleBy* ScaleBy::create(float duration, float factor) { return create(duration, factor, factor); }

ScaleBy* ScaleBy::create(float duration, float factorX, float factorY) {
    auto* action = new ScaleBy();
    action->initWithDuration(duration);
    action->factorX_ = factorX;
    action->factorY_ = factorY;
    action->autorelease();
    return action;
}

ScaleBy* ScaleBy::clone() const { return create(duration_, factorX_, factorY_); }

void ScaleBy::startWithTarget(Node* target) {
    // Must come first: it reads the start scale that the end is derived from. A scale of 2 with
    // factor 1.5 ends at 3, and a second run ends at 4.5. ScaleTo::update() does the rest.
    ScaleTo::startWithTarget(target);
    endX_ = startX_ * factorX_;
    endY_ = startY_ * factorY_;
}

// --- FadeTo, FadeIn, FadeOut

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    auto* action = new FadeTo();
    action->initWithDuration(duration);
    action->to_ = opacity;
    action->autorelease();
    return action;
}

FadeTo* FadeTo::clone() const { return create(duration_, to_); }

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (target) from_ = target->getOpacity();
}

void FadeTo::update(float t) {
    if (!target_) return;
    // An easing curve may overshoot: opacity stays within its range.
    float value = std::clamp(std::round(lerp(from_, to_, t)), 0.0f, 255.0f);
    // Rounding and clamping come before the cast, because converting a float outside 0..255 to
    // uint8_t is undefined. Halfway from 255 to 0 gives 127.5, stored as 128.
    target_->setOpacity(static_cast<uint8_t>(value));
}

FadeIn* FadeIn::create(float duration) {
    auto* action = new FadeIn();
    action->initWithDuration(duration);
    // Only the end is fixed: the fade begins at the target's current opacity, so an already opaque
    // node shows no change.
    action->to_ = 255;
    action->autorelease();
    return action;
}

FadeIn* FadeIn::clone() const { return create(duration_); }

FadeOut* FadeOut::create(float duration) {
    auto* action = new FadeOut();
    action->initWithDuration(duration);
    // Ends at opacity 0 but leaves the node's visible flag alone.
    action->to_ = 0;
    action->autorelease();
    return action;
}

FadeOut* FadeOut::clone() const { return create(duration_); }

// --- DelayTime

DelayTime* DelayTime::create(float duration) {
    // There is no update() override: the inherited clock alone makes the pause last.
    auto* action = new DelayTime();
    action->initWithDuration(duration);
    action->autorelease();
    return action;
}

DelayTime* DelayTime::clone() const { return create(duration_); }

}  // namespace engine
