#pragma once
// Actions that happen at once: done after their first step. Inside a
// sequence each fires exactly once, when the sequence reaches it.
//
// Every create() gives an autoreleased action; clone() gives an autoreleased
// copy with the same settings.
#include <functional>
#include <string>

#include "engine/actions/finite_time_action.h"
#include "engine/base/geometry.h"

namespace engine {

class ActionInstant : public FiniteTimeAction {
public:
    ActionInstant* clone() const override = 0;
    void startWithTarget(Node* target) override;
    bool isDone() const override { return done_; }
    void step(float dt) override;
    void advanceTo(float progress) override;
    float timeLeft() const override { return 0; }

protected:
    bool done_ = false;
};

// Calls a function.
class CallFunc : public ActionInstant {
public:
    static CallFunc* create(std::function<void()> func);
    CallFunc* clone() const override;
    void update(float t) override;
    std::string describe() const override { return "CallFunc"; }

protected:
    CallFunc() = default;
    std::function<void()> func_;
};

// Calls a function with the target node.
class CallFuncN : public ActionInstant {
public:
    static CallFuncN* create(std::function<void(Node*)> func);
    CallFuncN* clone() const override;
    void update(float t) override;
    std::string describe() const override { return "CallFuncN"; }

protected:
    CallFuncN() = default;
    std::function<void(Node*)> func_;
};

// Removes the target from its parent, by default with cleanup (which stops
// the target's actions, this one and the sequence it is in included).
class RemoveSelf : public ActionInstant {
public:
    static RemoveSelf* create(bool cleanup = true);
    RemoveSelf* clone() const override;
    void update(float t) override;
    std::string describe() const override { return "RemoveSelf"; }

protected:
    RemoveSelf() = default;
    bool cleanup_ = true;
};

class Show : public ActionInstant {
public:
    static Show* create();
    Show* clone() const override;
    void update(float t) override;
    std::string describe() const override { return "Show"; }

protected:
    Show() = default;
};

class Hide : public ActionInstant {
public:
    static Hide* create();
    Hide* clone() const override;
    void update(float t) override;
    std::string describe() const override { return "Hide"; }

protected:
    Hide() = default;
};

// Sets the target's position.
class Place : public ActionInstant {
public:
    static Place* create(const Vec2& position);
    Place* clone() const override;
    void update(float t) override;
    std::string describe() const override { return "Place"; }

protected:
    Place() = default;
    Vec2 position_;
};

}  // namespace engine
