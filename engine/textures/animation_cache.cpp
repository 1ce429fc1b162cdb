/*
 * Keeps animations alive by key in one lazily created instance: the map's RefPtrs hold them, and
 * lookups return borrowed pointers.
 */
#include "engine/textures/animation_cache.h"

namespace engine {

namespace {
AnimationCache* g_instance = nullptr;
}

AnimationCache* AnimationCache::getInstance() {
    if (!g_instance) g_instance = new AnimationCache();
    return g_instance;
}

void AnimationCache::destroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

void AnimationCache::addAnimation(Animation* animation, const std::string& key) {
    if (animation) animations_[key] = animation;
}

Animation* AnimationCache::getAnimation(const std::string& key) const {
    auto it = animations_.find(key);
    return it == animations_.end() ? nullptr : it->second.get();
}

void AnimationCache::removeAnimation(const std::string& key) { animations_.erase(key); }

void AnimationCache::removeAllAnimations() {
    // The local holds the references until the function ends, so they are released when
    // animations_ is already empty, and a destructor that reaches the cache finds no half-cleared
    // map.
    auto old = std::move(animations_);
    animations_.clear();
}

}  // namespace engine
