#include "engine/core/director.h"

#include "engine/base/autorelease_pool.h"
#include "engine/events/event_dispatcher.h"
#include "engine/scene/scene.h"
#include "engine/scene/transition.h"

namespace engine {

namespace {
Director* g_director = nullptr;  // main thread only
// The director that other threads may post to: set once it is whole, cleared
// before it is torn down, and read only under the lock, so that a post never
// reaches a director being deleted.
std::mutex g_postMutex;
Director* g_postTarget = nullptr;
}  // namespace

Director* Director::getInstance() {
    if (!g_director) {
        g_director = new Director();
        std::lock_guard lock(g_postMutex);
        g_postTarget = g_director;
    }
    return g_director;
}

bool Director::exists() { return g_director != nullptr; }

void Director::destroyInstance() {
    if (!g_director) {
        AutoreleasePool::instance().drain();
        return;
    }
    Director* d = g_director;
    {
        // From here on other threads' posts are dropped, as the queue will be.
        std::lock_guard lock(g_postMutex);
        g_postTarget = nullptr;
    }
    while (!d->scenes_.empty()) {
        RefPtr<Scene> top = d->scenes_.back();
        d->scenes_.pop_back();
        d->exitScene(top.get(), true);
    }
    d->pendingScene_.reset();
    // Actions and timers may hold the last reference to a node whose
    // destructor still talks to the director: drop them while it is whole.
    d->actionManager_->removeAllActions();
    d->scheduler_->unscheduleAll();
    AutoreleasePool::instance().drain();
    delete d;
    g_director = nullptr;
}

Director::Director()
    : scheduler_(std::make_unique<Scheduler>()),
      actionManager_(std::make_unique<ActionManager>()),
      eventDispatcher_(std::make_unique<EventDispatcher>()) {
    scheduler_->scheduleUpdate([this](float dt) { actionManager_->update(dt); }, actionManager_.get(),
                               Scheduler::kSystemPriority, false);
}

Director::~Director() = default;

void Director::setOpenGLView(GLView* view) { view_ = view; }

Size Director::getWinSize() const {
    return view_ ? view_->getDesignResolutionSize() : Size(960, 640);
}

Size Director::getWinSizeInPixels() const { return view_ ? view_->getFrameSize() : getWinSize(); }

void Director::runWithScene(Scene* scene) { pushScene(scene); }

void Director::replaceScene(Scene* scene) {
    if (!scene || pendingFinal_) return;
    pendingOp_ = scenes_.empty() ? Op::Push : Op::Replace;
    pendingScene_ = scene;
}

void Director::pushScene(Scene* scene) {
    if (!scene || pendingFinal_) return;
    pendingOp_ = Op::Push;
    pendingScene_ = scene;
}

void Director::popScene() {
    if (pendingFinal_) return;
    pendingOp_ = Op::Pop;
    pendingScene_.reset();
}

void Director::end() {
    if (pendingFinal_) return;
    pendingOp_ = Op::End;
    pendingScene_.reset();
}

void Director::replaceSceneFinal(Scene* scene) {
    if (!scene || pendingFinal_) return;
    replaceScene(scene);
    pendingFinal_ = true;
}

Scene* Director::getRunningScene() const { return scenes_.empty() ? nullptr : scenes_.back().get(); }

bool Director::isInTransition() const { return dynamic_cast<TransitionScene*>(getRunningScene()) != nullptr; }

void Director::postToMainThread(std::function<void()> func) {
    bool wasEmpty = false;
    {
        std::lock_guard lock(queueMutex_);
        wasEmpty = queue_.empty();
        queue_.push_back(std::move(func));
    }
    // A waiter wakes when the queue fills; it takes everything after.
    if (wasEmpty) queueFilled_.notify_one();
}

bool Director::waitForMainThreadWork(std::chrono::milliseconds timeout) {
    std::unique_lock lock(queueMutex_);
    return queueFilled_.wait_for(lock, timeout, [this] { return !queue_.empty(); });
}

bool Director::tryPostToMainThread(std::function<void()> func) {
    std::lock_guard lock(g_postMutex);
    if (!g_postTarget) return false;
    g_postTarget->postToMainThread(std::move(func));
    return true;
}

void Director::runQueue() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(queueMutex_);
        batch.swap(queue_);
    }
    for (auto& f : batch) f();
}

void Director::step(float dt) {
    if (!animating_ || ended_) return;
    runQueue();
    scheduler_->update(dt);
    applyPending();
    elapsed_ += dt;
    ++frames_;
    AutoreleasePool::instance().drain();
}

void Director::enterScene(Scene* scene) {
    scene->onEnter();
    scene->onEnterTransitionDidFinish();
}

void Director::exitScene(Scene* scene, bool destroy) {
    if (scene->isRunning()) {
        scene->onExitTransitionDidStart();
        scene->onExit();
    }
    if (destroy) scene->cleanup();
}

void Director::applyPending() {
    if (pendingOp_ == Op::None) return;
    Op op = std::exchange(pendingOp_, Op::None);
    pendingFinal_ = false;
    RefPtr<Scene> next = std::move(pendingScene_);
    // A scene change during a transition first completes the transition.
    if (auto* running = dynamic_cast<TransitionScene*>(getRunningScene())) transitionFinished(running);

    switch (op) {
        case Op::None:
            break;
        case Op::Replace:
        case Op::Push: {
            RefPtr<Scene> outgoing = scenes_.empty() ? nullptr : scenes_.back();
            bool destroyOutgoing = op == Op::Replace;
            if (destroyOutgoing && outgoing) scenes_.pop_back();
            scenes_.push_back(next);
            if (auto* transition = dynamic_cast<TransitionScene*>(next.get())) {
                // The incoming scene enters now, while the transition starts;
                // the outgoing one exits when it ends (transitionFinished).
                eventDispatcher_->setEnabled(false);
                next->onEnter();
                transition->start(outgoing.get(), destroyOutgoing);
            } else {
                // Without a transition the outgoing scene exits (and, when
                // replaced, is destroyed) before the incoming one enters.
                if (outgoing) exitScene(outgoing.get(), destroyOutgoing);
                enterScene(next.get());
            }
            break;
        }
        case Op::Pop: {
            if (scenes_.empty()) break;
            RefPtr<Scene> top = scenes_.back();
            scenes_.pop_back();
            exitScene(top.get(), true);
            if (scenes_.empty()) {
                // Popping the last scene ends the app.
                ended_ = true;
                if (endHandler_) endHandler_();
            } else {
                enterScene(scenes_.back().get());
            }
            break;
        }
        case Op::End:
            while (!scenes_.empty()) {
                RefPtr<Scene> top = scenes_.back();
                scenes_.pop_back();
                exitScene(top.get(), true);
            }
            ended_ = true;
            if (endHandler_) endHandler_();
            break;
    }
}

void Director::transitionFinished(TransitionScene* transition) {
    auto it = std::find_if(scenes_.begin(), scenes_.end(),
                           [&](const RefPtr<Scene>& s) { return s.get() == transition; });
    if (it == scenes_.end()) return;
    RefPtr<TransitionScene> keep = transition;
    RefPtr<Scene> incoming = transition->getInScene();
    *it = incoming;
    transition->finishOutgoing();  // the outgoing scene exits, and is destroyed on a replace
    transition->onExit();
    transition->cleanup();
    eventDispatcher_->setEnabled(true);
    if (incoming) incoming->onEnterTransitionDidFinish();
    // The transition may be mid-update: let the frame's end release it.
    transition->retain();
    transition->autorelease();
}

}  // namespace engine
