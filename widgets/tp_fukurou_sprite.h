#pragma once
// The owl mascot hanging from the top right corner of the main scene. Left
// alone it idles: after 3 s it winks or turns round and then chooses again,
// or it closes its eyes and sleeps until it is touched. A child can pull it
// down, up to a limit: while held it flaps and reports the pull to its
// listener; let go, it springs back with an elastic bounce and idles again.
// It shows only frames and animations of the preloaded sprite sheets.
// Main thread only.
//
// Use: TPFukurouSprite::create(), add it where its parent covers the window
// from (0, 0), then setDefaultYPos with the y it was placed at and
// setFukurouMaxY with the longest pull.
#include <ctime>

#include "engine/events/event.h"
#include "engine/events/touch.h"
#include "engine/scene/sprite.h"

// Hears the pulls of the mascot.
class TPFukurouSpriteDelegate {
public:
    virtual void fukurouDidStartTouch() = 0;
    // How far below its resting y the mascot is held, 0 to its limit.
    virtual void fukurouDidMoveWithDistance(float distance) = 0;
    virtual void fukurouDidEndTouch() = 0;

protected:
    ~TPFukurouSpriteDelegate() = default;
};

class TPFukurouSprite : public engine::Sprite {
public:
    static constexpr const char* kRestFrame = "mino_one_01.png";
    static constexpr const char* kWinkKey = "fukurouWinkAnimationKey";
    static constexpr const char* kRoundKey = "fukurouRoundAnimationKey";
    static constexpr const char* kCloseEyeKey = "fukurouCloseEyeAnimationKey";
    static constexpr const char* kSleepKey = "fukurouSleepAnimationKey";
    static constexpr const char* kDragKey = "fukurouDragAnimationKey";
    // The wait before each idle move.
    static constexpr float kIdleDelaySeconds = 3;
    static constexpr float kSpringBackSeconds = 0.7f;
    static constexpr float kSpringBackPeriod = 0.3f;

    // Autoreleased; null when the resting frame is not loaded.
    static TPFukurouSprite* create();

    const char* kindName() const override { return "TPFukurouSprite"; }

    // Not retained: the listener must outlive the mascot or clear itself.
    virtual TPFukurouSpriteDelegate* getDelegate() const { return delegate; }
    virtual void setDelegate(TPFukurouSpriteDelegate* listener) { delegate = listener; }
    // The y of the resting position.
    virtual float getDefaultYPos() const { return defaultYPos; }
    virtual void setDefaultYPos(float y) { defaultYPos = y; }
    // True from a taken touch until the spring-back has ended.
    virtual bool getIsDragging() const { return isDragging; }

    // Touches in window coordinates. Began takes a touch on the mascot's
    // picture; none of them keeps the touch from other listeners.
    virtual bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    virtual void onTouchMoved(engine::Touch* touch, engine::Event* event);
    virtual void onTouchEnded(engine::Touch* touch, engine::Event* event);
    virtual void onTouchCancelled(engine::Touch* touch, engine::Event* event);

    void setFukurouMaxY(float maxY) { fukurouMaxY = maxY; }
    float getFukurouMaxY() const { return fukurouMaxY; }
    engine::Vec2 getTouchStartPoint() const { return touchStartPoint; }

    // Stops everything, shows the resting frame and springs back to the
    // resting y; then a new idle choice.
    void resetPosition();
    // The spring-back or an idle move ended: a new idle choice; no longer
    // dragging.
    void animationCompleted();
    // Resting frame and a new idle choice.
    void playAnimation();
    // The idle moves; each does nothing when its animation is not loaded.
    void playWinkAnimation();
    void playRoundAnimation();
    void playSleepAnimation();
    // The eyes are shut: sleep until touched.
    void closeEyeCompleted();

    // The clock the idle choice seeds the process-wide generator from (in
    // seconds); null: std::time. For tests that need a known choice.
    using SeedClock = std::time_t (*)();
    static void setSeedClock(SeedClock clock);

protected:
    TPFukurouSprite() = default;
    bool initFukurou();

private:
    // Reseeds the process-wide generator from the clock and starts one of the
    // idle moves.
    void chooseIdleMove();
    // Runs the animation of this key for ever; nothing when it is missing.
    void runForever(const char* key);
    void playIdleMove(const char* key, void (TPFukurouSprite::*then)());

    TPFukurouSpriteDelegate* delegate = nullptr;
    float defaultYPos = 0;
    bool isDragging = false;
    engine::Vec2 touchStartPoint;
    float fukurouMaxY = 0;
};
