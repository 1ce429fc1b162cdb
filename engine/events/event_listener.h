#pragma once
// Base of the listeners. A listener is bound either to a node (scene-graph
// priority: it hears events while the node is on stage, in the order the
// nodes are drawn, topmost first) or to a fixed priority (always, before the
// scene-graph listeners when negative, after them when positive).
#include "engine/base/ref.h"

namespace engine {

class Node;

class EventListener : public Ref {
public:
    enum class Type { TOUCH_ONE_BY_ONE, KEYBOARD };

    Type getType() const { return type_; }

    // A disabled listener stays registered but hears nothing.
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    // Paused while its node is off stage.
    bool isPaused() const { return paused_; }
    bool isRegistered() const { return registered_; }
    // The node for a scene-graph listener, null otherwise.
    Node* getAssociatedNode() const { return node_; }
    // 0 for a scene-graph listener.
    int getFixedPriority() const { return fixedPriority_; }

    // Whether the listener has what it needs to be called.
    virtual bool checkAvailable() const = 0;
    // An unregistered copy with the same callbacks and settings.
    virtual EventListener* clone() const = 0;

protected:
    explicit EventListener(Type type) : type_(type) {}
    void copySettingsFrom(const EventListener& other) { enabled_ = other.enabled_; }

private:
    friend class EventDispatcher;
    Type type_;
    bool enabled_ = true;
    bool paused_ = false;
    bool registered_ = false;
    Node* node_ = nullptr;
    int fixedPriority_ = 0;
    unsigned long long order_ = 0;  // registration sequence, for stable ordering
};

}  // namespace engine
