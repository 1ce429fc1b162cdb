#pragma once
// A frame animation: sprite frames shown one after another, each for
// delayPerUnit seconds, the whole sequence played `loops` times. The
// Animate action plays it on a sprite.
#include <string>
#include <vector>

#include "engine/base/geometry.h"
#include "engine/base/ref.h"
#include "engine/base/ref_ptr.h"
#include "engine/textures/sprite_frame.h"

namespace engine {

class Texture2D;

class Animation : public Ref {
public:
    Animation() = default;

    bool init() { return true; }
    // Null frames are left out. `loops` below 1 counts as 1.
    bool initWithSpriteFrames(const std::vector<SpriteFrame*>& frames, float delayPerUnit, unsigned loops = 1);

    // Autoreleased.
    static Animation* create();
    static Animation* createWithSpriteFrames(const std::vector<SpriteFrame*>& frames, float delayPerUnit = 0,
                                             unsigned loops = 1);

    void addSpriteFrame(SpriteFrame* frame);  // null is ignored
    // The whole picture of a file (through the texture cache); false when it does not load.
    bool addSpriteFrameWithFile(const std::string& fileName);
    // `rect` in points.
    bool addSpriteFrameWithTexture(Texture2D* texture, const Rect& rect);

    const std::vector<RefPtr<SpriteFrame>>& getFrames() const { return frames_; }
    size_t getFrameCount() const { return frames_.size(); }

    float getDelayPerUnit() const { return delayPerUnit_; }
    void setDelayPerUnit(float seconds) { delayPerUnit_ = seconds > 0 ? seconds : 0; }
    unsigned getLoops() const { return loops_; }
    void setLoops(unsigned loops) { loops_ = loops < 1 ? 1 : loops; }
    // Whether the sprite goes back to the frame it showed before, when the
    // animation stops.
    bool getRestoreOriginalFrame() const { return restoreOriginalFrame_; }
    void setRestoreOriginalFrame(bool restore) { restoreOriginalFrame_ = restore; }

    // One pass through the frames: frames x delay.
    float getDuration() const { return static_cast<float>(frames_.size()) * delayPerUnit_; }

    Animation* clone() const;  // autoreleased; shares the frames

private:
    std::vector<RefPtr<SpriteFrame>> frames_;
    float delayPerUnit_ = 0;
    unsigned loops_ = 1;
    bool restoreOriginalFrame_ = false;
};

}  // namespace engine
