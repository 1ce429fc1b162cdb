/*
 * Fills an Animation's frame list and play settings, and hands out autoreleased instances. Frames
 * from a list, a file or a texture all pass through addSpriteFrame, which drops nulls, so the list
 * holds none. The delay and loop count go through the header's setters, which clamp them.
 */
#include "engine/textures/animation.h"

#include <new>

#include "engine/textures/texture_cache.h"

namespace engine {

bool Animation::initWithSpriteFrames(const std::vector<SpriteFrame*>& frames, float delayPerUnit, unsigned loops) {
    // Clearing first lets a second call replace the old frames instead of adding to them.
    frames_.clear();
    for (SpriteFrame* frame : frames) addSpriteFrame(frame);
    setDelayPerUnit(delayPerUnit);
    setLoops(loops);
    return true;
}

Animation* Animation::create() { return createAutoreleased(&Animation::init); }

Animation* Animation::createWithSpriteFrames(const std::vector<SpriteFrame*>& frames, float delayPerUnit,
                                             unsigned loops) {
    auto* animation = new (std::nothrow) Animation();
    if (animation && animation->initWithSpriteFrames(frames, delayPerUnit, loops))
        return static_cast<Animation*>(animation->autorelease());
    delete animation;
    return nullptr;
}

void Animation::addSpriteFrame(SpriteFrame* frame) {
    if (frame) frames_.emplace_back(frame);
}

bool Animation::addSpriteFrameWithFile(const std::string& fileName) {
    SpriteFrame* frame = SpriteFrame::createWithTexture(TextureCache::getInstance()->addImage(fileName));
    addSpriteFrame(frame);
    // addSpriteFrame drops null silently, so the pointer itself tells whether a frame was added.
    return frame != nullptr;
}

bool Animation::addSpriteFrameWithTexture(Texture2D* texture, const Rect& rect) {
    SpriteFrame* frame = SpriteFrame::createWithTexture(texture, rect);
    addSpriteFrame(frame);
    return frame != nullptr;
}

Animation* Animation::clone() const {
    auto* copy = new (std::nothrow) Animation();
    if (!copy) return nullptr;
    // The vector is copied but its RefPtrs share the SpriteFrame objects, so adding a frame to one
    // animation leaves the other's list alone.
    copy->frames_ = frames_;
    copy->delayPerUnit_ = delayPerUnit_;
    copy->loops_ = loops_;
    copy->restoreOriginalFrame_ = restoreOriginalFrame_;
    return static_cast<Animation*>(copy->autorelease());
}

}  // namespace engine
