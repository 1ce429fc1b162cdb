// The video player scene: building it, the play report, the player's
// callbacks and their reports, the finish and the back key.
//
// There is no JVM here, so every host call answers as a missing host: the
// arguments of playVideo are checked in tests/host, and the back key can only
// be seen not to disturb the scene.
#include "screens/children/video_play_layer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_host.h"
#include "app/build_settings.h"
#include "engine/audio/simple_audio_engine.h"
#include "engine/core/director.h"
#include "engine/core/gl_view.h"
#include "engine/events/event_dispatcher.h"
#include "engine/network/http_client.h"
#include "engine/network/scripted_transport.h"
#include "engine/platform/file_utils.h"
#include "engine/scene/scene.h"
#include "engine/scene/transition.h"
#include "engine/testing/test_driver.h"
#include "services/data_manager.h"

namespace {

namespace fs = std::filesystem;
using engine::network::HttpClient;
using engine::network::ScriptedTransport;
using engine::testing::TestDriver;
using Form = std::map<std::string, std::string>;

constexpr char kScheme[] = "tappotest";

// Fresh settings, a running main-like scene, an AppHost, and the HTTP
// client on a scripted transport that records every report.
class VideoPlayLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "video-play-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern + "/";
        engine::FileUtils::getInstance()->setWritablePath(folder);

        BuildSettings settings = builtInSettings();
        settings.announcementLinkScheme = kScheme;
        overrideBuildSettings(settings);

        transport = std::make_shared<ScriptedTransport>();
        HttpClient::setTransport(transport);

        auto* director = engine::Director::getInstance();
        engine::GLView* view = engine::GLView::create("video-play-test");
        view->setFrameSize(960, 640);
        director->setOpenGLView(view);
        view->setDesignResolutionSize(960, 640, engine::ResolutionPolicy::EXACT_FIT);
        below = engine::Scene::create();
        director->runWithScene(below.get());
        TestDriver::stepFrames();

        host = std::make_unique<AppHost>();
        host->setResPath(folder + "storage/");
        music = folder + "bgm.mp3";
        std::ofstream(music) << "music";
    }

    void TearDown() override {
        HttpClient::destroyInstance();
        HttpClient::setTransport(nullptr);
        engine::Director::destroyInstance();
        engine::SimpleAudioEngine::end();
        host.reset();
        overrideBuildSettings(builtInSettings());
        engine::FileUtils::getInstance()->resetForTests();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // The forms of the reports sent so far (the client hands them to the
    // transport on its worker thread).
    std::vector<Form> reports(size_t expected) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (transport->requestCount() < expected && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::vector<Form> forms;
        for (const auto& entry : transport->requests()) {
            EXPECT_NE(entry.url.find("/impression_logs?"), std::string::npos) << entry.url;
            EXPECT_EQ(entry.method, engine::network::HttpRequest::Type::POST);
            Form form;
            std::stringstream fields(entry.body);
            for (std::string field; std::getline(fields, field, '&');) {
                const size_t eq = field.find('=');
                form[field.substr(0, eq)] = eq == std::string::npos ? "" : field.substr(eq + 1);
            }
            forms.push_back(form);
        }
        return forms;
    }

    static Form report(const std::string& id, const std::string& book, const std::string& count) {
        return {{"impression_id", id}, {"app_id", "1"},    {"device_name", ""},
                {"coupon_code", ""},   {"book_id", book}, {"count", count}};
    }

    // Pushes the scene with the callers' fade and lets the fade finish.
    static void push(engine::Scene* scene) {
        engine::Director::getInstance()->pushScene(engine::TransitionFade::create(1.0f, scene));
        TestDriver::stepSeconds(1.2f);
    }

    static engine::SimpleAudioEngine* player() { return engine::SimpleAudioEngine::getInstance(); }

    std::string folder, music;
    std::shared_ptr<ScriptedTransport> transport;
    engine::RefPtr<engine::Scene> below;
    std::unique_ptr<AppHost> host;
};

TEST_F(VideoPlayLayerTest, TheSceneHoldsOnlyThePlayerLayerAndReportsThePlayOnce) {
    struct Case {
        std::string source;
        bool countFlag;
        std::string bookId;
        Form expected;
    };
    const std::string announce = std::string(kScheme) + "://announce";
    const Case cases[] = {
        {"shelf", false, "1101", report("0", "1101", "true")},
        {"shelf", true, "1101", report("0", "1101", "false")},
        // A book id that is no number reports book 0.
        {"list", false, "not-a-number", report("0", "0", "true")},
        // The announcement source: 6000 and count "true" whatever the flag.
        {announce, true, "42", report("6000", "42", "true")},
        {announce, false, "42", report("6000", "42", "true")},
        // Only the whole text counts as the announcement source.
        {announce + "/more", false, "42", report("0", "42", "true")},
        {"other" + announce, true, "42", report("0", "42", "false")},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.source + " " + c.bookId);
        engine::Scene* scene = VideoPlayLayer::scene("/videos/a.mp4", c.bookId, c.source, c.countFlag);
        ASSERT_NE(scene, nullptr);
        ASSERT_EQ(scene->getChildrenCount(), 1u);
        auto* layer = dynamic_cast<VideoPlayLayer*>(scene->getChildren().at(0));
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->getLocalZOrder(), 0);
        EXPECT_EQ(layer->getChildrenCount(), 0u);
        // Not pushed: the autorelease pool takes the scene at the next frame.
        TestDriver::stepFrames();

        const auto sent = reports(i + 1);
        ASSERT_EQ(sent.size(), i + 1);
        EXPECT_EQ(sent.back(), c.expected);
    }
    EXPECT_EQ(engine::Director::getInstance()->getRunningScene(), below.get());
}

TEST_F(VideoPlayLayerTest, CallbacksReportTheBookAndBannerOfTheLastVideoHandedOver) {
    // No banner id stored: the banner reports id 0; a book id that is no number, book 0.
    VideoPlayLayer::startPlayVideo("/videos/b.mp4", "x9", "shelf");
    onMovieBannerImpression();

    DataManager::getInstance()->setIntData("dataMovieBannerId", 4321);
    VideoPlayLayer::startPlayVideo("/videos/a.mp4", "77", "shelf");
    // Handing a video over makes no scene and sends no report of its own.
    EXPECT_EQ(engine::Director::getInstance()->getSceneCount(), 1u);
    onPlayerImpression100015();
    onPlayerImpression100016();
    onMovieBannerImpression();

    EXPECT_EQ(reports(4), (std::vector<Form>{report("0", "0", "true"), report("100015", "77", "true"),
                                             report("100016", "77", "true"), report("4321", "77", "true")}));
}

TEST_F(VideoPlayLayerTest, TheFinishPopsThePlayerAndRestartsTheMusicWhenThereIsOne) {
    for (const bool withMusic : {true, false}) {
        SCOPED_TRACE(withMusic ? "with music" : "without music");
        host->setBGMPath(withMusic ? music : "");
        player()->stopBackgroundMusic(true);
        engine::Scene* scene = VideoPlayLayer::scene("/videos/a.mp4", "5", "shelf", false);
        push(scene);
        ASSERT_EQ(engine::Director::getInstance()->getRunningScene(), scene);
        ASSERT_EQ(engine::Director::getInstance()->getSceneCount(), 2u);

        onVideoFinished();  // as the host calls it through JNICallBack
        // The music starts again from its beginning at once; the pop waits for the frame.
        if (withMusic) {
            EXPECT_EQ(player()->getBackgroundMusicPosition(), 0.0);
        }
        TestDriver::stepFrames();
        EXPECT_EQ(engine::Director::getInstance()->getRunningScene(), below.get());
        EXPECT_EQ(engine::Director::getInstance()->getSceneCount(), 1u);
        if (withMusic) {
            EXPECT_TRUE(player()->isBackgroundMusicPlaying());
            EXPECT_TRUE(player()->isBackgroundMusicLooping());
            EXPECT_EQ(player()->getBackgroundMusicFile(), music);
        } else {
            EXPECT_FALSE(player()->willPlayBackgroundMusic());
        }
    }
}

TEST_F(VideoPlayLayerTest, AFinishWithNothingBelowPutsANewMainSceneInThePlayersPlace) {
    host->setBGMPath(music);
    engine::Scene* scene = VideoPlayLayer::scene("/videos/a.mp4", "5", "shelf", false);
    engine::Director::getInstance()->replaceScene(scene);
    TestDriver::stepFrames();
    ASSERT_EQ(engine::Director::getInstance()->getSceneCount(), 1u);

    onVideoFinished();
    TestDriver::stepFrames();
    engine::Director* director = engine::Director::getInstance();
    EXPECT_FALSE(director->isEnded());
    ASSERT_EQ(director->getSceneCount(), 1u);
    // At once, without a transition.
    ASSERT_FALSE(director->isInTransition());
    const auto& children = director->getRunningScene()->getChildren();
    ASSERT_FALSE(children.empty());
    EXPECT_STREQ(children.front()->kindName(), "MainLayer");
    // The music is the one the new main scene starts.
    EXPECT_TRUE(player()->willPlayBackgroundMusic());
}

TEST_F(VideoPlayLayerTest, AFinishLeavesARestartAskedInTheSameFrameInPlace) {
    // The restart replaces the running scene with its opening scene; the
    // player's finish in the same frame must not pop or replace over it.
    host->setBGMPath(music);
    for (const bool nothingBelow : {false, true}) {
        SCOPED_TRACE(nothingBelow ? "nothing below" : "the main scene below");
        player()->stopBackgroundMusic(true);
        engine::Director* director = engine::Director::getInstance();
        engine::Scene* scene = VideoPlayLayer::scene("/videos/a.mp4", "5", "shelf", false);
        if (nothingBelow) {
            director->replaceScene(scene);
            TestDriver::stepFrames();
        } else {
            push(scene);
        }
        const size_t count = director->getSceneCount();
        engine::RefPtr<engine::Scene> restart = engine::Scene::create();
        director->replaceSceneFinal(restart.get());
        onVideoFinished();
        TestDriver::stepFrames();
        EXPECT_EQ(director->getRunningScene(), restart.get());
        EXPECT_EQ(director->getSceneCount(), count);
        EXPECT_FALSE(player()->willPlayBackgroundMusic());
        if (!nothingBelow) {
            director->popScene();
            TestDriver::stepFrames();
        }
    }
}

TEST_F(VideoPlayLayerTest, TheBackKeyNeverLeavesThePlayerScene) {
    engine::Scene* scene = VideoPlayLayer::scene("/videos/a.mp4", "5", "shelf", false);
    push(scene);
    // Without a host the pause toggle reaches nobody; the scene must stay.
    TestDriver::pressBack();
    TestDriver::stepFrames();
    TestDriver::pressBack();
    engine::Director::getInstance()->getEventDispatcher().dispatchKeyReleased(
        engine::EventKeyboard::KeyCode::KEY_ESCAPE);
    TestDriver::stepFrames(3);
    EXPECT_EQ(engine::Director::getInstance()->getRunningScene(), scene);
    EXPECT_EQ(engine::Director::getInstance()->getSceneCount(), 2u);
    EXPECT_NE(TestDriver::dumpTree().find("VideoPlayLayer"), std::string::npos);
}

// The finish leaves the player whenever it comes: before the pushed player
// scene runs (kept until it does), during its fade in, or once it runs.
TEST_F(VideoPlayLayerTest, TheFinishLeavesThePlayerWhenItComesBeforeOrDuringThePush) {
    host->setBGMPath(music);
    engine::Director* director = engine::Director::getInstance();
    struct Case {
        const char* when;
        float secondsAfterPush;  // negative: before the push has run
    } cases[] = {{"before the push runs", -1}, {"during the fade in", 0.3f}, {"once it runs", 1.2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        player()->stopBackgroundMusic(true);
        engine::Scene* scene = VideoPlayLayer::scene("/videos/a.mp4", "5", "shelf", false);
        director->pushScene(engine::TransitionFade::create(1.0f, scene));
        if (c.secondsAfterPush >= 0) TestDriver::stepSeconds(c.secondsAfterPush);
        onVideoFinished();
        TestDriver::stepSeconds(2.5f);
        EXPECT_EQ(director->getRunningScene(), below.get());
        EXPECT_EQ(director->getSceneCount(), 1u);
        EXPECT_EQ(VideoPlayLayer::runningPlayer(), nullptr);
        EXPECT_TRUE(player()->isBackgroundMusicPlaying());
    }
}

TEST_F(VideoPlayLayerTest, AFinishWithoutAPlayerSceneLeavesTheScreensAlone) {
    engine::Director* director = engine::Director::getInstance();
    engine::RefPtr<engine::Scene> other = engine::Scene::create();
    director->pushScene(other.get());
    TestDriver::stepFrames();
    onVideoFinished();
    TestDriver::stepFrames(3);
    EXPECT_EQ(director->getRunningScene(), other.get());
    EXPECT_EQ(director->getSceneCount(), 2u);
}

}  // namespace
