#pragma once
// Timers and per-frame updates, all run on the main thread by Director::step.
//
// A repeating timer fires at most once per step. After one long step (a
// stall, or the app coming back from the background) it fires once, is told
// the whole time since it last fired, and the backlog is dropped: a check
// that runs every second must not run ten times in a row after a ten-second
// stall.
//
// Elapsed time is kept in double and compared with a tolerance far below one
// frame, so that sixty steps of 1/60 s make exactly one second.
//
// Timers and updates are also indexed by their target, so that scheduling,
// unscheduling, pausing and resuming cost what that target has. Whatever is
// removed during a step lives to the step's end: a callback may unschedule
// itself or others, or schedule anything, and return safely.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {

using SchedulerFunc = std::function<void(float)>;

class Scheduler {
public:
    Scheduler() = default;
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    static constexpr unsigned kRepeatForever = std::numeric_limits<unsigned>::max();
    // Updates with a lower priority run first; the action manager runs before nodes.
    static constexpr int kSystemPriority = std::numeric_limits<int>::min();

    // interval 0 fires on every step. repeat = number of extra fires after the
    // first (0: fire once); delay postpones the first fire.
    void schedule(SchedulerFunc func, void* target, float interval, unsigned repeat, float delay,
                  bool paused, const std::string& key);
    void schedule(SchedulerFunc func, void* target, float interval, bool paused, const std::string& key) {
        schedule(std::move(func), target, interval, kRepeatForever, 0, paused, key);
    }
    void unschedule(const std::string& key, void* target);
    bool isScheduled(const std::string& key, void* target) const;

    void scheduleUpdate(SchedulerFunc func, void* target, int priority, bool paused);
    void unscheduleUpdate(void* target);

    void unscheduleAllForTarget(void* target);
    void unscheduleAll();

    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(void* target) const;

    void setTimeScale(float scale) { timeScale_ = scale; }
    float getTimeScale() const { return timeScale_; }

    void update(float dt);

    // For the test driver's scene dump: seconds until the timer fires next, or -1.
    float timeUntilNextFire(const std::string& key, void* target) const;
    std::vector<std::string> keysForTarget(void* target) const;

private:
    // A function that may be replaced while it runs: the replacement waits
    // until the call returns, so that the running closure is never moved or
    // destroyed under its own feet.
    struct Callback {
        SchedulerFunc func;
        SchedulerFunc replacement = {};
        bool running = false;
        bool replaced = false;
        void set(SchedulerFunc f);
        void call(float dt);
    };
    struct Timer {
        Callback callback;
        void* target;
        std::string key;
        float interval;
        float delay;
        unsigned timesLeft;  // fires remaining after the next one; kRepeatForever
        double elapsed = 0;
        bool delayDone = false;
        bool paused;
        uint32_t slot = 0;  // index in timers_
    };
    struct Update {
        Callback callback;
        void* target;
        int priority;
        bool paused;
        uint32_t slot = 0;  // index in updates_
    };
    // The priority stays with a hole, so that the list stays sorted.
    struct UpdateSlot {
        int priority;
        std::unique_ptr<Update> update;  // null: a hole
    };
    // What one target has: its timers in the order scheduled, its update,
    // and whether it is paused. Kept while any of the three is there.
    struct Bucket {
        std::vector<Timer*> timers;
        Update* update = nullptr;
        bool paused = false;
    };

    Bucket* bucketOf(void* target) const;
    void dropBucketIfEmpty(void* target);
    Timer* findTimer(const std::string& key, void* target) const;
    // Take a timer or update out of the lists; it is destroyed by the caller
    // once the lists are whole again, or at the end of the step that runs.
    std::unique_ptr<Timer> takeTimer(Timer* timer);
    std::unique_ptr<Update> takeUpdate(Update* update);
    void retire(std::unique_ptr<Timer> timer);
    void retire(std::unique_ptr<Update> update);
    void squeezeTimers();
    void squeezeUpdates();
    void compactIfSparse();
    void sortUpdates();

    // Both lists run in order: timers in the order scheduled, updates by
    // priority. Holes left by removals are squeezed out once they are many.
    std::vector<std::unique_ptr<Timer>> timers_;
    std::vector<UpdateSlot> updates_;
    size_t timerHoles_ = 0, updateHoles_ = 0;
    bool updatesUnsorted_ = false;  // a priority changed, or updates were added during a step
    std::unordered_map<void*, Bucket> buckets_;
    // Removed during a step: they may be running; destroyed at its end.
    std::vector<std::unique_ptr<Timer>> retiredTimers_;
    std::vector<std::unique_ptr<Update>> retiredUpdates_;
    float timeScale_ = 1.0f;
    int updating_ = 0;
};

}  // namespace engine
