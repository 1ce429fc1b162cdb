#pragma once
// A full-window screen's own listeners, bound to its handlers by scene
// graph priority: touches it swallows (began, moved, ended) and the keys
// (the back key) it hears on release.
#include "engine/core/director.h"
#include "engine/events/event_dispatcher.h"
#include "engine/events/event_listener_keyboard.h"
#include "engine/events/event_listener_touch.h"

template <class Screen>
void listenToTouches(Screen* screen) {
    auto* touch = engine::EventListenerTouchOneByOne::create();
    touch->setSwallowTouches(true);
    touch->onTouchBegan = [screen](engine::Touch* t, engine::Event* e) { return screen->onTouchBegan(t, e); };
    touch->onTouchMoved = [screen](engine::Touch* t, engine::Event* e) { screen->onTouchMoved(t, e); };
    touch->onTouchEnded = [screen](engine::Touch* t, engine::Event* e) { screen->onTouchEnded(t, e); };
    engine::Director::getInstance()->getEventDispatcher().addEventListenerWithSceneGraphPriority(touch, screen);
}

template <class Screen>
void listenToKeys(Screen* screen) {
    auto* keyboard = engine::EventListenerKeyboard::create();
    keyboard->onKeyReleased = [screen](engine::EventKeyboard::KeyCode key, engine::Event* e) {
        screen->onKeyReleased(key, e);
    };
    engine::Director::getInstance()->getEventDispatcher().addEventListenerWithSceneGraphPriority(keyboard, screen);
}
