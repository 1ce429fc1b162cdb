/*
 * Drives child actions from a parent's clock. Sequence, Spawn and Repeat turn the progress given
 * to update() into seconds and hand each child its own share, while RepeatForever, which has no
 * length, works in step(). A child reaching its end gets progress 1 and is then stopped. Since a
 * child may stop or restart its parent, the parent notes target_ and runs_ before calling it and
 * gives up the step if either has changed. The started and finished flags tell stop() which
 * children still need stopping.
 */
#include "engine/actions/composite_actions.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/scene/node.h"

namespace engine {

namespace {

// Time this close to a child's end counts as the end, so rounding does not put off its finish to
// the next step.
constexpr double kTolerance = FiniteTimeAction::kTimeTolerance;
// Later than any child's end, so at progress 1 all that is left finishes, even where the float
// length of the parent falls a little short of the summed ends.
constexpr double kEnd = std::numeric_limits<double>::infinity();

std::vector<RefPtr<FiniteTimeAction>> withoutNulls(const std::vector<FiniteTimeAction*>& actions) {
    std::vector<RefPtr<FiniteTimeAction>> out;
    out.reserve(actions.size());
    for (FiniteTimeAction* a : actions)
        if (a) out.emplace_back(a);
    return out;
}

std::vector<FiniteTimeAction*> clones(const std::vector<RefPtr<FiniteTimeAction>>& actions) {
    std::vector<FiniteTimeAction*> out;
    out.reserve(actions.size());
    for (const auto& a : actions) out.push_back(a->clone());
    return out;
}

// Seconds into a parent for its progress t; the whole of it once t reaches 1.
double secondsAt(float t, float duration) { return t >= 1 ? kEnd : static_cast<double>(t) * duration; }

// A child's progress at `seconds` into it.
float childProgress(double seconds, float duration) {
    // A zero-length child is complete at once, which also keeps the division below from dividing
    // by zero. Otherwise 0.5 s into a 2 s child gives 0.25.
    if (duration <= 0 || seconds + kTolerance >= duration) return 1;
    return static_cast<float>(std::clamp(seconds / duration, 0.0, 1.0));
}

}  // namespace

// --- Sequence

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    auto* seq = new Sequence();
    seq->actions_ = withoutNulls(actions);
    // Summed as a double so that a long list does not pile up float rounding.
    double total = 0;
    for (const auto& a : seq->actions_) {
        total += a->getDuration();
        // One entry per child, null for one that is not an interval action, so that intervals_ and
        // actions_ share an index and the cast is done once, not on every step.
        seq->intervals_.push_back(dynamic_cast<ActionInterval*>(a.get()));
    }
    seq->initWithDuration(static_cast<float>(total));
    seq->autorelease();
    return seq;
}

Sequence* Sequence::clone() const { return create(clones(actions_)); }

void Sequence::startWithTarget(Node* target) {
    stop();  // a restart while running ends the child that was running
    ActionInterval::startWithTarget(target);
    // Tells a restart apart even when the target is the same, which comparing target_ alone would
    // miss.
    ++runs_;
    current_ = 0;
    currentStart_ = 0;
    currentStarted_ = false;
    if (!actions_.empty()) startCurrent(target);
}

// Caches the child's length and end so that update() can stay on its short path. After a 1 s
// child, a 2 s child starts at 1 and ends at 3.
void Sequence::startCurrent(Node* target) {
    currentStarted_ = true;
    currentAction_ = actions_[current_].get();
    currentInterval_ = intervals_[current_];
    currentDuration_ = currentAction_->getDuration();
    currentEnd_ = currentStart_ + currentDuration_;
    currentAction_->startWithTarget(target);
}

void Sequence::stop() {
    if (currentStarted_) {
        // Cleared before the call, so that a stop() coming back from the child does not stop it a
        // second time.
        currentStarted_ = false;
        actions_[current_]->stop();
    }
    ActionInterval::stop();
}

void Sequence::update(float t) {
    if (!target_) return;
    const double now = secondsAt(t, duration_);
    // Most steps stay inside the running child.
    if (currentStarted_ && now + kTolerance < currentEnd_) {
        advanceCurrent(childProgress(now - currentStart_, currentDuration_));
        return;
    }
    finishChildrenUpTo(now);
}

// Children of 0.5, 0 and 1 s make 1.5 s. At progress 0.5, now is 0.75: the first gets 1 and is
// stopped, the second is started, given 1 and stopped in the same pass, and the third starts at
// 0.5 and gets 0.25.
void Sequence::finishChildrenUpTo(double now) {
    Node* const target = target_;
    const unsigned run = runs_;
    while (current_ < actions_.size()) {
        if (!currentStarted_) startCurrent(target);
        FiniteTimeAction* const child = currentAction_;
        if (now + kTolerance < currentEnd_) {
            advanceCurrent(childProgress(now - currentStart_, currentDuration_));
            return;
        }
        advanceCurrent(1);
        // After a restart current_ and the cached fields belong to the new run, so going on would
        // skip its first child.
        if (target_ != target || runs_ != run) return;  // stopped or restarted by the child
        currentStarted_ = false;
        child->stop();
        ++current_;
        // The next child begins where this one ended, not at now, so time past the end is credited
        // to it.
        currentStart_ = currentEnd_;
    }
}

// --- Spawn

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
    auto* spawn = new Spawn();
    spawn->actions_ = withoutNulls(actions);
    float longest = 0;
    for (const auto& a : spawn->actions_) longest = std::max(longest, a->getDuration());
    spawn->initWithDuration(longest);
    // Nothing runs yet: with all marked finished, the stop() that opens the first
    // startWithTarget() touches no child.
    spawn->finished_.assign(spawn->actions_.size(), true);
    spawn->autorelease();
    return spawn;
}

Spawn* Spawn::clone() const { return create(clones(actions_)); }

void Spawn::startWithTarget(Node* target) {
    stop();
    ActionInterval::startWithTarget(target);
    ++runs_;
    // Reset before the children start, so that a stop() from then on reaches them.
    finished_.assign(actions_.size(), false);
    for (auto& a : actions_) a->startWithTarget(target);
}

void Spawn::stop() {
    for (size_t i = 0; i < actions_.size(); ++i)
        if (!finished_[i]) {
            finished_[i] = true;
            actions_[i]->stop();
        }
    ActionInterval::stop();
}

void Spawn::update(float t) {
    Node* const target = target_;
    if (!target) return;
    const unsigned run = runs_;
    const double now = secondsAt(t, duration_);
    for (size_t i = 0; i < actions_.size(); ++i) {
        if (finished_[i]) continue;
        FiniteTimeAction* child = actions_[i].get();
        // Each child is measured against its own length. With children of 1 and 2 s, progress 0.5
        // is 1 s: the first gets 1 and is stopped, the second gets 0.5, and later steps pass over
        // the first.
        const float p = childProgress(now, child->getDuration());
        child->advanceTo(p);
        // Checked before finished_ is written, as after a restart the flags are those of the new
        // run.
        if (target_ != target || runs_ != run) return;
        if (p >= 1) {
            finished_[i] = true;
            child->stop();
        }
    }
}

// --- Repeat

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times) {
    if (!action) return nullptr;
    auto* repeat = new Repeat();
    repeat->inner_ = action;
    repeat->times_ = times;
    repeat->initWithDuration(static_cast<float>(static_cast<double>(action->getDuration()) * times));
    repeat->autorelease();
    return repeat;
}

Repeat* Repeat::clone() const { return create(inner_->clone(), times_); }

void Repeat::startWithTarget(Node* target) {
    stop();
    ActionInterval::startWithTarget(target);
    ++runs_;
    done_ = 0;
    // With zero times the length is 0, the inner action is never started, and the loop in update()
    // has nothing to do.
    if (times_ > 0) {
        innerStarted_ = true;
        inner_->startWithTarget(target);
    }
}

void Repeat::stop() {
    if (innerStarted_) {
        innerStarted_ = false;
        inner_->stop();
    }
    ActionInterval::stop();
}

// One step may end several rounds. With 3 rounds of 0.5 s, progress 0.8 is 1.2 s: two rounds
// finish, each with its own start, progress 1 and stop, and the third, begun at 1.0, gets 0.4. A
// zero-length inner action runs all its rounds in one update.
void Repeat::update(float t) {
    Node* const target = target_;
    if (!target) return;
    const unsigned run = runs_;
    const double now = secondsAt(t, duration_);
    const double round = inner_->getDuration();
    while (done_ < times_) {
        if (!innerStarted_) {
            innerStarted_ = true;
            inner_->startWithTarget(target);
        }
        // Multiplied out from the round number rather than added up, so that errors do not grow
        // over many rounds.
        const double roundStart = round * done_;
        if (now + kTolerance < roundStart + round) {
            inner_->advanceTo(childProgress(now - roundStart, inner_->getDuration()));
            return;
        }
        inner_->advanceTo(1);
        if (target_ != target || runs_ != run) return;
        innerStarted_ = false;
        inner_->stop();
        ++done_;
    }
}

// --- RepeatForever

RepeatForever* RepeatForever::create(ActionInterval* action) {
    if (!action) return nullptr;
    auto* repeat = new RepeatForever();
    repeat->inner_ = action;
    repeat->autorelease();
    return repeat;
}

RepeatForever* RepeatForever::clone() const { return create(inner_->clone()); }

void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    ++runs_;
    elapsed_ = 0;
    inner_->startWithTarget(target);
}

void RepeatForever::stop() {
    inner_->stop();
    Action::stop();
}

void RepeatForever::step(float dt) {
    Node* const target = target_;
    if (!target) return;
    const unsigned run = runs_;
    if (dt > 0) elapsed_ += dt;
    inner_->step(dt);
    // Besides a round still under way, this catches an inner action that stopped or restarted this
    // one, whose new run must not be restarted again.
    if (target_ != target || runs_ != run || !inner_->isDone()) return;

    const double round = inner_->getDuration();
    // Taken before the restart below, while the inner action still holds the time of the round
    // just ended.
    double surplus = static_cast<double>(inner_->getElapsed()) - round;
    inner_->stop();
    inner_->startWithTarget(target);
    // A zero-length round runs once a step; whole rounds missed in a stall are dropped.
    if (round <= 0) return;
    // With 1 s rounds and 2.3 s elapsed, the surplus is 1.3. The whole round in it is dropped and
    // the new round is stepped by 0.3.
    surplus = std::fmod(surplus, round);
    // A remainder within the tolerance of 0 or of a full round is taken as rounding, and the new
    // round starts from its beginning.
    if (surplus > kTolerance && surplus + kTolerance < round) inner_->step(static_cast<float>(surplus));
}

}  // namespace engine
