#pragma once
// Base of every action. An action runs on one target node; the action
// manager steps it once per frame until it is done.
#include <string>

#include "engine/base/ref.h"

namespace engine {

class Node;

class Action : public Ref {
public:
    static constexpr int kInvalidTag = -1;

    // A fresh action with the same settings, for running on another target.
    virtual Action* clone() const = 0;
    virtual void startWithTarget(Node* target) { target_ = target; originalTarget_ = target; }
    virtual void stop() { target_ = nullptr; }
    virtual bool isDone() const { return true; }
    // Advances by dt seconds.
    virtual void step(float dt) = 0;
    // Sets progress 0..1 (interval actions).
    virtual void update(float /*time*/) {}

    Node* getTarget() const { return target_; }
    void setTarget(Node* target) { target_ = target; }
    Node* getOriginalTarget() const { return originalTarget_; }
    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    // For scene dumps: a short kind name and the seconds left (-1: unbounded).
    virtual std::string describe() const { return "Action"; }
    virtual float timeLeft() const { return 0; }

protected:
    Node* target_ = nullptr;
    Node* originalTarget_ = nullptr;
    int tag_ = kInvalidTag;
};

}  // namespace engine
