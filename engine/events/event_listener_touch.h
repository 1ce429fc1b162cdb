#pragma once
// Hears touches one at a time. A touch whose began handler answers true is
// claimed: its moved, ended and cancelled events go to the claiming
// listeners only. A claiming listener that swallows keeps the began from
// the listeners after it.
#include <functional>

#include "engine/events/event.h"
#include "engine/events/event_listener.h"
#include "engine/events/touch.h"

namespace engine {

class EventListenerTouchOneByOne : public EventListener {
public:
    static EventListenerTouchOneByOne* create();

    void setSwallowTouches(bool swallow) { swallow_ = swallow; }
    bool isSwallowTouches() const { return swallow_; }

    bool checkAvailable() const override { return static_cast<bool>(onTouchBegan); }
    EventListenerTouchOneByOne* clone() const override;

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

private:
    EventListenerTouchOneByOne() : EventListener(Type::TOUCH_ONE_BY_ONE) {}
    bool swallow_ = false;
};

}  // namespace engine
