// The opening scene with a host in a real JVM: what it asks of the host
// (the login's device name, the movie and its end callback, the loading
// animation, the maintenance alert, finishing the app) and what the host's
// calls back through the entry points do. Answers come from a scripted
// transport.
#include "screens/children/opening_layer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_host.h"
#include "engine/core/director.h"
#include "engine/core/gl_view.h"
#include "engine/network/http_client.h"
#include "engine/network/scripted_transport.h"
#include "engine/platform/file_utils.h"
#include "engine/scene/scene.h"
#include "engine/testing/test_driver.h"
#include "net/download_manager.h"
#include "services/cache_manager.h"
#include "services/data_manager.h"
#include "tests/host/test_jvm.h"

namespace {

namespace fs = std::filesystem;
using engine::network::ScriptedTransport;
using engine::testing::TestDriver;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Takes a function of whatever signature and gives its address in decimal, the form in which the
// host records a callback.
template <typename F>
std::string number(F* f) {
    return std::to_string(reinterpret_cast<std::intptr_t>(f));
}

// The part of the address by which the scripted transport finds the login among the requests that
// are out.
const char kLogin[] = "/device/login?";
// A small login answer, with no categories in it, that still lets the opening finish its data
// phase.
const char kAnswer[] = R"({"data":{"series":{"data":{"categories":{}}}}})";
const char kMaintenance[] = R"({"is_maintenance":true,"title":"メンテナンス","body":"しばらくお待ちください"})";

class OpeningHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_test::resetHost();
        // The login sends this as its device name, so it has to be set before a scene is opened.
        host_test::setAnswer("adId", "ad-42");
        std::string pattern = (fs::temp_directory_path() / "opening-host-XXXXXX").string();
        // mkdtemp replaces the six X's in place, which is why it gets the string's own writable
        // buffer.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern + "/";
        // The path is moved before the managers are reset and made again, so what they look up
        // there is found in this test's own folder.
        engine::FileUtils::getInstance()->setWritablePath(folder);
        CacheManager::resetForTests();
        DownloadManager::resetForTests();
        DownloadManager::getInstance();
        transport = std::make_shared<ScriptedTransport>();
        // In place before a scene opens, so that the login waits for a scripted answer instead of
        // going out on the network.
        engine::network::HttpClient::setTransport(transport);

        engine::GLView* view = engine::GLView::create("opening-host-test");
        view->setFrameSize(1136, 640);
        engine::Director::getInstance()->setOpenGLView(view);
        view->setDesignResolutionSize(1136, 640, engine::ResolutionPolicy::EXACT_FIT);
        app = std::make_unique<AppHost>();
        app->setResPath(folder);
        app->setUiResRoot("phone/");
    }
    void TearDown() override {
        engine::network::HttpClient::destroyInstance();
        engine::network::HttpClient::setTransport(nullptr);
        // Destroying the director takes its scenes along, and it comes before app.reset() so that
        // they go while the AppHost still exists.
        engine::Director::destroyInstance();
        DownloadManager::resetForTests();
        app.reset();
        CacheManager::resetForTests();
        engine::FileUtils::getInstance()->resetForTests();
        host_test::resetHost();
        std::error_code ignored;
        // With an error code argument remove_all reports a failure there instead of throwing, so a
        // leftover folder does not fail the test.
        fs::remove_all(folder, ignored);
    }

    // A new opening scene in place of the running one (or the first).
    static OpeningLayer* open() {
        engine::Director* director = engine::Director::getInstance();
        engine::Scene* scene = OpeningLayer::createScene();
        // runWithScene is for starting the first scene; once one is running it has to be replaced.
        // The frame stepped afterwards lets the change take effect before current() is asked.
        if (director->getSceneCount() == 0) {
            director->runWithScene(scene);
        } else {
            director->replaceScene(scene);
        }
        TestDriver::stepFrames();
        return OpeningLayer::current();
    }

    // Steps frames until `done`, waiting up to a millisecond between them
    // for an answer to be posted.
    static bool stepUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 5000 && !done(); ++i) {
            TestDriver::stepFrames();
            engine::Director::getInstance()->waitForMainThreadWork(std::chrono::milliseconds(1));
        }
        // Asks once more, so success in the last round counts. `done` therefore runs again after
        // it was true and must stay true. The waits add up to about five seconds at most.
        return done();
    }
    // Answers the login once it is out, then steps until `done`.
    void answerLogin(const ScriptedTransport::Answer& answer, const std::function<bool()>& done) {
        ASSERT_TRUE(stepUntil([&] { return transport->findPending(kLogin).has_value(); }));
        ASSERT_TRUE(transport->answerFirst(kLogin, answer));
        ASSERT_TRUE(stepUntil(done));
    }

    static void endMovie(const std::string& playCall) {
        const std::string prefix = "playOpeningVideo(\"opening_android_jp.mp4\", ";
        ASSERT_EQ(playCall.rfind(prefix, 0), 0u) << playCall;
        // Reads back the number that the host was really given. stoll stops at the closing
        // bracket, so "123)" gives 123, which then enters through the same native entry point the
        // Java side uses.
        const jlong callback = std::stoll(playCall.substr(prefix.size()));
        host_test::callVoid("JNICallBack", "(J)V", callback);
    }

    std::string folder;
    std::shared_ptr<ScriptedTransport> transport;
    std::unique_ptr<AppHost> app;
};

TEST_F(OpeningHostTest, TheLoginGoesOutBeforeTheMovieAndItsEndShowsTheLoadingAnimation) {
    const std::string movie = "playOpeningVideo(\"opening_android_jp.mp4\", " + number(&onOpeningVideoFinished) + ")";
    // Both rounds share one folder and one set of managers, so the second finds what the first
    // left behind. This is what turns the animation's argument from 1 to 0.
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "first launch" : "a later launch");
        OpeningLayer* layer = open();
        // The login's device name, the movie's report, then the movie.
        const std::vector<std::string> calls = host_test::takeCalls();
        EXPECT_THAT(calls, ElementsAre("getUserAdID()", "getDeviceName()", movie));
        ASSERT_EQ(calls.size(), 3u);
        ASSERT_TRUE(stepUntil([&] { return transport->findPending(kLogin).has_value(); }));
        const auto request = transport->findPending(kLogin);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->body, "device_name=ad-42");

        // The movie ends while the login is still unanswered, so the opening has to go on waiting
        // and asks for the loading animation.
        endMovie(calls[2]);
        EXPECT_THAT(host_test::takeCalls(), ElementsAre(first ? "showStartLoadingAnimation(1)"
                                                              : "showStartLoadingAnimation(0)"));
        EXPECT_TRUE(layer->isMovieDone());
        answerLogin(ScriptedTransport::Answer::ok(kAnswer), [&] { return layer->isDataPhaseDone(); });
        // Movie and data are both done by now; this steps through the change to the main scene,
        // after which no opening layer is current.
        TestDriver::stepSeconds(1.3f);
        EXPECT_EQ(OpeningLayer::current(), nullptr);
        // Too late: the main scene has taken over; the host's call changes nothing.
        engine::Scene* running = engine::Director::getInstance()->getRunningScene();
        // The same callback number is used a second time, now with no opening layer to receive it.
        endMovie(calls[2]);
        TestDriver::stepFrames(3);
        EXPECT_EQ(engine::Director::getInstance()->getRunningScene(), running);
        EXPECT_FALSE(engine::Director::getInstance()->isInTransition());
        EXPECT_THAT(host_test::takeCalls(), ::testing::Not(::testing::Contains(::testing::HasSubstr("showStartLoadingAnimation"))));
        host_test::takeCalls();
        // Settles the requests still out, so that none of them lingers into the next round.
        transport->answerAll(ScriptedTransport::Answer::ok("{}"));
        // The main scene goes before the next launch, with its own host calls.
        engine::Director::getInstance()->replaceScene(engine::Scene::create());
        TestDriver::stepFrames(2);
        // The next round compares the whole list of calls, so it has to start from an empty
        // record.
        host_test::takeCalls();
    }
}

TEST_F(OpeningHostTest, AMaintenanceAnswerAfterFourFailuresPausesTheMovieAndItsAlertClosesTheApp) {
    OpeningLayer* layer = open();
    // Each round waits for a new login to be out before failing it, so the scene must retry by
    // itself. The count then steps 1, 2, 3, 4.
    for (int failure = 1; failure <= 4; ++failure) {
        SCOPED_TRACE(failure);
        answerLogin(ScriptedTransport::Answer::fail("Couldn't connect to server", 7),
                    [&] { return layer->getRetryCount() == failure; });
    }
    host_test::takeCalls();
    // Maintenance comes with an error status; it is an answer all the same.
    std::vector<std::string> calls;
    answerLogin(ScriptedTransport::Answer::ok(kMaintenance, 503), [&] {
        // Taking the calls empties the host's record, so they are gathered across polls. The list
        // just grows, so the condition stays true when stepUntil asks again.
        for (std::string& call : host_test::takeCalls()) calls.push_back(std::move(call));
        return calls.size() >= 2;
    });
    ASSERT_EQ(calls.size(), 2u) << ::testing::PrintToString(calls);
    EXPECT_EQ(calls[0], "pauseOpeningVideo()");
    const std::string alert = "showMaintenanceAlert(\"メンテナンス\", \"しばらくお待ちください\", \"OK\", " +
                              number(&onMaintenanceAlertClosed) + ")";
    EXPECT_EQ(calls[1], alert);
    // Still 4: the 503 answer was read as maintenance and not counted as a fifth failure.
    EXPECT_EQ(layer->getRetryCount(), 4);
    EXPECT_FALSE(layer->isDataPhaseDone());
    EXPECT_FALSE(DownloadManager::getInstance()->isOffline());

    const jlong callback = std::stoll(number(&onMaintenanceAlertClosed));
    // The second argument is the button's number: 1 does nothing, and 0 finishes the app. The
    // harmless one goes first, so its empty record is not disturbed by finishApp.
    host_test::callVoid("JNICallBackInt", "(JI)V", callback, jint{1});
    EXPECT_THAT(host_test::takeCalls(), IsEmpty());
    host_test::callVoid("JNICallBackInt", "(JI)V", callback, jint{0});
    EXPECT_THAT(host_test::takeCalls(), ElementsAre("finishApp()"));
}

}  // namespace
