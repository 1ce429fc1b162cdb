/*
 * Runs engine actions (moves, scales, fades, sequences, repeats, spawns, easing, callbacks) on
 * nodes of a test scene and checks what they leave behind, frame by frame. A test puts nodes on
 * stage, hands them actions, drives the Director by frames of 1/60 s or by one step of a chosen
 * length, then compares positions, counts or logged text. Time thus flows from the Director
 * through the action manager into each running action and from there to the node. Probe and Ticker
 * are actions that write to a vector when stepped, which makes order and repetition visible as
 * plain lists. Actions and nodes are reference counted, so a test that looks at one after it was
 * stopped or removed holds a RefPtr or a WeakRef to it.
 */
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/actions/actions.h"
#include "engine/base/autorelease_pool.h"
#include "engine/base/ref_ptr.h"
#include "tests/engine/engine_fixture.h"

namespace engine::test {
namespace {

// Records every update it gets as "name:t".
class Probe : public ActionInterval {
public:
    // The log is borrowed, not owned: the vector must outlive the probe and its clones. The caller
    // gets an autoreleased object, so whoever runs or wraps it has to take its own reference.
    static Probe* create(float duration, std::string name, std::vector<std::string>* log) {
        auto* p = new Probe();
        p->initWithDuration(duration);
        p->name_ = std::move(name);
        p->log_ = log;
        p->autorelease();
        return p;
    }
    // A clone writes to the same log under the same name, so its updates can't be told from the
    // original's.
    Probe* clone() const override { return create(duration_, name_, log_); }
    void update(float t) override {
        char buf[32];
        // Two decimals hide float rounding, so a progress of 0.4999999 is logged as ":0.50" and
        // the expected lists can be exact strings.
        std::snprintf(buf, sizeof buf, ":%.2f", t);
        log_->push_back(name_ + buf);
    }

private:
    std::string name_;
    std::vector<std::string>* log_ = nullptr;
};

class ActionsTest : public EngineTest {
protected:
    // The scene's reference keeps the node alive, so the plain pointer is good until the node is
    // removed from the scene.
    Node* addNode(Vec2 position = {}) {
        Node* n = Node::create();
        n->setPosition(position);
        scene->addChild(n);
        return n;
    }
    // One step of any length, for stalls and for steps that cross several children at once; step()
    // from the fixture advances by whole frames instead.
    static void stepBy(float dt) { Director::getInstance()->step(dt); }
    // Frames of 1/60 s until the node has no action left; gives up after `limit`.
    static int framesUntilIdle(Node* n, int limit = 1000) {
        // Counts the frames really taken, so a caller can check the exact length. A result equal
        // to the limit may mean that the action never ended.
        int frames = 0;
        while (n->getNumberOfRunningActions() > 0 && frames < limit) {
            step();
            ++frames;
        }
        return frames;
    }
    // The text is copied into the callback because the parameter may be gone by the time it fires;
    // the log is reached through the fixture.
    CallFunc* note(const std::string& what) {
        return CallFunc::create([this, what] { log.push_back(what); });
    }
    std::vector<std::string> log;
};

// %g prints six significant digits and drops trailing zeros, so 9.9999998 reads "10". That lets
// tests compare positions as text where exact float equality isn't the point.
std::string pos(const Node* n) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%g,%g)", n->getPositionX(), n->getPositionY());
    return buf;
}

// --- end values

struct EndCase {
    // One row of the end value table. An empty prepare leaves the node at its defaults, make
    // builds a new action on each call so that rows can be run again, and frames is the duration
    // times 60, as in 0.75 s giving 45.
    const char* name;
    std::function<void(Node*)> prepare;
    std::function<FiniteTimeAction*()> make;
    int frames;  // 1/60 s steps to the end
    std::function<void(const Node*)> expectEnd;
};

std::vector<EndCase> endCases() {
    // Neither coordinate has an exact binary form. The checks compare with EXPECT_EQ, so an action
    // that lets rounding pile up over its frames, instead of landing on its end value, would fail
    // here.
    const Vec2 start(10.1f, 20.2f);
    // Captures by value, since the lambdas are returned in the table and outlive this function's
    // locals.
    auto at = [start](Node* n) { n->setPosition(start); };
    return {
        {"MoveBy", at, [] { return MoveBy::create(1.0f, Vec2(30.3f, -7.7f)); }, 60,
         [start](const Node* n) { EXPECT_EQ(n->getPosition(), start + Vec2(30.3f, -7.7f)); }},
        {"MoveTo", at, [] { return MoveTo::create(0.5f, Vec2(123.4f, 56.7f)); }, 30,
         [](const Node* n) { EXPECT_EQ(n->getPosition(), Vec2(123.4f, 56.7f)); }},
        {"ScaleTo", nullptr, [] { return ScaleTo::create(0.75f, 2.5f, 0.3f); }, 45,
         [](const Node* n) {
             EXPECT_EQ(n->getScaleX(), 2.5f);
             EXPECT_EQ(n->getScaleY(), 0.3f);
         }},
        {"ScaleBy", [](Node* n) { n->setScale(2.0f); }, [] { return ScaleBy::create(1.0f, 1.5f); }, 60,
         [](const Node* n) { EXPECT_EQ(n->getScale(), 3.0f); }},
        {"FadeTo", nullptr, [] { return FadeTo::create(1.0f, 77); }, 60,
         [](const Node* n) { EXPECT_EQ(n->getOpacity(), 77); }},
        {"FadeIn", [](Node* n) { n->setOpacity(0); }, [] { return FadeIn::create(0.3f); }, 18,
         [](const Node* n) { EXPECT_EQ(n->getOpacity(), 255); }},
        {"FadeOut", nullptr, [] { return FadeOut::create(0.3f); }, 18,
         [](const Node* n) { EXPECT_EQ(n->getOpacity(), 0); }},
        {"EaseElasticOut", at, [] { return EaseElasticOut::create(MoveTo::create(0.7f, Vec2(0, 640))); }, 42,
         [](const Node* n) { EXPECT_EQ(n->getPosition(), Vec2(0, 640)); }},
        {"Sequence", at,
         [] { return Sequence::create(MoveBy::create(0.5f, Vec2(1, 2)), ScaleTo::create(0.5f, 4)); }, 60,
         [start](const Node* n) {
             EXPECT_EQ(n->getPosition(), start + Vec2(1, 2));
             EXPECT_EQ(n->getScale(), 4.0f);
         }},
    };
}

// Sixty float additions of 1/60 need not give exactly 1.0. The pair of checks pins the last frame
// from both sides: still running after frames - 1 steps, gone after one more.
TEST_F(ActionsTest, FrameStepsLandExactlyOnTheEndValueOnTheLastFrame) {
    for (const auto& c : endCases()) {
        SCOPED_TRACE(c.name);
        Node* n = addNode();
        if (c.prepare) c.prepare(n);
        n->runAction(c.make());
        step(c.frames - 1);
        EXPECT_EQ(n->getNumberOfRunningActions(), 1u) << "ended a frame early";
        step();
        EXPECT_EQ(n->getNumberOfRunningActions(), 0u) << "not ended on its last frame";
        c.expectEnd(n);
        step(5);  // nothing moves once done
        c.expectEnd(n);
    }
}

TEST_F(ActionsTest, OneHugeStepEndsEveryActionOnItsEndValueWithoutOvershoot) {
    // With 0.3 a one second action is stepped at 0.3, 0.6, 0.9 and 1.2, so its last step
    // overshoots by 0.2 s. With 100 the first step is also the last.
    for (float dt : {0.3f, 100.0f}) {  // a step that crosses the end, and a stall
        for (const auto& c : endCases()) {
            SCOPED_TRACE(std::string(c.name) + " dt=" + std::to_string(dt));
            Node* n = addNode();
            if (c.prepare) c.prepare(n);
            n->runAction(c.make());
            while (n->getNumberOfRunningActions() > 0) stepBy(dt);
            c.expectEnd(n);
        }
    }
}

TEST_F(ActionsTest, ZeroLengthIntervalCompletesOnItsFirstStep) {
    Node* n = addNode(Vec2(1, 1));
    // Both actions finish in the same step, in the order they were run: the MoveTo lands on (9,9),
    // then the MoveBy adds (1,0), which gives (10,9).
    n->runAction(MoveTo::create(0, Vec2(9, 9)));
    n->runAction(MoveBy::create(-3, Vec2(1, 0)));  // a negative length counts as zero
    EXPECT_EQ(pos(n), "(1,1)") << "nothing happens before the first step";
    step();
    EXPECT_EQ(pos(n), "(10,9)");
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

// --- relative and absolute moves

TEST_F(ActionsTest, MoveByIsRelativeAndMoveToIsAbsolute) {
    Node* a = addNode(Vec2(0, 0));
    Node* b = addNode(Vec2(100, 50));
    for (Node* n : {a, b}) n->runAction(MoveBy::create(0.5f, Vec2(10, -20)));
    Node* c = addNode(Vec2(0, 0));
    Node* d = addNode(Vec2(100, 50));
    for (Node* n : {c, d}) n->runAction(MoveTo::create(0.5f, Vec2(10, -20)));
    // Half of the 30 frames. For d the way from (100,50) to (10,-20) is (-90,-70), and half of it
    // leads to (55,15); b just adds half the offset to where it stood.
    step(15);
    EXPECT_EQ(pos(a), "(5,-10)");
    EXPECT_EQ(pos(b), "(105,40)");
    EXPECT_EQ(pos(c), "(5,-10)");
    EXPECT_EQ(pos(d), "(55,15)");
    step(15);
    EXPECT_EQ(pos(a), "(10,-20)");
    EXPECT_EQ(pos(b), "(110,30)");
    EXPECT_EQ(pos(c), "(10,-20)");
    EXPECT_EQ(pos(d), "(10,-20)");
}

// Two moves share one position here, so each has to add its own progress to the current position.
// If each wrote its start plus its offset, the later one would wipe out the other, and the drag of
// 1000 would be lost on the next frame.
TEST_F(ActionsTest, MovesByAddUpAndKeepAMoveMadeMeanwhile) {
    Node* n = addNode();
    n->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    n->runAction(MoveBy::create(1.0f, Vec2(0, 60)));
    step(30);
    EXPECT_EQ(pos(n), "(30,30)");
    n->setPosition(n->getPosition() + Vec2(1000, 0));  // a drag, say
    step(30);
    EXPECT_EQ(pos(n), "(1060,60)");
}

// --- sequence

TEST_F(ActionsTest, SequenceFiresItsCallbacksOnceInOrderAtTheirTimes) {
    Node* n = addNode();
    n->setName("box");
    std::vector<unsigned> frameOf;
    auto mark = [&](const std::string& what) {
        // The text is captured by value because the reference parameter ends with this call, while
        // everything else belongs to the test body and lives until the callbacks have fired. The
        // position is read when the callback fires, not when it is made.
        return CallFunc::create([&, what] {
            log.push_back(what + pos(n));
            frameOf.push_back(Director::getInstance()->getTotalFrames());
        });
    };
    // The first step's callback still reads this value, so the frame counter goes up after the
    // actions have run. Step k is therefore seen as first + k - 1: 30 becomes first + 29.
    const unsigned first = Director::getInstance()->getTotalFrames();
    auto* seq = Sequence::create({mark("a"), MoveBy::create(0.5f, Vec2(10, 0)), mark("b"), DelayTime::create(0.25f),
                                  mark("c"), CallFuncN::create([&](Node* t) { log.push_back(t->getName()); })});
    // Callbacks have no length, so the sum is 0.5 + 0.25.
    EXPECT_FLOAT_EQ(seq->getDuration(), 0.75f);
    n->runAction(seq);
    // Far more than the 45 frames needed, so a callback that fired a second time would show up in
    // the log.
    step(100);
    EXPECT_EQ(log, (std::vector<std::string>{"a(0,0)", "b(10,0)", "c(10,0)", "box"}));
    // The steps that reached them: 1, 30 and 45 after the start.
    EXPECT_EQ(frameOf, (std::vector<unsigned>{first, first + 29, first + 44}));
}

TEST_F(ActionsTest, OneStepAcrossSeveralChildrenFinishesEachOnceInOrder) {
    std::vector<std::string> probes;
    Node* n = addNode();
    n->runAction(Sequence::create(Probe::create(0.2f, "A", &probes), note("x"), Probe::create(0.2f, "B", &probes),
                                  Probe::create(0.2f, "C", &probes)));
    // The children end at 0.2, 0.2, 0.4 and 0.6 s. A step to 0.5 finishes the first three and
    // leaves C 0.1 s into its 0.2 s, which is 0.50. The next step may touch C alone: A, x and B
    // are over.
    stepBy(0.5f);
    EXPECT_EQ(probes, (std::vector<std::string>{"A:1.00", "B:1.00", "C:0.50"}));
    EXPECT_EQ(log, std::vector<std::string>{"x"});
    stepBy(0.5f);
    EXPECT_EQ(probes, (std::vector<std::string>{"A:1.00", "B:1.00", "C:0.50", "C:1.00"}));
    EXPECT_EQ(log, std::vector<std::string>{"x"});
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

// Steps that stay inside a child, cross one or several split points, stop
// just short of one (within the tolerance: reached), or pass a zero-length
// child and a nested sequence: each child's updates in order, its end once.
TEST_F(ActionsTest, SequenceStepsAroundItsSplitPoints) {
    // The children are A of 0.2 s, Z of zero length, then a nested B of 0.1 s and C of 0.2 s, so
    // the splits lie at 0.2 and 0.3 and the end at 0.5. In the first case the steps reach 0.1,
    // 0.25 and 0.5: A is at half, then A and Z end with B at 0.05 / 0.1, then B and C end. A step
    // that stops on a split also starts the next child, hence the "B:0.00" entries.
    struct Case {
        const char* name;
        std::vector<float> steps;
        std::vector<std::string> updates;
    } cases[] = {
        {"inside then across", {0.1f, 0.15f, 0.25f}, {"A:0.50", "A:1.00", "Z:1.00", "B:0.50", "B:1.00", "C:1.00"}},
        {"exactly on the splits", {0.2f, 0.1f, 0.2f}, {"A:1.00", "Z:1.00", "B:0.00", "B:1.00", "C:0.00", "C:1.00"}},
        {"just short of a split", {0.2f - 4e-6f, 0.3f}, {"A:1.00", "Z:1.00", "B:0.00", "B:1.00", "C:1.00"}},
        {"one long step", {10.0f}, {"A:1.00", "Z:1.00", "B:1.00", "C:1.00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> probes;
        Node* n = addNode();
        n->runAction(Sequence::create(Probe::create(0.2f, "A", &probes), Probe::create(0, "Z", &probes),
                                      Sequence::create(Probe::create(0.1f, "B", &probes),
                                                       Probe::create(0.2f, "C", &probes))));
        for (float dt : c.steps) stepBy(dt);
        EXPECT_EQ(probes, c.updates);
        EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
    }
}

TEST_F(ActionsTest, LaterChildrenStartFromWhereEarlierOnesEnded) {
    Node* n = addNode();
    std::vector<std::string> seen;
    auto look = [&] { return CallFunc::create([&] { seen.push_back(pos(n)); }); };
    n->runAction(Sequence::create(MoveBy::create(0.1f, Vec2(10, 0)), look(), MoveTo::create(0.1f, Vec2(10, 10)),
                                  look(), ScaleTo::create(0.1f, 3)));
    // One step covers both moves and half of the scaling, from 1 to 3, giving 2. Each child must
    // take its start values when its turn comes: if the MoveTo or ScaleTo read the node when the
    // sequence began, it would miss what the earlier children did.
    stepBy(0.25f);
    EXPECT_EQ(seen, (std::vector<std::string>{"(10,0)", "(10,10)"}));
    EXPECT_FLOAT_EQ(n->getScale(), 2.0f);
}

// --- repeats

TEST_F(ActionsTest, RepeatRunsExactlyNTimesCarryingTimeIntoTheNextRound) {
    struct Case {
        float dt;
        int steps;
    } cases[] = {{1.0f / 60, 18}, {0.25f, 2}, {100.0f, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("dt=" + std::to_string(c.dt));
        Node* n = addNode();
        int rounds = 0, steps = 0;
        auto* rep = Repeat::create(
            Sequence::create(MoveBy::create(0.1f, Vec2(1, 0)), CallFunc::create([&] { ++rounds; })), 3);
        EXPECT_FLOAT_EQ(rep->getDuration(), 0.3f);
        n->runAction(rep);
        // The exact comparison holds because 0.25 has an exact float form. This step counts
        // towards the total too, so the loop below goes on from it and needs one more.
        if (c.dt == 0.25f) {
            stepBy(c.dt);  // two and a half rounds
            ++steps;
            EXPECT_EQ(rounds, 2);
            EXPECT_NEAR(n->getPositionX(), 2.5f, 1e-5);
            EXPECT_EQ(rep->getCompletedRounds(), 2u);
        }
        // The bound keeps a repeat that never ends from hanging the test; the step count check
        // then fails instead.
        for (; n->getNumberOfRunningActions() > 0 && steps < 100; ++steps) stepBy(c.dt);
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(rounds, 3);
        EXPECT_FLOAT_EQ(n->getPositionX(), 3.0f);
    }
}

TEST_F(ActionsTest, RepeatEdgeCounts) {
    Node* n = addNode();
    int calls = 0;
    // Rounds without length use up no time, so all four have to run within the single step, while
    // a count of zero must end without moving the node by its 5.
    n->runAction(Repeat::create(CallFunc::create([&] { ++calls; }), 4));  // zero-length rounds
    n->runAction(Repeat::create(MoveBy::create(1, Vec2(5, 0)), 0));
    step();
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(pos(n), "(0,0)");
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionsTest, RepeatForeverNeverEndsAndCarriesTimeAcrossRounds) {
    Node* n = addNode();
    int rounds = 0;
    auto* forever =
        RepeatForever::create(Sequence::create(MoveBy::create(0.1f, Vec2(1, 0)), CallFunc::create([&] { ++rounds; })));
    n->runAction(forever);
    // A round takes 6 frames, so a second holds ten. Time left over at the end of a round has to
    // go into the next one, or the count and the position would drift.
    step(60);
    EXPECT_EQ(rounds, 10);
    EXPECT_NEAR(n->getPositionX(), 10.0f, 1e-4);
    EXPECT_FALSE(forever->isDone());
    EXPECT_EQ(n->getNumberOfRunningActions(), 1u);
    // -1 stands for "no end", while the elapsed time keeps growing across rounds instead of
    // restarting with each.
    EXPECT_EQ(forever->timeLeft(), -1);
    EXPECT_NEAR(forever->getElapsed(), 1.0f, 1e-4);

    stepBy(0.15f);  // one round and a half
    EXPECT_EQ(rounds, 11);
    EXPECT_NEAR(n->getPositionX(), 11.5f, 1e-4);
}

TEST_F(ActionsTest, RepeatForeverAfterAStallEndsTheRoundAndDropsTheBacklog) {
    Node* n = addNode();
    int rounds = 0;
    n->runAction(
        RepeatForever::create(Sequence::create(MoveBy::create(0.1f, Vec2(1, 0)), CallFunc::create([&] { ++rounds; }))));
    stepBy(0.05f);
    // The total is 10.05 s, or 100.5 rounds. The round under way is finished, which fires one
    // callback and brings x to 1, the whole rounds in between are dropped, and the remaining half
    // round brings x to 1.5.
    stepBy(10.0f);  // a hundred rounds' worth
    EXPECT_EQ(rounds, 1);
    EXPECT_NEAR(n->getPositionX(), 1.5f, 1e-3) << "the phase is kept";
    EXPECT_EQ(n->getNumberOfRunningActions(), 1u);
}

// --- spawn

TEST_F(ActionsTest, SpawnRunsTogetherAndEndsWithTheLongest) {
    Node* n = addNode();
    int calls = 0;
    auto* spawn = Spawn::create(MoveBy::create(0.5f, Vec2(10, 0)), FadeTo::create(1.0f, 0),
                                CallFunc::create([&] { ++calls; }));
    // The longest child sets the length: the largest of 0.5, 1.0 and 0.
    EXPECT_FLOAT_EQ(spawn->getDuration(), 1.0f);
    n->runAction(spawn);
    step();
    EXPECT_EQ(calls, 1);
    step(29);
    EXPECT_EQ(pos(n), "(10,0)");
    // Halfway from 255 to 0 is 127.5, so rounding either way is accepted. By now the move has
    // ended, and it must stay at its end while the fade goes on.
    EXPECT_NEAR(n->getOpacity(), 128, 1);
    EXPECT_EQ(n->getNumberOfRunningActions(), 1u);
    step(30);
    EXPECT_EQ(n->getOpacity(), 0);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(pos(n), "(10,0)");
}

// --- easing

TEST_F(ActionsTest, ElasticOutCurve) {
    // The curve is asked directly and no action is run; the DelayTime is there because an ease
    // needs an inner action.
    auto* standard = EaseElasticOut::create(DelayTime::create(1));
    auto* wide = EaseElasticOut::create(DelayTime::create(1), 0.45f);
    struct Point {
        // The rows follow 2^(-10t) * sin((t - p/4) * 2 * pi / p) + 1. For p = 0.3 and t = 0.1 that
        // is 0.5 * sin(pi / 6) + 1 = 1.25. At t = 1 the formula alone gives about 1.0005, outside
        // the tolerance, so the end has to be pinned to 1.
        float t, standard, wide;
    } table[] = {
        {0.0f, 0.0f, 0.0f},         {0.05f, 0.6464466f, 0.4583248f}, {0.1f, 1.25f, 0.9131759f},
        {0.2f, 1.125f, 1.2349232f}, {0.5f, 1.015625f, 0.9760611f},   {0.9f, 0.9980469f, 0.9980469f},
        {1.0f, 1.0f, 1.0f},
    };
    for (const auto& p : table) {
        SCOPED_TRACE(p.t);
        EXPECT_NEAR(standard->ease(p.t), p.standard, 1e-5);
        EXPECT_NEAR(wide->ease(p.t), p.wide, 1e-5);
    }
    EXPECT_EQ(standard->getPeriod(), 0.3f);
    EXPECT_EQ(EaseElasticOut::create(DelayTime::create(1), 0)->getPeriod(), 0.3f) << "no period falls back";
}

TEST_F(ActionsTest, ElasticOutOvershootsItsTargetAndSettlesOnIt) {
    Node* n = addNode();
    n->runAction(EaseElasticOut::create(MoveTo::create(1.0f, Vec2(100, 0))));
    step(6);  // t = 0.1: the top of the first bounce
    EXPECT_NEAR(n->getPositionX(), 125.0f, 1e-3);
    step(54);
    EXPECT_EQ(pos(n), "(100,0)");
}

TEST_F(ActionsTest, EaseInAndOut) {
    Node* a = addNode();
    Node* b = addNode();
    // With a rate of 2, easing in squares the progress and easing out takes its square root: at
    // half time 0.25 and 0.7071 of the way.
    a->runAction(EaseIn::create(MoveTo::create(1, Vec2(100, 0)), 2));
    b->runAction(EaseOut::create(MoveTo::create(1, Vec2(100, 0)), 2));
    step(30);
    EXPECT_NEAR(a->getPositionX(), 25.0f, 1e-3);
    EXPECT_NEAR(b->getPositionX(), 70.7107f, 1e-3);
    step(30);
    EXPECT_EQ(pos(a), "(100,0)");
    EXPECT_EQ(pos(b), "(100,0)");
}

// --- life on stage, stopping, elapsed

TEST_F(ActionsTest, ActionOnANodeOffStageWaitsUntilItEnters) {
    // No parent holds this node yet, so the RefPtr keeps it alive through the steps before it
    // joins the scene.
    RefPtr<Node> n = Node::create();
    n->setPosition(5, 5);
    n->runAction(MoveBy::create(0.5f, Vec2(10, 0)));
    // Twice the length of the move, yet none of it may count: after entering, the node still needs
    // all 30 frames, checked as 15 and 15.
    step(60);
    EXPECT_EQ(pos(n.get()), "(5,5)");
    EXPECT_EQ(n->getNumberOfRunningActions(), 1u);
    scene->addChild(n.get());
    step(15);
    EXPECT_EQ(pos(n.get()), "(10,5)");
    EXPECT_EQ(framesUntilIdle(n.get()), 15);
    EXPECT_EQ(pos(n.get()), "(15,5)");
}

TEST_F(ActionsTest, StopOneByTagAndAll) {
    Node* n = addNode();
    RefPtr<Action> move = n->runAction(MoveBy::create(1, Vec2(60, 0)));  // kept to look at once stopped
    // Held by a plain pointer, so it isn't looked at again once the action has been stopped by its
    // tag.
    Action* scale = n->runAction(ScaleTo::create(1, 3));
    scale->setTag(7);
    RefPtr<Action> fade = n->runAction(FadeTo::create(1, 0));
    Action* other = addNode()->runAction(MoveBy::create(1, Vec2(60, 0)));
    other->setTag(7);
    step(30);
    EXPECT_EQ(n->getActionByTag(7), scale);
    EXPECT_EQ(n->getActionByTag(8), nullptr);

    n->stopActionByTag(7);
    n->stopAction(move.get());
    EXPECT_EQ(n->getNumberOfRunningActions(), 1u);
    EXPECT_EQ(move->getTarget(), nullptr);
    EXPECT_EQ(other->getTarget()->getActionByTag(7), other) << "tags are per node";
    // Three quarters through, the fade is at 255 * 0.25 = 63.75, which rounds to 64. The stopped
    // move and scale keep the values they had at the halfway frame, 30 and 2: stopping neither
    // finishes nor undoes an action.
    step(15);
    EXPECT_EQ(pos(n), "(30,0)");
    EXPECT_FLOAT_EQ(n->getScale(), 2.0f);
    EXPECT_EQ(n->getOpacity(), 64);

    n->stopAllActions();
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(fade->getTarget(), nullptr);
    step(30);
    EXPECT_EQ(n->getOpacity(), 64);
}

TEST_F(ActionsTest, ElapsedAndTimeLeftAreObservable) {
    Node* n = addNode();
    auto* move = MoveBy::create(1, Vec2(1, 0));
    auto* seq = Sequence::create(DelayTime::create(0.5f), FadeOut::create(0.5f));
    n->runAction(move);
    n->runAction(seq);
    EXPECT_EQ(move->getElapsed(), 0);
    EXPECT_EQ(move->timeLeft(), 1);
    step(15);
    EXPECT_NEAR(move->getElapsed(), 0.25f, 1e-5);
    EXPECT_NEAR(move->timeLeft(), 0.75f, 1e-5);
    // The sequence reports time over its whole length, 1.0 - 0.25, and not that of the delay it is
    // in.
    EXPECT_NEAR(seq->timeLeft(), 0.75f, 1e-5);

    std::vector<std::string> kinds;
    // The actions come back in the order they were run, and each names its outermost kind: the
    // sequence hides its children.
    for (Action* a : Director::getInstance()->getActionManager().actionsOfTarget(n)) kinds.push_back(a->describe());
    EXPECT_EQ(kinds, (std::vector<std::string>{"MoveBy", "Sequence"}));
}

// --- callbacks that change what runs

TEST_F(ActionsTest, RemovingTheTargetFromInsideItsOwnActionIsSafe) {
    struct Case {
        const char* name;
        // Places the removing action, and a callback that must not fire after it, inside a
        // composite. Each composite has to notice that it was stopped from within one of its
        // children before it goes on to the next child or round.
        std::function<Action*(FiniteTimeAction* remove, FiniteTimeAction* after)> wrap;
    } wrappers[] = {
        {"Sequence", [](auto* r, auto* a) { return Sequence::create(MoveBy::create(0.1f, Vec2(1, 0)), r, a); }},
        {"Spawn", [](auto* r, auto* a) { return Sequence::create(Spawn::create(r, DelayTime::create(1)), a); }},
        {"Repeat", [](auto* r, auto* a) { return Repeat::create(Sequence::create(r, a), 3); }},
        {"RepeatForever",
         [](auto* r, auto* a) { return RepeatForever::create(Sequence::create(DelayTime::create(0.1f), r, a)); }},
        {"Ease", [](auto* r, auto* a) { return EaseElasticOut::create(Sequence::create(DelayTime::create(0.1f), r, a)); }},
    };
    for (const auto& w : wrappers) {
        for (bool removeSelf : {false, true}) {
            SCOPED_TRACE(std::string(w.name) + (removeSelf ? " RemoveSelf" : " CallFunc"));
            Node* n = addNode();
            // The plain pointer dangles once the node is destroyed, so its end is observed through
            // the weak reference.
            WeakRef<Node> alive(n);
            // The two branches have unrelated pointer types; the cast gives them a common one. The
            // callback copies a plain pointer, since a RefPtr in it would keep the node alive for
            // as long as the action is held below.
            FiniteTimeAction* remove = removeSelf ? static_cast<FiniteTimeAction*>(RemoveSelf::create())
                                                  : CallFunc::create([n] { n->removeFromParent(); });
            bool after = false;
            Action* action = n->runAction(w.wrap(remove, CallFunc::create([&] { after = true; })));
            // Holds the action past its removal, so that its cleared target can still be read.
            RefPtr<Action> keep(action);
            step(30);
            EXPECT_FALSE(alive) << "the node went with its parent's reference";
            EXPECT_FALSE(after) << "the stopped action went on";
            EXPECT_EQ(action->getTarget(), nullptr);
        }
    }
}

TEST_F(ActionsTest, CallbackMayRunAnotherActionOnTheSameNode) {
    Node* n = addNode();
    n->runAction(Sequence::create(CallFunc::create([n] { n->runAction(MoveBy::create(0.5f, Vec2(10, 0))); }),
                                  DelayTime::create(1)));
    step();
    EXPECT_EQ(pos(n), "(0,0)") << "an action run during a step starts on the next";
    EXPECT_EQ(n->getNumberOfRunningActions(), 2u);
    // The new move missed the first step, so its 30 frames end on the 31st, when the one second
    // delay is still running.
    step(30);
    EXPECT_EQ(pos(n), "(10,0)");
    EXPECT_EQ(n->getNumberOfRunningActions(), 1u);
}

TEST_F(ActionsTest, CallbackMayStopEverythingAndStartAfresh) {
    Node* n = addNode();
    n->runAction(Sequence::create(MoveBy::create(0.1f, Vec2(1, 0)), CallFunc::create([this, n] {
                                      // Stops the very sequence whose callback this is, so "old"
                                      // must not follow even though its turn would come in the
                                      // same step. The fresh sequence then runs from (1,0) and
                                      // ends at (1,1).
                                      n->stopAllActions();
                                      n->runAction(Sequence::create(MoveBy::create(0.1f, Vec2(0, 1)), note("new")));
                                  }),
                                  note("old")));
    step(30);
    EXPECT_EQ(log, std::vector<std::string>{"new"});
    EXPECT_EQ(pos(n), "(1,1)");
}

TEST_F(ActionsTest, RunningTheSameSequenceAgainFromItsCallbackRestartsIt) {
    Node* n = addNode();
    int runs = 0;
    // Declared ahead of the sequence and captured by reference, because the callback needs the
    // pointer that is assigned once create has returned.
    Sequence* seq = nullptr;
    seq = Sequence::create(MoveBy::create(0.1f, Vec2(1, 0)), CallFunc::create([&] {
                               if (++runs < 3) {
                                   // The sequence is dropped and run again while its own step is
                                   // still on the call stack, so it has to stay alive through that
                                   // step. The interrupted run must not go on to "tail"; just the
                                   // third run, which isn't restarted, gets there.
                                   n->stopAction(seq);
                                   n->runAction(seq);
                               }
                           }),
                           note("tail"));
    n->runAction(seq);
    step(60);
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(log, std::vector<std::string>{"tail"});
    EXPECT_FLOAT_EQ(n->getPositionX(), 3.0f);
}

TEST_F(ActionsTest, DroppingAnActionThatHoldsTheLastReferenceToAnotherNodeIsSafe) {
    Node* holder = addNode();
    Node* bystander = addNode();
    RefPtr<Node> held = Node::create();
    WeakRef<Node> heldAlive(held.get());
    held->runAction(MoveBy::create(1, Vec2(1, 0)));
    // The copied RefPtr makes the callback the node's last owner once the local reference is reset
    // and the step is over.
    holder->runAction(Sequence::create(DelayTime::create(1), CallFunc::create([keep = held] {})));
    bystander->runAction(MoveBy::create(0.5f, Vec2(10, 0)));
    held.reset();
    step();
    ASSERT_TRUE(heldAlive) << "kept by the callback";

    // Ends a chain of owners: the sequence goes, then its callback, then the held node, whose own
    // action is dropped in turn. The manager's bookkeeping changes while it is already removing
    // something, and the bystander shows that its other entries survive.
    holder->stopAllActions();  // the held node dies while its own action is dropped
    EXPECT_FALSE(heldAlive);
    EXPECT_EQ(bystander->getNumberOfRunningActions(), 1u);
    step(29);
    EXPECT_EQ(pos(bystander), "(10,0)");
}

// --- many targets and many actions

// Logs its id on every step and never ends; may run a hook first.
class Ticker : public Action {
public:
    // Derives from Action directly and has no duration, so it takes over step and isDone itself.
    // The log is borrowed and must outlive the action.
    static Ticker* create(int id, std::vector<int>* log, std::function<void()> hook = nullptr) {
        auto* t = new Ticker();
        t->id_ = id;
        t->log_ = log;
        t->hook_ = std::move(hook);
        t->autorelease();
        return t;
    }
    Ticker* clone() const override { return create(id_, log_, hook_); }
    bool isDone() const override { return false; }
    void step(float) override {
        // The hook comes before the log entry, so whatever it stops or starts has happened by the
        // time this id is recorded.
        if (hook_) hook_();
        log_->push_back(id_);
    }

private:
    int id_ = 0;
    std::vector<int>* log_ = nullptr;
    std::function<void()> hook_;
};

// An action stops those of two thirds of 300 nodes, and runs a new one on a
// node it has just stopped: the stopped ones later in the step no longer
// run, the new one starts on the next step after the others, and the rest
// keep the order they were run in, also once the holes are squeezed out.
TEST_F(ActionsTest, StoppingOtherNodesActionsDuringAStepKeepsTheOrderOfTheRest) {
    constexpr int kNodes = 300;
    std::vector<Node*> nodes;
    std::vector<int> ticks;
    bool culled = false;
    // Run before the others, so it steps first and everything it stops lies later in the same
    // step. The nodes are captured by reference because the vector is still empty here and gets
    // filled below, before the first step.
    addNode()->runAction(Ticker::create(-1, &ticks, [&] {
        // exchange returns the old flag, so the cull happens on the first step and is skipped on
        // later ones.
        if (std::exchange(culled, true)) return;
        for (int i = 0; i < kNodes; ++i)
            if (i % 3) nodes[i]->stopAllActions();
        nodes[1]->runAction(Ticker::create(1, &ticks));
    }));
    for (int i = 0; i < kNodes; ++i) {
        nodes.push_back(addNode());
        nodes.back()->runAction(Ticker::create(i, &ticks));
    }
    // Stopping and running again moves node 0 from the front of the order to its end.
    nodes[0]->stopAllActions();
    Action* zero = nodes[0]->runAction(Ticker::create(0, &ticks));  // now the last

    // The culler's -1, then 3, 6, up to 297, then 0: 101 entries. The ticker started on node 1
    // during the step is missing from this list and comes last from the next step on.
    std::vector<int> expected{-1};
    for (int i = 3; i < kNodes; i += 3) expected.push_back(i);
    expected.push_back(0);
    step();
    EXPECT_EQ(ticks, expected);
    expected.push_back(1);
    ticks.clear();
    step();
    EXPECT_EQ(ticks, expected);

    // Node 150 is a multiple of three and so survived the cull. The checks on node 153, the next
    // survivor, and on the whole order show that removing entries from the middle leaves the
    // others findable and in place.
    nodes[150]->stopAllActions();
    nodes[0]->stopAction(zero);
    EXPECT_EQ(nodes[0]->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(nodes[153]->getNumberOfRunningActions(), 1u);
    std::erase(expected, 150);
    std::erase(expected, 0);
    ticks.clear();
    step();
    EXPECT_EQ(ticks, expected);
}

TEST_F(ActionsTest, PausingANodeWithManyActionsPausesEachAndWhatItGetsMeanwhile) {
    constexpr int kActions = 100;
    Node* n = addNode();
    for (int i = 0; i < kActions; ++i) n->runAction(MoveBy::create(1, Vec2(1, 0)))->setTag(i);
    n->pause();
    // Makes 101 actions. One is stopped below while all are paused, so 100 remain to share the
    // move: after half a second x is 100 * 0.5 = 50.
    n->runAction(MoveBy::create(1, Vec2(1, 0)))->setTag(kActions);  // run while paused: paused too
    step(30);
    EXPECT_EQ(pos(n), "(0,0)");
    n->stopActionByTag(50);
    EXPECT_EQ(n->getActionByTag(50), nullptr);
    // An ASSERT, because the next line goes through the pointer. The neighbour is checked to see
    // that taking out action 50 left the lookup by tag right for those after it.
    ASSERT_NE(n->getActionByTag(51), nullptr);
    EXPECT_EQ(n->getActionByTag(51)->getTag(), 51);
    n->resume();
    // The paused frames don't count, so a full 60 frames are needed from here.
    step(30);
    EXPECT_NEAR(n->getPositionX(), kActions * 0.5f, 1e-3);
    EXPECT_EQ(n->getNumberOfRunningActions(), static_cast<size_t>(kActions));
    step(30);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionsTest, OneActionRunTwiceIsStoppedOnceAtATime) {
    Node* n = addNode();
    auto* move = MoveBy::create(1, Vec2(60, 0));
    n->runAction(move);
    n->runAction(move);
    EXPECT_EQ(n->getNumberOfRunningActions(), 2u);
    // Each run makes an entry of its own, and stopAction takes out one entry per call, not all
    // that share the action.
    n->stopAction(move);
    EXPECT_EQ(n->getNumberOfRunningActions(), 1u);
    n->stopAction(move);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
    n->stopAction(move);  // no longer running: nothing to do
}

// The node's last reference goes while one of its actions steps: its
// destructor stops its actions, the stopped sequence leaves the rest of that
// step alone, and the node's other actions and other nodes' are safe.
TEST_F(ActionsTest, ANodeDestroyedWhileItsActionStepsStopsItsActions) {
    Node* n = addNode();
    Node* bystander = addNode();
    WeakRef<Node> alive(n);
    // Without this step the node could still be held by the reference from its creation, and
    // removing it from the scene in the callback wouldn't destroy it.
    step();  // the parent holds the only reference
    bool after = false;
    RefPtr<Action> seq = n->runAction(Sequence::create(CallFunc::create([this, n] { scene->removeChild(n, false); }),
                                                       CallFunc::create([&] { after = true; })));
    // Due after the sequence in the same step, by which time its node is gone; it must not be
    // stepped then. The RefPtr keeps it readable afterwards.
    RefPtr<Action> move = n->runAction(MoveBy::create(1, Vec2(10, 0)));
    bystander->runAction(MoveBy::create(0.5f, Vec2(10, 0)));
    step();
    EXPECT_FALSE(alive);
    EXPECT_FALSE(after);
    EXPECT_EQ(seq->getTarget(), nullptr);
    EXPECT_EQ(move->getTarget(), nullptr);
    step(29);
    EXPECT_EQ(pos(bystander), "(10,0)");
}

// --- copies and bad input

TEST_F(ActionsTest, CloneRunsTheSameWayOnAnotherNode) {
    int calls = 0;
    // Two rounds of 0.2 s take 24 frames. The copied callback refers to the same counter, so two
    // nodes with two rounds each make four calls, and each node moves 2 + 2 from its own start.
    auto* original = Repeat::create(
        Sequence::create(MoveBy::create(0.1f, Vec2(2, 0)), FadeTo::create(0.1f, 10), CallFunc::create([&] { ++calls; })),
        2);
    Action* copy = original->clone();
    EXPECT_NE(copy, original);
    // A clone is autoreleased like a created action, so the caller has nothing to release.
    EXPECT_TRUE(AutoreleasePool::instance().contains(copy));
    Node* a = addNode();
    Node* b = addNode(Vec2(0, 5));
    a->runAction(original);
    b->runAction(copy);
    step(30);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(pos(a), "(4,0)");
    EXPECT_EQ(pos(b), "(4,5)");
    EXPECT_EQ(b->getOpacity(), 10);
}

TEST_F(ActionsTest, BadInputGivesNullOrIsSkipped) {
    EXPECT_EQ(Repeat::create(nullptr, 3), nullptr);
    EXPECT_EQ(RepeatForever::create(nullptr), nullptr);
    EXPECT_EQ(EaseElasticOut::create(nullptr), nullptr);
    EXPECT_EQ(EaseIn::create(nullptr, 2), nullptr);

    Node* n = addNode();
    EXPECT_EQ(n->runAction(nullptr), nullptr);
    // Null children are left out instead of ending the list, so the move and the note remain.
    auto* seq = Sequence::create(nullptr, MoveBy::create(0.1f, Vec2(1, 0)), nullptr, note("end"));
    EXPECT_EQ(seq->size(), 2u);
    n->runAction(seq);
    // Nothing to do in this sequence, nor in the spawn below, whose vector holds just a null;
    // neither may linger, as the final count of zero shows.
    n->runAction(Sequence::create());
    n->runAction(Spawn::create(std::vector<FiniteTimeAction*>{nullptr}));
    auto* move = MoveBy::create(1, Vec2(0, 10));
    n->runAction(move);
    // Stepped by hand, past the manager. NaN compares false with everything, so a plain "less than
    // zero" test wouldn't catch it as it does -1.
    move->step(NAN);  // no time passes
    move->step(-1);
    EXPECT_EQ(move->getElapsed(), 0);
    EXPECT_EQ(pos(n), "(0,0)");
    // Stopped before any frame runs, so y stays at 0 and the final position shows the sequence's
    // move alone.
    n->stopAction(move);
    step(6);
    EXPECT_EQ(log, std::vector<std::string>{"end"});
    EXPECT_EQ(pos(n), "(1,0)");
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

}  // namespace
}  // namespace engine::test
