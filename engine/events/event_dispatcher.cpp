/*
 * Keeps the registered listeners and calls them for touches and keys. all_ owns them while fixed_
 * and byNode_ index them by raw pointer, so registering and unregistering must change all three in
 * step. Began and key dispatches walk a snapshot that merges fixed priorities with the nodes of
 * the running scene, and test isAvailable before each call because an earlier handler may have
 * changed the listener's state. A claimed began leaves an entry in touches_, which moved events
 * read and finishTouch removes.
 */
#include "engine/events/event_dispatcher.h"

#include <algorithm>

#include "engine/core/director.h"
#include "engine/events/event_listener_keyboard.h"
#include "engine/events/event_listener_touch.h"
#include "engine/scene/node.h"
#include "engine/scene/transition.h"

namespace engine {

namespace {

// The nodes under `node` in the order visit draws them.
void appendDrawOrder(Node* node, std::vector<Node*>& out) {
    // Relies on the children being sorted by local z, as the first loop stops at the first one
    // that is not negative. Children with z -1, 0 and 2 give: -1, the node, 0, 2.
    const auto& kids = node->getChildren();
    size_t i = 0;
    for (; i < kids.size() && kids[i]->getLocalZOrder() < 0; ++i) appendDrawOrder(kids[i], out);
    out.push_back(node);
    for (; i < kids.size(); ++i) appendDrawOrder(kids[i], out);
}

// What the running scene draws, back to front. A transition draws its
// outgoing scene, then its incoming one.
std::vector<Node*> stageDrawOrder() {
    std::vector<Node*> order;
    if (!Director::exists()) return order;
    Scene* running = Director::getInstance()->getRunningScene();
    if (!running) return order;
    if (auto* transition = dynamic_cast<TransitionScene*>(running)) {
        if (Scene* out = transition->getOutScene()) appendDrawOrder(out, order);
        if (Scene* in = transition->getInScene()) appendDrawOrder(in, order);
    } else {
        appendDrawOrder(running, order);
    }
    return order;
}

template <typename T>
RefPtr<T> adopt(T* fresh) {
    // `p` takes its own reference before the creator's is released, so the count does not reach
    // zero in between.
    RefPtr<T> p(fresh);
    fresh->release();
    return p;
}

}  // namespace

EventDispatcher::~EventDispatcher() {
    // Listeners may own the last reference to nodes whose destructors call
    // back in here: empty every container first, then let them go.
    std::vector<RefPtr<EventListener>> all;
    all.swap(all_);
    // A listener that is also held elsewhere outlives the dispatcher; it must not keep a pointer
    // to a node that may be gone.
    for (auto& l : all) {
        l->registered_ = false;
        l->node_ = nullptr;
    }
    fixed_.clear();
    byNode_.clear();
    touches_.clear();
}

// --- registration

bool EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    if (!listener || !node || listener->registered_) return false;
    // Neither this pointer nor the key in byNode_ retains the node, so its listeners have to be
    // unregistered before it is destroyed.
    listener->node_ = node;
    listener->fixedPriority_ = 0;
    // A node that is not on stage yet resumes its listeners when it enters.
    listener->paused_ = !node->isRunning();
    registerListener(listener);
    byNode_[node].push_back(listener);
    return true;
}

bool EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority) {
    // Priority 0 is refused because it marks scene-graph listeners, and snapshot splits fixed_ by
    // sign.
    if (!listener || listener->registered_ || fixedPriority == 0) return false;
    listener->node_ = nullptr;
    listener->fixedPriority_ = fixedPriority;
    listener->paused_ = false;
    registerListener(listener);
    // upper_bound places equal priorities in registration order: with -5, 10, 20 present, a new 10
    // goes between the old 10 and the 20.
    auto at = std::upper_bound(fixed_.begin(), fixed_.end(), fixedPriority,
                               [](int p, const EventListener* l) { return p < l->fixedPriority_; });
    fixed_.insert(at, listener);
    return true;
}

bool EventDispatcher::registerListener(EventListener* listener) {
    listener->registered_ = true;
    listener->order_ = ++nextOrder_;
    all_.emplace_back(listener);
    return true;
}

// Null and unregistered entries are skipped, so a listener named twice is handled once. Clearing
// registered_ also stops a dispatch in progress from calling the listener again. node_ decides
// which index to clean and is therefore reset only afterwards.
std::vector<RefPtr<EventListener>> EventDispatcher::unregister(const std::vector<EventListener*>& listeners) {
    std::vector<RefPtr<EventListener>> dropped;
    for (EventListener* l : listeners) {
        if (!l || !l->registered_) continue;
        l->registered_ = false;
        auto it = std::find_if(all_.begin(), all_.end(), [&](const RefPtr<EventListener>& p) { return p.get() == l; });
        if (it != all_.end()) {
            dropped.push_back(std::move(*it));
            all_.erase(it);
        }
        if (l->node_) {
            auto entry = byNode_.find(l->node_);
            if (entry != byNode_.end()) {
                std::erase(entry->second, l);
                // Empty entries go too, so that no key outlives its node's listeners and snapshot
                // can skip the scene walk when byNode_ is empty.
                if (entry->second.empty()) byNode_.erase(entry);
            }
        } else {
            std::erase(fixed_, l);
        }
        l->node_ = nullptr;
        // A touch that loses its last claimer is forgotten without a cancelled call; later events
        // for its id find nothing.
        for (auto t = touches_.begin(); t != touches_.end();) {
            std::erase_if(t->second.claimers, [&](const auto& c) { return c.get() == l; });
            t = t->second.claimers.empty() ? touches_.erase(t) : std::next(t);
        }
    }
    return dropped;
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    auto dropped = unregister({listener});
}

// Copies the pointers out, so callers may change byNode_ afterwards. The recursive walk
// dereferences `target`, so callers turn null away first.
void EventDispatcher::collectForTarget(Node* target, bool recursive, std::vector<EventListener*>& out) const {
    auto it = byNode_.find(target);
    if (it != byNode_.end()) out.insert(out.end(), it->second.begin(), it->second.end());
    if (recursive)
        for (Node* child : target->getChildren()) collectForTarget(child, true, out);
}

void EventDispatcher::removeEventListenersForTarget(Node* target, bool recursive) {
    if (!target) return;
    std::vector<EventListener*> found;
    collectForTarget(target, recursive, found);
    auto dropped = unregister(found);
}

void EventDispatcher::removeEventListenersForType(EventListener::Type type) {
    // Gathered first, because unregister erases from all_ and would invalidate the loop.
    std::vector<EventListener*> found;
    for (auto& l : all_)
        if (l->getType() == type) found.push_back(l.get());
    auto dropped = unregister(found);
}

void EventDispatcher::removeAllEventListeners() {
    std::vector<EventListener*> found;
    for (auto& l : all_) found.push_back(l.get());
    auto dropped = unregister(found);
}

// Reaches scene-graph listeners only. A paused listener keeps its claimed touches but hears
// nothing of them until it is resumed.
void EventDispatcher::pauseEventListenersForTarget(Node* target, bool recursive) {
    if (!target) return;
    std::vector<EventListener*> found;
    collectForTarget(target, recursive, found);
    for (EventListener* l : found) l->paused_ = true;
}

void EventDispatcher::resumeEventListenersForTarget(Node* target, bool recursive) {
    if (!target) return;
    std::vector<EventListener*> found;
    collectForTarget(target, recursive, found);
    // Clearing the flag alone does not bring events back: isAvailable also wants the node running.
    for (EventListener* l : found) l->paused_ = false;
}

std::vector<EventListener*> EventDispatcher::getListenersForTarget(const Node* target) const {
    auto it = byNode_.find(target);
    return it == byNode_.end() ? std::vector<EventListener*>{} : it->second;
}

void EventDispatcher::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    // Set before the cancelling below, so touches and keys sent from a cancelled handler are
    // already dropped.
    enabled_ = enabled;
    if (enabled) return;
    // A touch cut off by the switch ends as cancelled, so that nothing stays
    // pressed or dragged behind a transition.
    std::vector<int> ids;
    for (auto& [id, active] : touches_) ids.push_back(id);
    // The ids are copied and looked up again because finishTouch erases entries and a handler may
    // remove others.
    for (int id : ids) {
        auto it = touches_.find(id);
        if (it != touches_.end()) finishTouch(id, it->second.touch->getLocation(), EventTouch::EventCode::CANCELLED);
    }
}

// --- order

bool EventDispatcher::isAvailable(const EventListener* l) {
    if (!l->registered_ || !l->enabled_ || !l->checkAvailable()) return false;
    return !l->node_ || (!l->paused_ && l->node_->isRunning());
}

// Merges the order in one pass over fixed_: the iterator halts at the first positive priority and
// resumes after the nodes. With priorities -2 and 5 and a child drawn over its parent, the result
// is -2, child, parent, 5. Availability is left to the callers.
std::vector<RefPtr<EventListener>> EventDispatcher::snapshot(EventListener::Type type) const {
    std::vector<RefPtr<EventListener>> out;
    auto fixedIt = fixed_.begin();
    for (; fixedIt != fixed_.end() && (*fixedIt)->fixedPriority_ < 0; ++fixedIt)
        if ((*fixedIt)->getType() == type) out.emplace_back(*fixedIt);
    if (!byNode_.empty()) {
        std::vector<Node*> order = stageDrawOrder();
        for (auto n = order.rbegin(); n != order.rend(); ++n) {
            auto entry = byNode_.find(*n);
            if (entry == byNode_.end()) continue;
            for (EventListener* l : entry->second)
                if (l->getType() == type) out.emplace_back(l);
        }
    }
    for (; fixedIt != fixed_.end(); ++fixedIt)
        if ((*fixedIt)->getType() == type) out.emplace_back(*fixedIt);
    return out;
}

std::vector<EventListener*> EventDispatcher::getDispatchOrder(EventListener::Type type) const {
    std::vector<EventListener*> out;
    // The returned pointers are not retained; the snapshot's references end with this loop.
    for (auto& l : snapshot(type))
        if (isAvailable(l.get())) out.push_back(l.get());
    return out;
}

// --- touches

void EventDispatcher::dispatchTouchBegan(int id, Vec2 location) {
    if (!enabled_) return;
    // The host lost the end of an earlier touch with this id.
    if (auto it = touches_.find(id); it != touches_.end())
        finishTouch(id, it->second.touch->getLocation(), EventTouch::EventCode::CANCELLED);

    RefPtr<Touch> touch = adopt(new Touch(id, location));
    EventTouch event(EventTouch::EventCode::BEGAN, touch.get());
    std::vector<RefPtr<EventListenerTouchOneByOne>> claimers;
    for (auto& l : snapshot(EventListener::Type::TOUCH_ONE_BY_ONE)) {
        if (!isAvailable(l.get())) continue;
        auto* listener = static_cast<EventListenerTouchOneByOne*>(l.get());
        event.setCurrentTarget(listener->node_);
        auto began = listener->onTouchBegan;  // the handler may replace itself
        bool claimed = began(touch.get(), &event);
        // A handler may unregister its own listener and still answer true. unregister cannot strip
        // that claim, as the touch is not in touches_ yet.
        if (claimed && listener->registered_) claimers.emplace_back(listener);
        // Swallowing counts only together with a claim, whereas a stopped event ends the loop
        // either way.
        if ((claimed && listener->isSwallowTouches()) || event.isStopped()) break;
    }
    if (claimers.empty()) return;
    touches_[id] = ActiveTouch{touch, std::move(claimers)};
    // A handler switched the dispatcher off: this touch goes no further either.
    if (!enabled_) finishTouch(id, location, EventTouch::EventCode::CANCELLED);
}

void EventDispatcher::dispatchTouchMoved(int id, Vec2 location) {
    if (!enabled_) return;
    auto it = touches_.find(id);
    if (it == touches_.end()) return;
    // Copies, since a handler that removes listeners or ends the touch can erase the entry during
    // the loop.
    RefPtr<Touch> touch = it->second.touch;
    auto claimers = it->second.claimers;
    touch->moveTo(location);
    EventTouch event(EventTouch::EventCode::MOVED, touch.get());
    for (auto& c : claimers) {
        if (!isAvailable(c.get()) || !c->onTouchMoved) continue;
        event.setCurrentTarget(c->getAssociatedNode());
        // Called through a copy, so that the handler may replace the member while it runs.
        auto moved = c->onTouchMoved;
        moved(touch.get(), &event);
        if (event.isStopped()) break;
    }
}

void EventDispatcher::dispatchTouchEnded(int id, Vec2 location) {
    if (!enabled_) return;
    finishTouch(id, location, EventTouch::EventCode::ENDED);
}

void EventDispatcher::dispatchTouchCancelled(int id, Vec2 location) {
    if (!enabled_) return;
    finishTouch(id, location, EventTouch::EventCode::CANCELLED);
}

// Does not test enabled_, because setEnabled and dispatchTouchBegan use it to cancel touches after
// the switch is off.
void EventDispatcher::finishTouch(int id, Vec2 location, EventTouch::EventCode code) {
    auto it = touches_.find(id);
    if (it == touches_.end()) return;
    // Forget the touch first: a handler may start a new one with the same id.
    RefPtr<Touch> touch = std::move(it->second.touch);
    auto claimers = std::move(it->second.claimers);
    touches_.erase(it);
    // Cancelling at the touch's own location makes the previous one equal to it: a touch at (40,
    // 10) ends there with a delta of (0, 0).
    touch->moveTo(location);
    EventTouch event(code, touch.get());
    for (auto& c : claimers) {
        if (!isAvailable(c.get())) continue;
        auto handler = code == EventTouch::EventCode::ENDED ? c->onTouchEnded : c->onTouchCancelled;
        if (!handler) continue;
        event.setCurrentTarget(c->getAssociatedNode());
        handler(touch.get(), &event);
        if (event.isStopped()) break;
    }
}

// --- keys

void EventDispatcher::dispatchKeyPressed(EventKeyboard::KeyCode code) { dispatchKey(code, true); }
void EventDispatcher::dispatchKeyReleased(EventKeyboard::KeyCode code) { dispatchKey(code, false); }

// No record of held keys is kept, so a release goes to the listeners available at that moment,
// whether or not they heard the press.
void EventDispatcher::dispatchKey(EventKeyboard::KeyCode code, bool pressed) {
    if (!enabled_) return;
    EventKeyboard event(code, pressed);
    for (auto& l : snapshot(EventListener::Type::KEYBOARD)) {
        if (!isAvailable(l.get())) continue;
        auto* listener = static_cast<EventListenerKeyboard*>(l.get());
        auto handler = pressed ? listener->onKeyPressed : listener->onKeyReleased;
        if (!handler) continue;
        event.setCurrentTarget(listener->node_);
        handler(code, &event);
        if (event.isStopped()) break;
    }
}

}  // namespace engine
