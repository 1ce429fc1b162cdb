/*
 * Creates touch listeners, blank or cloned, and returns them autoreleased.
 */
#include "engine/events/event_listener_touch.h"

namespace engine {

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    auto* listener = new EventListenerTouchOneByOne();
    listener->autorelease();
    return listener;
}

EventListenerTouchOneByOne* EventListenerTouchOneByOne::clone() const {
    auto* copy = create();
    copy->copySettingsFrom(*this);
    // Settings are copied one by one: a member added to the class needs a line here too.
    copy->swallow_ = swallow_;
    copy->onTouchBegan = onTouchBegan;
    copy->onTouchMoved = onTouchMoved;
    copy->onTouchEnded = onTouchEnded;
    copy->onTouchCancelled = onTouchCancelled;
    return copy;
}

}  // namespace engine
