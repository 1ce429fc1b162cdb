#pragma once
// Delivers touches and key events to listeners.
//
// Order of delivery: fixed-priority listeners below 0 (lowest first), then
// the scene-graph listeners of the running scene front to back (the reverse
// of the drawing order: a child above its parent first, a child with a
// negative z after its parent; several listeners of one node in the order
// they were added), then fixed-priority listeners above 0.
//
// A scene-graph listener hears events only while its node is on stage and
// not paused: the listeners of a scene under a pushed one hear nothing until
// it is on top again. Invisible nodes still hear events, as the drawing
// order does not depend on visibility; a screen that hides itself removes or
// disables its listeners.
//
// Each dispatch works on a retained snapshot of the listeners, so handlers
// may add and remove listeners (their own included) and nodes: a listener
// added during a dispatch is not called by it, a removed one gets no further
// calls from it.
//
// While disabled (the director disables it during a scene transition)
// touches and keys are dropped; disabling cancels the touches in progress
// (their claiming listeners get onTouchCancelled).
#include <map>
#include <unordered_map>
#include <vector>

#include "engine/base/geometry.h"
#include "engine/base/ref_ptr.h"
#include "engine/events/event_keyboard.h"
#include "engine/events/event_listener.h"
#include "engine/events/event_listener_touch.h"
#include "engine/events/event_touch.h"
#include "engine/events/touch.h"

namespace engine {

class Node;

class EventDispatcher {
public:
    EventDispatcher() = default;
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    // Each answers false, and registers nothing, for a null listener or node,
    // a listener that is already registered, or a fixed priority of 0.
    bool addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    bool addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority);

    void removeEventListener(EventListener* listener);
    // The listeners bound to `target`; with `recursive`, those of its
    // descendants too.
    void removeEventListenersForTarget(Node* target, bool recursive = false);
    void removeEventListenersForType(EventListener::Type type);
    void removeAllEventListeners();

    void pauseEventListenersForTarget(Node* target, bool recursive = false);
    void resumeEventListenersForTarget(Node* target, bool recursive = false);

    // The scene-graph listeners bound to `target`, in the order they were added.
    std::vector<EventListener*> getListenersForTarget(const Node* target) const;
    size_t getListenerCount() const { return all_.size(); }

    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }

    // Touch input in design coordinates. A began with the id of a touch in
    // progress first cancels that touch; moved, ended and cancelled for an
    // id that no listener claimed do nothing.
    void dispatchTouchBegan(int id, Vec2 location);
    void dispatchTouchMoved(int id, Vec2 location);
    void dispatchTouchEnded(int id, Vec2 location);
    void dispatchTouchCancelled(int id, Vec2 location);
    // The touches in progress (claimed by at least one listener).
    size_t getActiveTouchCount() const { return touches_.size(); }

    void dispatchKeyPressed(EventKeyboard::KeyCode code);
    void dispatchKeyReleased(EventKeyboard::KeyCode code);

    // The listeners of `type` that would hear an event now, in delivery order.
    std::vector<EventListener*> getDispatchOrder(EventListener::Type type) const;

private:
    struct ActiveTouch {
        RefPtr<Touch> touch;
        std::vector<RefPtr<EventListenerTouchOneByOne>> claimers;
    };

    bool registerListener(EventListener* listener);
    // Unregisters and forgets the listeners; the references are returned so
    // that the caller drops them after every container is consistent again
    // (dropping one may destroy a node that calls back into the dispatcher).
    std::vector<RefPtr<EventListener>> unregister(const std::vector<EventListener*>& listeners);
    void collectForTarget(Node* target, bool recursive, std::vector<EventListener*>& out) const;
    std::vector<RefPtr<EventListener>> snapshot(EventListener::Type type) const;
    static bool isAvailable(const EventListener* listener);
    void finishTouch(int id, Vec2 location, EventTouch::EventCode code);
    void dispatchKey(EventKeyboard::KeyCode code, bool pressed);

    bool enabled_ = true;
    unsigned long long nextOrder_ = 0;
    std::vector<RefPtr<EventListener>> all_;                       // every registered listener
    std::vector<EventListener*> fixed_;                            // by priority, then registration
    std::unordered_map<const Node*, std::vector<EventListener*>> byNode_;  // by registration
    std::map<int, ActiveTouch> touches_;
};

}  // namespace engine
