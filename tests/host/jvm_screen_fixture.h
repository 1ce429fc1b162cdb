#pragma once
// Fixtures for screens run with the test host activity in a real JVM; the
// host's recorded calls and answers are cleared before and after each test.
//  - JvmScreenTest: a fresh writable folder (also the host's storage), the
//    packaged resources, a scripted transport that answers only when told,
//    and an AppHost; the test makes its own window and scene.
//  - JvmPhoneScreenTest: test_support::PhoneScreenTest (a running scene on a
//    phone host) with the JVM host cleared around it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/app_host.h"
#include "engine/audio/simple_audio_engine.h"
#include "engine/core/director.h"
#include "engine/network/http_client.h"
#include "engine/network/scripted_transport.h"
#include "engine/platform/file_utils.h"
#include "engine/scene/scene.h"
#include "engine/testing/test_driver.h"
#include "engine/textures/animation_cache.h"
#include "engine/textures/sprite_frame_cache.h"
#include "engine/textures/texture_cache.h"
#include "net/download_manager.h"
#include "services/cache_manager.h"
#include "services/preload_manager.h"
#include "tests/host/test_jvm.h"
#include "tests/support/phone_screen_test.h"

namespace host_test {

class JvmScreenTest : public ::testing::Test {
protected:
    using ScriptedTransport = engine::network::ScriptedTransport;

    void SetUp() override {
        resetHost();
        std::string pattern = (std::filesystem::temp_directory_path() / "jvm-screen-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern + "/";
        auto* files = engine::FileUtils::getInstance();
        files->setResourceRoot(TP_RESOURCE_DIR);
        files->setWritablePath(folder);
        transport = std::make_shared<ScriptedTransport>();
        engine::network::HttpClient::setTransport(transport);
        host = std::make_unique<AppHost>();
        host->setResPath(folder);
    }
    // Subclasses drop their own references first, then call this.
    void TearDown() override {
        engine::Director::destroyInstance();
        DownloadManager::resetForTests();
        engine::network::HttpClient::destroyInstance();
        engine::network::HttpClient::setTransport(nullptr);
        CacheManager::resetForTests();
        engine::AnimationCache::destroyInstance();
        engine::SpriteFrameCache::destroyInstance();
        engine::TextureCache::destroyInstance();
        PreloadManager::resetForTests();
        host.reset();
        engine::SimpleAudioEngine::end();
        engine::FileUtils::getInstance()->resetForTests();
        resetHost();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // An empty scene running on the director.
    void runEmptyScene() {
        scene = engine::Scene::create();
        engine::Director::getInstance()->runWithScene(scene);
        engine::testing::TestDriver::stepFrames();
    }

    // Waits for the client's worker to hand over a request to `urlPart`.
    std::optional<ScriptedTransport::Entry> waitFor(const std::string& urlPart) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            if (auto entry = transport->findPending(urlPart)) return entry;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::nullopt;
    }
    // Answers the first request to `urlPart` and runs the frames its answer makes.
    void answer(const std::string& urlPart, const ScriptedTransport::Answer& a) {
        ASSERT_TRUE(waitFor(urlPart));
        ASSERT_TRUE(transport->answerFirst(urlPart, a));
        auto* director = engine::Director::getInstance();
        ASSERT_TRUE(director->waitForMainThreadWork(std::chrono::seconds(5)));
        do {
            engine::testing::TestDriver::stepFrames();
        } while (director->waitForMainThreadWork(std::chrono::milliseconds(100)));
    }
    void answer(const std::string& urlPart, const std::string& body) {
        answer(urlPart, ScriptedTransport::Answer::ok(body));
    }

    std::string folder;
    std::shared_ptr<ScriptedTransport> transport;
    std::unique_ptr<AppHost> host;
    engine::Scene* scene = nullptr;
};

class JvmPhoneScreenTest : public test_support::PhoneScreenTest {
protected:
    void SetUp() override {
        resetHost();
        PhoneScreenTest::SetUp();
    }
    void TearDown() override {
        PhoneScreenTest::TearDown();
        resetHost();
    }
};

}  // namespace host_test
