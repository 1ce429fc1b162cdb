#pragma once
// Scene transitions. While one runs it is the running scene and draws the
// outgoing and the incoming scene itself; touches are off until it ends.
#include "engine/base/ref_ptr.h"
#include "engine/scene/scene.h"

namespace engine {

class TransitionScene : public Scene {
public:
    const char* kindName() const override { return "TransitionScene"; }
    std::string describeExtra() const override;

    Scene* getInScene() const { return in_.get(); }
    Scene* getOutScene() const { return out_.get(); }
    float getDuration() const { return duration_; }
    float getElapsed() const { return static_cast<float>(elapsed_); }

    // Called by the director when the transition becomes the running scene.
    // The incoming scene has entered (onEnter) by then.
    virtual void start(Scene* outgoing, bool destroyOutgoing);
    // The outgoing scene exits; on a replace it is cleaned up and dropped.
    void finishOutgoing();

    void visit(Renderer& renderer, const AffineTransform& parentTransform) override;

protected:
    bool initWithDuration(float duration, Scene* incoming);
    // Progress 0..1 of the transition.
    virtual void progress(float /*t*/) {}
    virtual void drawScenes(Renderer& renderer, const AffineTransform& parentTransform);

    RefPtr<Scene> in_, out_;
    float duration_ = 0;
    double elapsed_ = 0;
    bool destroyOutgoing_ = true;
};

// Fades the outgoing scene to a colour over the first half, then the
// incoming scene from it over the second half.
class TransitionFade : public TransitionScene {
public:
    static constexpr float kDefaultDuration = 1.0f;
    static TransitionFade* create(float duration, Scene* scene, const Color3B& color = Color3B::BLACK);
    const char* kindName() const override { return "TransitionFade"; }
    // The cover's opacity at this point of the fade (0..255).
    uint8_t coverOpacity() const;
    const Color3B& getFadeColor() const { return fadeColor_; }

protected:
    void drawScenes(Renderer& renderer, const AffineTransform& parentTransform) override;
    Color3B fadeColor_;
};

}  // namespace engine
