/*
 * Moves a ProgressTimer's percentage from a start to an end value as the action's t goes from 0 to
 * 1; from 20 to 80, t = 0.5 sets 50. ProgressTo shares that step and differs in taking its start
 * value from the target.
 */
#include "engine/ui/progress_actions.h"

#include "engine/ui/progress_timer.h"

namespace engine {

ProgressFromTo* ProgressFromTo::create(float duration, float fromPercentage, float toPercentage) {
    auto* action = new ProgressFromTo();
    action->initWithDuration(duration);
    action->from_ = fromPercentage;
    action->to_ = toPercentage;
    action->autorelease();
    return action;
}

ProgressFromTo* ProgressFromTo::clone() const { return create(duration_, from_, to_); }

void ProgressFromTo::update(float t) {
    auto* timer = dynamic_cast<ProgressTimer*>(target_);
    if (!timer) return;
    // The end is set exactly, not as the sum of steps.
    timer->setPercentage(t >= 1 ? to_ : from_ + (to_ - from_) * t);
}

ProgressTo* ProgressTo::create(float duration, float percentage) {
    auto* action = new ProgressTo();
    action->initWithDuration(duration);
    action->to_ = percentage;
    action->autorelease();
    return action;
}

// Only the duration and the end are copied; the clone reads its own start value in
// startWithTarget.
ProgressTo* ProgressTo::clone() const { return create(duration_, to_); }

void ProgressTo::startWithTarget(Node* target) {
    ProgressFromTo::startWithTarget(target);
    if (auto* timer = dynamic_cast<ProgressTimer*>(target)) from_ = timer->getPercentage();
}

}  // namespace engine
