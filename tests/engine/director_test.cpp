/*
 * Checks, one simulated frame at a time, when the director carries out scene changes, posted
 * functions and shutdown. A request such as replaceScene or popScene is followed by step(), and
 * the results are checked after that frame. Objects that should die are watched through WeakRef,
 * which tests false once they are gone, and counters raised by scheduled timers show whether a
 * scene is still being run. Frames last 1/60 second, so durations in the tests are counted in
 * steps.
 */
#include <chrono>
#include <thread>
#include <vector>

#include "engine/actions/actions.h"
#include "engine/base/ref_ptr.h"
#include "engine/events/event_dispatcher.h"
#include "engine/scene/transition.h"
#include "tests/engine/engine_fixture.h"

namespace engine::test {
namespace {

using DirectorTest = EngineTest;

TEST_F(DirectorTest, ReplaceWithoutTransitionDestroysTheOldScene) {
    // The raw scene pointer of the fixture dangles once the director lets the scene go, so its end
    // can only be checked through a weak reference.
    WeakRef<Scene> old = scene;
    Scene* next = Scene::create();
    Director::getInstance()->replaceScene(next);
    EXPECT_EQ(Director::getInstance()->getRunningScene(), old.get());  // not before the frame ends
    step();
    EXPECT_EQ(Director::getInstance()->getRunningScene(), next);
    EXPECT_TRUE(next->isRunning());
    EXPECT_FALSE(old);
}

TEST_F(DirectorTest, FadeTransitionEntersAtOnceAndDropsTheOldSceneAfterOneSecond) {
    WeakRef<Scene> old = scene;
    Scene* next = Scene::create();
    int oldTicks = 0;
    scene->schedule([&](float) { ++oldTicks; }, 0, "tick");
    Director::getInstance()->replaceScene(TransitionFade::create(1.0f, next));
    // This step makes the switch to the transition. The one-second fade then takes 60 frames more:
    // it is still running after the next 59 and over after the last one, 61 steps in all.
    step();
    EXPECT_TRUE(Director::getInstance()->isInTransition());
    EXPECT_TRUE(next->isRunning());
    EXPECT_TRUE(old->isRunning());  // still drawn during the first half
    EXPECT_FALSE(Director::getInstance()->getEventDispatcher().isEnabled());
    step(59);
    EXPECT_TRUE(Director::getInstance()->isInTransition());
    step(1);
    EXPECT_FALSE(Director::getInstance()->isInTransition());
    EXPECT_EQ(Director::getInstance()->getRunningScene(), next);
    EXPECT_TRUE(Director::getInstance()->getEventDispatcher().isEnabled());
    step();
    EXPECT_FALSE(old);
    // The count must stand still over five more frames: the timer has to go with the scene that
    // owned it.
    int ticks = oldTicks;
    step(5);
    EXPECT_EQ(oldTicks, ticks);
}

TEST_F(DirectorTest, PushedOverScenePausesAndResumesOnPop) {
    int ticks = 0;
    scene->schedule([&](float) { ++ticks; }, 0, "tick");
    Scene* top = Scene::create();
    Director::getInstance()->pushScene(top);
    step();
    // Read after the step that carries out the push, so the test does not depend on whether that
    // frame still ticked the lower scene.
    int atPush = ticks;
    step(10);
    EXPECT_EQ(ticks, atPush);
    EXPECT_FALSE(scene->isRunning());
    WeakRef<Scene> popped = top;
    Director::getInstance()->popScene();
    step();
    EXPECT_EQ(Director::getInstance()->getRunningScene(), scene);
    EXPECT_FALSE(popped);
    step(10);
    // Exactly ten, so the frame that carried out the pop gave the resumed scene no tick, and the
    // frames missed while paused are not made up.
    EXPECT_EQ(ticks, atPush + 10);
}

TEST_F(DirectorTest, PushWithFadeKeepsTheSceneBelowForThePop) {
    Scene* top = Scene::create();
    Director::getInstance()->pushScene(TransitionFade::create(1.0f, top));
    step(61);
    EXPECT_EQ(Director::getInstance()->getRunningScene(), top);
    // Two scenes are left, the fixture's and top: the finished fade does not count as a scene of
    // its own.
    EXPECT_EQ(Director::getInstance()->getSceneCount(), 2u);
    EXPECT_FALSE(scene->isRunning());
    Director::getInstance()->popScene();
    step();
    EXPECT_EQ(Director::getInstance()->getRunningScene(), scene);
    EXPECT_TRUE(scene->isRunning());
}

TEST_F(DirectorTest, FunctionPostedFromAnotherThreadRunsOnTheNextStep) {
    std::thread::id ranOn;
    std::thread poster([&] { Director::getInstance()->postToMainThread([&] { ranOn = std::this_thread::get_id(); }); });
    poster.join();
    // A default-made id stands for no thread, so equality means the function has not run. The join
    // comes first because ranOn is shared with the posted function.
    EXPECT_EQ(ranOn, std::thread::id());
    step();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(DirectorTest, WaitingForPostedWorkEndsWithThePostOrTheTimeOutAndRunsNothing) {
    using std::chrono::milliseconds;
    Director* director = Director::getInstance();
    const unsigned frames = director->getTotalFrames();
    EXPECT_FALSE(director->waitForMainThreadWork(milliseconds(0)));
    EXPECT_FALSE(director->waitForMainThreadWork(milliseconds(1)));

    bool ran = false;
    std::thread poster([&] {
        std::this_thread::sleep_for(milliseconds(5));
        director->postToMainThread([&] { ran = true; });
    });
    // The post ends the wait, long before its time-out.
    const auto limit = std::chrono::seconds(60);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(director->waitForMainThreadWork(limit));
    EXPECT_LT(std::chrono::steady_clock::now() - start, limit / 2);
    poster.join();

    // Waiting neither runs the work nor moves the clock; the next step runs it.
    EXPECT_FALSE(ran);
    EXPECT_EQ(director->getTotalFrames(), frames);
    // A wait does not use up the post, so even a zero time-out reports the work until a step has
    // run it.
    EXPECT_TRUE(director->waitForMainThreadWork(milliseconds(0)));
    step();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(director->waitForMainThreadWork(milliseconds(0)));
}

TEST_F(DirectorTest, EndDropsEverySceneAndCallsTheEndHandler) {
    bool ended = false;
    WeakRef<Scene> old = scene;
    Director::getInstance()->setEndHandler([&] { ended = true; });
    Director::getInstance()->end();
    step();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(Director::getInstance()->isEnded());
    EXPECT_EQ(Director::getInstance()->getRunningScene(), nullptr);
    step();
    EXPECT_FALSE(old);
}

TEST_F(DirectorTest, StoppedFrameLoopRunsNothing) {
    int ticks = 0;
    scene->schedule([&](float) { ++ticks; }, 0, "tick");
    Director::getInstance()->stopAnimation();
    step(5);
    EXPECT_EQ(ticks, 0);
    Director::getInstance()->startAnimation();
    step(5);
    // Five ticks for ten steps: frames stepped while stopped are lost, not caught up on.
    EXPECT_EQ(ticks, 5);
}

// Teardown drops actions and timers while the director is whole: a node
// kept only by another node's timer and action dies then, and its own
// destructor still reaches the scheduler and the action manager.
TEST_F(DirectorTest, TeardownDropsActionsAndTimersFirst) {
    RefPtr<Node> held = Node::create();
    WeakRef<Node> alive(held.get());
    held->runAction(MoveBy::create(1, Vec2(1, 0)));
    held->schedule([](float) {}, 0, "tick");
    scene->schedule([keep = held](float) {}, 1, "holds");
    scene->runAction(Sequence::create(DelayTime::create(5), CallFunc::create([keep = held] {})));
    // After this and the step, which releases what the frame still held, only the two closures
    // keep the node. Their delays of 1 and 5 seconds are far longer than one frame, so neither has
    // fired.
    held.reset();
    step();
    ASSERT_TRUE(alive);
    Director::destroyInstance();
    EXPECT_FALSE(alive);
}

TEST_F(DirectorTest, DesignSizeStretchesOntoTheWindow) {
    GLView* view = GLView::create("test");
    view->setFrameSize(1920, 1080);
    Director::getInstance()->setOpenGLView(view);
    EXPECT_EQ(Director::getInstance()->getWinSize(), Size(1920, 1080));
    // EXACT_FIT scales each axis by itself. This width is picked so that both scales agree: 1920 /
    // 1137.78 and 1080 / 640 are both 1.6875.
    view->setDesignResolutionSize(1920.0f * 640 / 1080, 640, ResolutionPolicy::EXACT_FIT);
    EXPECT_NEAR(Director::getInstance()->getWinSize().width, 1137.78, 0.01);
    EXPECT_FLOAT_EQ(view->getScaleX(), view->getScaleY());
}

}  // namespace
}  // namespace engine::test
