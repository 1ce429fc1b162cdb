/*
 * Drives one interval action along a curve. The ease keeps the clock: each step gives a progress,
 * update() bends it through ease() and hands the result to the inner action's advanceTo(), so
 * nothing here steps the inner action. Start and stop pass through the ease to keep both in the
 * same run.
 */
#include "engine/actions/ease_actions.h"

#include <cmath>
#include <numbers>

namespace engine {

namespace {

// NaN fails the comparison and infinity the second test. A zero rate must not get through, since
// EaseOut divides by it.
float positiveOr(float value, float fallback) { return value > 0 && std::isfinite(value) ? value : fallback; }

// Extended to negative progress (a curve driving a curve) without NaNs.
float signedPow(float t, float exponent) { return t < 0 ? -std::pow(-t, exponent) : std::pow(t, exponent); }

}  // namespace

// --- ActionEase

void ActionEase::initWithAction(ActionInterval* action) {
    inner_ = action;
    setDuration(action->getDuration());
}

void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    inner_->startWithTarget(target);
}

void ActionEase::stop() {
    inner_->stop();
    ActionInterval::stop();
}

// advanceTo() clamps only the inner elapsed time, so an overshoot still reaches the inner
// update(): a curve value of 1.35 puts a MoveTo from 0 to 100 at 135.
void ActionEase::update(float t) { inner_->advanceTo(ease(t)); }

// --- EaseIn, EaseOut

EaseIn* EaseIn::create(ActionInterval* action, float rate) {
    if (!action) return nullptr;
    auto* ease = new EaseIn();
    ease->initWithAction(action);
    ease->rate_ = positiveOr(rate, 1);
    ease->autorelease();
    return ease;
}

// The inner action is cloned too, so that each copy keeps its own progress.
EaseIn* EaseIn::clone() const { return create(inner_->clone(), rate_); }

float EaseIn::ease(float t) const { return signedPow(t, rate_); }

EaseOut* EaseOut::create(ActionInterval* action, float rate) {
    if (!action) return nullptr;
    auto* ease = new EaseOut();
    ease->initWithAction(action);
    ease->rate_ = positiveOr(rate, 1);
    ease->autorelease();
    return ease;
}

EaseOut* EaseOut::clone() const { return create(inner_->clone(), rate_); }

float EaseOut::ease(float t) const { return signedPow(t, 1 / rate_); }

// --- EaseElasticOut

EaseElasticOut* EaseElasticOut::create(ActionInterval* action, float period) {
    if (!action) return nullptr;
    auto* ease = new EaseElasticOut();
    ease->initWithAction(action);
    ease->period_ = positiveOr(period, kDefaultPeriod);
    ease->autorelease();
    return ease;
}

EaseElasticOut* EaseElasticOut::clone() const { return create(inner_->clone(), period_); }

float EaseElasticOut::ease(float t) const {
    if (t <= 0) return 0;
    // The formula alone misses the end slightly: with period 0.3 it gives about 1.0005 at 1.
    if (t >= 1) return 1;
    constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;
    return std::pow(2.0f, -10 * t) * std::sin((t - period_ / 4) * kTwoPi / period_) + 1;
}

}  // namespace engine
