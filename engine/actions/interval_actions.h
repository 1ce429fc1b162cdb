#pragma once
// Actions that run over a stretch of time: the interval base, and the moves,
// scales, fades and delay built on it.
//
// Every create() gives an autoreleased action; clone() gives an autoreleased
// copy with the same settings. Running an action retains it.
#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/actions/finite_time_action.h"
#include "engine/base/geometry.h"

namespace engine {

// Counts its own elapsed time and turns it into a progress 0..1 for update().
// The first step after a start counts in full: the action was started at the
// end of the frame before. Progress is clamped to 1, so that however long a
// step is, the action lands exactly on its end value and goes no further; a
// zero-length action completes on its first step with update(1).
//
// The clock is final and inline, so that a parent holding an interval
// action as such (a repeat for ever, a sequence's interval children) steps
// it without dispatch: only update() differs between kinds.
class ActionInterval : public FiniteTimeAction {
public:
    ActionInterval* clone() const override = 0;
    void startWithTarget(Node* target) override;
    bool isDone() const final { return !firstTick_ && elapsed_ + kTimeTolerance >= duration_; }
    void step(float dt) final {
        firstTick_ = false;
        if (dt > 0) elapsed_ += dt;  // a negative or NaN step lets no time pass
        update(progress());
    }
    void advanceTo(float progress) final {
        firstTick_ = false;
        elapsed_ = static_cast<double>(std::clamp(progress, 0.0f, 1.0f)) * duration_;
        update(progress);
    }

    // Seconds since the start, as counted by the steps so far.
    float getElapsed() const { return static_cast<float>(elapsed_); }
    float timeLeft() const override;

protected:
    bool initWithDuration(float duration) {
        setDuration(duration);
        return true;
    }
    // The progress the elapsed time stands for, 0..1.
    float progress() const {
        if (elapsed_ + kTimeTolerance >= duration_) return 1;  // also every zero-length action
        return std::clamp(static_cast<float>(elapsed_ / duration_), 0.0f, 1.0f);
    }

    double elapsed_ = 0;
    bool firstTick_ = true;  // no step since the start
};

// Moves the target by an offset. Moves by run together add up, and a move of
// the target by something else while this runs is kept.
class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, const Vec2& delta);
    MoveBy* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;
    std::string describe() const override { return "MoveBy"; }
    const Vec2& getDelta() const { return delta_; }

protected:
    MoveBy() = default;
    Vec2 delta_;
    Vec2 start_;
    Vec2 previous_;
};

// Moves the target to a position, from wherever it is when the action starts.
class MoveTo : public ActionInterval {
public:
    static MoveTo* create(float duration, const Vec2& position);
    MoveTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;
    std::string describe() const override { return "MoveTo"; }
    const Vec2& getEndPosition() const { return end_; }

protected:
    MoveTo() = default;
    Vec2 start_;
    Vec2 end_;
};

// Scales the target to a scale (both axes, or each its own).
class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    ScaleTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;
    std::string describe() const override { return "ScaleTo"; }

protected:
    ScaleTo() = default;
    float startX_ = 1, startY_ = 1;
    float endX_ = 1, endY_ = 1;
};

// Multiplies the target's scale by a factor over the duration.
class ScaleBy : public ScaleTo {
public:
    static ScaleBy* create(float duration, float factor);
    static ScaleBy* create(float duration, float factorX, float factorY);
    ScaleBy* clone() const override;
    void startWithTarget(Node* target) override;
    std::string describe() const override { return "ScaleBy"; }

protected:
    ScaleBy() = default;
    float factorX_ = 1, factorY_ = 1;
};

// Fades the target's opacity to a value.
class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, uint8_t opacity);
    FadeTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;
    std::string describe() const override { return "FadeTo"; }
    uint8_t getToOpacity() const { return to_; }

protected:
    FadeTo() = default;
    uint8_t from_ = 255;
    uint8_t to_ = 255;
};

// Fades to fully opaque.
class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);
    FadeIn* clone() const override;
    std::string describe() const override { return "FadeIn"; }

protected:
    FadeIn() = default;
};

// Fades to fully transparent.
class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);
    FadeOut* clone() const override;
    std::string describe() const override { return "FadeOut"; }

protected:
    FadeOut() = default;
};

// Does nothing for a while: a pause inside a sequence.
class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);
    DelayTime* clone() const override;
    std::string describe() const override { return "DelayTime"; }

protected:
    DelayTime() = default;
};

}  // namespace engine
