/*
 * Carries one touch and its phase to touch listeners. The touch is a raw pointer, so the sender
 * must keep it alive during the dispatch.
 */
#pragma once
#include <vector>

#include "engine/events/event.h"
#include "engine/events/touch.h"

namespace engine {

class EventTouch : public Event {
public:
    enum class EventCode { BEGAN, MOVED, ENDED, CANCELLED };

    EventTouch(EventCode code, Touch* touch) : Event(Type::TOUCH), code_(code), touches_{touch} {}

    EventCode getEventCode() const { return code_; }
    const std::vector<Touch*>& getTouches() const { return touches_; }

private:
    EventCode code_;
    std::vector<Touch*> touches_;
};

}  // namespace engine
