#pragma once
// Base of the touchable widgets (buttons): enabled and touch-enabled flags,
// a one-by-one touch listener that swallows by default, the positions where
// the current or last touch began, moved and ended, and one touch-event
// callback.
//
// A touch is taken when it begins on the widget (inside its content box, in
// its own space, and inside the view of every clipping scroll view above it)
// while the widget and all its ancestors are visible, it is enabled and
// touch-enabled. The widget is highlighted while the finger is on it. On
// release the callback hears ENDED when the finger is on the widget, and
// CANCELED when it is elsewhere (or the touch was cancelled, or the widget was
// disabled meanwhile).
//
// The touch handlers are virtual: a subclass overrides them and calls the
// base to keep the events and the highlight.
#include <functional>
#include <string>

#include "engine/base/ref_ptr.h"
#include "engine/events/event.h"
#include "engine/events/event_listener_touch.h"
#include "engine/events/touch.h"
#include "engine/scene/node.h"
#include "engine/ui/ui_picture.h"

namespace engine {

class Widget : public Node {
public:
    enum class TouchEventType { BEGAN, MOVED, ENDED, CANCELED };
    using TextureResType = engine::TextureResType;
    using TouchEventCallback = std::function<void(Ref* sender, TouchEventType type)>;

    Widget();
    bool init() override;
    const char* kindName() const override { return "Widget"; }
    std::string describeExtra() const override;

    // Disabled: no touches, and the widget shows its disabled look.
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    virtual void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return touchEnabled_; }
    // Whether a taken touch is kept from the listeners below (default true).
    void setSwallowTouches(bool swallow);
    bool isSwallowTouches() const;
    // Pressed: a touch is held on the widget.
    bool isHighlighted() const { return highlighted_; }

    // Replaces the callback; an empty one removes it.
    void addTouchEventListener(TouchEventCallback callback) { callback_ = std::move(callback); }

    // World (design) coordinates.
    const Vec2& getTouchBeganPosition() const { return touchBegan_; }
    const Vec2& getTouchMovePosition() const { return touchMoved_; }
    const Vec2& getTouchEndPosition() const { return touchEnded_; }
    void setTouchBeganPosition(const Vec2& p) { touchBegan_ = p; }
    void setTouchEndPosition(const Vec2& p) { touchEnded_ = p; }

    // Whether a world point falls on the widget (content box and clipping
    // scroll views above it).
    virtual bool hitTest(const Vec2& worldPoint) const;
    // The widget and every ancestor are visible, and it is on stage.
    bool isVisibleOnStage() const;

    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);

    void onEnter() override;
    // Leaving the stage or being cleaned up forgets a touch in progress, so
    // that the widget takes touches again when it is back.
    void onExit() override;
    void cleanup() override;

    EventListenerTouchOneByOne* getTouchListener() const { return listener_.get(); }

protected:
    // The look changes: pressed, enabled.
    virtual void onPressStateChanged() {}
    void setHighlighted(bool on);
    void emit(TouchEventType type);

private:
    void forgetTouch();

    RefPtr<EventListenerTouchOneByOne> listener_;
    TouchEventCallback callback_;
    bool enabled_ = true;
    bool touchEnabled_ = true;
    bool highlighted_ = false;
    bool tracking_ = false;
    int touchId_ = -1;
    Vec2 touchBegan_, touchMoved_, touchEnded_;
};

}  // namespace engine
