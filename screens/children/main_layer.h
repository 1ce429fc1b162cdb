#pragma once
// The children's main scene: background, mascot, tabs, sound button and
// the connectivity ping.
#include "engine/scene/layer.h"

namespace engine {
class Scene;
}

class MainLayer : public engine::Layer {
public:
    // A new scene holding a new main layer (left to reference counting).
    static engine::Scene* createScene();

    const char* kindName() const override { return "MainLayer"; }
};
