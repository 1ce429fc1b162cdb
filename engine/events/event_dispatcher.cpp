#include "engine/events/event_dispatcher.h"

namespace engine {

void EventDispatcher::removeEventListenersForTarget(Node*) {}
void EventDispatcher::pauseEventListenersForTarget(Node*) {}
void EventDispatcher::resumeEventListenersForTarget(Node*) {}

}  // namespace engine
