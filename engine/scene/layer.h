#pragma once
#include "engine/scene/node.h"

namespace engine {

// A full-window node. Layers are placed by their lower-left corner unless
// told otherwise (setIgnoreAnchorPointForPosition(false)).
class Layer : public Node {
public:
    static Layer* create();
    bool init() override;
    const char* kindName() const override { return "Layer"; }
};

// A layer filled with one colour.
class LayerColor : public Layer {
public:
    static LayerColor* create();
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);
    bool init() override;
    virtual bool initWithColor(const Color4B& color);
    virtual bool initWithColor(const Color4B& color, float width, float height);
    const char* kindName() const override { return "LayerColor"; }
    std::string describeExtra() const override;
    void draw(Renderer& renderer, const AffineTransform& transform) override;
};

}  // namespace engine
