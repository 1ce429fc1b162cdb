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
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace engine {

using SchedulerFunc = std::function<void(float)>;

class Scheduler {
public:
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
    struct Timer {
        SchedulerFunc func;
        void* target;
        std::string key;
        float interval;
        float delay;
        unsigned timesLeft;  // fires remaining after the next one; kRepeatForever
        double elapsed = 0;
        bool delayDone = false;
        bool paused;
        bool dead = false;
    };
    struct Update {
        SchedulerFunc func;
        void* target;
        int priority;
        bool paused;
        bool dead = false;
    };

    Timer* findTimer(const std::string& key, void* target) const;
    void compact();

    std::vector<std::unique_ptr<Timer>> timers_;
    std::vector<std::unique_ptr<Update>> updates_;
    std::vector<void*> pausedTargets_;  // targets paused before they had anything scheduled
    float timeScale_ = 1.0f;
    int updating_ = 0;
};

}  // namespace engine
