/*
 * Drives a mascot sprite through its idle moves, its pull-down drag and its elastic return, with
 * simulated touches and stepped time. The idle move is drawn from rand() seeded by a clock, so the
 * fixture installs a fake clock and picks a second known to give the wanted move. That second has
 * to be set before the sprite is created, because the first choice is already made when creation
 * and placing are done. The checks then read the displayed frame, the position and the calls a
 * delegate received.
 */
#include "widgets/tp_fukurou_sprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/app_host.h"
#include "tests/support/phone_screen_test.h"
#include "engine/core/director.h"
#include "engine/events/event_dispatcher.h"
#include "engine/events/event_listener_touch.h"
#include "engine/platform/file_utils.h"
#include "engine/scene/scene.h"
#include "engine/testing/test_driver.h"
#include "engine/textures/animation_cache.h"
#include "engine/textures/sprite_frame_cache.h"
#include "engine/textures/texture_cache.h"
#include "services/preload_manager.h"

namespace {

using engine::Vec2;
using engine::testing::TestDriver;

// Of the twelve draws, 0 to 7 give wink, 8 gives round and 9 to 11 give sleep, so round is the
// rarest.
enum class Idle { wink, round, sleep };

// The idle choice for a draw r = rand() % 12.
Idle idleFor(int r) { return r >= 9 ? Idle::sleep : r == 8 ? Idle::round : Idle::wink; }

// A clock second whose draw gives this idle move.
std::time_t secondFor(Idle move) {
    // The loop has no upper bound and relies on some seed giving each move. The same seed repeats
    // its draw, so the second found here makes the sprite draw the same move.
    for (std::time_t s = 1;; ++s) {
        srand(static_cast<unsigned>(s));
        if (idleFor(rand() % 12) == move) return s;
    }
}

// Shared by the tests and the sprite's clock. Changing it affects the next idle choice, not the
// move already chosen.
std::time_t fakeNow = 0;
std::time_t fakeClock() { return fakeNow; }

// Keeps the order of the calls in events and the argument of each move in distances, so a test can
// compare both against whole lists.
struct Recorder : TPFukurouSpriteDelegate {
    void fukurouDidStartTouch() override { events.push_back("start"); }
    void fukurouDidMoveWithDistance(float distance) override {
        events.push_back("move");
        distances.push_back(distance);
    }
    void fukurouDidEndTouch() override { events.push_back("end"); }
    std::vector<std::string> events;
    std::vector<float> distances;
};

constexpr Vec2 kRest{800, 500};
constexpr float kMaxPull = 150;

// A running scene with the preloaded sheets and a mascot on it, placed the
// way the main background places it; the idle clock is fixed.
class TPFukurouSpriteTest : public test_support::PhoneScreenTest {
protected:
    void SetUp() override {
        PhoneScreenTest::SetUp();
        PreloadManager::loadGameResources();
        TPFukurouSprite::setSeedClock(fakeClock);
    }
    // The clock is set on the class, not on one sprite, so it has to be taken off here or it would
    // outlast the test. The fixture's reference to the mascot goes before the base class tears
    // down, the reverse of the setup order.
    void TearDown() override {
        TPFukurouSprite::setSeedClock(nullptr);
        mascot.reset();
        PhoneScreenTest::TearDown();
    }

    // Sets the clock first, since create() and the calls after it already use up the first idle
    // choice. With onStage false the sprite has no parent, and the mascot reference is what keeps
    // it alive. A failed ASSERT_NE leaves only this helper, not the calling test.
    void makeMascot(Idle firstMove, bool onStage = true) {
        fakeNow = secondFor(firstMove);
        TPFukurouSprite* sprite = TPFukurouSprite::create();
        ASSERT_NE(sprite, nullptr);
        mascot = sprite;
        sprite->setPosition(kRest);
        sprite->setDefaultYPos(kRest.y);
        sprite->setFukurouMaxY(kMaxPull);
        if (onStage) scene->addChild(sprite);
    }

    // A frame name that is not in the cache gives false, so a missing sheet fails an expectation
    // instead of passing a null frame on.
    bool shows(const char* frame) const {
        const engine::SpriteFrame* f = engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(frame);
        return f && mascot->isFrameDisplayed(f);
    }
    // The pattern takes one int, counted from 1 to count inclusive: "mino_sleep_%.2d.png" with 5
    // tries mino_sleep_01.png to mino_sleep_05.png. It suits looping animations, where the exact
    // frame at a given moment does not matter.
    bool showsAnyOf(const char* pattern, int count) const {
        for (int i = 1; i <= count; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, pattern, i);
            if (shows(name)) return true;
        }
        return false;
    }
    Vec2 centre() const { return TestDriver::centreOf(mascot.get()); }

    engine::RefPtr<TPFukurouSprite> mascot;
};

TEST_F(TPFukurouSpriteTest, RestingFrameAndNoSpriteWithoutTheSheets) {
    makeMascot(Idle::wink);
    EXPECT_TRUE(shows(TPFukurouSprite::kRestFrame));
    EXPECT_GT(mascot->getContentSize().width, 0);
    EXPECT_EQ(mascot->getDelegate(), nullptr);
    EXPECT_FALSE(mascot->getIsDragging());

    PreloadManager::unloadGameResources();
    // Emptying the frame cache as well makes sure create() cannot find a resting frame left from
    // the loading.
    engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
    EXPECT_EQ(TPFukurouSprite::create(), nullptr);
}

TEST_F(TPFukurouSpriteTest, IdleChoiceIsDrawnFromTheClockAndRepeats) {
    struct Case {
        Idle move;
        const char* firstFrame;
        float length;  // of the move's animation
    };
    const Case cases[] = {
        {Idle::wink, "mino_one_01.png", 2 * 0.1f},
        {Idle::round, "mino_loop_01.png", 6 * 0.2f},
        {Idle::sleep, "mino_sleep_01.png", 3 * 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstFrame);
        makeMascot(c.move, false);
        // The choice reseeded the process-wide generator from the clock.
        const int afterChoice = rand();
        // Seeding again and throwing one draw away rebuilds the state the sprite should have left.
        // The next draws agree only if it seeded from the fake second and drew once.
        srand(static_cast<unsigned>(fakeNow));
        rand();
        EXPECT_EQ(afterChoice, rand());

        // Off stage the move waits.
        TestDriver::stepSeconds(5);
        EXPECT_TRUE(shows(TPFukurouSprite::kRestFrame));
        scene->addChild(mascot.get());
        // 2.9 s and then 0.15 s put the two checks on either side of the 3 s wait, at 2.9 s and
        // 3.05 s. The 5 s spent off stage must not count towards it.
        TestDriver::stepSeconds(2.9f);
        EXPECT_TRUE(shows(TPFukurouSprite::kRestFrame));
        TestDriver::stepSeconds(0.15f);
        EXPECT_TRUE(shows(c.firstFrame));

        TestDriver::stepSeconds(c.length);
        // Ten steps of 0.7 s make 7 s, more than twice the idle wait, so a sleeper that went back
        // to choosing moves would be caught.
        if (c.move == Idle::sleep) {
            // Asleep for good: the sleep loop, never the resting frame again.
            for (int i = 0; i < 10; ++i) {
                TestDriver::stepSeconds(0.7f);
                EXPECT_TRUE(showsAnyOf("mino_sleep_%.2d.png", 5));
            }
        } else {
            // A new choice from the same second: the same move after 3 s.
            EXPECT_TRUE(shows(TPFukurouSprite::kRestFrame));
            // The last step ended 0.05 s after the move did, so 2.8 s more reaches 2.85 s of the
            // new wait, and the 0.15 s after that completes it.
            TestDriver::stepSeconds(2.8f);
            EXPECT_TRUE(shows(TPFukurouSprite::kRestFrame));
            TestDriver::stepSeconds(0.15f);
            EXPECT_TRUE(shows(c.firstFrame));
        }
        EXPECT_FALSE(mascot->getIsDragging());
        // makeMascot replaces only the fixture's reference, so without this the scene would keep
        // the old mascot next to the new one.
        mascot->removeFromParent();
    }
}

TEST_F(TPFukurouSpriteTest, PullIsClampedAndLetGoSpringsBackToIdle) {
    struct Case {
        const char* name;
        bool cancelled;
        bool withDelegate;
    };
    const Case cases[] = {
        {"ended", false, true},
        {"cancelled", true, true},
        {"no delegate", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeMascot(Idle::round);
        Recorder recorder;
        if (c.withDelegate) mascot->setDelegate(&recorder);
        // Taken before the touch, because centre() follows the sprite and the pulls are measured
        // from where the finger went down.
        const Vec2 start = centre();

        TestDriver::touchDown(start);
        EXPECT_TRUE(mascot->getIsDragging());
        EXPECT_EQ(mascot->getTouchStartPoint(), start);
        TestDriver::stepSeconds(0.05f);
        EXPECT_TRUE(shows("mino_bata_01.png"));

        // Sideways does not move it; up is 0; past the limit stops at it.
        struct Pull {
            Vec2 to;
            float distance;
        };
        const Pull pulls[] = {
            {start + Vec2(40, -60), 60},
            {start + Vec2(-30, 30), 0},
            {start + Vec2(0, -400), kMaxPull},
            {start + Vec2(0, -kMaxPull), kMaxPull},
        };
        // Pulling down lowers y: a distance of 60 gives 500 - 60 = 440, and a finger 400 below the
        // start is held to 150, giving 350. x stays at 800 throughout.
        for (const Pull& p : pulls) {
            TestDriver::touchMove(p.to);
            EXPECT_EQ(mascot->getPosition(), Vec2(kRest.x, kRest.y - p.distance));
        }
        // The flapping goes on while held.
        TestDriver::stepSeconds(1);
        EXPECT_TRUE(showsAnyOf("mino_bata_%.2d.png", 5));

        if (c.cancelled)
            TestDriver::touchCancel(start + Vec2(0, -400));
        else
            TestDriver::touchUp(start + Vec2(0, -400));
        // The resting frame is back at once and the start point is cleared, but the sprite counts
        // as dragging until the spring-back has finished.
        EXPECT_TRUE(shows(TPFukurouSprite::kRestFrame));
        EXPECT_EQ(mascot->getTouchStartPoint(), Vec2());
        EXPECT_TRUE(mascot->getIsDragging());

        if (c.withDelegate) {
            // Each of the four pulls is reported, even the last one, which leaves the distance at
            // the limit. A cancelled touch reports "end" just as a lifted one does.
            const std::vector<std::string> events = {"start", "move", "move", "move", "move", "end"};
            EXPECT_EQ(recorder.events, events);
            EXPECT_EQ(recorder.distances, (std::vector<float>{60, 0, kMaxPull, kMaxPull}));
        }

        // The elastic move overshoots the resting y and settles on it in 0.7 s.
        float highest = -1e9f;
        // At 60 frames a second 0.7 s is 42 frames, so after 41 the return is still running and
        // two more carry it past its end. The highest y on the way shows the overshoot.
        for (int frame = 0; frame < 41; ++frame) {
            TestDriver::stepFrames();
            highest = std::max(highest, mascot->getPosition().y);
            EXPECT_NEAR(mascot->getPosition().x, kRest.x, 0.01f);
        }
        EXPECT_GT(highest, kRest.y + 1);
        EXPECT_TRUE(mascot->getIsDragging());
        TestDriver::stepFrames(2);
        EXPECT_FALSE(mascot->getIsDragging());
        EXPECT_NEAR(mascot->getPosition().y, kRest.y, 0.01f);

        // Back to idling: the next move after 3 s.
        TestDriver::stepSeconds(3.05f);
        EXPECT_TRUE(shows("mino_loop_01.png"));
        mascot->removeFromParent();
    }
}

TEST_F(TPFukurouSpriteTest, SleepsUntilTouchedThenChoosesAgain) {
    makeMascot(Idle::sleep);
    Recorder recorder;
    mascot->setDelegate(&recorder);
    TestDriver::stepSeconds(20);
    ASSERT_TRUE(showsAnyOf("mino_sleep_%.2d.png", 5));

    // Changed while the mascot sleeps, so that the choice made after it is let go is a wink.
    fakeNow = secondFor(Idle::wink);
    TestDriver::touchDown(centre());
    TestDriver::touchMove(centre() + Vec2(0, -50));
    TestDriver::touchUp(centre());
    // A new touch mid-spring-back starts a new drag from the resting y.
    TestDriver::stepSeconds(0.2f);
    ASSERT_TRUE(mascot->getIsDragging());
    const Vec2 again = centre();
    TestDriver::touchDown(again);
    TestDriver::touchMove(again + Vec2(0, -20));
    // The distance counts from the resting y and not from where the interrupted spring-back had
    // got to, so a pull of 20 gives exactly 480.
    EXPECT_EQ(mascot->getPosition().y, kRest.y - 20);
    TestDriver::touchUp(again);
    // Two touches, each with a start, a move and an end.
    EXPECT_EQ(recorder.events.size(), 6u);

    // The extra 0.05 s already belongs to the idle wait. With the 3.1 s stepped below it makes
    // 3.15 s, which is 3 s of waiting and 0.15 s of wink.
    TestDriver::stepSeconds(TPFukurouSprite::kSpringBackSeconds + 0.05f);
    EXPECT_FALSE(mascot->getIsDragging());
    EXPECT_TRUE(shows(TPFukurouSprite::kRestFrame));
    // The wink's second frame, 0.15 s into it.
    TestDriver::stepSeconds(3.1f);
    EXPECT_TRUE(shows("mino_one_02.png"));
}

TEST_F(TPFukurouSpriteTest, TakesOnlyTouchesOnItsPictureAndSwallowsNone) {
    makeMascot(Idle::wink);
    // Hanging from its top right corner.
    mascot->setAnchorPoint(Vec2(1, 1));
    Recorder recorder;
    mascot->setDelegate(&recorder);
    int heardBelow = 0;
    auto* below = engine::EventListenerTouchOneByOne::create();
    // Counts the touches that get past the mascot; returning false claims none of them.
    below->onTouchBegan = [&](engine::Touch*, engine::Event*) {
        ++heardBelow;
        return false;
    };
    engine::Director::getInstance()->getEventDispatcher().addEventListenerWithFixedPriority(below, 1);

    const engine::Size size = mascot->getContentSize();
    // One unit beyond the right, top, left and bottom edges in turn. With the anchor at (1, 1),
    // kRest is the top right corner, so the picture extends left and down from it.
    const Vec2 outside[] = {
        kRest + Vec2(1, -1),
        kRest + Vec2(-1, 1),
        kRest + Vec2(-size.width - 1, -size.height / 2),
        kRest + Vec2(-size.width / 2, -size.height - 1),
    };
    for (const Vec2& p : outside) {
        SCOPED_TRACE(p.x);
        TestDriver::touchDown(p);
        // The move and the release are sent too, to show that a touch refused at its beginning is
        // not picked up later.
        TestDriver::touchMove(p + Vec2(0, -100));
        TestDriver::touchUp(p + Vec2(0, -100));
        EXPECT_FALSE(mascot->getIsDragging());
        EXPECT_EQ(mascot->getPosition(), kRest);
    }
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(heardBelow, 4);

    // Just inside the bottom left corner: taken, and still heard below.
    TestDriver::touchDown(kRest + Vec2(-size.width + 1, -size.height + 1));
    EXPECT_TRUE(mascot->getIsDragging());
    EXPECT_EQ(recorder.events, std::vector<std::string>{"start"});
    EXPECT_EQ(heardBelow, 5);
}

}  // namespace
