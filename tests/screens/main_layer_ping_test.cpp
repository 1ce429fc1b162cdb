// The main scene's ping: the failure message, the pings every 10 s, the
// restart alert's answers and the restart itself.
#include "tests/screens/main_scene_fixture.h"

namespace main_scene_test {
namespace {

constexpr char kPing[] = "/api/v2/ping";
constexpr char kMobileData[] = "モバイルデータ通信をONにしてください";

class MainLayerPing : public MainSceneTest {
protected:
    void SetUp() override {
        MainSceneTest::SetUp();
        cacheBackgrounds({});
        layer = openMainScene();
        ASSERT_NE(layer, nullptr);
        ASSERT_TRUE(waitForRequests(kPing, 1));
    }
    size_t pings() const {
        size_t count = 0;
        for (const auto& entry : transport->requests()) count += entry.url.find(kPing) != std::string::npos;
        return count;
    }
    // Answers the pending ping and lets the completion run.
    void answerPing(bool ok) {
        ASSERT_TRUE(transport->answerFirst(
            kPing, ok ? ScriptedTransport::Answer::ok("{}") : ScriptedTransport::Answer::fail("cut")));
        // The completion comes through the client's worker thread: step
        // until nothing more is posted for a while.
        auto* director = engine::Director::getInstance();
        ASSERT_TRUE(director->waitForMainThreadWork(std::chrono::seconds(5)));
        do {
            TestDriver::stepFrames();
        } while (director->waitForMainThreadWork(std::chrono::milliseconds(100)));
    }
    static bool openingRuns() {
        return TestDriver::findByPath("") &&
               !engine::Director::getInstance()->getRunningScene()->getChildren().empty() &&
               std::string(engine::Director::getInstance()->getRunningScene()->getChildren()[0]->kindName()) ==
                   "OpeningLayer";
    }
    MainLayer* layer = nullptr;
};

TEST_F(MainLayerPing, AnAnsweredFirstPingIsTheLast) {
    answerPing(true);
    TestDriver::stepSeconds(21);
    EXPECT_EQ(pings(), 1u);
    EXPECT_FALSE(layer->getIsPingFailed());
    EXPECT_TRUE(engine::getShownMessageBoxes().empty());
}

TEST_F(MainLayerPing, AFailureTellsOnceAndPingsEveryTenSeconds) {
    answerPing(false);
    EXPECT_TRUE(layer->getIsPingFailed());
    ASSERT_EQ(engine::getShownMessageBoxes().size(), 1u);
    EXPECT_EQ(engine::getShownMessageBoxes()[0].text, kMobileData);
    EXPECT_EQ(engine::getShownMessageBoxes()[0].title, "");

    TestDriver::stepSeconds(9.5f);
    EXPECT_EQ(pings(), 1u);
    TestDriver::stepSeconds(0.6f);
    ASSERT_TRUE(waitForRequests(kPing, 2));
    answerPing(false);
    EXPECT_EQ(engine::getShownMessageBoxes().size(), 1u);
    TestDriver::stepSeconds(10);
    EXPECT_TRUE(waitForRequests(kPing, 3));
}

TEST_F(MainLayerPing, LostThenBackWithTwoAlertsAnsweredRestartsOnce) {
    answerPing(false);
    TestDriver::stepSeconds(10);
    ASSERT_TRUE(waitForRequests(kPing, 2));
    answerPing(true);  // first alert
    TestDriver::stepSeconds(10);
    ASSERT_TRUE(waitForRequests(kPing, 3));
    answerPing(true);  // second alert; the pings go on

    onRestartAlertClosed(0);
    onRestartAlertClosed(1);
    TestDriver::stepSeconds(0.4f);
    EXPECT_EQ(mainLayer(), layer);
    TestDriver::stepSeconds(0.2f);
    ASSERT_TRUE(openingRuns());
    EXPECT_EQ(MainLayer::current(), nullptr);
    engine::Scene* opening = engine::Director::getInstance()->getRunningScene();

    // A further answer with no main layer alive does nothing.
    onRestartAlertClosed(0);
    TestDriver::stepSeconds(1);
    EXPECT_EQ(engine::Director::getInstance()->getRunningScene(), opening);

    // Nor does an old alert answered once the new main scene runs.
    MainLayer* next = openMainScene();
    ASSERT_NE(next, nullptr);
    onRestartAlertClosed(0);
    TestDriver::stepSeconds(1);
    EXPECT_EQ(mainLayer(), next);
    EXPECT_FALSE(next->getIsPingFailed());
}

TEST_F(MainLayerPing, TheRestartWinsOverASceneChangeInTheSameFrame) {
    layer->restartApp(0);
    // The movie callback or the player's finish in the same frame.
    engine::Director::getInstance()->replaceScene(MainLayer::createScene());
    engine::Director::getInstance()->popScene();
    TestDriver::stepFrames();
    EXPECT_TRUE(openingRuns());

    // The next frame changes scenes as usual again.
    engine::Director::getInstance()->replaceScene(MainLayer::createScene());
    TestDriver::stepFrames();
    EXPECT_NE(mainLayer(), nullptr);
}

TEST_F(MainLayerPing, TheRestartDropsRequestsInFlight) {
    answerPing(false);
    TestDriver::stepSeconds(10);
    ASSERT_TRUE(waitForRequests(kPing, 2));
    answerPing(true);
    TestDriver::stepSeconds(10);
    ASSERT_TRUE(waitForRequests(kPing, 3));  // in flight at the restart
    onRestartAlertClosed(0);
    TestDriver::stepSeconds(0.6f);
    ASSERT_TRUE(openingRuns());
    EXPECT_FALSE(transport->answerFirst(kPing, ScriptedTransport::Answer::ok("{}")));
}

}  // namespace
}  // namespace main_scene_test
