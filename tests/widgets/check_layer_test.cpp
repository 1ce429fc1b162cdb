#include "widgets/check_layer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app_host.h"
#include "tests/support/phone_screen_test.h"
#include "engine/audio/simple_audio_engine.h"
#include "engine/core/director.h"
#include "engine/events/event_dispatcher.h"
#include "engine/events/event_listener_touch.h"
#include "engine/platform/file_utils.h"
#include "engine/scene/scene.h"
#include "engine/testing/test_driver.h"

namespace {

using engine::testing::TestDriver;

constexpr int kGateZ = 50000;
constexpr int kGateTag = 4871;
// Phone layout (the test host is a phone) in the panel's own coordinates.
constexpr float kPhoneTextY = 331;

// A running scene, the packaged resources of the build and a phone host; a
// gate on the scene that records every answer.
class CheckLayerTest : public test_support::PhoneScreenTest {
protected:
    void SetUp() override {
        PhoneScreenTest::SetUp();
    }
    void TearDown() override {
        gate.reset();
        PhoneScreenTest::TearDown();
    }

    // Seeds the process-wide generator first, so that the question is known.
    void openGate(unsigned seed = 7, bool withCallback = true) {
        srand(seed);
        auto* layer = new CheckLayer;
        CheckLayerCallback callback;
        if (withCallback)
            callback = [this](bool passed, CheckLayer* from) { answers.emplace_back(passed, from); };
        ASSERT_TRUE(layer->init(callback));
        layer->autorelease();
        scene->addChild(layer, kGateZ, kGateTag);
        gate = layer;
    }

    // Taps the keys of a two-digit number, first digit first.
    void enter(int value) {
        ASSERT_TRUE(TestDriver::tap(gate->getKey(value / 10)));
        ASSERT_TRUE(TestDriver::tap(gate->getKey(value % 10)));
    }
    int shownQuestion() const {
        return std::stoi(gate->getQuestionLabel(0)->getString()) * std::stoi(gate->getQuestionLabel(1)->getString());
    }
    std::string shownAnswer() const {
        std::string out;
        for (int k = 0; k < 2; ++k)
            out += gate->getAnswerLabel(k)->isVisible() ? gate->getAnswerLabel(k)->getString() : "_";
        return out;
    }
    bool onStage() const { return gate->getParent() == scene; }

    // playing(): effects last a nominal second of playing time, longer than
    // any window counted here.

    engine::RefPtr<CheckLayer> gate;
    std::vector<std::pair<bool, CheckLayer*>> answers;
};

TEST_F(CheckLayerTest, LaysOutThePhonePanelWithTheDrawnQuestion) {
    // Four numbers are drawn, one per place of "A x B ="; A and B are the
    // first and the third.
    srand(11);
    const int a = rand() % 6 + 4;
    rand();
    const int b = rand() % 6 + 4;
    openGate(11);

    const engine::Size win = engine::Director::getInstance()->getWinSize();
    EXPECT_EQ(gate->getContentSize().width, win.width);
    EXPECT_EQ(gate->getOpacity(), 100);
    engine::Sprite* panel = gate->getPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getParent(), gate.get());
    EXPECT_EQ(panel->getPosition(), engine::Vec2(win.width / 2, win.height / 2));
    const float W = panel->getContentSize().width;
    ASSERT_EQ(W, 700);

    EXPECT_EQ(gate->getQuestionLabel(0)->getString(), std::to_string(a));
    EXPECT_EQ(gate->getQuestionLabel(1)->getString(), std::to_string(b));
    EXPECT_EQ(gate->getAnswerProduct(), a * b);
    EXPECT_EQ(shownAnswer(), "__");

    // Every text of the panel by its place: the prompt, then the question row
    // at x = W/2 - 100 + 0.1 W (p - 1.5), then the answer digits.
    struct Text {
        std::string text;
        engine::Vec2 at;
        float size;
    };
    const std::vector<Text> texts = {
        {"数字を入力してください。", {W / 2, 453}, 40},
        {std::to_string(a), {W / 2 - 100 - 0.15f * W, kPhoneTextY}, 60},
        {"x", {W / 2 - 100 - 0.05f * W, kPhoneTextY}, 60},
        {std::to_string(b), {W / 2 - 100 + 0.05f * W, kPhoneTextY}, 60},
        {"=", {W / 2 - 100 + 0.15f * W, kPhoneTextY}, 60},
        {"", {W / 2 + 218 - 0.105f * W, kPhoneTextY}, 60},
        {"", {W / 2 + 218 - 0.035f * W, kPhoneTextY}, 60},
    };
    std::vector<engine::Label*> labels;
    for (engine::Node* child : panel->getChildren())
        if (auto* label = dynamic_cast<engine::Label*>(child)) labels.push_back(label);
    ASSERT_EQ(labels.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(labels[i]->getString(), texts[i].text);
        EXPECT_NEAR(labels[i]->getPosition().x, texts[i].at.x, 0.01f);
        EXPECT_NEAR(labels[i]->getPosition().y, texts[i].at.y, 0.01f);
        EXPECT_EQ(labels[i]->getFontSize(), texts[i].size);
        EXPECT_TRUE(labels[i]->isFontLoaded());
        EXPECT_EQ(labels[i]->getLocalZOrder(), 10);
    }
    EXPECT_EQ(labels[1]->getTextColor(), (engine::Color4B{248, 250, 3, 255}));
    EXPECT_EQ(labels[5]->getTextColor(), (engine::Color4B{0, 144, 81, 255}));

    // Keys: two rows of five, 0 to 4 above 5 to 9.
    for (int digit = 0; digit < 10; ++digit) {
        SCOPED_TRACE(digit);
        engine::Button* key = gate->getKey(digit);
        ASSERT_NE(key, nullptr);
        EXPECT_NEAR(key->getPosition().x, W * (0.5f + 0.165f * (digit % 5 - 2)), 0.01f);
        EXPECT_EQ(key->getPosition().y, 196 - 107 * (digit / 5));
        EXPECT_EQ(key->getNormalFile(), "phone/check/prntgate_key0" + std::to_string(digit) + ".png");
        EXPECT_EQ(key->getPressedFile(), key->getNormalFile());
        EXPECT_GT(key->getContentSize().width, 0);
    }
    // The input box sits under the answer digits.
    std::vector<engine::Sprite*> boxes;
    for (engine::Node* child : panel->getChildren())
        if (std::string(child->kindName()) == "Sprite") boxes.push_back(static_cast<engine::Sprite*>(child));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->getPosition(), engine::Vec2(W / 2 + 170, 331));
    EXPECT_EQ(boxes[0]->getLocalZOrder(), 0);
    EXPECT_GT(boxes[0]->getContentSize().width, 0);

    EXPECT_EQ(gate->getCloseButton()->getPosition(), engine::Vec2(651, 515));
    EXPECT_EQ(gate->getCloseButton()->getNormalFile(), "phone/check/prntgate_closebtn.png");
}

TEST_F(CheckLayerTest, RightAnswerReportsOnceAfterTheDelayAndTheGateStays) {
    openGate();
    const int product = gate->getAnswerProduct();
    ASSERT_EQ(product, shownQuestion());
    enter(product);
    EXPECT_EQ(shownAnswer(), std::to_string(product));
    EXPECT_EQ(playing("button.mp3"), 2);

    // A key during the wait sounds and changes nothing.
    ASSERT_TRUE(TestDriver::tap(gate->getKey(1)));
    EXPECT_EQ(playing("button.mp3"), 3);
    EXPECT_EQ(shownAnswer(), std::to_string(product));
    // Five frames into the 0.1 s: not yet.
    TestDriver::stepFrames(4);
    EXPECT_TRUE(answers.empty());

    TestDriver::stepSeconds(CheckLayer::kPassDelaySeconds);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].first);
    EXPECT_EQ(answers[0].second, gate.get());

    TestDriver::stepSeconds(1);
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_TRUE(onStage());
    EXPECT_EQ(shownAnswer(), std::to_string(product));
}

TEST_F(CheckLayerTest, WrongAnswerShakesBackAndAsksANewQuestion) {
    // 0 then 9 is 9, below every product; one more than the product is the
    // plain miss.
    for (const bool zeroNine : {true, false}) {
        SCOPED_TRACE(zeroNine ? "0 then 9" : "product + 1");
        answers.clear();
        openGate(zeroNine ? 3 : 5);
        const engine::Vec2 start = gate->getPanel()->getPosition();
        const std::string question = gate->getQuestionLabel(0)->getString() + "x" +
                                     gate->getQuestionLabel(1)->getString();
        const int wrong = zeroNine ? 9 : gate->getAnswerProduct() + 1;
        // The next two draws are the new question.
        const unsigned nextSeed = 99;
        srand(nextSeed);
        const int nextA = rand() % 6 + 4, nextB = rand() % 6 + 4;
        srand(nextSeed);

        enter(wrong);
        EXPECT_EQ(shownAnswer(), zeroNine ? "09" : std::to_string(wrong));
        // Three moves in (+30 -30 +22) the panel is off its place.
        TestDriver::stepSeconds(0.16f);
        EXPECT_GT(gate->getPanel()->getPosition().x, start.x + 1);
        const int sounds = playing("button.mp3");
        ASSERT_TRUE(TestDriver::tap(gate->getKey(4)));
        EXPECT_EQ(playing("button.mp3"), sounds + 1);
        EXPECT_EQ(shownAnswer(), zeroNine ? "09" : std::to_string(wrong));
        EXPECT_EQ(gate->getQuestionLabel(0)->getString() + "x" + gate->getQuestionLabel(1)->getString(), question);

        TestDriver::stepSeconds(0.36f - 0.16f);
        EXPECT_EQ(gate->getPanel()->getNumberOfRunningActions(), 0u);
        EXPECT_NEAR(gate->getPanel()->getPosition().x, start.x, 0.01f);
        EXPECT_EQ(gate->getPanel()->getPosition().y, start.y);
        EXPECT_EQ(shownAnswer(), "__");
        EXPECT_EQ(gate->getQuestionLabel(0)->getString(), std::to_string(nextA));
        EXPECT_EQ(gate->getQuestionLabel(1)->getString(), std::to_string(nextB));
        EXPECT_EQ(gate->getAnswerProduct(), nextA * nextB);
        EXPECT_TRUE(answers.empty());

        // The new question is answered as the first would have been.
        enter(nextA * nextB);
        TestDriver::stepSeconds(CheckLayer::kPassDelaySeconds);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_TRUE(answers[0].first);
        gate->removeFromParent();
    }
}

TEST_F(CheckLayerTest, CloseReportsFalseOnceAndRemovesTheGate) {
    struct Case {
        const char* name;
        const char* keys;  // tapped before the close
        float waitBeforeClose;
        bool shaking;
    };
    const Case cases[] = {
        {"idle", "", 0, false},
        {"one digit shown", "0", 0, false},
        {"during the shake", "09", 0.05f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answers.clear();
        engine::SimpleAudioEngine::end();
        openGate();
        for (const char* k = c.keys; *k; ++k) ASSERT_TRUE(TestDriver::tap(gate->getKey(*k - '0')));
        TestDriver::stepSeconds(c.waitBeforeClose);
        EXPECT_EQ(gate->getPanel()->getNumberOfRunningActions() > 0, c.shaking);

        ASSERT_TRUE(TestDriver::tap(gate->getCloseButton()));
        // The press feedback first; a second release meanwhile is ignored.
        ASSERT_TRUE(TestDriver::tap(gate->getCloseButton()));
        EXPECT_TRUE(answers.empty());
        EXPECT_TRUE(onStage());
        EXPECT_EQ(playing("close.mp3"), 0);

        TestDriver::stepSeconds(0.15f);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_FALSE(answers[0].first);
        EXPECT_EQ(answers[0].second, gate.get());
        EXPECT_EQ(gate->getParent(), nullptr);
        EXPECT_EQ(playing("close.mp3"), 1);
        EXPECT_EQ(gate->getPanel()->getNumberOfRunningActions(), 0u);

        TestDriver::stepSeconds(0.5f);
        EXPECT_EQ(answers.size(), 1u);
    }
}

TEST_F(CheckLayerTest, RemoveSelfClosesAtOnce) {
    openGate();
    gate->removeSelf();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].first);
    EXPECT_EQ(gate->getParent(), nullptr);
    EXPECT_EQ(playing("close.mp3"), 1);
}

TEST_F(CheckLayerTest, EmptyCallbackStillClosesAndIgnoresAPass) {
    openGate(7, false);
    enter(gate->getAnswerProduct());
    TestDriver::stepSeconds(0.5f);
    EXPECT_TRUE(onStage());
    EXPECT_EQ(shownAnswer(), std::to_string(gate->getAnswerProduct()));

    ASSERT_TRUE(TestDriver::tap(gate->getCloseButton()));
    TestDriver::stepSeconds(0.15f);
    EXPECT_EQ(gate->getParent(), nullptr);
    EXPECT_EQ(playing("close.mp3"), 1);
}

TEST_F(CheckLayerTest, TouchesOutsideTheKeysAndTheBackKeyDoNothing) {
    // A screen below the gate: a node listening on the scene, and one
    // listening after every scene-graph listener.
    std::vector<std::string> heard;
    listenBelowTheScreen(heard);
    openGate();

    const engine::Size win = engine::Director::getInstance()->getWinSize();
    const engine::Vec2 points[] = {
        {5, 5},                          // outside the panel
        {win.width / 2, win.height / 2},  // on the panel, between its parts
    };
    for (const engine::Vec2& p : points) TestDriver::tap(p);
    TestDriver::drag({5, 5}, {win.width / 2, 200});
    TestDriver::pressBack();
    TestDriver::stepSeconds(0.5f);

    EXPECT_TRUE(heard.empty()) << heard.size();
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(onStage());
    EXPECT_EQ(shownAnswer(), "__");
    EXPECT_EQ(playing("button.mp3"), 0);

    // Once the gate is gone, the screen below hears touches again (neither
    // listener swallows).
    gate->removeFromParent();
    TestDriver::tap(engine::Vec2{5, 5});
    EXPECT_THAT(heard, ::testing::ElementsAre("below", "last"));
}

}  // namespace
