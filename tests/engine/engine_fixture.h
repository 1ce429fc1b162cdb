#pragma once
// A running scene on a fresh director, torn down after each test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/director.h"
#include "engine/scene/scene.h"

namespace engine::test {

constexpr float kFrame = 1.0f / 60;

// What handlers logged, space separated, so that a whole sequence is checked
// at once.
inline std::string joinWords(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        step();
    }
    void TearDown() override { Director::destroyInstance(); }
    static void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) Director::getInstance()->step(kFrame);
    }
    Scene* scene = nullptr;
};

}  // namespace engine::test
