// The opening scene against the local web API: the login and its retries,
// the offline start and its refusal, maintenance, the end of the opening
// movie (called here as the host would call it) and the fade to the main
// scene; its backdrop on a phone and a tablet window.
//
// There is no JVM here, so the host's answers are those of a missing host;
// what the host is asked is checked in tests/host.
#include "screens/children/opening_layer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_host.h"
#include "app/build_settings.h"
#include "engine/audio/simple_audio_engine.h"
#include "engine/core/director.h"
#include "engine/core/gl_view.h"
#include "engine/network/http_client.h"
#include "engine/platform/file_utils.h"
#include "engine/render/screenshot.h"
#include "engine/scene/layer.h"
#include "engine/scene/scene.h"
#include "engine/scene/transition.h"
#include "engine/testing/test_driver.h"
#include "engine/textures/animation_cache.h"
#include "engine/textures/sprite_frame_cache.h"
#include "engine/textures/texture_cache.h"
#include "engine/ui/message_box.h"
#include "net/cache_identifiers.h"
#include "net/download_manager.h"
#include "screens/children/video_play_layer.h"
#include "services/cache_manager.h"
#include "services/data_manager.h"
#include "tests/support/settings_faults.h"
#include "tools/api-server/api_server.h"
#include "tests/support/local_api_settings.h"
#include "tests/support/keep_screenshot.h"

namespace {

namespace fs = std::filesystem;
using engine::Director;
using engine::testing::TestDriver;

constexpr char kLoginPath[] = "/api/v2/device/login";
const engine::ShownMessageBox kRefusal{"通信エラー", "インターネット接続の良いところで起動してください。"};

// The login route as a test plans it: attempt n takes outcome n (the last
// one for every later attempt). A held attempt waits for release(), then
// answers.
class LoginScript {
public:
    enum class Outcome { Fail, Answer, Maintenance, Hold };

    void install(api_server::ApiServer& server, std::vector<Outcome> outcomes) {
        {
            std::lock_guard lock(mutex_);
            plan_ = std::move(outcomes);
        }
        server.http().post(kLoginPath, [this, &server](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mutex_);
            Outcome outcome = plan_[std::min(attempts_, plan_.size() - 1)];
            ++attempts_;
            if (outcome == Outcome::Hold) {
                released_.wait(lock, [this] { return isReleased_; });
                outcome = Outcome::Answer;
            }
            lock.unlock();
            switch (outcome) {
                case Outcome::Fail:
                    res.status = 500;
                    res.set_content("status 500", "text/plain");
                    break;
                case Outcome::Maintenance:
                    res.set_content(R"({"is_maintenance":true,"title":"T","body":"B"})", "application/json");
                    break;
                default:
                    res.set_content(api_server::loginAnswer(server.catalogue(), server.origin()).dump(),
                                    "application/json");
            }
        });
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            isReleased_ = true;
        }
        released_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::vector<Outcome> plan_;
    size_t attempts_ = 0;
    bool isReleased_ = false;
};
using Outcome = LoginScript::Outcome;

// Fresh settings, answer cache and download queue; a phone window; an
// AppHost; the local API server as the API root.
class OpeningLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "opening-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern + "/";
        engine::FileUtils::getInstance()->setWritablePath(folder);
        engine::FileUtils::getInstance()->setResourceRoot(TP_RESOURCE_DIR);
        fs::create_directories(folder + "storage/cached_others");
        fs::create_directories(folder + "storage/cached_images");
        CacheManager::resetForTests();
        DownloadManager::resetForTests();
        DownloadManager::getInstance();
        engine::clearShownMessageBoxes();

        useWindow(1136, 640);
        host = std::make_unique<AppHost>();
        host->setUUID("opening-test");
        host->setResPath(folder + "storage/");
        host->setUiResRoot("phone/");

        ASSERT_TRUE(server.start()) << server.error();
        test_support::useLocalApi(server.origin(), server.caPath());
    }

    void TearDown() override {
        login.release();
        engine::network::HttpClient::destroyInstance();
        Director::destroyInstance();
        DownloadManager::resetForTests();
        engine::AnimationCache::destroyInstance();
        engine::SpriteFrameCache::destroyInstance();
        engine::TextureCache::destroyInstance();
        server.stop();
        host.reset();
        engine::SimpleAudioEngine::end();
        OpeningLayer::setRandomSeedForTests(std::nullopt);
        test_support::restoreBuildSettings();
        CacheManager::resetForTests();
        engine::clearShownMessageBoxes();
        engine::FileUtils::getInstance()->resetForTests();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    static void useWindow(float width, float height) {
        engine::GLView* view = engine::GLView::create("opening-test");
        view->setFrameSize(width, height);
        Director::getInstance()->setOpenGLView(view);
        view->setDesignResolutionSize(width, height, engine::ResolutionPolicy::EXACT_FIT);
    }

    // A new opening scene, as launch runs it or the restart puts it in place
    // of the running scene; its layer once the scene runs.
    static OpeningLayer* open() {
        Director* director = Director::getInstance();
        engine::Scene* scene = OpeningLayer::createScene();
        if (director->getSceneCount() == 0) {
            director->runWithScene(scene);
        } else {
            director->replaceScene(scene);
        }
        TestDriver::stepFrames();
        EXPECT_EQ(director->getRunningScene(), scene);
        return OpeningLayer::current();
    }

    // Steps frames until `done`, waiting up to a millisecond between them for
    // an answer to be posted; false after the deadline.
    static bool stepUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(15)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            TestDriver::stepFrames();
            Director::getInstance()->waitForMainThreadWork(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Steps until the HTTP client has run every completion.
    static bool settle() {
        return stepUntil([] {
            return !engine::network::HttpClient::exists() ||
                   engine::network::HttpClient::getInstance()->getPendingCount() == 0;
        });
    }

    // The running scene's content layer, when it is of that kind and no
    // transition runs.
    static bool runs(const char* kind) {
        Director* director = Director::getInstance();
        if (director->isInTransition() || !director->getRunningScene()) return false;
        const auto& children = director->getRunningScene()->getChildren();
        return !children.empty() && std::string(children.front()->kindName()) == kind;
    }
    static bool mainSceneRuns() { return runs("MainLayer"); }

    // What a run that once logged in has stored: the three start-up answers.
    void storeAnswers(int offlineCount) {
        const api_server::Json data = api_server::loginAnswer(server.catalogue(), server.origin())["data"];
        CacheManager* cache = CacheManager::getInstance();
        cache->insertData(data["background"].dump() + "\n", kBookshelfBgCacheIdentifier);
        cache->insertData(data["announcement"].dump() + "\n", kAnnouncementCacheIdentifier);
        cache->insertData(data["series"].dump() + "\n", kSeriesListCacheIdentifier);
        DataManager::getInstance()->setIntData("dataOfflineCount", offlineCount);
    }

    size_t logins() const { return server.calls(kLoginPath).size(); }

    std::string folder;
    std::unique_ptr<AppHost> host;
    api_server::ApiServer server;
    LoginScript login;
};

TEST_F(OpeningLayerTest, ALoginAnsweredBeforeTheMovieEndsWaitsForTheMovie) {
    ASSERT_TRUE(DataManager::getInstance()->getBoolData("dataIsFirstLaunchV2", true));
    OpeningLayer* layer = open();
    ASSERT_NE(layer, nullptr);
    // The first launch is noted before anything else happens.
    EXPECT_TRUE(layer->isFirstLaunchRun());
    EXPECT_FALSE(DataManager::getInstance()->getBoolData("dataIsFirstLaunchV2", true));

    ASSERT_TRUE(stepUntil([&] { return layer->isDataPhaseDone(); }));
    EXPECT_EQ(logins(), 1u);
    // The answer filled the cache the screens read.
    EXPECT_NE(CacheManager::getInstance()->selectData(kSeriesListCacheIdentifier), "{}");
    TestDriver::stepSeconds(2);
    EXPECT_TRUE(runs("OpeningLayer"));
    EXPECT_FALSE(layer->isLeaving());

    onOpeningVideoFinished();
    EXPECT_TRUE(layer->isMovieDone());
    TestDriver::stepFrames(5);
    EXPECT_FALSE(layer->isLeaving());
    TestDriver::stepFrames(3);
    ASSERT_TRUE(Director::getInstance()->isInTransition());
    auto* fade = dynamic_cast<engine::TransitionFade*>(Director::getInstance()->getRunningScene());
    ASSERT_NE(fade, nullptr);
    TestDriver::stepSeconds(1.1f);
    EXPECT_TRUE(mainSceneRuns());
    EXPECT_EQ(OpeningLayer::current(), nullptr);  // the opening scene is gone with its layer

    // The next launch is not the first.
    EXPECT_FALSE(open()->isFirstLaunchRun());
}

TEST_F(OpeningLayerTest, AMovieEndingBeforeTheLoginWaitsForTheAnswer) {
    login.install(server, {Outcome::Hold});
    OpeningLayer* layer = open();
    onOpeningVideoFinished();
    // The first check finds no data; nothing is left pending.
    TestDriver::stepSeconds(0.5f);
    EXPECT_TRUE(runs("OpeningLayer"));
    EXPECT_FALSE(layer->isLeaving());
    EXPECT_FALSE(layer->isDataPhaseDone());

    login.release();
    ASSERT_TRUE(stepUntil([&] { return layer->isDataPhaseDone(); }));
    // The answer schedules a new check 0.1 s after it arrived.
    EXPECT_FALSE(layer->isLeaving());
    TestDriver::stepFrames(8);
    EXPECT_TRUE(layer->isLeaving());
    TestDriver::stepSeconds(1.1f);
    EXPECT_TRUE(mainSceneRuns());
}

TEST_F(OpeningLayerTest, FourFailuresAndThenAnAnswerStartOnline) {
    login.install(server, {Outcome::Fail, Outcome::Fail, Outcome::Fail, Outcome::Fail, Outcome::Answer});
    OpeningLayer* layer = open();
    onOpeningVideoFinished();
    ASSERT_TRUE(stepUntil([&] { return layer->isDataPhaseDone(); }));
    EXPECT_EQ(layer->getRetryCount(), 0);
    EXPECT_EQ(logins(), 5u);
    EXPECT_FALSE(DownloadManager::getInstance()->isOffline());
    ASSERT_TRUE(stepUntil(mainSceneRuns));
    EXPECT_TRUE(engine::getShownMessageBoxes().empty());
}

TEST_F(OpeningLayerTest, FiveFailuresStartOfflineFromTheStoredAnswersUnlessTheyRefuse) {
    struct Case {
        const char* name;
        bool stored;
        int offlineCount;
        bool unreadableAtTheCheck;  // the settings cannot be read just when they are asked
        bool starts;
    };
    const Case cases[] = {
        {"stored answers, 100 offline openings", true, 100, false, true},
        {"stored answers, 101 offline openings", true, 101, false, false},
        {"a fresh install without stored answers", false, 0, false, false},
        {"stored answers that cannot be read just now", true, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataManager::getInstance()->flush({});
        CacheManager::resetForTests();
        DownloadManager::getInstance()->setOnline();
        engine::clearShownMessageBoxes();
        if (c.stored) storeAnswers(c.offlineCount);
        server.setFaults({.status = 500}, kLoginPath);
        server.clearCalls();

        OpeningLayer* layer = open();
        onOpeningVideoFinished();
        std::unique_ptr<test_faults::FailingReads> failing;
        if (c.unreadableAtTheCheck) {
            // After the fourth failure the fifth attempt is out, and the next
            // settings read is the offline check's.
            ASSERT_TRUE(stepUntil([&] { return layer->getRetryCount() == 4; }));
            failing = std::make_unique<test_faults::FailingReads>(test_faults::FailingReads::next(1));
        }
        ASSERT_TRUE(stepUntil([&] {
            return layer->isDataPhaseDone() || !engine::getShownMessageBoxes().empty();
        }));
        if (failing) EXPECT_GE(failing->count(), 1);
        failing.reset();
        // Offline for the run, whether it starts or not.
        EXPECT_TRUE(DownloadManager::getInstance()->isOffline());
        EXPECT_EQ(layer->getRetryCount(), 4);
        if (c.starts) {
            EXPECT_TRUE(engine::getShownMessageBoxes().empty());
            EXPECT_TRUE(stepUntil(mainSceneRuns));
        } else {
            EXPECT_EQ(engine::getShownMessageBoxes(), std::vector<engine::ShownMessageBox>{kRefusal});
            // Nothing more: no further attempt, the scene stays.
            TestDriver::stepSeconds(2);
            EXPECT_TRUE(runs("OpeningLayer"));
            EXPECT_FALSE(layer->isDataPhaseDone());
            EXPECT_EQ(engine::getShownMessageBoxes().size(), 1u);
        }
        EXPECT_TRUE(settle());
        EXPECT_EQ(logins(), 5u);
        server.clearFaults();
    }
}

TEST_F(OpeningLayerTest, AnAnsweredLoginClearsTheOfflineMarkOfARunThatStartedOffline) {
    storeAnswers(0);
    server.setFaults({.status = 500}, kLoginPath);
    OpeningLayer* layer = open();
    onOpeningVideoFinished();
    ASSERT_TRUE(stepUntil(mainSceneRuns));
    ASSERT_TRUE(DownloadManager::getInstance()->isOffline());
    (void)layer;

    // The connection is back and the app restarts from a new opening scene.
    server.clearFaults();
    engine::network::HttpClient::destroyInstance();
    layer = open();
    onOpeningVideoFinished();
    ASSERT_TRUE(stepUntil([&] { return layer->isDataPhaseDone(); }));
    EXPECT_FALSE(DownloadManager::getInstance()->isOffline());
    EXPECT_TRUE(DownloadManager::getInstance()->downloadFile(server.origin() + "/media/some.mp4",
                                                             folder + "storage/cached_others/"));
    ASSERT_TRUE(stepUntil(mainSceneRuns));
}

TEST_F(OpeningLayerTest, AMaintenanceAnswerLeavesTheDataPhaseOpen) {
    for (const bool afterFailures : {false, true}) {
        SCOPED_TRACE(afterFailures ? "after four failures" : "at once");
        server.clearCalls();
        if (afterFailures) {
            login.install(server, {Outcome::Fail, Outcome::Fail, Outcome::Fail, Outcome::Fail, Outcome::Maintenance});
        } else {
            server.setMaintenance(true);
        }
        const size_t attempts = afterFailures ? 5 : 1;
        OpeningLayer* layer = open();
        onOpeningVideoFinished();
        ASSERT_TRUE(stepUntil([&] { return logins() == attempts; }));
        ASSERT_TRUE(settle());
        TestDriver::stepSeconds(1);
        // No retry, no offline start, no main scene: the host closes the app.
        EXPECT_EQ(logins(), attempts);
        EXPECT_FALSE(layer->isDataPhaseDone());
        EXPECT_EQ(layer->getRetryCount(), afterFailures ? 4 : 0);
        EXPECT_TRUE(runs("OpeningLayer"));
        EXPECT_FALSE(DownloadManager::getInstance()->isOffline());
        EXPECT_TRUE(engine::getShownMessageBoxes().empty());
        server.clearFaults();
    }
}

TEST_F(OpeningLayerTest, ALateEndOfTheMovieChangesNoScene) {
    OpeningLayer* layer = open();
    onOpeningVideoFinished();
    ASSERT_TRUE(stepUntil([&] { return layer->isLeaving(); }));

    // During the fade: the fade goes on to the main scene it brings.
    Director* director = Director::getInstance();
    ASSERT_TRUE(director->isInTransition());
    engine::Scene* incoming = dynamic_cast<engine::TransitionScene*>(director->getRunningScene())->getInScene();
    ::testing::internal::CaptureStderr();
    onOpeningVideoFinished();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("ignored"), std::string::npos);
    TestDriver::stepSeconds(1.1f);
    ASSERT_TRUE(mainSceneRuns());
    EXPECT_EQ(director->getRunningScene(), incoming);

    // After the main scene took over, and over the player pushed on it.
    onOpeningVideoFinished();
    TestDriver::stepFrames(3);
    EXPECT_FALSE(director->isInTransition());
    EXPECT_EQ(director->getRunningScene(), incoming);

    engine::Scene* player = VideoPlayLayer::scene("/videos/a.mp4", "5", "shelf", false);
    director->pushScene(player);
    TestDriver::stepFrames();
    onOpeningVideoFinished();
    TestDriver::stepFrames(3);
    EXPECT_EQ(director->getRunningScene(), player);
    EXPECT_EQ(director->getSceneCount(), 2u);
}

TEST_F(OpeningLayerTest, ARestartAskedInTheSameFrameWinsOverTheFadeToTheMainScene) {
    OpeningLayer* layer = open();
    ASSERT_TRUE(stepUntil([&] { return layer->isDataPhaseDone(); }));
    onOpeningVideoFinished();
    // In the frame of the check, another scene was asked for first.
    engine::RefPtr<engine::Scene> restart = engine::Scene::create();
    Director::getInstance()->replaceSceneFinal(restart.get());
    layer->playDone(0);
    EXPECT_TRUE(layer->isLeaving());
    TestDriver::stepFrames();
    EXPECT_EQ(Director::getInstance()->getRunningScene(), restart.get());
    EXPECT_FALSE(Director::getInstance()->isInTransition());
    TestDriver::stepSeconds(1.2f);
    EXPECT_EQ(Director::getInstance()->getRunningScene(), restart.get());
}

TEST_F(OpeningLayerTest, TheGeneratorIsSeededFromTheClockOrTheTestsSeed) {
    auto sequence = [] {
        std::vector<int> values;
        for (int i = 0; i < 4; ++i) values.push_back(std::rand());
        return values;
    };
    auto seeded = [&](unsigned seed) {
        std::srand(seed);
        return sequence();
    };
    // Drawn right after the initialisation, before anything else may draw.
    OpeningLayer::setRandomSeedForTests(1234u);
    engine::RefPtr<engine::Scene> scene = OpeningLayer::createScene();
    const std::vector<int> fromTheSeed = sequence();
    EXPECT_EQ(fromTheSeed, seeded(1234u));

    OpeningLayer::setRandomSeedForTests(std::nullopt);
    const std::time_t before = std::time(nullptr);
    scene = OpeningLayer::createScene();
    const std::vector<int> drawn = sequence();
    const std::time_t after = std::time(nullptr);
    bool fromTheClock = false;
    for (std::time_t t = before; t <= after; ++t) fromTheClock |= drawn == seeded(static_cast<unsigned>(t));
    EXPECT_TRUE(fromTheClock);
}

// The opening state as drawn: the yellow backdrop over the whole window.
TEST_F(OpeningLayerTest, TheBackdropFillsThePhoneAndTabletWindowInYellow) {
    struct Case {
        const char* name;
        int width, height;
    };
    const engine::Color4B yellow{255, 228, 28, 255};
    for (const Case& c : {Case{"phone", 1136, 640}, Case{"tablet", 2048, 1536}}) {
        SCOPED_TRACE(c.name);
        useWindow(c.width, c.height);
        OpeningLayer* layer = open();
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(layer->getChildrenCount(), 1u);
        auto* backdrop = dynamic_cast<engine::LayerColor*>(layer->getChildren().front());
        ASSERT_NE(backdrop, nullptr);
        EXPECT_EQ(backdrop->getContentSize(), engine::Size(c.width, c.height));
        EXPECT_EQ(backdrop->getPosition(), engine::Vec2(0, 0));

        const engine::Framebuffer frame = engine::renderFrame();
        ASSERT_EQ(frame.getWidth(), c.width);
        ASSERT_EQ(frame.getHeight(), c.height);
        // The corners and the centre: opaque yellow, none of the black the
        // frame is drawn over.
        const std::initializer_list<std::pair<int, int>> points = {
            {0, 0}, {c.width - 1, 0}, {0, c.height - 1}, {c.width - 1, c.height - 1}, {c.width / 2, c.height / 2}};
        for (const auto& [x, y] : points) EXPECT_EQ(frame.getPixel(x, y), yellow) << x << "," << y;
        test_support::keepScreenshot(frame, std::string("opening_") + c.name);
    }
}

}  // namespace
