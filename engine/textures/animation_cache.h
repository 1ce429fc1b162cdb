#pragma once
// The shared animations, by key. Main thread only.
#include <map>
#include <string>

#include "engine/base/ref_ptr.h"
#include "engine/textures/animation.h"

namespace engine {

class AnimationCache {
public:
    static AnimationCache* getInstance();
    static void destroyInstance();

    // Replaces an animation of the same key. Null is ignored.
    void addAnimation(Animation* animation, const std::string& key);
    // Null when there is none.
    Animation* getAnimation(const std::string& key) const;
    void removeAnimation(const std::string& key);
    void removeAllAnimations();
    size_t getAnimationCount() const { return animations_.size(); }

private:
    AnimationCache() = default;
    std::map<std::string, RefPtr<Animation>> animations_;
};

}  // namespace engine
