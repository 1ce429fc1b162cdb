/*
 * Sets up window-sized nodes and a coloured kind that keeps its fill in the node's own colour and
 * opacity. For LayerColor the create and init paths all end in the initWithColor that takes a
 * size, which runs Layer::init before applying its own values.
 */
#include "engine/scene/layer.h"

#include <cstdio>

#include "engine/core/director.h"

namespace engine {

Layer* Layer::create() { return createAutoreleased(&Layer::init); }

bool Layer::init() {
    // The centred anchor below remains the pivot for scaling and rotation, although the position
    // now refers to the lower-left corner.
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint({0.5f, 0.5f});
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

LayerColor* LayerColor::create() { return createAutoreleased(&LayerColor::init); }

LayerColor* LayerColor::create(const Color4B& color) {
    auto* layer = new (std::nothrow) LayerColor();
    if (layer && layer->initWithColor(color)) return static_cast<LayerColor*>(layer->autorelease());
    delete layer;
    return nullptr;
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    auto* layer = new (std::nothrow) LayerColor();
    if (layer && layer->initWithColor(color, width, height)) return static_cast<LayerColor*>(layer->autorelease());
    delete layer;
    return nullptr;
}

bool LayerColor::init() { return initWithColor({0, 0, 0, 0}); }

bool LayerColor::initWithColor(const Color4B& color) {
    Size win = Director::getInstance()->getWinSize();
    return initWithColor(color, win.width, win.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    // Must come before setContentSize, because Layer::init sets the window's size and would
    // overwrite the given one.
    Layer::init();
    setColor({color.r, color.g, color.b});
    setOpacity(color.a);
    setContentSize({width, height});
    return true;
}

std::string LayerColor::describeExtra() const {
    char buf[48];
    std::snprintf(buf, sizeof buf, "color=(%d,%d,%d)", color_.r, color_.g, color_.b);
    return buf;
}

}  // namespace engine
