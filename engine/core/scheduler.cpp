/*
 * Runs per-frame updates, then timers, and keeps both correct while their callbacks add and remove
 * entries. The flat lists own the entries and set the running order, while buckets hold raw
 * pointers to them by target, so an entry must leave both. Each entry knows its slot, which lets a
 * removal punch a null hole without a search. While a step runs, removed entries are parked and
 * the lists are not compacted; the outermost update() destroys the parked ones, squeezes the holes
 * and restores the order.
 */
#include "engine/core/scheduler.h"

#include <algorithm>

#include "engine/base/holes.h"

namespace engine {

namespace {
// Added to the elapsed time before each comparison, so that a sum of float steps landing just
// short of the interval still counts as due.
constexpr double kTolerance = 1e-5;
}  // namespace

// --- Callback

void Scheduler::Callback::set(SchedulerFunc f) {
    if (running) {
        replacement = std::move(f);
        replaced = true;
    } else {
        func = std::move(f);
    }
}

void Scheduler::Callback::call(float dt) {
    running = true;
    func(dt);
    running = false;
    if (replaced) {
        replaced = false;
        func = std::move(replacement);
        replacement = nullptr;
    }
}

// --- the index by target

Scheduler::Bucket* Scheduler::bucketOf(void* target) const {
    auto it = buckets_.find(target);
    return it == buckets_.end() ? nullptr : const_cast<Bucket*>(&it->second);
}

void Scheduler::dropBucketIfEmpty(void* target) {
    auto it = buckets_.find(target);
    // A pause alone keeps a bucket alive, so that whatever the target schedules later starts
    // paused too.
    if (it != buckets_.end() && it->second.timers.empty() && !it->second.update && !it->second.paused)
        buckets_.erase(it);
}

Scheduler::Timer* Scheduler::findTimer(const std::string& key, void* target) const {
    if (Bucket* bucket = bucketOf(target))
        for (Timer* t : bucket->timers)
            if (t->key == key) return t;
    return nullptr;
}

// The caller must also remove the raw pointer from the bucket. The other slots stay valid because
// the list keeps its length.
std::unique_ptr<Scheduler::Timer> Scheduler::takeTimer(Timer* timer) {
    ++timerHoles_;
    return std::move(timers_[timer->slot]);
}

std::unique_ptr<Scheduler::Update> Scheduler::takeUpdate(Update* update) {
    ++updateHoles_;
    return std::move(updates_[update->slot].update);
}

void Scheduler::retire(std::unique_ptr<Timer> timer) {
    if (updating_) retiredTimers_.push_back(std::move(timer));
    // Otherwise it goes here; its function may hold the last reference to
    // something whose destructor comes back to the scheduler.
}

void Scheduler::retire(std::unique_ptr<Update> update) {
    if (updating_) retiredUpdates_.push_back(std::move(update));
}

// --- scheduling

void Scheduler::schedule(SchedulerFunc func, void* target, float interval, unsigned repeat, float delay,
                         bool paused, const std::string& key) {
    if (Timer* existing = findTimer(key, target)) {
        // Scheduling the same key again changes its interval, as a re-arm.
        existing->interval = interval;
        // Only the interval and function change: elapsed time, fires left, delay and pause stay. A
        // timer 0.4 s into a 1 s interval that is set to 0.5 fires 0.1 s later.
        existing->callback.set(std::move(func));
        return;
    }
    Bucket& bucket = buckets_[target];
    paused = paused || bucket.paused;
    // Without a delay, delayDone starts true and the first fire waits one interval. With delay 2
    // and interval 1 the fires come at 2, 3, 4 and so on.
    auto timer = std::make_unique<Timer>(Timer{{std::move(func)}, target, key, std::max(0.0f, interval),
                                               std::max(0.0f, delay), repeat, 0, delay <= 0, paused});
    timer->slot = static_cast<uint32_t>(timers_.size());
    bucket.timers.push_back(timer.get());
    timers_.push_back(std::move(timer));
}

void Scheduler::unschedule(const std::string& key, void* target) {
    Bucket* bucket = bucketOf(target);
    if (!bucket) return;
    auto it = std::find_if(bucket->timers.begin(), bucket->timers.end(), [&](Timer* t) { return t->key == key; });
    if (it == bucket->timers.end()) return;
    Timer* timer = *it;
    bucket->timers.erase(it);
    dropBucketIfEmpty(target);
    // The entry is destroyed last, after bucket and list agree again, since destroying its
    // function may re-enter the scheduler.
    std::unique_ptr<Timer> taken = takeTimer(timer);
    compactIfSparse();
    retire(std::move(taken));
}

bool Scheduler::isScheduled(const std::string& key, void* target) const { return findTimer(key, target); }

void Scheduler::scheduleUpdate(SchedulerFunc func, void* target, int priority, bool paused) {
    Bucket& bucket = buckets_[target];
    if (Update* existing = bucket.update) {
        if (existing->priority != priority) {
            existing->priority = priority;
            // The priority is held twice, in the entry and in its slot, and sorting reads the
            // slot's copy, so both must change together.
            updates_[existing->slot].priority = priority;
            updatesUnsorted_ = true;
        }
        existing->callback.set(std::move(func));
        return;
    }
    paused = paused || bucket.paused;
    auto entry = std::make_unique<Update>(Update{{std::move(func)}, target, priority, paused});
    bucket.update = entry.get();
    // Inserting in the middle would shift entries under the index that update() is walking, so
    // during a step the entry goes at the end.
    if (updating_) {
        updatesUnsorted_ = true;  // sorted again after this step
        entry->slot = static_cast<uint32_t>(updates_.size());
        updates_.push_back({priority, std::move(entry)});
        return;
    }
    // Keep the list sorted by priority, stable for equal priorities. A list
    // left unsorted by a change of priority is searched as it stands, holes
    // and all squeezed out first.
    if (updatesUnsorted_) squeezeUpdates();
    // In a sorted list the new entry lands after its equals: priority 0 put into 0, 0, 5 takes
    // index 2, and everything from there on is renumbered.
    auto at = std::upper_bound(updates_.begin(), updates_.end(), priority,
                               [](int p, const UpdateSlot& u) { return p < u.priority; });
    at = updates_.insert(at, {priority, std::move(entry)});
    for (auto it = at; it != updates_.end(); ++it)
        if (it->update) it->update->slot = static_cast<uint32_t>(it - updates_.begin());
}

void Scheduler::unscheduleUpdate(void* target) {
    Bucket* bucket = bucketOf(target);
    if (!bucket || !bucket->update) return;
    // The bucket's pointer is cleared first, or dropBucketIfEmpty would still see an update and
    // keep the bucket.
    Update* update = std::exchange(bucket->update, nullptr);
    dropBucketIfEmpty(target);
    std::unique_ptr<Update> taken = takeUpdate(update);
    compactIfSparse();
    retire(std::move(taken));
}

void Scheduler::unscheduleAllForTarget(void* target) {
    auto it = buckets_.find(target);
    if (it == buckets_.end()) return;
    Bucket bucket = std::move(it->second);
    buckets_.erase(it);  // its pause goes with it
    std::vector<std::unique_ptr<Timer>> timers;
    timers.reserve(bucket.timers.size());
    for (Timer* t : bucket.timers) timers.push_back(takeTimer(t));
    std::unique_ptr<Update> update = bucket.update ? takeUpdate(bucket.update) : nullptr;
    compactIfSparse();
    for (auto& t : timers) retire(std::move(t));
    retire(std::move(update));
}

void Scheduler::unscheduleAll() {
    buckets_.clear();
    std::vector<std::unique_ptr<Timer>> timers;
    for (auto& t : timers_)
        if (t) timers.push_back(takeTimer(t.get()));
    std::vector<std::unique_ptr<Update>> updates;
    for (auto& u : updates_)
        if (u.update) updates.push_back(takeUpdate(u.update.get()));
    compactIfSparse();
    for (auto& t : timers) retire(std::move(t));
    for (auto& u : updates) retire(std::move(u));
}

void Scheduler::pauseTarget(void* target) {
    // Creates the bucket if the target has nothing yet, so a pause can come before the first
    // schedule call.
    Bucket& bucket = buckets_[target];
    bucket.paused = true;
    for (Timer* t : bucket.timers) t->paused = true;
    if (bucket.update) bucket.update->paused = true;
}

void Scheduler::resumeTarget(void* target) {
    Bucket* bucket = bucketOf(target);
    if (!bucket) return;
    bucket->paused = false;
    // This also starts entries that were scheduled with paused set, even if pauseTarget was never
    // called.
    for (Timer* t : bucket->timers) t->paused = false;
    if (bucket->update) bucket->update->paused = false;
    dropBucketIfEmpty(target);
}

bool Scheduler::isTargetPaused(void* target) const {
    Bucket* bucket = bucketOf(target);
    return bucket && bucket->paused;
}

// --- the step

void Scheduler::update(float dt) {
    // At scale 0 updates still run, with dt 0, and timers with interval 0 past their delay still
    // fire.
    dt *= timeScale_;
    // A counter, not a flag: a callback may call update() itself, and only the outermost call may
    // clean up.
    ++updating_;
    // Entries added during this step wait for the next one; entries removed
    // during it leave a hole and live on until it ends.
    const size_t updateCount = updates_.size();
    for (size_t i = 0; i < updateCount; ++i) {
        // Looked up afresh on each turn, because an earlier callback may have emptied this slot or
        // made the vector reallocate.
        Update* u = updates_[i].update.get();
        if (!u || u->paused) continue;
        u->callback.call(dt);
    }
    // Counted after the updates have run, so a timer scheduled by an update callback is already
    // part of this pass.
    const size_t timerCount = timers_.size();
    for (size_t i = 0; i < timerCount; ++i) {
        Timer* t = timers_[i].get();
        if (!t || t->paused) continue;
        t->elapsed += dt;
        if (!t->delayDone) {
            if (t->elapsed + kTolerance < t->delay) continue;
            t->delayDone = true;
        } else if (t->elapsed + kTolerance < t->interval) {
            continue;
        }
        float fired = static_cast<float>(t->elapsed);
        // The overshoot is not carried over: interval 0.1 with steps of 0.04 fires at 0.12 and
        // then at 0.24.
        t->elapsed = 0;
        // Read before the decrement: repeat 2 fires with 2, 1 and 0 left, three times in all.
        bool last = t->timesLeft == 0;
        if (!last && t->timesLeft != kRepeatForever) --t->timesLeft;
        if (last) unschedule(t->key, t->target);  // before the call, so that it may schedule the same key again
        // After the last fire's unschedule, t is still valid, because retire() parks it while
        // updating_ is above zero.
        t->callback.call(fired);
    }
    --updating_;
    if (updating_) return;
    while (!retiredTimers_.empty() || !retiredUpdates_.empty()) {
        // Moved to locals, so that a destructor calling back into the scheduler never meets a
        // vector that is being cleared.
        auto timers = std::move(retiredTimers_);
        auto updates = std::move(retiredUpdates_);
        retiredTimers_.clear();
        retiredUpdates_.clear();
    }
    compactIfSparse();
    if (updatesUnsorted_) sortUpdates();
}

// --- holes and order

void Scheduler::squeezeTimers() {
    uint32_t kept = 0;
    for (auto& t : timers_) {
        if (!t) continue;
        t->slot = kept;
        // Entries only move towards the front, in order: A, hole, B becomes A, B with slots 0 and
        // 1. Before the first hole an entry is moved onto itself, which unique_ptr survives.
        timers_[kept++] = std::move(t);
    }
    timers_.resize(kept);
    timerHoles_ = 0;
}

void Scheduler::squeezeUpdates() {
    uint32_t kept = 0;
    for (auto& u : updates_) {
        if (!u.update) continue;
        u.update->slot = kept;
        updates_[kept++] = std::move(u);
    }
    updates_.resize(kept);
    updateHoles_ = 0;
}

void Scheduler::compactIfSparse() {
    // Squeezing changes indices that a running update() still relies on, so it waits for the
    // step's end.
    if (updating_) return;
    if (worthSqueezing(timerHoles_, timers_.size())) squeezeTimers();
    if (worthSqueezing(updateHoles_, updates_.size())) squeezeUpdates();
}

void Scheduler::sortUpdates() {
    // Stable, so updates of equal priority keep their present order. Holes are sorted along with
    // the rest, so slots are reassigned afterwards.
    std::stable_sort(updates_.begin(), updates_.end(),
                     [](const UpdateSlot& a, const UpdateSlot& b) { return a.priority < b.priority; });
    for (size_t i = 0; i < updates_.size(); ++i)
        if (updates_[i].update) updates_[i].update->slot = static_cast<uint32_t>(i);
    updatesUnsorted_ = false;
}

// --- for the scene dump

float Scheduler::timeUntilNextFire(const std::string& key, void* target) const {
    Timer* t = findTimer(key, target);
    if (!t) return -1;
    // The first fire is measured against the delay and later ones against the interval. Pause and
    // time scale are ignored: interval 1 with 0.25 elapsed gives 0.75 even while paused.
    float due = t->delayDone ? t->interval : t->delay;
    return std::max(0.0f, static_cast<float>(due - t->elapsed));
}

std::vector<std::string> Scheduler::keysForTarget(void* target) const {
    std::vector<std::string> keys;
    if (Bucket* bucket = bucketOf(target))
        for (Timer* t : bucket->timers) keys.push_back(t->key);
    return keys;
}

}  // namespace engine
