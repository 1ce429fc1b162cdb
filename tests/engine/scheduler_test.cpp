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

// Many targets with one timer each, some unscheduled from inside a step:
// those later in the step no longer fire, the rest keep the order they were
// scheduled in, also once the holes have been squeezed out.
TEST_F(SchedulerTest, UnschedulingOthersDuringAStepKeepsTheOrderOfTheRest) {
    constexpr int kTargets = 300;
    Scheduler& scheduler = Director::getInstance()->getScheduler();
    std::vector<int> targets(kTargets);
    int culler = 0;
    std::vector<int> fired;
    // The first timer unschedules every target whose index is not a multiple of three.
    scheduler.schedule(
        [&](float) {
            for (int i = 0; i < kTargets; ++i)
                if (i % 3) scheduler.unscheduleAllForTarget(&targets[i]);
        },
        &culler, 0, false, "cull");
    for (int i = 0; i < kTargets; ++i)
        scheduler.schedule([&, i](float) { fired.push_back(i); }, &targets[i], 0, false, "tick");
    scheduler.unschedule("tick", &targets[0]);
    scheduler.schedule([&](float) { fired.push_back(0); }, &targets[0], 0, false, "tick");  // now the last

    std::vector<int> expected;
    for (int i = 3; i < kTargets; i += 3) expected.push_back(i);
    expected.push_back(0);
    step();
    EXPECT_EQ(fired, expected) << "the culled ones later in the step did not fire";
    fired.clear();
    step();
    EXPECT_EQ(fired, expected);

    // After the squeeze each timer is still found where it is.
    scheduler.unschedule("tick", &targets[150]);
    EXPECT_FALSE(scheduler.isScheduled("tick", &targets[150]));
    EXPECT_TRUE(scheduler.isScheduled("tick", &targets[153]));
    std::erase(expected, 150);
    fired.clear();
    step();
    EXPECT_EQ(fired, expected);
    for (int& t : targets) scheduler.unscheduleAllForTarget(&t);
    scheduler.unscheduleAllForTarget(&culler);
}

TEST_F(SchedulerTest, ATimerMayUnscheduleAndScheduleItsOwnKeyAgainInOneStep) {
    Node* node = Node::create();
    scene->addChild(node);
    std::vector<std::string> log;
    node->schedule(
        [&](float) {
            log.push_back("old");
            node->unschedule("k");
            node->schedule([&](float) { log.push_back("new"); }, 0, "k");
        },
        0, "k");
    step();
    EXPECT_EQ(joinWords(log), "old");
    EXPECT_EQ(Director::getInstance()->getScheduler().keysForTarget(node), std::vector<std::string>{"k"});
    step(2);
    EXPECT_EQ(joinWords(log), "old new new");
}

// A callback small enough to live inside its std::function re-arms its own
// key: the closure that runs must finish on what it captured.
TEST_F(SchedulerTest, ATimerReArmingItselfFinishesOnItsOwnCaptures) {
    Node* node = Node::create();
    scene->addChild(node);
    struct Context {
        Node* node;
        std::vector<int> seen;
    } context{node, {}};
    int first = 1;
    node->schedule(
        [c = &context, first](float) {
            c->node->schedule([c, second = 2](float) { c->seen.push_back(second); }, 0, "k");
            c->seen.push_back(first);
        },
        0, "k");
    step(3);
    EXPECT_EQ(context.seen, (std::vector<int>{1, 2, 2}));
}

TEST_F(SchedulerTest, PausingATargetWithManyTimersPausesEachAndWhatItGetsMeanwhile) {
    Node* node = Node::create();
    scene->addChild(node);
    constexpr int kTimers = 100;
    int fired = 0;
    for (int i = 0; i < kTimers; ++i) node->schedule([&](float) { ++fired; }, 0, "t" + std::to_string(i));
    node->pause();
    node->schedule([&](float) { ++fired; }, 0, "late");  // scheduled while paused: paused too
    step(3);
    EXPECT_EQ(fired, 0);
    node->unschedule("t50");
    node->resume();
    step();
    EXPECT_EQ(fired, kTimers);
    std::vector<std::string> keys = Director::getInstance()->getScheduler().keysForTarget(node);
    ASSERT_EQ(keys.size(), static_cast<size_t>(kTimers));
    EXPECT_EQ(keys[49], "t49");
    EXPECT_EQ(keys[50], "t51");
    EXPECT_EQ(keys.back(), "late");
}

// Updates run by priority, the same priority in the order scheduled; one
// scheduled or changed during a step takes its place from the next.
TEST_F(SchedulerTest, UpdatesRunByPriorityAndTakeANewPlaceAfterTheStep) {
    Scheduler& scheduler = Director::getInstance()->getScheduler();
    int a = 0, b = 0, c = 0, d = 0;
    std::vector<std::string> order;
    scheduler.scheduleUpdate([&](float) { order.push_back("a"); }, &a, 5, false);
    scheduler.scheduleUpdate([&](float) { order.push_back("b"); }, &b, 1, false);
    scheduler.scheduleUpdate(
        [&](float) {
            order.push_back("c");
            if (order.size() < 4) {
                scheduler.scheduleUpdate([&](float) { order.push_back("d"); }, &d, 0, false);
                scheduler.scheduleUpdate([&](float) { order.push_back("b"); }, &b, 9, false);
            }
        },
        &c, 5, false);
    step();
    EXPECT_EQ(joinWords(order), "b a c");
    order.clear();
    step();
    EXPECT_EQ(joinWords(order), "d a c b");
    for (int* t : {&a, &b, &c, &d}) scheduler.unscheduleAllForTarget(t);
}

TEST_F(SchedulerTest, UnschedulingEverythingFromInsideAStepIsSafe) {
    Node* first = Node::create();
    Node* second = Node::create();
    scene->addChild(first);
    scene->addChild(second);
    int later = 0;
    first->schedule([&](float) { Director::getInstance()->getScheduler().unscheduleAll(); }, 0, "all");
    second->schedule([&](float) { ++later; }, 0, "later");
    step(3);
    EXPECT_EQ(later, 0);
    EXPECT_FALSE(first->isScheduled("all"));
}

}  // namespace
}  // namespace engine::test
