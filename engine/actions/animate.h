#pragma once
// Plays a frame animation on a sprite: over frames x delay x loops seconds
// the sprite shows each frame in turn for the animation's delay. When the
// animation asks for it, the sprite gets back the frame it showed before
// once the action stops (at its end, or when it is stopped early). On a
// target that is not a sprite it does nothing.
#include <string>

#include "engine/actions/interval_actions.h"
#include "engine/base/ref_ptr.h"
#include "engine/textures/animation.h"

namespace engine {

class Sprite;

class Animate : public ActionInterval {
public:
    // Autoreleased; null for a null animation.
    static Animate* create(Animation* animation);
    Animate* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    std::string describe() const override { return "Animate"; }

    Animation* getAnimation() const { return animation_.get(); }
    // Index into the animation's frames of the frame shown; -1 before the
    // first update.
    int getCurrentFrameIndex() const { return current_; }

protected:
    Animate() = default;

    RefPtr<Animation> animation_;
    RefPtr<SpriteFrame> original_;  // what the sprite showed at the start
    Sprite* sprite_ = nullptr;
    int current_ = -1;
};

}  // namespace engine
