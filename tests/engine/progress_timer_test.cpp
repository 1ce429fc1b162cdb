/*
 * Checks ProgressTimer: its percentage, the part of the picture a bar shows, the actions that
 * change it over time, and the pixels it draws. The fixture puts a red picture of 100 x 10 on the
 * scene as a timer. Action tests advance time with TestDriver::stepFrames, in which a 0.1 second
 * action takes six frames; the drawing test renders the timer into a PixelCanvas and reads single
 * pixels back.
 */
#include <cmath>
#include <limits>

#include "engine/actions/interval_actions.h"
#include "engine/testing/test_driver.h"
#include "engine/ui/progress_actions.h"
#include "engine/ui/progress_timer.h"
#include "tests/engine/pixel_canvas.h"
#include "tests/engine/texture_fixture.h"

namespace engine::test {
namespace {

using engine::testing::TestDriver;

class ProgressTimerTest : public TextureTest {
protected:
    void SetUp() override {
        TextureTest::SetUp();
        writePng("bar.png", 100, 10, 255, 0, 0);
        timer = ProgressTimer::create(Sprite::create("bar.png"));
        ASSERT_NE(timer, nullptr);
        scene->addChild(timer);
    }
    ProgressTimer* timer = nullptr;
};

TEST_F(ProgressTimerTest, PercentageIsClampedToZeroToHundred) {
    struct Case {
        float in, out;
    } cases[] = {{42.5f, 42.5f}, {-5, 0}, {150, 100}, {0, 0}, {100, 100},
                 {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), 100}};
    for (const Case& c : cases) {
        timer->setPercentage(c.in);
        // Exact equality also proves that NaN was replaced by 0, since NaN equals nothing, itself
        // included.
        EXPECT_EQ(timer->getPercentage(), c.out) << c.in;
    }
    EXPECT_EQ(ProgressTimer::create(nullptr), nullptr);
}

TEST_F(ProgressTimerTest, BarShowsTheStandardPartOfThePicture) {
    struct Case {
        const char* label;
        Vec2 midpoint, rate;
        bool reverse;
        float percent;
        // Origin and size as fractions of the picture: 50 percent out of the centre covers half of
        // each side and leaves 0.25 around it. Reversing puts the 30 percent at the far end, from
        // 0.7 to 1.
        Rect part;
    } cases[] = {
        {"from the left", {0, 0}, {1, 0}, false, 30, {0, 0, 0.3f, 1}},
        {"from the right", {1, 0}, {1, 0}, false, 30, {0.7f, 0, 0.3f, 1}},
        {"from the bottom", {0, 0}, {0, 1}, false, 25, {0, 0, 1, 0.25f}},
        {"out of the centre", {0.5f, 0.5f}, {1, 1}, false, 50, {0.25f, 0.25f, 0.5f, 0.5f}},
        {"reversed from the left", {0, 0}, {1, 0}, true, 30, {0.7f, 0, 0.3f, 1}},
        {"empty", {0, 0}, {1, 0}, false, 0, {0, 0, 0, 1}},
        {"full", {0, 0}, {1, 0}, false, 100, {0, 0, 1, 1}},
    };
    timer->setType(ProgressTimer::Type::BAR);
    // Each case sets all four properties, so nothing carries over from the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        timer->setMidpoint(c.midpoint);
        timer->setBarChangeRate(c.rate);
        timer->setReverseDirection(c.reverse);
        timer->setPercentage(c.percent);
        Rect part = timer->getBarPart();
        EXPECT_NEAR(part.origin.x, c.part.origin.x, 1e-6);
        EXPECT_NEAR(part.origin.y, c.part.origin.y, 1e-6);
        EXPECT_NEAR(part.size.width, c.part.size.width, 1e-6);
        EXPECT_NEAR(part.size.height, c.part.size.height, 1e-6);
    }
    timer->setMidpoint({0, 0});
    timer->setBarChangeRate({1, 0});
    timer->setReverseDirection(false);
    timer->setPercentage(40);
    EXPECT_EQ(timer->getShownRect(), Rect(0, 0, 40, 10));  // in points
}

TEST_F(ProgressTimerTest, ProgressToRunsFromTheCurrentPercentageAndLandsExactly) {
    timer->setPercentage(20);
    timer->runAction(ProgressTo::create(0.1f, 80));
    TestDriver::stepFrames(3);  // half way
    // Three of six frames: 20 + (80 - 20) / 2 = 50. Half way may be rounded, the end must equal
    // the target exactly.
    EXPECT_NEAR(timer->getPercentage(), 50, 1e-3);
    TestDriver::stepFrames(3);
    EXPECT_EQ(timer->getPercentage(), 80.0f);
    EXPECT_EQ(timer->getNumberOfRunningActions(), 0u);
    TestDriver::stepFrames(5);
    EXPECT_EQ(timer->getPercentage(), 80.0f);

    // A target outside 0..100 ends at the limit; an odd target exactly.
    timer->runAction(ProgressTo::create(0.1f, 37.3f));
    TestDriver::stepFrames(6);
    EXPECT_EQ(timer->getPercentage(), 37.3f);
    timer->runAction(ProgressTo::create(0.05f, 250));
    TestDriver::stepFrames(3);
    EXPECT_EQ(timer->getPercentage(), 100.0f);

    // Starts from 10 although the timer stands at 100, so one frame is enough to be below 10.
    timer->runAction(ProgressFromTo::create(0.1f, 10, 0));
    TestDriver::stepFrames(1);
    EXPECT_LT(timer->getPercentage(), 10.0f);
    TestDriver::stepFrames(5);
    EXPECT_EQ(timer->getPercentage(), 0.0f);

    // On another kind of node the action does nothing and still ends.
    Node* other = Node::create();
    scene->addChild(other);
    other->runAction(ProgressTo::create(0.05f, 50));
    TestDriver::stepFrames(3);
    EXPECT_EQ(other->getNumberOfRunningActions(), 0u);
}

TEST_F(ProgressTimerTest, BarDrawsOnlyItsPart) {
    PixelCanvas canvas(100, 10);
    canvas.becomeTheWindow("progress");
    timer->setType(ProgressTimer::Type::BAR);
    timer->setMidpoint({0, 0});
    timer->setBarChangeRate({1, 0});
    // With anchor and position at the origin, bar columns are canvas columns: 30 percent of 100
    // fills columns 0 to 29 and leaves 30 in the background.
    timer->setAnchorPoint({0, 0});
    timer->setPosition(0, 0);
    timer->setPercentage(30);
    canvas.draw(timer);
    EXPECT_EQ(canvas.at(0, 5), (Color4B{255, 0, 0, 255}));
    EXPECT_EQ(canvas.at(29, 5), (Color4B{255, 0, 0, 255}));
    EXPECT_EQ(canvas.at(30, 5), (Color4B{0, 0, 0, 255}));
    EXPECT_EQ(canvas.at(99, 5), (Color4B{0, 0, 0, 255}));

    // draw clears the canvas first, so the red of the first drawing cannot remain at column 0.
    timer->setPercentage(0);
    canvas.draw(timer);
    EXPECT_EQ(canvas.at(0, 5), (Color4B{0, 0, 0, 255}));
}

}  // namespace
}  // namespace engine::test
