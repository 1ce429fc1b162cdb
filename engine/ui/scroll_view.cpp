/*
 * Scrolls a container node inside a view by moving the container's position, which is the content
 * offset. A drag moves it with the finger and records the latest movements; at the release
 * finishDrag turns them into a fling, a bounce back into range or a finish notice. Flings and
 * animations run as scheduled steps, and stopScrolling ends both. Apart from the reset in
 * setContainer, the offset is changed through moveContainer, which also tells the delegate. A
 * delegate may release the view, so methods that go on after a notice hold a reference to it.
 */
#include "engine/ui/scroll_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "engine/core/director.h"
#include "engine/ui/touch_target.h"

namespace engine {

namespace {

// Two keys, so that one kind of movement can be unscheduled without touching the other.
constexpr const char* kFlingKey = "ScrollView.fling";
constexpr const char* kAnimationKey = "ScrollView.animate";

unsigned currentFrame() { return Director::getInstance()->getTotalFrames(); }

// Moves `offset` by `delta` towards [low, high]; the part of the movement
// that lies past a limit counts only by the resistance.
float resisted(float offset, float delta, float low, float high) {
    float target = offset + delta;
    if (delta > 0) {
        // From offset -10 with delta 30 and high 0, the target is 20: the first 10 are free and
        // the other 20 are scaled by the resistance. When the offset is already past the limit,
        // free is the offset itself and the whole delta is scaled. Only the limit ahead counts, so
        // moving back into range is not slowed.
        float free = std::max(offset, std::min(target, high));
        return free + (target - free) * ScrollView::kOverscrollResistance;
    }
    if (delta < 0) {
        float free = std::min(offset, std::max(target, low));
        return free + (target - free) * ScrollView::kOverscrollResistance;
    }
    return offset;
}

// Fast at first, then slowing: t = 0.5 gives 0.75.
float easeOut(float t) { return 1 - (1 - t) * (1 - t); }

}  // namespace

ScrollView::ScrollView() : listener_(makeForwardingTouchListener(this, false)) {}

ScrollView::~ScrollView() = default;

ScrollView* ScrollView::create() {
    auto* view = new (std::nothrow) ScrollView();
    if (view && view->init()) return static_cast<ScrollView*>(view->autorelease());
    delete view;
    return nullptr;
}

ScrollView* ScrollView::create(const Size& viewSize, Node* container) {
    auto* view = new (std::nothrow) ScrollView();
    if (view && view->initWithViewSize(viewSize, container)) return static_cast<ScrollView*>(view->autorelease());
    delete view;
    return nullptr;
}

bool ScrollView::init() { return initWithViewSize(Director::getInstance()->getWinSize()); }

bool ScrollView::initWithViewSize(const Size& viewSize, Node* container) {
    if (!Layer::init()) return false;
    setIgnoreAnchorPointForPosition(false);
    setAnchorPoint({0, 0});
    setViewSize(viewSize);
    if (!container) {
        // The default container is as large as the view, so there is nothing to scroll until
        // setContentSize makes it larger.
        container = Node::create();
        container->setContentSize(viewSize);
    }
    setContainer(container);
    registerTouchListener(listener_.get(), this);
    return true;
}

void ScrollView::onEnter() {
    registerTouchListener(listener_.get(), this);  // dropped by a removal with cleanup
    Layer::onEnter();
}

void ScrollView::onExit() {
    // The drag is dropped without finishDrag, so no bounce back starts and no finish notice is
    // sent. A fling or an animation keeps its state here; cleanup() stops those as well.
    tracking_ = false;
    touchMoved_ = false;
    samples_.clear();
    Layer::onExit();
}

void ScrollView::cleanup() {
    tracking_ = false;
    touchMoved_ = false;
    samples_.clear();
    stopScrolling();
    Layer::cleanup();
}

std::string ScrollView::describeExtra() const {
    // Indexed by the integer value of direction_, so the order must match the enum's.
    static const char* const kDirections[] = {"none", "horizontal", "vertical", "both"};
    Size content = getContentSize();
    Vec2 offset = getContentOffset();
    char buf[200];
    std::snprintf(buf, sizeof buf, "view=(%gx%g) content=(%gx%g) offset=(%g,%g) direction=%s bounce=%d clip=%d",
                  static_cast<double>(size_.width), static_cast<double>(size_.height),
                  static_cast<double>(content.width), static_cast<double>(content.height),
                  static_cast<double>(offset.x), static_cast<double>(offset.y),
                  kDirections[static_cast<int>(direction_)], bounceable_ ? 1 : 0, clipping_ ? 1 : 0);
    std::string out = buf;
    if (tracking_) out += " dragging";
    if (flinging_) out += " flinging";
    if (animating_) out += " animating";
    return out;
}

// --- geometry

void ScrollView::setViewSize(const Size& size) { Node::setContentSize(size); }

void ScrollView::setContainer(Node* container) {
    if (!container || container == container_.get()) return;
    // The old container goes with its children; they are not moved to the new one. The parent test
    // covers a container that was already taken out of the view.
    if (container_ && container_->getParent() == this) Layer::removeChild(container_.get(), true);
    container_ = container;
    container->setIgnoreAnchorPointForPosition(false);
    container->setAnchorPoint({0, 0});
    container->setPosition(0, 0);
    Layer::addChild(container, 0);
}

void ScrollView::setContentSize(const Size& size) {
    // Layer::init sets a size before there is a container: that is the view's.
    if (!container_) {
        Node::setContentSize(size);
        return;
    }
    container_->setContentSize(size);
}

// Once there is a container this is the size of the content, not of the view; the code here reads
// size_ when it means the view.
const Size& ScrollView::getContentSize() const { return container_ ? container_->getContentSize() : size_; }

void ScrollView::setTouchEnabled(bool on) {
    touchEnabled_ = on;
    // Ends a drag like a cancelled touch: no fling, but content pulled past a limit still bounces
    // back.
    if (!on) cleanTouches();
}

// --- offset

Vec2 ScrollView::getContentOffset() const { return container_ ? container_->getPosition() : Vec2(); }

Vec2 ScrollView::minContainerOffset() const {
    if (!container_) return {};
    const Size& content = container_->getContentSize();
    // For a view 320 wide and content 800 wide at scale 1 this is -480, where the right edges of
    // the two meet. Content smaller than the view gives a positive value.
    return {size_.width - content.width * container_->getScaleX(),
            size_.height - content.height * container_->getScaleY()};
}

Vec2 ScrollView::maxContainerOffset() const { return {0, 0}; }

Vec2 ScrollView::rangeLow() const { return minContainerOffset(); }

Vec2 ScrollView::rangeHigh() const {
    Vec2 low = minContainerOffset(), high = maxContainerOffset();
    // Keeps low from exceeding high, as std::clamp requires. Content 200 wide in a view of 320
    // gives 120 for both, so it cannot scroll and rests against the right edge, or the top one on
    // the y axis.
    return {std::max(low.x, high.x), std::max(low.y, high.y)};
}

Vec2 ScrollView::clampOffset(Vec2 offset) const {
    Vec2 low = rangeLow(), high = rangeHigh();
    return {std::clamp(offset.x, low.x, high.x), std::clamp(offset.y, low.y, high.y)};
}

bool ScrollView::isOutOfRange() const {
    Vec2 offset = getContentOffset();
    // clampOffset returns an offset within range unchanged, so an exact comparison is enough.
    return !(clampOffset(offset) == offset);
}

Vec2 ScrollView::allowed(Vec2 v) const {
    bool h = direction_ == Direction::HORIZONTAL || direction_ == Direction::BOTH;
    bool vert = direction_ == Direction::VERTICAL || direction_ == Direction::BOTH;
    return {h ? v.x : 0, vert ? v.y : 0};
}

void ScrollView::moveContainer(const Vec2& offset, bool always) {
    if (!container_) return;
    // A NaN or infinite position would carry over into each offset worked out from it, so the move
    // is dropped.
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y)) return;
    bool changed = !(container_->getPosition() == offset);
    container_->setPosition(offset);
    // `always` is for changes asked for by code, which are reported even when nothing moved; drags
    // and scheduled steps report only real movement.
    if (changed || always) notifyDidScroll();
}

void ScrollView::setContentOffset(const Vec2& offset, bool animated) {
    if (animated) {
        setContentOffsetInDuration(offset, kAnimatedScrollDuration);
        return;
    }
    stopScrolling();
    // A bounceable view takes an offset outside the range as it is, and no bounce back is started
    // for it.
    moveContainer(bounceable_ ? offset : clampOffset(offset), true);
}

void ScrollView::setContentOffsetInDuration(const Vec2& offset, float duration) {
    stopScrolling();
    Vec2 target = bounceable_ ? offset : clampOffset(offset);
    if (!std::isfinite(target.x) || !std::isfinite(target.y)) return;
    // Written this way to catch NaN too; animationStep divides by the duration.
    if (!(duration > 0)) {
        RefPtr<ScrollView> self(this);
        moveContainer(target, true);
        notifyFinished();
        return;
    }
    startAnimation(target, duration);
}

void ScrollView::startAnimation(const Vec2& target, float duration) {
    animating_ = true;
    // The start is fixed here, so each step is worked out from the two ends and rounding does not
    // add up.
    animFrom_ = getContentOffset();
    animTo_ = target;
    animDuration_ = duration;
    animElapsed_ = 0;
    schedule([this](float dt) { animationStep(dt); }, 0, kAnimationKey);
}

void ScrollView::animationStep(float dt) {
    if (!animating_) return;
    RefPtr<ScrollView> self(this);
    animElapsed_ += dt;
    // The tolerance keeps rounding in the summed dt from costing an extra step.
    bool done = animElapsed_ >= animDuration_ - 1e-5;
    float t = done ? 1.0f : easeOut(static_cast<float>(animElapsed_ / animDuration_));
    if (done) {
        // Ended before the notices below, so a new animation started by the delegate is not undone
        // here.
        animating_ = false;
        unschedule(kAnimationKey);
    }
    // The last step uses the target itself, so the content lands on it exactly.
    moveContainer(done ? animTo_ : animFrom_ + (animTo_ - animFrom_) * t, false);
    if (done) notifyFinished();
}

void ScrollView::stopScrolling() {
    // A movement that is cut short here sends no finish notice.
    if (flinging_) {
        flinging_ = false;
        velocity_ = {};
        unschedule(kFlingKey);
    }
    if (animating_) {
        animating_ = false;
        unschedule(kAnimationKey);
    }
}

// --- fling

void ScrollView::startFling(const Vec2& velocity) {
    flinging_ = true;
    velocity_ = velocity;
    flingTime_ = 0;
    schedule([this](float dt) { flingStep(dt); }, 0, kFlingKey);
}

void ScrollView::flingStep(float dt) {
    if (!flinging_) return;
    RefPtr<ScrollView> self(this);
    // velocity_ is in points per frame of kFrameTime. A step of twice that time counts as 2
    // frames: it moves twice as far, and the decay factors are squared.
    float frames = dt / kFrameTime;
    // Applied on each step, so a change of direction_ during the fling takes effect at once.
    velocity_ = allowed(velocity_);
    if (!std::isfinite(velocity_.x) || !std::isfinite(velocity_.y)) velocity_ = {};
    Vec2 offset = getContentOffset();
    Vec2 low = rangeLow(), high = rangeHigh();
    auto axis = [&](float& pos, float& speed, float lo, float hi) {
        pos += speed * frames;
        if (pos >= lo && pos <= hi) return;
        // Past a limit, a view that does not bounce stops there on this axis. A bounceable one
        // runs on with an extra slowdown, on top of the decay below, until endFling brings it
        // back.
        if (!bounceable_) {
            pos = std::clamp(pos, lo, hi);
            speed = 0;
        } else {
            speed *= std::pow(kOverscrollDeceleration, frames);
        }
    };
    axis(offset.x, velocity_.x, low.x, high.x);
    axis(offset.y, velocity_.y, low.y, high.y);
    float keep = std::pow(kDeceleration, frames);
    velocity_ = velocity_ * keep;
    flingTime_ += dt;
    moveContainer(offset, false);
    if (!flinging_) return;  // the delegate stopped it
    bool slow = std::abs(velocity_.x) < kStopSpeed && std::abs(velocity_.y) < kStopSpeed;
    // The time limit ends a fling even when its speed is still above kStopSpeed.
    if (slow || flingTime_ >= kMaxFlingSeconds - 1e-4f) endFling();
}

void ScrollView::endFling() {
    flinging_ = false;
    velocity_ = {};
    unschedule(kFlingKey);
    // When the content has to bounce back, the finish notice is left to the end of that animation,
    // so it is sent once.
    if (bounceable_ && isOutOfRange()) {
        startAnimation(clampOffset(getContentOffset()), kBounceBackDuration);
    } else {
        notifyFinished();
    }
}

// --- zoom

float ScrollView::getZoomScale() const { return container_ ? container_->getScaleX() : 1.0f; }

void ScrollView::setZoomScale(float scale) {
    if (!container_ || !std::isfinite(scale)) return;
    // The limits are put in order first, since std::clamp needs the lower one first.
    scale = std::clamp(scale, std::min(minScale_, maxScale_), std::max(minScale_, maxScale_));
    float old = container_->getScaleX();
    // A scale of zero is refused because the next call divides by the old scale.
    if (scale == old || !(scale > 0)) return;
    RefPtr<ScrollView> self(this);
    Vec2 centre{size_.width / 2, size_.height / 2};
    Vec2 offset = getContentOffset();
    // The content point at the view's centre stays there. With a view 300 wide, offset -50 and
    // scale 1 to 2, that point is 200 and the new offset is 150 - 400 = -250. The result is not
    // clamped to the range.
    Vec2 inContent = (centre - offset) / old;
    container_->setScale(scale);
    moveContainer(centre - inContent * scale, true);
    notifyDidZoom();
}

// --- touches

bool ScrollView::isPointInView(const Vec2& worldPoint) const {
    return Rect(0, 0, size_.width, size_.height).containsPoint(convertToNodeSpace(worldPoint));
}

bool ScrollView::onTouchBegan(Touch* touch, Event*) {
    if (!touchEnabled_ || tracking_ || !container_ || !isShownOnStage(this)) return false;
    if (!isPointInView(touch->getLocation())) return false;
    // A touch halts a fling or a bounce back where it is. If that is out of range, finishDrag
    // starts the bounce back again, even when the finger never moved.
    stopScrolling();
    tracking_ = true;
    touchMoved_ = false;
    touchId_ = touch->getId();
    // Points are kept in the view's own space, as the offset is, so a scaled view still follows
    // the finger.
    lastPoint_ = convertToNodeSpace(touch->getLocation());
    samples_.clear();
    return true;
}

void ScrollView::onTouchMoved(Touch* touch, Event*) {
    if (!tracking_ || touch->getId() != touchId_) return;
    Vec2 point = convertToNodeSpace(touch->getLocation());
    Vec2 delta = allowed(point - lastPoint_);
    lastPoint_ = point;
    if (delta == Vec2()) return;

    unsigned frame = currentFrame();
    // Recorded before resistance or clamping, so the fling speed follows the finger and not the
    // slowed content. The sample just added has age 0, which ends the loop below before the queue
    // is empty, given a kVelocityFrames of at least 1.
    samples_.push_back({frame, delta});
    while (frame - samples_.front().frame >= static_cast<unsigned>(kVelocityFrames)) samples_.pop_front();

    Vec2 offset = getContentOffset();
    Vec2 next = offset + delta;
    if (bounceable_) {
        Vec2 low = rangeLow(), high = rangeHigh();
        next = {resisted(offset.x, delta.x, low.x, high.x), resisted(offset.y, delta.y, low.y, high.y)};
    } else {
        next = clampOffset(next);
    }
    // Against a limit without bounce nothing moves and touchMoved_ is not set, so a drag that only
    // pushes there ends without a fling or a notice.
    if (next == offset) return;
    RefPtr<ScrollView> self(this);
    touchMoved_ = true;
    moveContainer(next, false);
    notifyDragMoved();
}

void ScrollView::finishDrag(bool allowFling) {
    // The drag state is copied and cleared first, so a delegate called from here sees the drag as
    // over.
    bool moved = touchMoved_;
    tracking_ = false;
    touchMoved_ = false;
    Vec2 velocity;
    if (allowFling && moved && !samples_.empty()) {
        unsigned now = currentFrame();
        Vec2 sum;
        unsigned oldest = now;
        for (size_t i = 0; i < samples_.size(); ++i) {
            const Sample& s = samples_[i];
            // Samples are otherwise trimmed only when the finger moves. After a long enough rest
            // all of them are skipped here, the sum stays zero and no fling starts.
            if (now - s.frame >= static_cast<unsigned>(kVelocityFrames)) continue;
            sum += s.delta;
            oldest = std::min(oldest, s.frame);
        }
        // An average over the frames from the oldest sample used to the release, both included.
        // Deltas of 6 and 4 in frames 10 and 11, released in frame 12, give 10 / 3, about 3.3
        // points per frame, if the window reaches that far back.
        velocity = allowed(sum / static_cast<float>(now - oldest + 1));
    }
    samples_.clear();
    bool fast = std::abs(velocity.x) >= kStopSpeed || std::abs(velocity.y) >= kStopSpeed;
    if (allowFling && moved && fast) {
        startFling(velocity);
    } else if (bounceable_ && isOutOfRange()) {
        startAnimation(clampOffset(getContentOffset()), kBounceBackDuration);
    } else if (allowFling && moved) {
        notifyFinished();
    }
}

void ScrollView::onTouchEnded(Touch* touch, Event*) {
    if (!tracking_ || touch->getId() != touchId_) return;
    RefPtr<ScrollView> self(this);
    finishDrag(true);
}

void ScrollView::onTouchCancelled(Touch* touch, Event*) {
    if (!tracking_ || touch->getId() != touchId_) return;
    finishDrag(false);
}

void ScrollView::cleanTouches() {
    if (!tracking_) return;
    finishDrag(false);
}

// --- children

void ScrollView::addChild(Node* child) { addChild(child, child ? child->getLocalZOrder() : 0); }

void ScrollView::addChild(Node* child, int localZOrder) {
    // Nodes added to the view go into the container and so scroll with it. Only the container
    // itself, or a node added before there is one, becomes a child of the view.
    if (container_ && child != container_.get()) {
        container_->addChild(child, localZOrder);
    } else {
        Layer::addChild(child, localZOrder);
    }
}

void ScrollView::addChild(Node* child, int localZOrder, int tag) {
    if (container_ && child != container_.get()) {
        container_->addChild(child, localZOrder, tag);
    } else {
        Layer::addChild(child, localZOrder, tag);
    }
}

void ScrollView::addChild(Node* child, int localZOrder, const std::string& name) {
    if (container_ && child != container_.get()) {
        container_->addChild(child, localZOrder, name);
    } else {
        Layer::addChild(child, localZOrder, name);
    }
}

void ScrollView::removeChild(Node* child, bool cleanup) {
    // Goes by the actual parent, so a direct child of the view, such as the container, can still
    // be removed through Layer.
    if (child && container_ && child->getParent() == container_.get()) {
        container_->removeChild(child, cleanup);
    } else {
        Layer::removeChild(child, cleanup);
    }
}

void ScrollView::removeAllChildrenWithCleanup(bool cleanup) {
    // Empties the container but keeps it, so the view can be filled again.
    if (container_) container_->removeAllChildrenWithCleanup(cleanup);
}

// --- notifications

void ScrollView::notifyDidScroll() {
    if (ScrollViewDelegate* d = delegate_.get()) d->scrollViewDidScroll(this);
}
void ScrollView::notifyDidZoom() {
    if (ScrollViewDelegate* d = delegate_.get()) d->scrollViewDidZoom(this);
}
void ScrollView::notifyFinished() {
    if (ScrollViewDelegate* d = delegate_.get()) d->scrollViewScrollingFinished(this);
}
void ScrollView::notifyDragMoved() {
    if (ScrollViewDelegate* d = delegate_.get()) d->scrollViewDragMoved(this);
}

}  // namespace engine
