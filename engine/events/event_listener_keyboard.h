#pragma once
// Hears key presses and releases. Every available keyboard listener on
// stage hears each key; nothing is swallowed.
#include <functional>

#include "engine/events/event.h"
#include "engine/events/event_keyboard.h"
#include "engine/events/event_listener.h"

namespace engine {

class EventListenerKeyboard : public EventListener {
public:
    static EventListenerKeyboard* create();

    bool checkAvailable() const override { return onKeyPressed || onKeyReleased; }
    EventListenerKeyboard* clone() const override;

    std::function<void(EventKeyboard::KeyCode, Event*)> onKeyPressed;
    std::function<void(EventKeyboard::KeyCode, Event*)> onKeyReleased;

private:
    EventListenerKeyboard() : EventListener(Type::KEYBOARD) {}
};

}  // namespace engine
