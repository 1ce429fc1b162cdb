#pragma once
// Delivers touches and key events to listeners.
namespace engine {

class Node;

class EventDispatcher {
public:
    void removeEventListenersForTarget(Node* target);
    void pauseEventListenersForTarget(Node* target);
    void resumeEventListenersForTarget(Node* target);
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }

private:
    bool enabled_ = true;
};

}  // namespace engine
