#pragma once
// The window the engine draws into: its size in pixels and the design
// resolution that screen code lays out in.
#include <string>

#include "engine/base/geometry.h"
#include "engine/base/ref.h"

namespace engine {

enum class ResolutionPolicy {
    EXACT_FIT,  // the design area is stretched onto the whole window
    SHOW_ALL,   // uniform scale, the whole design area visible
};

class GLView : public Ref {
public:
    static GLView* create(const std::string& name);
    const std::string& getViewName() const { return name_; }

    void setFrameSize(float width, float height);
    // Before a design size is set, the design size is the frame size.
    const Size& getFrameSize() const { return frame_; }
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    const Size& getDesignResolutionSize() const { return design_; }
    ResolutionPolicy getResolutionPolicy() const { return policy_; }
    // Window pixels per design unit.
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }

private:
    void updateScale();
    std::string name_;
    Size frame_{960, 640};
    Size design_{960, 640};
    bool designSet_ = false;
    ResolutionPolicy policy_ = ResolutionPolicy::EXACT_FIT;
    float scaleX_ = 1, scaleY_ = 1;
};

}  // namespace engine
