/*
 * Runs the mascot as a chain of actions on itself, in which the last step of an idle move calls
 * back to choose the next. A touch on the picture breaks the chain and loops the drag animation
 * while moves shift only the y. Its end or cancel starts the spring-back, whose callback joins the
 * idle chain again. Taking or letting go of a touch first stops all actions, so nothing of the
 * earlier state runs on. The resting y and the pull limit start at 0 and have to be set before the
 * first pull.
 */
#include "widgets/tp_fukurou_sprite.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "app/native_manager.h"
#include "engine/actions/actions.h"
#include "engine/core/director.h"
#include "engine/events/event_dispatcher.h"
#include "engine/events/event_listener_touch.h"
#include "engine/textures/animation_cache.h"

namespace {

TPFukurouSprite::SeedClock seedClock = nullptr;

engine::Animation* findAnimation(const char* key) {
    return engine::AnimationCache::getInstance()->getAnimation(key);
}

}  // namespace

void TPFukurouSprite::setSeedClock(SeedClock clock) { seedClock = clock; }

TPFukurouSprite* TPFukurouSprite::create() {
    auto* sprite = new (std::nothrow) TPFukurouSprite;
    if (!sprite) return nullptr;
    if (!sprite->initFukurou()) {
        sprite->release();
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

bool TPFukurouSprite::initFukurou() {
    if (!initWithSpriteFrameName(kRestFrame)) return false;

    // Not swallowing: the wall and the screens under the mascot still hear
    // a touch that it takes.
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return onTouchBegan(t, e); };
    listener->onTouchMoved = [this](engine::Touch* t, engine::Event* e) { onTouchMoved(t, e); };
    listener->onTouchEnded = [this](engine::Touch* t, engine::Event* e) { onTouchEnded(t, e); };
    listener->onTouchCancelled = [this](engine::Touch* t, engine::Event* e) { onTouchCancelled(t, e); };
    engine::Director::getInstance()->getEventDispatcher().addEventListenerWithSceneGraphPriority(listener, this);

    // The move waits (paused) until the mascot is on stage.
    chooseIdleMove();
    return true;
}

bool TPFukurouSprite::onTouchBegan(engine::Touch* touch, engine::Event*) {
    if (!touch) return false;
    const engine::Vec2 location = touch->getLocation();
    // The parent covers the window from (0, 0): the frame's rectangle in the
    // parent is the one in the window.
    const engine::Size size = getContentSize();
    const engine::Vec2 anchor = getAnchorPoint();
    // The position marks the anchor, not a corner: at (1000, 700) with anchor (1, 1), a 100 x 200
    // frame covers x 900 to 1000 and y 500 to 700.
    const engine::Rect area(getPosition().x - size.width * anchor.x, getPosition().y - size.height * anchor.y,
                            size.width, size.height);
    if (!area.containsPoint(location)) return false;

    isDragging = true;
    if (delegate) delegate->fukurouDidStartTouch();
    touchStartPoint = location;
    // Also cancels a spring-back still under way; its callback would otherwise clear isDragging
    // and start an idle move in the middle of the new pull.
    stopAllActions();
    runForever(kDragKey);
    return true;
}

void TPFukurouSprite::onTouchMoved(engine::Touch* touch, engine::Event*) {
    if (!touch) return;
    // Only downwards, and no further than the limit.
    const float distance = std::max(std::min(touchStartPoint.y - touch->getLocation().y, fukurouMaxY), 0.0f);
    // Measured from the resting y, not from where the mascot is now. With rest 900, limit 200 and
    // a touch begun at y 600, a finger at 450 gives 750, one at 300 stops at 700, and one at 650
    // stays at 900.
    setPosition(engine::Vec2(getPosition().x, defaultYPos - distance));
    if (delegate) delegate->fukurouDidMoveWithDistance(distance);
}

void TPFukurouSprite::onTouchEnded(engine::Touch*, engine::Event*) {
    // The spring-back is already started when the delegate hears of the end, and getIsDragging
    // still answers true then.
    resetPosition();
    if (delegate) delegate->fukurouDidEndTouch();
    touchStartPoint = engine::Vec2();
}

void TPFukurouSprite::onTouchCancelled(engine::Touch* touch, engine::Event* event) { onTouchEnded(touch, event); }

void TPFukurouSprite::resetPosition() {
    stopAllActions();
    setSpriteFrame(kRestFrame);
    auto* move = engine::MoveTo::create(kSpringBackSeconds, engine::Vec2(getPosition().x, defaultYPos));
    runAction(engine::Sequence::create(engine::EaseElasticOut::create(move, kSpringBackPeriod),
                                       engine::CallFunc::create([this] { animationCompleted(); })));
    NativeManager::trackEvent("bookShelf", "minomushiDragged", "", 0);
}

void TPFukurouSprite::animationCompleted() {
    playAnimation();
    isDragging = false;
}

void TPFukurouSprite::playAnimation() {
    stopAllActions();
    setSpriteFrame(kRestFrame);
    chooseIdleMove();
}

void TPFukurouSprite::chooseIdleMove() {
    // Reseeded on each choice, so that two choices within a second agree.
    srand(static_cast<unsigned>(seedClock ? seedClock() : time(nullptr)));
    // 0 to 7 wink (8 in 12), 8 turns round (1 in 12), 9 to 11 sleep (3 in 12).
    const int r = rand() % 12;
    if (r >= 9)
        playSleepAnimation();
    else if (r == 8)
        playRoundAnimation();
    else
        playWinkAnimation();
}

void TPFukurouSprite::playIdleMove(const char* key, void (TPFukurouSprite::*then)()) {
    engine::Animation* animation = findAnimation(key);
    // With no action there is no callback either, so the idle chain rests here until a touch
    // starts it again.
    if (!animation) return;
    runAction(engine::Sequence::create(engine::DelayTime::create(kIdleDelaySeconds),
                                       engine::Animate::create(animation),
                                       engine::CallFunc::create([this, then] { (this->*then)(); })));
}

void TPFukurouSprite::playWinkAnimation() { playIdleMove(kWinkKey, &TPFukurouSprite::animationCompleted); }

void TPFukurouSprite::playRoundAnimation() { playIdleMove(kRoundKey, &TPFukurouSprite::animationCompleted); }

void TPFukurouSprite::playSleepAnimation() { playIdleMove(kCloseEyeKey, &TPFukurouSprite::closeEyeCompleted); }

// A repeat without end has no completion step, so no further idle move is chosen; the
// stopAllActions of the next touch ends the sleep.
void TPFukurouSprite::closeEyeCompleted() { runForever(kSleepKey); }

void TPFukurouSprite::runForever(const char* key) {
    engine::Animation* animation = findAnimation(key);
    if (!animation) return;
    runAction(engine::RepeatForever::create(engine::Animate::create(animation)));
}
