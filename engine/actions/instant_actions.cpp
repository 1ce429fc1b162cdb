#include "engine/actions/instant_actions.h"

#include <utility>

#include "engine/base/ref_ptr.h"
#include "engine/scene/node.h"

namespace engine {

namespace {

template <typename T>
T* autoreleased(T* action) {
    action->autorelease();
    return action;
}

}  // namespace

// --- ActionInstant

void ActionInstant::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    done_ = false;
}

// Done is set first: the update may start this very action again.
void ActionInstant::step(float /*dt*/) {
    done_ = true;
    update(1);
}

void ActionInstant::advanceTo(float progress) {
    done_ = true;
    update(progress);
}

// --- CallFunc, CallFuncN

CallFunc* CallFunc::create(std::function<void()> func) {
    auto* action = new CallFunc();
    action->func_ = std::move(func);
    return autoreleased(action);
}

CallFunc* CallFunc::clone() const { return create(func_); }

void CallFunc::update(float /*t*/) {
    if (!func_) return;
    RefPtr<CallFunc> keep(this);  // the function runs to its end even if it drops the last holder
    func_();
}

CallFuncN* CallFuncN::create(std::function<void(Node*)> func) {
    auto* action = new CallFuncN();
    action->func_ = std::move(func);
    return autoreleased(action);
}

CallFuncN* CallFuncN::clone() const { return create(func_); }

void CallFuncN::update(float /*t*/) {
    if (!func_ || !target_) return;
    RefPtr<CallFuncN> keep(this);
    func_(target_);
}

// --- RemoveSelf, Show, Hide, Place

RemoveSelf* RemoveSelf::create(bool cleanup) {
    auto* action = new RemoveSelf();
    action->cleanup_ = cleanup;
    return autoreleased(action);
}

RemoveSelf* RemoveSelf::clone() const { return create(cleanup_); }

void RemoveSelf::update(float /*t*/) {
    if (!target_) return;
    RefPtr<Node> target(target_);  // the parent may hold its last reference
    target->removeFromParentAndCleanup(cleanup_);
}

Show* Show::create() { return autoreleased(new Show()); }
Show* Show::clone() const { return create(); }
void Show::update(float /*t*/) {
    if (target_) target_->setVisible(true);
}

Hide* Hide::create() { return autoreleased(new Hide()); }
Hide* Hide::clone() const { return create(); }
void Hide::update(float /*t*/) {
    if (target_) target_->setVisible(false);
}

Place* Place::create(const Vec2& position) {
    auto* action = new Place();
    action->position_ = position;
    return autoreleased(action);
}

Place* Place::clone() const { return create(position_); }
void Place::update(float /*t*/) {
    if (target_) target_->setPosition(position_);
}

}  // namespace engine
