#include "engine/actions/animate.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/sprite.h"

namespace engine {

Animate* Animate::create(Animation* animation) {
    if (!animation) return nullptr;
    auto* action = new Animate();
    action->animation_ = animation;
    action->initWithDuration(animation->getDuration() * static_cast<float>(animation->getLoops()));
    action->autorelease();
    return action;
}

Animate* Animate::clone() const { return create(animation_.get()); }

void Animate::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    sprite_ = dynamic_cast<Sprite*>(target);
    current_ = -1;
    original_.reset();
    if (sprite_ && animation_->getRestoreOriginalFrame()) original_ = sprite_->getSpriteFrame();
}

void Animate::stop() {
    if (sprite_ && original_ && animation_->getRestoreOriginalFrame()) sprite_->setSpriteFrame(original_.get());
    original_.reset();
    sprite_ = nullptr;
    ActionInterval::stop();
}

void Animate::update(float t) {
    const auto& frames = animation_->getFrames();
    if (!sprite_ || frames.empty()) return;
    const long count = static_cast<long>(frames.size());
    const long total = count * static_cast<long>(animation_->getLoops());
    const double delay = animation_->getDelayPerUnit();
    long step = total - 1;  // the last frame, from the end on
    if (t < 1 && delay > 0) {
        // A frame's time that is reached up to the tolerance counts as reached,
        // so that six steps of 1/60 s show the second frame of a 0.1 s animation.
        double seconds = static_cast<double>(t) * duration_;
        step = std::clamp(static_cast<long>(std::floor((seconds + kTimeTolerance) / delay)), 0L, total - 1);
    } else if (t < 1) {
        step = 0;
    }
    int index = static_cast<int>(step % count);
    if (index == current_) return;
    current_ = index;
    sprite_->setSpriteFrame(frames[static_cast<size_t>(index)].get());
}

}  // namespace engine
