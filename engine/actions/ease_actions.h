#pragma once
// Eases: run an interval action along a curve of its progress instead of
// straight. The ease holds a reference on the action it drives; create()
// gives an autoreleased ease, null for a null action.
#include <string>

#include "engine/actions/interval_actions.h"
#include "engine/base/ref_ptr.h"

namespace engine {

class ActionEase : public ActionInterval {
public:
    ActionEase* clone() const override = 0;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    ActionInterval* getInnerAction() const { return inner_.get(); }
    // The curve: 0 at 0 and 1 at 1; it may leave 0..1 in between.
    virtual float ease(float t) const = 0;

protected:
    void initWithAction(ActionInterval* action);
    RefPtr<ActionInterval> inner_;
};

// Starts slowly: t^rate.
class EaseIn : public ActionEase {
public:
    static EaseIn* create(ActionInterval* action, float rate);
    EaseIn* clone() const override;
    float ease(float t) const override;
    std::string describe() const override { return "EaseIn"; }

protected:
    EaseIn() = default;
    float rate_ = 2;
};

// Ends slowly: t^(1/rate).
class EaseOut : public ActionEase {
public:
    static EaseOut* create(ActionInterval* action, float rate);
    EaseOut* clone() const override;
    float ease(float t) const override;
    std::string describe() const override { return "EaseOut"; }

protected:
    EaseOut() = default;
    float rate_ = 2;
};

// Overshoots the end and settles on it with a decaying spring:
// 2^(-10t) * sin((t - period/4) * 2pi / period) + 1, exactly 0 at 0 and 1 at 1.
// A period that is not positive counts as the default.
class EaseElasticOut : public ActionEase {
public:
    static constexpr float kDefaultPeriod = 0.3f;
    static EaseElasticOut* create(ActionInterval* action, float period = kDefaultPeriod);
    EaseElasticOut* clone() const override;
    float ease(float t) const override;
    std::string describe() const override { return "EaseElasticOut"; }
    float getPeriod() const { return period_; }

protected:
    EaseElasticOut() = default;
    float period_ = kDefaultPeriod;
};

}  // namespace engine
