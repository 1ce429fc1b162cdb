/*
 * Puts up an invisible layer whose listener answers true to each touch that begins, so that with
 * swallowing on the touch goes no further. init ties the listener to the layer in the director's
 * dispatcher, the destructor takes it out again, and coverParent picks the node to which a caller
 * adds the layer.
 */
#include "widgets/cover_layer.h"

#include <new>

#include "engine/core/director.h"
#include "engine/events/event_dispatcher.h"
#include "engine/scene/scene.h"

CoverLayer* CoverLayer::create() {
    auto* layer = new (std::nothrow) CoverLayer();
    if (layer && layer->init()) return static_cast<CoverLayer*>(layer->autorelease());
    // A layer whose init failed never reached the autorelease pool, so it is deleted here.
    delete layer;
    return nullptr;
}

CoverLayer::~CoverLayer() {
    // At shutdown a layer may outlive the director, and with it the dispatcher.
    if (engine::Director::exists()) {
        engine::Director::getInstance()->getEventDispatcher().removeEventListenersForTarget(this);
    }
}

bool CoverLayer::init() {
    const engine::Size window = engine::Director::getInstance()->getWinSize();
    if (!initWithColor(engine::Color4B{0, 0, 0, 0}, window.width, window.height)) return false;
    listener.reset(engine::EventListenerTouchOneByOne::create());
    if (!listener) return false;
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [](engine::Touch*, engine::Event*) { return true; };
    engine::Director::getInstance()->getEventDispatcher().addEventListenerWithSceneGraphPriority(listener.get(),
                                                                                                 this);
    return true;
}

engine::Node* CoverLayer::coverParent() {
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    if (!scene) return nullptr;
    if (engine::Node* main = scene->getChildByName(kMainLayerName)) return main;
    return scene;
}
