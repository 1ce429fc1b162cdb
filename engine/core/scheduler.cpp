#include "engine/core/scheduler.h"

#include <algorithm>

namespace engine {

namespace {
constexpr double kTolerance = 1e-5;
}

Scheduler::Timer* Scheduler::findTimer(const std::string& key, void* target) const {
    for (auto& t : timers_)
        if (!t->dead && t->target == target && t->key == key) return t.get();
    return nullptr;
}

void Scheduler::schedule(SchedulerFunc func, void* target, float interval, unsigned repeat, float delay,
                         bool paused, const std::string& key) {
    if (Timer* existing = findTimer(key, target)) {
        // Scheduling the same key again changes its interval, as a re-arm.
        existing->interval = interval;
        existing->func = std::move(func);
        return;
    }
    paused = paused || isTargetPaused(target);
    timers_.push_back(std::make_unique<Timer>(
        Timer{std::move(func), target, key, std::max(0.0f, interval), std::max(0.0f, delay), repeat, 0,
              delay <= 0, paused}));
}

void Scheduler::unschedule(const std::string& key, void* target) {
    if (Timer* t = findTimer(key, target)) t->dead = true;
    if (!updating_) compact();
}

bool Scheduler::isScheduled(const std::string& key, void* target) const { return findTimer(key, target); }

void Scheduler::scheduleUpdate(SchedulerFunc func, void* target, int priority, bool paused) {
    for (auto& u : updates_)
        if (!u->dead && u->target == target) {
            u->priority = priority;
            u->func = std::move(func);
            return;
        }
    paused = paused || isTargetPaused(target);
    auto entry = std::make_unique<Update>(Update{std::move(func), target, priority, paused});
    // Keep the list sorted by priority, stable for equal priorities.
    auto at = std::upper_bound(updates_.begin(), updates_.end(), priority,
                               [](int p, const std::unique_ptr<Update>& u) { return p < u->priority; });
    if (updating_) {
        updates_.push_back(std::move(entry));  // sorted again after this step
    } else {
        updates_.insert(at, std::move(entry));
    }
}

void Scheduler::unscheduleUpdate(void* target) {
    for (auto& u : updates_)
        if (u->target == target) u->dead = true;
    if (!updating_) compact();
}

void Scheduler::unscheduleAllForTarget(void* target) {
    for (auto& t : timers_)
        if (t->target == target) t->dead = true;
    unscheduleUpdate(target);
    std::erase(pausedTargets_, target);
}

void Scheduler::unscheduleAll() {
    for (auto& t : timers_) t->dead = true;
    for (auto& u : updates_) u->dead = true;
    pausedTargets_.clear();
    if (!updating_) compact();
}

void Scheduler::pauseTarget(void* target) {
    for (auto& t : timers_)
        if (t->target == target) t->paused = true;
    for (auto& u : updates_)
        if (u->target == target) u->paused = true;
    if (!isTargetPaused(target)) pausedTargets_.push_back(target);
}

void Scheduler::resumeTarget(void* target) {
    for (auto& t : timers_)
        if (t->target == target) t->paused = false;
    for (auto& u : updates_)
        if (u->target == target) u->paused = false;
    std::erase(pausedTargets_, target);
}

bool Scheduler::isTargetPaused(void* target) const {
    return std::find(pausedTargets_.begin(), pausedTargets_.end(), target) != pausedTargets_.end();
}

void Scheduler::update(float dt) {
    dt *= timeScale_;
    ++updating_;
    // Entries added during this step wait for the next one.
    const size_t updateCount = updates_.size();
    for (size_t i = 0; i < updateCount; ++i) {
        Update* u = updates_[i].get();
        if (u->dead || u->paused) continue;
        SchedulerFunc func = u->func;  // the call may schedule this target's update again, replacing it
        func(dt);
    }
    const size_t timerCount = timers_.size();
    for (size_t i = 0; i < timerCount; ++i) {
        Timer* t = timers_[i].get();
        if (t->dead || t->paused) continue;
        t->elapsed += dt;
        if (!t->delayDone) {
            if (t->elapsed + kTolerance < t->delay) continue;
            t->delayDone = true;
        } else if (t->elapsed + kTolerance < t->interval) {
            continue;
        }
        float fired = static_cast<float>(t->elapsed);
        t->elapsed = 0;
        bool last = t->timesLeft == 0;
        if (!last && t->timesLeft != kRepeatForever) --t->timesLeft;
        if (last) t->dead = true;  // before the call, so that it may schedule the same key again
        SchedulerFunc func = t->func;  // the call may unschedule and replace this timer
        func(fired);
    }
    --updating_;
    if (!updating_) {
        compact();
        std::stable_sort(updates_.begin(), updates_.end(),
                         [](const auto& a, const auto& b) { return a->priority < b->priority; });
    }
}

void Scheduler::compact() {
    std::erase_if(timers_, [](const auto& t) { return t->dead; });
    std::erase_if(updates_, [](const auto& u) { return u->dead; });
}

float Scheduler::timeUntilNextFire(const std::string& key, void* target) const {
    Timer* t = findTimer(key, target);
    if (!t) return -1;
    float due = t->delayDone ? t->interval : t->delay;
    return std::max(0.0f, static_cast<float>(due - t->elapsed));
}

std::vector<std::string> Scheduler::keysForTarget(void* target) const {
    std::vector<std::string> keys;
    for (auto& t : timers_)
        if (!t->dead && t->target == target) keys.push_back(t->key);
    return keys;
}

}  // namespace engine
