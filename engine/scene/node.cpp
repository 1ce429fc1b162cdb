/*
 * Keeps the scene tree: child ownership and order, transforms, entering and leaving the stage, and
 * drawing. A parent retains its children, while parent_ is a plain pointer back. Timers, actions
 * and listeners live in the director's services under the node's address; onEnter resumes them,
 * onExit pauses them, and cleanup or the destructor removes them. Child order is settled lazily:
 * changes set childrenDirty_, and getChildren sorts before handing out the list.
 */
#include "engine/scene/node.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/actions/action.h"
#include "engine/actions/action_manager.h"
#include "engine/base/ref_ptr.h"
#include "engine/core/director.h"
#include "engine/events/event_dispatcher.h"

namespace engine {

namespace {
// Shared by the nodes of every parent; only the relative size of the numbers matters, as the
// tie-break between equal z orders.
unsigned g_nextArrival = 0;
Scheduler& scheduler() { return Director::getInstance()->getScheduler(); }
ActionManager& actions() { return Director::getInstance()->getActionManager(); }
}  // namespace

Node::Node() = default;

Node* Node::create() { return createAutoreleased(&Node::init); }

Node::~Node() {
    // Whatever still refers to this node by address must forget it now.
    if (Director::exists()) {
        scheduler().unscheduleAllForTarget(this);
        actions().removeAllActionsFromTarget(this);
        Director::getInstance()->getEventDispatcher().removeEventListenersForTarget(this);
    }
    for (Node* child : children_) {
        // Someone else may still hold the child, so its parent pointer is cleared before it could
        // dangle.
        child->parent_ = nullptr;
        child->release();
    }
}

// --- hierarchy

void Node::addChild(Node* child) { addChild(child, child ? child->zOrder_ : 0); }

void Node::addChild(Node* child, int localZOrder) {
    if (!child) return;
    insertChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, int tag) {
    if (!child) return;
    // Set before insertion, so that the child's onEnter can already see it.
    child->tag_ = tag;
    insertChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
    if (!child) return;
    child->name_ = name;
    insertChild(child, localZOrder);
}

// Common end of the addChild overloads. The child is fully linked before the callbacks run, so
// they can use its parent and siblings.
void Node::insertChild(Node* child, int z) {
    if (child->parent_) return;  // a node has one parent; adding it twice is a caller error
    child->retain();
    child->parent_ = this;
    child->zOrder_ = z;
    child->orderOfArrival_ = ++g_nextArrival;
    children_.push_back(child);
    childrenDirty_ = true;
    // Under a parent that is off stage the child waits, and enters when the parent's onEnter walks
    // its children.
    if (running_) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

void Node::sortChildren() const {
    if (!childrenDirty_) return;
    // Arrivals 5 and 2 at z 0 and arrival 9 at z -1 sort as 9, 2, 5.
    std::stable_sort(children_.begin(), children_.end(), [](const Node* a, const Node* b) {
        return a->zOrder_ != b->zOrder_ ? a->zOrder_ < b->zOrder_ : a->orderOfArrival_ < b->orderOfArrival_;
    });
    childrenDirty_ = false;
}

// The reference is to the live list, so adding or removing a child invalidates a walk over it.
// Callers that run callbacks take a copy.
const std::vector<Node*>& Node::getChildren() const {
    sortChildren();
    return children_;
}

Node* Node::getChildByTag(int tag) const {
    // With duplicate tags the first child in drawing order is returned.
    for (Node* c : getChildren())
        if (c->tag_ == tag) return c;
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    for (Node* c : getChildren())
        if (c->name_ == name) return c;
    return nullptr;
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (parent_) parent_->removeChild(this, cleanup);
}

// The child leaves the stage, is cleaned up and is unlinked last, so its callbacks can still reach
// the parent.
void Node::removeChild(Node* child, bool cleanup) {
    // The search compares pointers only, so null or another parent's child is ignored without
    // being dereferenced.
    if (std::find(children_.begin(), children_.end(), child) == children_.end()) return;
    RefPtr<Node> keep(child);  // its callbacks may drop every other reference
    if (running_) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanup) child->cleanup();
    // Those callbacks may have added or removed children: look for it again.
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;  // they removed it themselves
    children_.erase(it);
    child->parent_ = nullptr;
    // Gives back the reference taken in insertChild; the child lives on at least until keep goes
    // out of scope.
    child->release();
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* c = getChildByTag(tag)) removeChild(c, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    if (Node* c = getChildByName(name)) removeChild(c, cleanup);
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
    std::vector<Node*> old;
    // Emptying the list first means that a callback removing its own node finds nothing and
    // returns, so no child is released twice. Children that callbacks add go into the new list and
    // stay.
    old.swap(children_);
    for (Node* child : old) {
        if (running_) {
            child->onExitTransitionDidStart();
            child->onExit();
        }
        if (cleanup) child->cleanup();
        child->parent_ = nullptr;
        child->release();
    }
}

void Node::reorderChild(Node* child, int localZOrder) {
    if (!child || child->parent_ != this) return;
    child->zOrder_ = localZOrder;
    // A new arrival number moves the child in front of siblings with the same z, even when its z
    // did not change.
    child->orderOfArrival_ = ++g_nextArrival;
    childrenDirty_ = true;
}

void Node::setLocalZOrder(int z) {
    // Going through the parent marks its list for sorting; a plain assignment would leave the old
    // drawing order.
    if (parent_) {
        parent_->reorderChild(this, z);
    } else {
        zOrder_ = z;
    }
}

// --- geometry

void Node::setPosition(const Vec2& position) { position_ = position; }
void Node::setAnchorPoint(const Vec2& anchor) { anchor_ = anchor; }
void Node::setContentSize(const Size& size) { size_ = size; }

uint8_t Node::getDisplayedOpacity() const {
    unsigned opacity = opacity_;
    // The walk stops at the first ancestor that does not cascade, so those above it have no effect
    // either. Opacity 128 under a cascading parent of 128 gives 64, rounded down at each level.
    for (const Node* p = parent_; p && p->cascadeOpacity_; p = p->parent_) opacity = opacity * p->opacity_ / 255;
    return static_cast<uint8_t>(opacity);
}

AffineTransform Node::getNodeToParentTransform() const {
    // Place the anchor point at the position, then scale and rotate around it.
    Vec2 anchorPts = getAnchorPointInPoints();
    Vec2 placed = ignoreAnchor_ ? position_ + anchorPts : position_;
    // The minus sign makes a positive rotation turn clockwise when y points up.
    float radians = -rotation_ * std::numbers::pi_v<float> / 180.0f;
    float cs = std::cos(radians), sn = std::sin(radians);
    AffineTransform t{cs * scaleX_, sn * scaleX_, -sn * scaleY_, cs * scaleY_, 0, 0};
    Vec2 offset = t.apply(anchorPts);
    // Chosen so that the anchor lands exactly on placed. With the anchor at (50, 25) points, scale
    // 2, no rotation and position (200, 100), the offset is (100, 50) and so is the translation.
    // If the anchor is ignored, placed becomes (250, 125) and the translation (150, 75).
    t.tx = placed.x - offset.x;
    t.ty = placed.y - offset.y;
    return t;
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    // Ancestors multiply from the left, so a point passes through the node's own transform first
    // and the root's last.
    for (const Node* p = parent_; p; p = p->parent_) t = p->getNodeToParentTransform() * t;
    return t;
}

Rect Node::getBoundingBox() const {
    // The result is in the parent's coordinates, not the world's.
    return getNodeToParentTransform().applyToRect(Rect(0, 0, size_.width, size_.height));
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const { return getWorldToNodeTransform().apply(worldPoint); }
Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const { return getNodeToWorldTransform().apply(nodePoint); }
// The AR pair measures from the anchor point instead of the node's origin. One subtracts it after
// converting and the other adds it before, which makes them inverses.
Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const {
    return convertToNodeSpace(worldPoint) - getAnchorPointInPoints();
}
Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const {
    return convertToWorldSpace(nodePoint + getAnchorPointInPoints());
}

// --- life on stage

void Node::onEnter() {
    // Set before the children enter, so a child added by one of their callbacks enters at once
    // through insertChild; it is not in the copy and does not enter twice.
    running_ = true;
    // Children may be added or removed by a child's onEnter: walk a retained copy.
    std::vector<RefPtr<Node>> kids(getChildren().begin(), getChildren().end());
    // The parent check skips a child that a sibling's callback has removed in the meantime.
    for (auto& c : kids)
        if (c->parent_ == this) c->onEnter();
    resume();
}

void Node::onEnterTransitionDidFinish() {
    std::vector<RefPtr<Node>> kids(getChildren().begin(), getChildren().end());
    for (auto& c : kids)
        if (c->parent_ == this) c->onEnterTransitionDidFinish();
}

void Node::onExitTransitionDidStart() {
    std::vector<RefPtr<Node>> kids(getChildren().begin(), getChildren().end());
    for (auto& c : kids)
        if (c->parent_ == this) c->onExitTransitionDidStart();
}

void Node::onExit() {
    pause();
    // Cleared before the children exit, so a child added by one of their callbacks does not enter
    // a stage that is being left.
    running_ = false;
    std::vector<RefPtr<Node>> kids(getChildren().begin(), getChildren().end());
    for (auto& c : kids)
        if (c->parent_ == this) c->onExit();
}

// Drops the subtree's actions, timers and listeners for good, whereas onExit only pauses them. A
// node removed without cleanup picks them up again when it next enters.
void Node::cleanup() {
    stopAllActions();
    unscheduleAllCallbacks();
    Director::getInstance()->getEventDispatcher().removeEventListenersForTarget(this);
    // A child's cleanup may remove its siblings: walk a retained copy.
    std::vector<RefPtr<Node>> kids(getChildren().begin(), getChildren().end());
    for (auto& c : kids)
        if (c->parent_ == this) c->cleanup();
}

void Node::pause() {
    scheduler().pauseTarget(this);
    actions().pauseTarget(this);
    Director::getInstance()->getEventDispatcher().pauseEventListenersForTarget(this);
}

void Node::resume() {
    scheduler().resumeTarget(this);
    actions().resumeTarget(this);
    Director::getInstance()->getEventDispatcher().resumeEventListenersForTarget(this);
}

// --- timers

void Node::schedule(const SchedulerFunc& func, float interval, const std::string& key) {
    // Off stage the timer starts paused and waits for the resume in onEnter; the other schedule
    // calls and runAction do the same.
    scheduler().schedule(func, this, interval, !running_, key);
}

void Node::schedule(const SchedulerFunc& func, float interval, unsigned repeat, float delay,
                    const std::string& key) {
    scheduler().schedule(func, this, interval, repeat, delay, !running_, key);
}

void Node::scheduleOnce(const SchedulerFunc& func, float delay, const std::string& key) {
    // Interval 0 and repeat 0 leave a single call after the delay.
    scheduler().schedule(func, this, 0, 0, delay, !running_, key);
}

void Node::unschedule(const std::string& key) { scheduler().unschedule(key, this); }
bool Node::isScheduled(const std::string& key) const {
    return scheduler().isScheduled(key, const_cast<Node*>(this));
}

void Node::scheduleUpdate(int priority) {
    // The lambda holds a bare this, so the entry must not outlive the node; the destructor
    // unschedules it.
    scheduler().scheduleUpdate([this](float dt) { update(dt); }, this, priority, !running_);
}

void Node::unscheduleUpdate() { scheduler().unscheduleUpdate(this); }
void Node::unscheduleAllCallbacks() { scheduler().unscheduleAllForTarget(this); }

// --- actions

Action* Node::runAction(Action* action) {
    actions().addAction(action, this, !running_);
    return action;
}

void Node::stopAllActions() { actions().removeAllActionsFromTarget(this); }
void Node::stopAction(Action* action) { actions().removeAction(action); }
void Node::stopActionByTag(int tag) { actions().removeActionByTag(tag, this); }
Action* Node::getActionByTag(int tag) const { return actions().getActionByTag(tag, this); }
size_t Node::getNumberOfRunningActions() const { return actions().getNumberOfRunningActionsInTarget(this); }

// --- drawing

void Node::visit(Renderer& renderer, const AffineTransform& parentTransform) {
    // Returning here hides the whole subtree, not just this node.
    if (!visible_) return;
    AffineTransform world = parentTransform * getNodeToParentTransform();
    const auto& kids = getChildren();
    size_t i = 0;
    // Relies on the sorted list: children with negative z are drawn behind the node, and i carries
    // over so the rest follow in front. With z orders -2, 0 and 3, one child comes before the
    // node's own draw and two after it.
    for (; i < kids.size() && kids[i]->zOrder_ < 0; ++i) kids[i]->visit(renderer, world);
    draw(renderer, world);
    for (; i < kids.size(); ++i) kids[i]->visit(renderer, world);
}

}  // namespace engine
