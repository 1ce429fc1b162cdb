/*
 * Creates keyboard listeners, blank or cloned. They come back autoreleased, so a caller must
 * register or retain one to keep it.
 */
#include "engine/events/event_listener_keyboard.h"

namespace engine {

EventListenerKeyboard* EventListenerKeyboard::create() {
    auto* listener = new EventListenerKeyboard();
    listener->autorelease();
    return listener;
}

EventListenerKeyboard* EventListenerKeyboard::clone() const {
    auto* copy = create();
    copy->copySettingsFrom(*this);
    copy->onKeyPressed = onKeyPressed;
    copy->onKeyReleased = onKeyReleased;
    return copy;
}

}  // namespace engine
