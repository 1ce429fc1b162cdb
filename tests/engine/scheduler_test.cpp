#include <string>
#include <vector>

#include "engine/scene/node.h"
#include "tests/engine/engine_fixture.h"

namespace engine::test {
namespace {

using SchedulerTest = EngineTest;

TEST_F(SchedulerTest, RepeatingTimerFiresEverySecondOfSixtyFrames) {
    Node* node = Node::create();
    scene->addChild(node);
    std::vector<unsigned> frames;
    node->schedule([&](float) { frames.push_back(Director::getInstance()->getTotalFrames()); }, 1.0f, "tick");
    unsigned start = Director::getInstance()->getTotalFrames();
    step(180);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0] - start, 59u);  // counted before the frame ends: the 60th step
    EXPECT_EQ(frames[1] - frames[0], 60u);
    EXPECT_EQ(frames[2] - frames[1], 60u);
}

TEST_F(SchedulerTest, OneLongStepFiresARepeatingTimerOnceWithTheWholeTime) {
    Node* node = Node::create();
    scene->addChild(node);
    std::vector<float> dts;
    node->schedule([&](float dt) { dts.push_back(dt); }, 1.0f, "tick");
    Director::getInstance()->step(10.0f);
    ASSERT_EQ(dts.size(), 1u);
    EXPECT_FLOAT_EQ(dts[0], 10.0f);
    step(59);
    EXPECT_EQ(dts.size(), 1u);  // the backlog was dropped
    step(1);
    EXPECT_EQ(dts.size(), 2u);
}

TEST_F(SchedulerTest, TimersOfANodeOffStageArePausedUntilItEnters) {
    RefPtr<Node> node = Node::create();
    int fired = 0, updates = 0;
    node->scheduleOnce([&](float) { ++fired; }, 0.5f, "once");
    struct Counter : Node {
        int* n;
        void update(float) override { ++*n; }
    };
    RefPtr<Counter> counter = new Counter();
    counter->release();  // the RefPtr holds the only reference
    counter->n = &updates;
    counter->scheduleUpdate();
    step(60);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(updates, 0);
    scene->addChild(node.get());
    scene->addChild(counter.get());
    step(29);
    EXPECT_EQ(fired, 0);
    step(1);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(updates, 30);
    step(60);
    EXPECT_EQ(fired, 1);  // once means once
}

TEST_F(SchedulerTest, RemovingFromStageWithCleanupStopsTimersForGood) {
    RefPtr<Node> node = Node::create();
    scene->addChild(node.get());
    int fired = 0;
    node->schedule([&](float) { ++fired; }, 0, "every");
    step(2);
    EXPECT_EQ(fired, 2);
    node->removeFromParent();
    scene->addChild(node.get());
    step(2);
    EXPECT_EQ(fired, 2);
}

TEST_F(SchedulerTest, CallbackMayUnscheduleItselfAndScheduleOthers) {
    Node* node = Node::create();
    scene->addChild(node);
    int a = 0, b = 0;
    node->schedule(
        [&](float) {
            ++a;
            node->unschedule("a");
            node->schedule([&](float) { ++b; }, 0, "b");
        },
        0, "a");
    step(1);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);  // added during the step: runs from the next one
    step(2);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
}

TEST_F(SchedulerTest, AnUpdateMayScheduleItsOwnTargetsUpdateAgain) {
    // Scheduling an update again replaces its function: the one running must
    // still finish on what it captured.
    Scheduler& scheduler = Director::getInstance()->getScheduler();
    int target = 0;
    const std::string captured(100, 'x');  // makes the closure too large to sit inside the std::function
    std::vector<std::string> seen;
    int replacementCalls = 0;
    scheduler.scheduleUpdate(
        [&, captured](float) {
            scheduler.scheduleUpdate([&](float) { ++replacementCalls; }, &target, 1, false);
            seen.push_back(captured);
        },
        &target, 0, false);
    step(3);
    EXPECT_EQ(seen, std::vector<std::string>{captured});
    EXPECT_EQ(replacementCalls, 2);
    scheduler.unscheduleAllForTarget(&target);
}

TEST_F(SchedulerTest, RepeatCountAndDelayAreHonoured) {
    Node* node = Node::create();
    scene->addChild(node);
    std::vector<unsigned> frames;
    unsigned start = Director::getInstance()->getTotalFrames();
    node->schedule([&](float) { frames.push_back(Director::getInstance()->getTotalFrames() - start); }, 0.5f, 2,
                   1.0f, "r");
    step(300);
    EXPECT_EQ(frames, (std::vector<unsigned>{59, 89, 119}));  // first at 1.0 s, then twice every 0.5 s
}

}  // namespace
}  // namespace engine::test
