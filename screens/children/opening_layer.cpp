#include "screens/children/opening_layer.h"

#include "engine/scene/scene.h"

engine::Scene* OpeningLayer::createScene() {
    engine::Scene* scene = engine::Scene::create();
    auto* layer = new OpeningLayer();
    layer->init();
    scene->addChild(layer);
    layer->release();
    return scene;
}
