#pragma once
// A window onto a larger container node that a finger drags around.
//
// Geometry: the scroll view's own content box is its view (getViewSize); the
// container is its child, placed by its lower-left corner, and the content
// offset is the container's position in the view's space. The content size
// is the container's size: setContentSize and getContentSize on a
// ScrollView (not through a Node pointer) speak of the container. Children
// added to the scroll view go into the container. The view is placed by its
// anchor point, (0, 0) at first.
//
// Offsets: the largest is (0, 0) (the container's lower-left corner at the
// view's), the smallest view size - content size x zoom scale. When the
// content is smaller than the view on an axis, the smallest is the only
// offset allowed on it (the content's top or right edge at the view's).
//
// Touches: a one-by-one listener that never swallows takes a touch that
// begins inside the view (the view and all its ancestors visible) and that
// no other drag of this view holds. Each move shifts the content by the
// finger's movement along the allowed direction; with bouncing off the
// offset stays within the limits, with bouncing on it may pass them with
// half the finger's movement and eases back on release. On release the
// speed of the last few frames of movement carries the content on (a
// fling): each 1/60 s step moves it by the velocity and multiplies the
// velocity by kDeceleration; the fling stops below kStopSpeed points per
// frame, at a limit when bouncing is off, and after kMaxFlingSeconds at
// most. All of it runs on the scheduler, so equal frame steps give equal
// results. A touch that begins in the view stops a running fling or
// animated scroll without a notification.
//
// Notifications to the delegate, in the order of ScrollViewDelegate: did
// scroll after every offset change (setContentOffset always, even to the
// same offset), drag moved after each move of a drag that moved the content,
// scrolling finished when a fling or an animated scroll (also the ease back)
// comes to rest, or at the release of a drag that moved the content when
// nothing is left to run; it comes once per such release.
#include <array>
#include <cstddef>
#include <string>

#include "engine/base/ref_ptr.h"
#include "engine/base/trackable.h"
#include "engine/events/event.h"
#include "engine/events/event_listener_touch.h"
#include "engine/events/touch.h"
#include "engine/scene/layer.h"
#include "engine/ui/scroll_view_delegate.h"

namespace engine {

class ScrollView : public Layer {
public:
    enum class Direction { NONE, HORIZONTAL, VERTICAL, BOTH };

    static constexpr float kFrameTime = 1.0f / 60;
    static constexpr float kDeceleration = 0.95f;         // velocity kept per 1/60 s
    static constexpr float kStopSpeed = 0.5f;             // points per 1/60 s
    static constexpr float kOverscrollDeceleration = 0.5f;  // extra, per 1/60 s, past a limit
    static constexpr float kOverscrollResistance = 0.5f;  // share of the finger's movement past a limit
    static constexpr int kVelocityFrames = 4;             // frames of movement that make the release speed
    static constexpr float kMaxFlingSeconds = 10.0f;
    static constexpr float kAnimatedScrollDuration = 0.15f;
    static constexpr float kBounceBackDuration = 0.2f;

    ScrollView();
    ~ScrollView() override;
    // Autoreleased. Without a container the view makes an empty one of the
    // view's size. The window's size without a view size.
    static ScrollView* create();
    static ScrollView* create(const Size& viewSize, Node* container = nullptr);
    bool init() override;
    virtual bool initWithViewSize(const Size& viewSize, Node* container = nullptr);
    const char* kindName() const override { return "ScrollView"; }
    std::string describeExtra() const override;

    // --- geometry
    void setViewSize(const Size& size);
    const Size& getViewSize() const { return size_; }
    // Replaces the container (the old one is removed with cleanup); null is
    // refused. The new one is placed by its lower-left corner at (0, 0).
    void setContainer(Node* container);
    Node* getContainer() const { return container_.get(); }
    void setContentSize(const Size& size) override;
    const Size& getContentSize() const;

    void setDirection(Direction direction) { direction_ = direction; }
    Direction getDirection() const { return direction_; }
    void setBounceable(bool on) { bounceable_ = on; }
    bool isBounceable() const { return bounceable_; }
    void setClippingToBounds(bool on) { clipping_ = on; }
    bool isClippingToBounds() const { return clipping_; }
    void setTouchEnabled(bool on);
    bool isTouchEnabled() const { return touchEnabled_; }

    void setDelegate(ScrollViewDelegate* delegate) { delegate_ = delegate; }
    // Null once the delegate is destroyed.
    ScrollViewDelegate* getDelegate() const { return delegate_.get(); }

    // --- offset
    // Without animation the offset is set at once (within the limits when
    // bouncing is off) and did-scroll follows; a running fling or animated
    // scroll stops. Animated: over kAnimatedScrollDuration.
    void setContentOffset(const Vec2& offset, bool animated = false);
    // Eases to the offset over `duration` s (at once for 0 or less), then
    // scrolling finished.
    void setContentOffsetInDuration(const Vec2& offset, float duration);
    Vec2 getContentOffset() const;
    Vec2 minContainerOffset() const;
    Vec2 maxContainerOffset() const;

    // --- zoom: the container's scale, kept within the limits, about the
    // view's centre; did-scroll then did-zoom.
    void setZoomScale(float scale);
    float getZoomScale() const;
    void setMinScale(float scale) { minScale_ = scale; }
    void setMaxScale(float scale) { maxScale_ = scale; }

    // --- state
    // A touch of this view is down.
    bool isDragging() const { return tracking_; }
    // The current drag has moved the content.
    bool isTouchMoved() const { return touchMoved_; }
    bool isFlinging() const { return flinging_; }
    bool isAnimatingScroll() const { return animating_; }
    const Vec2& getFlingVelocity() const { return velocity_; }
    // Stops a fling or an animated scroll where it is, without a notification.
    void stopScrolling();
    // Whether a world point lies inside the view.
    bool isPointInView(const Vec2& worldPoint) const;

    // --- touches. Overridable; call the base to keep the drag.
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    // Forgets the touch being tracked: the drag ends without a fling (an
    // overscrolled view still eases back); later events of that touch are
    // ignored.
    void cleanTouches();

    // --- children go into the container
    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    // Empties the container; the container stays.
    void removeAllChildrenWithCleanup(bool cleanup) override;

    void onEnter() override;
    // Leaving the stage forgets the touch in progress (a fling or animated
    // scroll resumes when the view is back); a cleanup also stops them.
    void onExit() override;
    void cleanup() override;
    void visit(Renderer& renderer, const AffineTransform& parentTransform) override;

private:
    struct Sample {
        unsigned frame;
        Vec2 delta;
    };
    // The newest movements of a drag, at most kCapacity, kept in place: a
    // drag allocates nothing per move.
    class SampleRing {
    public:
        static constexpr size_t kCapacity = 64;
        bool empty() const { return count_ == 0; }
        size_t size() const { return count_; }
        const Sample& front() const { return items_[first_]; }
        const Sample& operator[](size_t i) const { return items_[(first_ + i) % kCapacity]; }
        // A full ring lets its oldest go.
        void push_back(const Sample& sample) {
            if (count_ == kCapacity) pop_front();
            items_[(first_ + count_) % kCapacity] = sample;
            ++count_;
        }
        void pop_front() {
            first_ = (first_ + 1) % kCapacity;
            --count_;
        }
        void clear() { first_ = count_ = 0; }

    private:
        std::array<Sample, kCapacity> items_{};
        size_t first_ = 0, count_ = 0;
    };

    Vec2 allowed(Vec2 v) const;
    // The lowest and highest offsets allowed per axis (equal when the content
    // is smaller than the view).
    Vec2 rangeLow() const;
    Vec2 rangeHigh() const;
    Vec2 clampOffset(Vec2 offset) const;
    bool isOutOfRange() const;
    // Sets the container's position; notifies did-scroll when it changed or
    // `always`.
    void moveContainer(const Vec2& offset, bool always);
    void startAnimation(const Vec2& target, float duration);
    void animationStep(float dt);
    void startFling(const Vec2& velocity);
    void flingStep(float dt);
    void endFling();
    void finishDrag(bool allowFling);

    void notifyDidScroll();
    void notifyDidZoom();
    void notifyFinished();
    void notifyDragMoved();

    RefPtr<Node> container_;
    RefPtr<EventListenerTouchOneByOne> listener_;
    WeakLink<ScrollViewDelegate> delegate_;
    Direction direction_ = Direction::BOTH;
    bool bounceable_ = true;
    bool clipping_ = true;
    bool touchEnabled_ = true;
    float minScale_ = 0.1f, maxScale_ = 10.0f;

    bool tracking_ = false;
    bool touchMoved_ = false;
    int touchId_ = -1;
    Vec2 lastPoint_;
    SampleRing samples_;

    bool flinging_ = false;
    Vec2 velocity_;
    float flingTime_ = 0;

    bool animating_ = false;
    Vec2 animFrom_, animTo_;
    float animDuration_ = 0;
    double animElapsed_ = 0;
};

}  // namespace engine
