#pragma once
// A running scene on a fresh director, the build's packaged resources and a
// phone host (UI root "phone/"); everything is torn down after each test.
// For tests of screens and widgets; needs TP_RESOURCE_DIR from the build.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_host.h"
#include "engine/audio/simple_audio_engine.h"
#include "engine/core/director.h"
#include "engine/events/event_dispatcher.h"
#include "engine/events/event_listener_touch.h"
#include "engine/platform/file_utils.h"
#include "engine/scene/scene.h"
#include "engine/testing/test_driver.h"
#include "engine/textures/animation_cache.h"
#include "engine/textures/sprite_frame_cache.h"
#include "engine/textures/texture_cache.h"
#include "services/preload_manager.h"

namespace test_support {

class PhoneScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::FileUtils::getInstance()->setResourceRoot(TP_RESOURCE_DIR);
        host = std::make_unique<AppHost>();
        host->setUiResRoot("phone/");
        scene = engine::Scene::create();
        engine::Director::getInstance()->runWithScene(scene);
        engine::testing::TestDriver::stepFrames();
    }
    // Subclasses drop their own references first, then call this.
    void TearDown() override {
        engine::Director::destroyInstance();
        engine::AnimationCache::destroyInstance();
        engine::SpriteFrameCache::destroyInstance();
        engine::TextureCache::destroyInstance();
        PreloadManager::resetForTests();  // the caches it counted are gone
        host.reset();
        engine::SimpleAudioEngine::end();
        engine::FileUtils::getInstance()->resetForTests();
    }

    // What a screen below would hear: "below" for a listener on the scene,
    // "last" for one after every scene-graph listener.
    void listenBelowTheScreen(std::vector<std::string>& heard) {
        auto& dispatcher = engine::Director::getInstance()->getEventDispatcher();
        auto* below = engine::EventListenerTouchOneByOne::create();
        below->onTouchBegan = [&heard](engine::Touch*, engine::Event*) {
            heard.push_back("below");
            return true;
        };
        dispatcher.addEventListenerWithSceneGraphPriority(below, scene);
        auto* last = engine::EventListenerTouchOneByOne::create();
        last->onTouchBegan = [&heard](engine::Touch*, engine::Event*) {
            heard.push_back("last");
            return true;
        };
        dispatcher.addEventListenerWithFixedPriority(last, 1);
    }

    // How many of the packaged sound effect `name` (in "sound/") are playing.
    static int playing(const char* name) {
        int count = 0;
        for (const auto& effect : engine::SimpleAudioEngine::getInstance()->getPlayingEffects())
            if (effect.file == std::string(TP_RESOURCE_DIR) + "sound/" + name) ++count;
        return count;
    }

    std::unique_ptr<AppHost> host;
    engine::Scene* scene = nullptr;
};

}  // namespace test_support
