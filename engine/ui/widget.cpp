/*
 * Turns the touches of one finger into widget events and a pressed state. onTouchBegan() claims a
 * touch and remembers its id; the move, end and cancel handlers ignore other ids and work only
 * while tracking_ is set. Each handler updates the state first and calls emit() last, since the
 * callback may release the widget. Subclasses change their look in onPressStateChanged(), which
 * runs when the highlight or the enabled state changes.
 */
#include "engine/ui/widget.h"

#include "engine/ui/scroll_view.h"
#include "engine/ui/touch_target.h"

namespace engine {

Widget::Widget() : listener_(makeForwardingTouchListener(this, true)) { anchor_ = Vec2(0.5f, 0.5f); }

bool Widget::init() {
    registerTouchListener(listener_.get(), this);
    return true;
}

void Widget::onEnter() {
    // A removal with cleanup drops the listener; a widget put back on stage
    // takes touches again.
    registerTouchListener(listener_.get(), this);
    Node::onEnter();
}

void Widget::onExit() {
    forgetTouch();
    Node::onExit();
}

void Widget::cleanup() {
    forgetTouch();
    Node::cleanup();
}

// Ends the touch silently: the callback hears no CANCELED, and a later move or release of that
// finger is ignored.
void Widget::forgetTouch() {
    tracking_ = false;
    setHighlighted(false);
}

std::string Widget::describeExtra() const {
    std::string out = std::string("enabled=") + (enabled_ ? "1" : "0");
    out += std::string(" touch=") + (touchEnabled_ ? "1" : "0");
    out += std::string(" swallow=") + (isSwallowTouches() ? "1" : "0");
    if (highlighted_) out += " pressed";
    return out;
}

void Widget::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Set directly instead of through setHighlighted(), so that the hook below runs once for both
    // changes. A touch in progress stays tracked, and its release reports CANCELED if the widget
    // is still disabled then.
    if (!enabled) highlighted_ = false;
    onPressStateChanged();
}

void Widget::setTouchEnabled(bool enabled) {
    touchEnabled_ = enabled;
    if (!enabled) setHighlighted(false);
}

void Widget::setSwallowTouches(bool swallow) { listener_->setSwallowTouches(swallow); }
bool Widget::isSwallowTouches() const { return listener_->isSwallowTouches(); }

void Widget::setHighlighted(bool on) {
    if (highlighted_ == on) return;
    highlighted_ = on;
    onPressStateChanged();
}

bool Widget::isVisibleOnStage() const { return isShownOnStage(this); }

bool Widget::hitTest(const Vec2& worldPoint) const {
    Vec2 local = convertToNodeSpace(worldPoint);
    if (!Rect(0, 0, size_.width, size_.height).containsPoint(local)) return false;
    // One clipping scroll view that hides the point is enough to refuse it, so the part of a
    // button scrolled out of view takes no touch.
    for (const Node* n = getParent(); n; n = n->getParent()) {
        auto* view = dynamic_cast<const ScrollView*>(n);
        if (view && view->isClippingToBounds() && !view->isPointInView(worldPoint)) return false;
    }
    return true;
}

void Widget::emit(TouchEventType type) {
    if (!callback_) return;
    // The callback may drop the last other reference to this widget or
    // replace the callback itself.
    RefPtr<Widget> self(this);
    TouchEventCallback callback = callback_;
    callback(this, type);
}

bool Widget::onTouchBegan(Touch* touch, Event*) {
    // The tracking_ test refuses a second finger while the first is held.
    if (tracking_ || !enabled_ || !touchEnabled_ || !isVisibleOnStage()) return false;
    Vec2 at = touch->getLocation();
    if (!hitTest(at)) return false;
    tracking_ = true;
    touchId_ = touch->getId();
    touchBegan_ = touchMoved_ = at;
    setHighlighted(true);
    emit(TouchEventType::BEGAN);
    return true;
}

void Widget::onTouchMoved(Touch* touch, Event*) {
    if (!tracking_ || touch->getId() != touchId_) return;
    touchMoved_ = touch->getLocation();
    // Sliding off removes the highlight but keeps the touch, so sliding back on presses the widget
    // again; MOVED is sent either way.
    setHighlighted(enabled_ && touchEnabled_ && hitTest(touchMoved_));
    emit(TouchEventType::MOVED);
}

void Widget::onTouchEnded(Touch* touch, Event*) {
    if (!tracking_ || touch->getId() != touchId_) return;
    tracking_ = false;
    touchEnded_ = touch->getLocation();
    bool onIt = enabled_ && touchEnabled_ && hitTest(touchEnded_);
    setHighlighted(false);
    emit(onIt ? TouchEventType::ENDED : TouchEventType::CANCELED);
}

void Widget::onTouchCancelled(Touch* touch, Event*) {
    if (!tracking_ || touch->getId() != touchId_) return;
    tracking_ = false;
    touchEnded_ = touch->getLocation();
    setHighlighted(false);
    emit(TouchEventType::CANCELED);
}

}  // namespace engine
