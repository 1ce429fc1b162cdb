#include "screens/children/main_background_layer.h"

MainBackgroundLayer* MainBackgroundLayer::create() {
    auto* layer = new MainBackgroundLayer();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

void MainBackgroundLayer::addMino() {}

void MainBackgroundLayer::showBackground(JsonArray) {}

void MainBackgroundLayer::moveMainShelf(float, SCROLL_CALLBACK_TYPE) {}
