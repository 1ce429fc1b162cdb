/*
 * Checks two ways of telling a tap from a drag. isTapTravel and isTap judge the straight distance
 * between the ends of a touch, while TouchTravel judges each axis alone and remembers a touch that
 * once went too far. The limit follows the host's tablet setting, so each test sets that before it
 * measures.
 */
#include "widgets/tap_test.h"

#include <gtest/gtest.h>

#include "engine/testing/test_driver.h"
#include "engine/ui/button.h"
#include "tests/support/phone_screen_test.h"

namespace {

using engine::Vec2;
using engine::testing::TestDriver;

class TapTestTest : public test_support::PhoneScreenTest {};

TEST_F(TapTestTest, ButtonsMeasureTheStraightDistanceAndRowsEachAxis) {
    struct Case {
        bool tablet;
        Vec2 travel;
        bool buttonTap;  // straight distance
        bool rowTap;     // each axis while moving
    };
    const Case cases[] = {
        {true, {36, 0}, true, true},     // exactly the distance is still a tap
        {true, {36.5f, 0}, false, false},
        {true, {30, 30}, false, true},   // 42 straight, but neither axis past 36
        {false, {0, 18}, true, true},
        {false, {0, -18.5f}, false, false},
        {false, {15, 15}, false, true},
    };
    auto* button = engine::Button::create("", "", "");
    button->setContentSize({400, 400});
    button->setPosition({300, 300});
    scene->addChild(button);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tablet << " " << c.travel.x << "," << c.travel.y);
        host->setTablet(c.tablet);
        EXPECT_EQ(tapDistance(), c.tablet ? 36 : 18);
        EXPECT_EQ(isTapTravel({300, 300}, Vec2(300, 300) + c.travel), c.buttonTap);
        // isTap is given no points, so the drag must come first: it gives the button a travel to
        // judge.
        TestDriver::drag({300, 300}, Vec2(300, 300) + c.travel);
        EXPECT_EQ(isTap(button), c.buttonTap);

        TouchTravel touch;
        touch.begin({300, 300});
        touch.move(Vec2(300, 300) + c.travel);
        EXPECT_EQ(touch.isTap(), c.rowTap);
    }
    EXPECT_FALSE(isTap(nullptr));
}

TEST_F(TapTestTest, ATouchThatStrayedStaysADragWhenItComesBack) {
    host->setTablet(true);
    TouchTravel touch;
    touch.begin({100, 100});
    touch.move({130, 100});
    // The touch went 30 and came back, within the tablet's 36, so nothing is remembered yet.
    touch.move({100, 100});
    EXPECT_FALSE(touch.moved());
    // Now y is 40 from the start, past 36, and returning to the start must not undo that.
    touch.move({100, 60});
    touch.move({100, 100});
    EXPECT_TRUE(touch.moved());
    touch.begin({0, 0});  // a new touch starts afresh
    EXPECT_TRUE(touch.isTap());
    EXPECT_EQ(touch.start(), Vec2(0, 0));
}

}  // namespace
