#pragma once
// A clear full-window layer that claims and swallows every touch while it is
// on the screen, so that nothing below it can be touched. Main thread only.
#include "engine/base/ref_ptr.h"
#include "engine/events/event_listener_touch.h"
#include "engine/scene/layer.h"

class CoverLayer : public engine::LayerColor {
public:
    // The name of the main screen's own layer, where covers are put.
    static constexpr const char* kMainLayerName = "MainLayer";

    // Autoreleased; null when it cannot be made.
    static CoverLayer* create();
    ~CoverLayer() override;

    // Black at opacity 0, the window's size, the swallowing listener.
    bool init() override;
    const char* kindName() const override { return "CoverLayer"; }

    // Where a cover goes: the running scene's child named kMainLayerName
    // when there is one, else the running scene itself; null without one.
    static engine::Node* coverParent();

private:
    CoverLayer() = default;
    engine::RefPtr<engine::EventListenerTouchOneByOne> listener;
};
