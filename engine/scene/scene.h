#pragma once
#include "engine/scene/node.h"

namespace engine {

// The root of what is on the screen; the size of the design area.
class Scene : public Node {
public:
    static Scene* create();
    bool init() override;
    const char* kindName() const override { return "Scene"; }
};

}  // namespace engine
