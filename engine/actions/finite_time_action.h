#pragma once
// An action with a known length: what sequences, spawns, repeats and eases
// are built from. Instant actions have length zero.
#include "engine/actions/action.h"

namespace engine {

class FiniteTimeAction : public Action {
public:
    // Times within this of each other count as equal, so that sixty steps of
    // 1/60 s end a one-second action on the sixtieth step.
    static constexpr double kTimeTolerance = 1e-5;

    FiniteTimeAction* clone() const override = 0;

    float getDuration() const { return duration_; }
    // Negative and NaN lengths count as zero.
    void setDuration(float duration) { duration_ = duration > 0 ? duration : 0; }

    // Sets the progress on behalf of a parent action that drives this one by
    // its own clock (sequence, spawn, repeat, ease); keeps this action's own
    // elapsed time and done state in step with it.
    virtual void advanceTo(float progress) { update(progress); }

protected:
    float duration_ = 0;
};

}  // namespace engine
