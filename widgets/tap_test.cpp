/*
 * Picks the tap limit for the device's layout, the phone's when there is no host, and judges
 * touches by end points or, through TouchTravel, move by move.
 */
#include "widgets/tap_test.h"

#include <cmath>

#include "app/app_host.h"
#include "engine/ui/widget.h"

float tapDistance(bool tablet) { return kTapDistance[tablet ? 0 : 1]; }

float tapDistance() {
    AppHost* host = AppHost::getInstance();
    return tapDistance(host && host->isTablet());
}

bool isTapTravel(const engine::Vec2& began, const engine::Vec2& ended) {
    return began.distance(ended) <= tapDistance();
}

bool isTap(const engine::Widget* widget) {
    return widget && isTapTravel(widget->getTouchBeganPosition(), widget->getTouchEndPosition());
}

void TouchTravel::begin(const engine::Vec2& at) {
    startPoint = at;
    strayed = false;
}

void TouchTravel::move(const engine::Vec2& at) {
    const float limit = tapDistance();
    // Each axis counts alone: on a tablet, (30, 30) passes here though its straight distance is
    // about 42.
    if (std::fabs(at.x - startPoint.x) > limit || std::fabs(at.y - startPoint.y) > limit) strayed = true;
}
