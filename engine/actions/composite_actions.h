#pragma once
// Actions made of other actions: one after another, side by side, a number
// of times, and for ever. Each holds a reference on the actions it is made
// of; create() gives an autoreleased action and clone() an autoreleased deep
// copy.
//
// A parent drives its children by its own clock, so a long step that crosses
// several children gives each finished child its update(1) exactly once, in
// order, and fires each instant action exactly once. A child's callback may
// stop or restart the parent (for example by removing the target with
// cleanup): the parent then leaves the rest of that step alone.
#include <concepts>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/actions/interval_actions.h"
#include "engine/base/ref_ptr.h"

namespace engine {

// Runs its actions one after another; its length is the sum of theirs.
// Null entries are skipped, so a step that could not be made does not stop
// the rest; an empty sequence completes on its first step.
class Sequence : public ActionInterval {
public:
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    static Sequence* create(std::initializer_list<FiniteTimeAction*> actions) {
        return create(std::vector<FiniteTimeAction*>(actions));
    }
    template <typename... Actions>
        requires(std::convertible_to<Actions, FiniteTimeAction*> && ...)
    static Sequence* create(Actions... actions) {
        return create(std::vector<FiniteTimeAction*>{static_cast<FiniteTimeAction*>(actions)...});
    }

    Sequence* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    std::string describe() const override { return "Sequence"; }
    size_t size() const { return actions_.size(); }

protected:
    Sequence() = default;

    // Starts actions_[current_], which begins at currentStart_.
    void startCurrent(Node* target);
    // Finishes, in order, each child that ends by `now` seconds into the
    // sequence, and advances the one running then.
    void finishChildrenUpTo(double now);
    // Gives the running child its progress.
    void advanceCurrent(float progress) {
        if (currentInterval_) {
            currentInterval_->advanceTo(progress);  // no dispatch but the child's update()
        } else {
            currentAction_->advanceTo(progress);
        }
    }

    std::vector<RefPtr<FiniteTimeAction>> actions_;
    std::vector<ActionInterval*> intervals_;  // per child: itself if an interval action, else null
    size_t current_ = 0;        // the first child not finished
    double currentStart_ = 0;   // where it begins, in seconds into the sequence
    // While it runs: that child, held by actions_, its length and where it
    // ends. A step that stays inside it goes straight to it.
    FiniteTimeAction* currentAction_ = nullptr;
    ActionInterval* currentInterval_ = nullptr;
    float currentDuration_ = 0;
    double currentEnd_ = 0;
    bool currentStarted_ = false;
    unsigned runs_ = 0;         // counts starts, to notice a restart from inside a child
};

// Runs its actions together; its length is the longest of theirs, and each
// gets its update(1) when its own length has passed. Null entries are skipped.
class Spawn : public ActionInterval {
public:
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    static Spawn* create(std::initializer_list<FiniteTimeAction*> actions) {
        return create(std::vector<FiniteTimeAction*>(actions));
    }
    template <typename... Actions>
        requires(std::convertible_to<Actions, FiniteTimeAction*> && ...)
    static Spawn* create(Actions... actions) {
        return create(std::vector<FiniteTimeAction*>{static_cast<FiniteTimeAction*>(actions)...});
    }

    Spawn* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    std::string describe() const override { return "Spawn"; }

protected:
    Spawn() = default;

    std::vector<RefPtr<FiniteTimeAction>> actions_;
    std::vector<bool> finished_;
    unsigned runs_ = 0;
};

// Runs an action `times` times in a row; time past the end of one round goes
// into the next. Zero times completes at once without running the action.
class Repeat : public ActionInterval {
public:
    // Null for a null action.
    static Repeat* create(FiniteTimeAction* action, unsigned times);
    Repeat* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    std::string describe() const override { return "Repeat"; }
    FiniteTimeAction* getInnerAction() const { return inner_.get(); }
    unsigned getTimes() const { return times_; }
    // Rounds completed since the start.
    unsigned getCompletedRounds() const { return done_; }

protected:
    Repeat() = default;

    RefPtr<FiniteTimeAction> inner_;
    unsigned times_ = 0;
    unsigned done_ = 0;
    bool innerStarted_ = false;
    unsigned runs_ = 0;
};

// Runs an interval action again and again; never done. Time past the end of
// a round goes into the next. After one step longer than a whole round (a
// stall), the current round ends and whole rounds missed are dropped rather
// than replayed, keeping the phase. It is not a finite action, so it cannot
// be put in a sequence or a spawn.
class RepeatForever : public Action {
public:
    // Null for a null action.
    static RepeatForever* create(ActionInterval* action);
    RepeatForever* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    bool isDone() const override { return false; }
    void step(float dt) override;
    std::string describe() const override { return "RepeatForever"; }
    float timeLeft() const override { return -1; }

    ActionInterval* getInnerAction() const { return inner_.get(); }
    // Seconds since the start.
    float getElapsed() const { return static_cast<float>(elapsed_); }

protected:
    RepeatForever() = default;

    RefPtr<ActionInterval> inner_;
    double elapsed_ = 0;
    unsigned runs_ = 0;
};

}  // namespace engine
