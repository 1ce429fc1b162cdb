/*
 * Keeps running actions in one flat list that update() walks in order, with a bucket of slot
 * numbers per target for lookups. A removal marks its entry dead rather than erasing it, so slot
 * numbers hold until compactIfSparse() closes the gaps and rewrites the buckets. Calls out to
 * actions (start, stop, release) can come back into the manager, so the lists are put in order
 * before them. While update() runs, releases and compaction wait for its end.
 */
#include "engine/actions/action_manager.h"

#include <algorithm>

#include "engine/actions/action.h"
#include "engine/base/holes.h"
#include "engine/scene/node.h"

namespace engine {

namespace {
// How far ahead the frame's walk asks for the memory it will need.
constexpr size_t kPrefetchAhead = 8;
}  // namespace

// Live actions are released without a stop(). The lists are emptied first because a release may
// destroy a node whose destructor calls back into the manager, which must then find nothing.
ActionManager::~ActionManager() {
    std::vector<Action*> left;
    for (Entry& e : entries_)
        if (!e.dead) left.push_back(e.action);
    entries_.clear();
    buckets_.clear();
    running_.clear();
    for (Action* a : left) a->release();
}

ActionManager::Bucket* ActionManager::bucketOf(const Node* target) const {
    auto it = buckets_.find(target);
    return it == buckets_.end() ? nullptr : const_cast<Bucket*>(&it->second);
}

// A target that already has actions keeps its own paused state and the argument is ignored, so one
// target never has a mix of paused and running entries. A null action or target is ignored.
void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    auto [it, inserted] = buckets_.try_emplace(target);
    Bucket& bucket = it->second;
    if (inserted) {
        bucket.target = target;
        bucket.paused = paused;
    } else {
        paused = bucket.paused;
    }
    bucket.slots.push_back(static_cast<uint32_t>(entries_.size()));
    // The bucket pointer stays good while other targets come and go, since an unordered_map does
    // not move its elements on a rehash.
    entries_.push_back({action, target, &bucket, paused, false});
    action->retain();
    ++running_[action];
    // Started last, when the entry is complete and the action retained, so a start that adds or
    // removes actions finds the lists whole.
    action->startWithTarget(target);
}

// Leaves the bucket alone: the caller must take the slot out of it, or drop the whole bucket. The
// count in running_ falls by one, so an action run twice goes from 2 to 1 and is still found by
// removeAction().
Action* ActionManager::bury(uint32_t slot) {
    Entry& e = entries_[slot];
    Action* action = e.action;
    e.action = nullptr;
    e.target = nullptr;
    e.bucket = nullptr;
    e.dead = true;
    ++holes_;
    auto it = running_.find(action);
    if (--it->second == 0) running_.erase(it);
    return action;
}

void ActionManager::letGo(Action* action) {
    if (updating_) {
        droppedDuringStep_.push_back(action);  // its own step may still be running
    } else {
        action->release();
    }
}

void ActionManager::kill(uint32_t slot) {
    Bucket* bucket = entries_[slot].bucket;
    auto& slots = bucket->slots;
    slots.erase(std::find(slots.begin(), slots.end(), slot));
    if (slots.empty()) buckets_.erase(bucket->target);
    Action* action = bury(slot);
    action->stop();
    // Releasing may release the last reference to a node (one held by a
    // callback, say), whose destructor comes back here: the lists are whole.
    letGo(action);
    compactIfSparse();
}

// Takes out one entry per call. An action that is run more than once loses its oldest entry, since
// the walk goes from the front of the list.
void ActionManager::removeAction(Action* action) {
    auto counted = running_.find(action);
    if (counted == running_.end()) return;
    // Where it was run, unless it has been started on another target since.
    if (counted->second == 1)
        if (Bucket* bucket = bucketOf(action->getOriginalTarget()))
            for (uint32_t slot : bucket->slots)
                if (entries_[slot].action == action) return kill(slot);
    for (size_t i = 0; i < entries_.size(); ++i)
        if (!entries_[i].dead && entries_[i].action == action) return kill(static_cast<uint32_t>(i));
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    // Only the first match in the order added is removed. kill() changes the vector being walked
    // and may erase the bucket, so the loop has to end with it.
    if (Bucket* bucket = bucketOf(target))
        for (uint32_t slot : bucket->slots)
            if (entries_[slot].action->getTag() == tag) return kill(slot);
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    auto it = buckets_.find(target);
    if (it == buckets_.end()) return;
    // The slots are moved out and every entry is buried before the first stop(), so a stop() that
    // calls back finds no trace of the old actions, and one that adds an action to this target
    // gets a new bucket.
    std::vector<uint32_t> slots = std::move(it->second.slots);
    buckets_.erase(it);
    std::vector<Action*> dropped;
    dropped.reserve(slots.size());
    for (uint32_t slot : slots) dropped.push_back(bury(slot));
    for (Action* a : dropped) a->stop();
    for (Action* a : dropped) letGo(a);
    compactIfSparse();
}

void ActionManager::removeAllActions() {
    std::vector<Action*> dropped;
    for (size_t i = 0; i < entries_.size(); ++i)
        if (!entries_[i].dead) dropped.push_back(bury(static_cast<uint32_t>(i)));
    buckets_.clear();
    for (Action* a : dropped) a->stop();
    compactIfSparse();
    for (Action* a : dropped) letGo(a);
}

// The pointer comes without a reference of its own; retain it to keep it past the action's
// removal.
Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    if (Bucket* bucket = bucketOf(target))
        for (uint32_t slot : bucket->slots)
            if (entries_[slot].action->getTag() == tag) return entries_[slot].action;
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    Bucket* bucket = bucketOf(target);
    return bucket ? bucket->slots.size() : 0;
}

std::vector<Action*> ActionManager::actionsOfTarget(const Node* target) const {
    std::vector<Action*> out;
    if (Bucket* bucket = bucketOf(target))
        for (uint32_t slot : bucket->slots) out.push_back(entries_[slot].action);
    return out;
}

// The flag is copied into each entry so that the walk need not look at the bucket, while the
// bucket's copy serves later additions. A target without actions has no bucket, so pausing it
// leaves nothing behind.
void ActionManager::pauseTarget(Node* target) {
    if (Bucket* bucket = bucketOf(target)) {
        bucket->paused = true;
        for (uint32_t slot : bucket->slots) entries_[slot].paused = true;
    }
}

void ActionManager::resumeTarget(Node* target) {
    if (Bucket* bucket = bucketOf(target)) {
        bucket->paused = false;
        for (uint32_t slot : bucket->slots) entries_[slot].paused = false;
    }
}

void ActionManager::update(float dt) {
    // A depth rather than a flag: an update() called from inside a step must not release or
    // compact under the outer walk.
    ++updating_;
    // Actions added during this step start on the next one. Index access:
    // an action's step may add actions and grow the list; nothing leaves it
    // while the step runs, and nothing removed is released before its end.
    const size_t count = entries_.size();
    for (size_t i = 0; i < count; ++i) {
        // Actions and their targets lie all over the heap: ask for those a
        // few entries ahead while this one runs.
        if (i + kPrefetchAhead < count) {
            const Entry& ahead = entries_[i + kPrefetchAhead];
            __builtin_prefetch(ahead.action);
            __builtin_prefetch(ahead.target);
        }
        const Entry& e = entries_[i];
        if (e.dead || e.paused) continue;
        Action* action = e.action;
        action->step(dt);
        // The entry is looked up again because the step may have grown the list and moved it,
        // leaving e dangling. If the step removed the action, its entry is dead and must not be
        // killed twice.
        if (!entries_[i].dead && action->isDone()) kill(static_cast<uint32_t>(i));
    }
    --updating_;
    if (updating_) return;
    // A release can run destructors that call back here, so the list is swapped out before it is
    // walked, and the loop goes on until no more have come in.
    while (!droppedDuringStep_.empty()) {
        std::vector<Action*> dropped;
        dropped.swap(droppedDuringStep_);
        for (Action* a : dropped) a->release();
    }
    compactIfSparse();
}

// Slides live entries down in order. With slot 1 of 0 to 3 dead, 2 becomes 1 and 3 becomes 2, in
// their buckets too, and the list shrinks to 3. Order is kept, both in the walk and within each
// bucket.
void ActionManager::compactIfSparse() {
    if (updating_ || !worthSqueezing(holes_, entries_.size())) return;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        if (e.dead) continue;
        if (kept != i) {
            auto& slots = e.bucket->slots;
            *std::find(slots.begin(), slots.end(), i) = kept;
            entries_[kept] = e;
        }
        ++kept;
    }
    entries_.resize(kept);
    holes_ = 0;
}

}  // namespace engine
