#include "engine/actions/action_manager.h"

#include <algorithm>

#include "engine/actions/action.h"
#include "engine/scene/node.h"

namespace engine {

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    for (auto& e : entries_)
        if (!e.dead && e.target == target) paused = e.paused;  // a target is paused as a whole
    entries_.push_back({action, target, paused});
    action->startWithTarget(target);
}

void ActionManager::removeAction(Action* action) {
    for (auto& e : entries_)
        if (!e.dead && e.action.get() == action) {
            e.dead = true;
            action->stop();
            break;
        }
    compact();
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    for (auto& e : entries_)
        if (!e.dead && e.target == target && e.action->getTag() == tag) {
            e.dead = true;
            e.action->stop();
            break;
        }
    compact();
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    for (auto& e : entries_)
        if (!e.dead && e.target == target) {
            e.dead = true;
            e.action->stop();
        }
    compact();
}

void ActionManager::removeAllActions() {
    for (auto& e : entries_)
        if (!e.dead) {
            e.dead = true;
            e.action->stop();
        }
    compact();
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    for (auto& e : entries_)
        if (!e.dead && e.target == target && e.action->getTag() == tag) return e.action.get();
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    return std::count_if(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return !e.dead && e.target == target; });
}

std::vector<Action*> ActionManager::actionsOfTarget(const Node* target) const {
    std::vector<Action*> out;
    for (auto& e : entries_)
        if (!e.dead && e.target == target) out.push_back(e.action.get());
    return out;
}

void ActionManager::pauseTarget(Node* target) {
    for (auto& e : entries_)
        if (e.target == target) e.paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    for (auto& e : entries_)
        if (e.target == target) e.paused = false;
}

void ActionManager::update(float dt) {
    ++updating_;
    // Actions added during this step start on the next one. Index access:
    // an action's step may add actions and grow the list.
    const size_t count = entries_.size();
    for (size_t i = 0; i < count; ++i) {
        if (entries_[i].dead || entries_[i].paused) continue;
        RefPtr<Action> action = entries_[i].action;  // alive even if removed by its own step
        RefPtr<Node> target = entries_[i].target;
        action->step(dt);
        if (!entries_[i].dead && action->isDone()) {
            entries_[i].dead = true;
            action->stop();
        }
    }
    --updating_;
    compact();
}

void ActionManager::compact() {
    if (updating_) return;
    auto firstDead = std::find_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.dead; });
    if (firstDead == entries_.end()) return;
    // Releasing an action may release the last reference to a node (one held
    // by a callback, say), whose destructor comes back here: take the dead
    // entries out first, so that the list is whole again before they go.
    std::vector<RefPtr<Action>> dropped;
    auto kept = firstDead;
    for (auto it = firstDead; it != entries_.end(); ++it) {
        if (it->dead) {
            dropped.push_back(std::move(it->action));
        } else {
            *kept++ = std::move(*it);
        }
    }
    entries_.erase(kept, entries_.end());
}

}  // namespace engine
