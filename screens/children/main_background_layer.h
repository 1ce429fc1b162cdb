#pragma once
// The main scene's moving background: the loading picture, the animated
// background frames, the mascot and the pull-down wall.
#include "engine/scene/layer.h"
#include "net/json.h"
#include "screens/children/scroll_callback_type.h"

class MainBackgroundLayer : public engine::Layer {
public:
    // Autoreleased; null when it cannot be made.
    static MainBackgroundLayer* create();

    const char* kindName() const override { return "MainBackgroundLayer"; }

    // Called once by the main scene after it has added this layer.
    virtual void addMino();
    virtual void showBackground(JsonArray backgroundImageLists);
    virtual void moveMainShelf(float delta, SCROLL_CALLBACK_TYPE type);
};
