#pragma once
// The opening scene: the yellow backdrop, the opening movie and the
// start-up data phase, until the main scene takes over.
#include "engine/scene/layer.h"

namespace engine {
class Scene;
}

class OpeningLayer : public engine::Layer {
public:
    // A new scene holding a new opening layer (left to reference counting).
    static engine::Scene* createScene();

    const char* kindName() const override { return "OpeningLayer"; }
};
