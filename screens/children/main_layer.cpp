#include "screens/children/main_layer.h"

#include "engine/scene/scene.h"

engine::Scene* MainLayer::createScene() {
    engine::Scene* scene = engine::Scene::create();
    auto* layer = new MainLayer();
    layer->init();
    layer->setName("MainLayer");
    scene->addChild(layer);
    layer->release();
    return scene;
}
