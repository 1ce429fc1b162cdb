#pragma once
// Actions that move a progress timer's percentage over a time. On any other
// target they do nothing.
#include <string>

#include "engine/actions/interval_actions.h"

namespace engine {

// From the given percentage to another.
class ProgressFromTo : public ActionInterval {
public:
    static ProgressFromTo* create(float duration, float fromPercentage, float toPercentage);
    ProgressFromTo* clone() const override;
    void update(float t) override;
    std::string describe() const override { return "ProgressFromTo"; }
    float getFromPercentage() const { return from_; }
    float getToPercentage() const { return to_; }

protected:
    ProgressFromTo() = default;
    float from_ = 0;
    float to_ = 0;
};

// From the timer's percentage when the action starts to another.
class ProgressTo : public ProgressFromTo {
public:
    static ProgressTo* create(float duration, float percentage);
    ProgressTo* clone() const override;
    void startWithTarget(Node* target) override;
    std::string describe() const override { return "ProgressTo"; }

protected:
    ProgressTo() = default;
};

}  // namespace engine
