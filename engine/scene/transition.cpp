/*
 * Runs the change from one scene to another: a timer on the transition adds up elapsed time,
 * reports progress and finally hands over to the director. start() has to run first, as it sets
 * the outgoing scene and the timer; finishOutgoing() later takes that scene off the stage. The
 * fade works from the elapsed time at each draw and does not use progress().
 */
#include "engine/scene/transition.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/director.h"
#include "engine/render/renderer.h"

namespace engine {

bool TransitionScene::initWithDuration(float duration, Scene* incoming) {
    if (!incoming || !Scene::init()) return false;
    duration_ = std::max(0.0f, duration);
    in_ = incoming;
    return true;
}

void TransitionScene::start(Scene* outgoing, bool destroyOutgoing) {
    out_ = outgoing;
    destroyOutgoing_ = destroyOutgoing;
    if (out_) out_->onExitTransitionDidStart();
    if (in_) in_->onEnter();
    elapsed_ = 0;
    // A zero duration gives t = 1 on the first tick, so the end still comes from the timer and not
    // from inside start().
    schedule(
        [this](float dt) {
            elapsed_ += dt;
            // Sixty steps of 1/60 s must end a one-second transition.
            float t = duration_ > 0 ? static_cast<float>(elapsed_ / duration_) : 1.0f;
            if (t > 1.0f - 1e-5f) t = 1.0f;
            progress(t);
            if (t >= 1.0f) Director::getInstance()->transitionFinished(this);
        },
        0, "transition");
}

void TransitionScene::finishOutgoing() {
    if (!out_) return;
    // The local reference keeps the scene alive through onExit() and cleanup(), and lets go of it
    // on return.
    RefPtr<Scene> out = std::move(out_);
    if (out->isRunning()) out->onExit();
    if (destroyOutgoing_) out->cleanup();
}

void TransitionScene::visit(Renderer& renderer, const AffineTransform& parentTransform) {
    drawScenes(renderer, parentTransform);
}

void TransitionScene::drawScenes(Renderer& renderer, const AffineTransform& parentTransform) {
    if (out_) out_->visit(renderer, parentTransform);
    if (in_) in_->visit(renderer, parentTransform);
}

std::string TransitionScene::describeExtra() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "transition=%.3f/%.3f", getElapsed(), duration_);
    return buf;
}

TransitionFade* TransitionFade::create(float duration, Scene* scene, const Color3B& color) {
    auto* t = new (std::nothrow) TransitionFade();
    if (t && t->initWithDuration(duration, scene)) {
        t->fadeColor_ = color;
        t->autorelease();
        return t;
    }
    delete t;
    return nullptr;
}

// Rises to full at half time, then falls: a quarter of the way through, cover is 0.5 and 0.5 * 255
// + 0.5 gives 128; halfway it is 255.
uint8_t TransitionFade::coverOpacity() const {
    float t = duration_ > 0 ? std::min(1.0f, getElapsed() / duration_) : 1.0f;
    float cover = t < 0.5f ? t * 2 : (1 - t) * 2;
    return static_cast<uint8_t>(std::clamp(cover, 0.0f, 1.0f) * 255 + 0.5f);
}

void TransitionFade::drawScenes(Renderer& renderer, const AffineTransform& parentTransform) {
    float t = duration_ > 0 ? getElapsed() / duration_ : 1.0f;
    // The scenes swap at the moment the cover is fully opaque, which hides the jump.
    Scene* shown = t < 0.5f ? out_.get() : in_.get();
    if (shown) shown->visit(renderer, parentTransform);
    // The cover of the fade colour over the whole window.
    Size win = Director::getInstance()->getWinSize();
    renderer.fillRect(parentTransform, Rect(0, 0, win.width, win.height),
                      Color4B{fadeColor_.r, fadeColor_.g, fadeColor_.b, coverOpacity()});
}

}  // namespace engine
