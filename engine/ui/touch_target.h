#pragma once
// What the nodes that take touches themselves (widgets, menus, scroll views)
// share: a one-by-one listener that hands every touch to the node's own
// overridable handlers, its registration, and the test that the node can be
// seen at all before it takes a touch.
#include "engine/base/ref_ptr.h"
#include "engine/events/event.h"
#include "engine/events/event_listener_touch.h"
#include "engine/events/touch.h"

namespace engine {

class Node;

// A listener whose began, moved, ended and cancelled call the owner's
// onTouchBegan, onTouchMoved, onTouchEnded and onTouchCancelled (virtual, so
// a subclass's override is the one called). The owner keeps the listener and
// outlives its registration: the dispatcher drops it with the node.
template <typename Owner>
RefPtr<EventListenerTouchOneByOne> makeForwardingTouchListener(Owner* owner, bool swallow) {
    RefPtr<EventListenerTouchOneByOne> listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(swallow);
    listener->onTouchBegan = [owner](Touch* t, Event* e) { return owner->onTouchBegan(t, e); };
    listener->onTouchMoved = [owner](Touch* t, Event* e) { owner->onTouchMoved(t, e); };
    listener->onTouchEnded = [owner](Touch* t, Event* e) { owner->onTouchEnded(t, e); };
    listener->onTouchCancelled = [owner](Touch* t, Event* e) { owner->onTouchCancelled(t, e); };
    return listener;
}

// Registers the listener with the node's scene-graph priority unless it is
// registered already. A removal with cleanup drops it; the node calls this
// again when it enters the stage, so that it takes touches when it is back.
void registerTouchListener(EventListenerTouchOneByOne* listener, Node* node);

// The node is on stage, and it and every ancestor are visible.
bool isShownOnStage(const Node* node);

}  // namespace engine
