#pragma once
// Whether a touch was a tap or a drag. Buttons compare the straight distance
// between where the touch began and where it ended; the scrolling rows (the
// book shelf, the parents' video wall, the announcement slides) watch each
// axis while the finger moves, so a drag that comes back still is a drag.

#include "engine/base/geometry.h"

namespace engine {
class Widget;
}

// How far a touch may travel and still count as a tap: tablet, phone (points).
constexpr float kTapDistance[] = {36, 18};

// The tap distance of this device's layout.
float tapDistance();
float tapDistance(bool tablet);

// Straight distance from began to ended at most the tap distance.
bool isTapTravel(const engine::Vec2& began, const engine::Vec2& ended);
// Whether the widget's last press ended within the tap distance of where it began.
bool isTap(const engine::Widget* widget);

// Follows one touch; it stops being a tap once x or y has strayed more than
// the tap distance from the start, whatever it does afterwards.
class TouchTravel {
public:
    void begin(const engine::Vec2& at);
    void move(const engine::Vec2& at);
    bool moved() const { return strayed; }
    bool isTap() const { return !strayed; }
    const engine::Vec2& start() const { return startPoint; }

private:
    engine::Vec2 startPoint;
    bool strayed = false;
};
