#pragma once
// The director: owns the window, the scene stack, the clock and the
// per-frame machinery (main-thread queue, scheduler, actions, transitions,
// autorelease). Main thread only, except the two ways to post to it.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/actions/action_manager.h"
#include "engine/base/geometry.h"
#include "engine/base/ref_ptr.h"
#include "engine/core/gl_view.h"
#include "engine/core/scheduler.h"

namespace engine {

class EventDispatcher;
class Scene;
class TransitionScene;

class Director {
public:
    static constexpr double kDefaultFrameInterval = 1.0 / 60;

    // Main thread only (getInstance makes the director when there is none).
    static Director* getInstance();
    static bool exists();
    // Drops every scene, timer, action and listener and the instance itself;
    // the next getInstance() starts afresh. For tests and shutdown.
    static void destroyInstance();

    GLView* getOpenGLView() const { return view_.get(); }
    void setOpenGLView(GLView* view);
    // The design size; the frame size until a design size is set.
    Size getWinSize() const;
    Size getWinSizeInPixels() const;
    Size getVisibleSize() const { return getWinSize(); }
    Vec2 getVisibleOrigin() const { return {}; }

    void setContentScaleFactor(float scale) { contentScale_ = scale; }
    float getContentScaleFactor() const { return contentScale_; }
    void setAnimationInterval(double seconds) { frameInterval_ = seconds; }
    double getAnimationInterval() const { return frameInterval_; }
    void setDisplayStats(bool on) { displayStats_ = on; }
    bool isDisplayStats() const { return displayStats_; }
    void setProjection2D() { projection2D_ = true; }
    bool isProjection2D() const { return projection2D_; }

    // The frame loop: while stopped, step() does nothing.
    void startAnimation() { animating_ = true; }
    void stopAnimation() { animating_ = false; }
    bool isAnimating() const { return animating_; }

    // Scene changes take effect at the end of the next step, after timers
    // and actions, as on a real frame.
    void runWithScene(Scene* scene);
    void replaceScene(Scene* scene);
    void pushScene(Scene* scene);
    void popScene();
    // A replace that no scene change asked after it, before it takes effect,
    // overrides (the app's restart wins over anything else in that frame).
    void replaceSceneFinal(Scene* scene);
    Scene* getRunningScene() const;
    size_t getSceneCount() const { return scenes_.size(); }
    // A replaceSceneFinal asked since the last step applied the scene
    // changes: every other change of this frame is ignored, so callers that
    // would do more around theirs ask first.
    bool isFinalChangePending() const { return pendingFinal_; }
    bool isInTransition() const;

    // Ends the app: every scene exits and is destroyed on the next step, and
    // the end handler (the host finishing its activity) runs.
    void end();
    bool isEnded() const { return ended_; }
    void setEndHandler(std::function<void()> handler) { endHandler_ = std::move(handler); }

    void step(float dt);
    double getElapsedTime() const { return elapsed_; }
    unsigned getTotalFrames() const { return frames_; }

    // Runs `func` on the main thread at the start of the next step. Any
    // thread, as long as this director outlives the call: a thread that does
    // not know that uses tryPostToMainThread.
    void postToMainThread(std::function<void()> func);
    // The same for the director there is now, from any thread. Never makes a
    // director and never reaches one being destroyed: false, and `func` is
    // dropped on the calling thread, when there is none.
    static bool tryPostToMainThread(std::function<void()> func);
    // Main thread: blocks until something has been posted (and not yet run
    // by a step) or `timeout` has passed; true when work is waiting. A loop
    // waiting for answers calls this between steps in place of spinning;
    // the clock still moves only by step(dt).
    bool waitForMainThreadWork(std::chrono::milliseconds timeout);

    Scheduler& getScheduler() { return *scheduler_; }
    ActionManager& getActionManager() { return *actionManager_; }
    EventDispatcher& getEventDispatcher() { return *eventDispatcher_; }

    // Called by a transition when it has run its course.
    void transitionFinished(TransitionScene* transition);

private:
    Director();
    ~Director();
    enum class Op { None, Replace, Push, Pop, End };
    void applyPending();
    void enterScene(Scene* scene);
    void exitScene(Scene* scene, bool destroy);
    void runQueue();

    RefPtr<GLView> view_;
    std::vector<RefPtr<Scene>> scenes_;
    Op pendingOp_ = Op::None;
    bool pendingFinal_ = false;
    RefPtr<Scene> pendingScene_;
    float contentScale_ = 1;
    double frameInterval_ = kDefaultFrameInterval;
    bool displayStats_ = false, projection2D_ = false, animating_ = true, ended_ = false;
    double elapsed_ = 0;
    unsigned frames_ = 0;
    std::function<void()> endHandler_;

    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<ActionManager> actionManager_;
    std::unique_ptr<EventDispatcher> eventDispatcher_;

    std::mutex queueMutex_;
    std::condition_variable queueFilled_;
    std::vector<std::function<void()>> queue_;
};

}  // namespace engine
