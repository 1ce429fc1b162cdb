/*
 * Builds a modal gate that asks for the product of two random factors and reports the outcome
 * through a callback. Setup lays out the panel, keys, labels and listeners; after that, button
 * releases drive everything, along with actions that end in a call back into the gate. The key
 * handler fills two answer places and judges as soon as the second is filled, which leads either
 * to a delayed report or to a shake and a new question. The visibility of the answer labels is the
 * record of how far the input has got, so hiding both reopens the pad.
 */
#include "widgets/check_layer.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_host.h"
#include "app/ui_layout.h"
#include "engine/actions/actions.h"
#include "engine/base/log.h"
#include "engine/core/director.h"
#include "engine/events/event_dispatcher.h"
#include "engine/events/event_listener_keyboard.h"
#include "engine/events/event_listener_touch.h"
#include "services/audio_engine.h"

using engine::Vec2;

namespace {

const char kPanelPicture[] = "check/prntgate_bg.png";
const char kClosePicture[] = "check/prntgate_closebtn.png";
// A printf pattern: digit 7 becomes "check/prntgate_key07.png". The name must fit the 64-byte
// buffer in init.
const char kKeyPicture[] = "check/prntgate_key%02d.png";
const char kInputPicture[] = "check/prntgate_input.png";
const char kFont[] = "fonts/NIS_R10.ttf";
const char kPrompt[] = "数字を入力してください。";

const engine::Color4B kShade{0, 0, 0, 100};
const engine::Color4B kWhite{255, 255, 255, 255};
const engine::Color4B kQuestionColour{248, 250, 3, 255};
const engine::Color4B kAnswerColour{0, 144, 81, 255};
constexpr int kElementZ = 10;
// Below kElementZ, so the answer digits are drawn over the input picture.
constexpr int kInputZ = 0;

// Layout in the panel's own coordinates, tablet and phone side by side.
struct Layout {
    float promptSize, promptY;
    Vec2 close;
    // The upper key row's y and the distance down to the next: on a tablet the rows lie at 410 and
    // 410 - 240 = 170.
    float keyRow0Y, keyRowStep;
    float textSize, textY;
    float answerOffsetX;
    Vec2 inputOffset;  // x from the panel's centre, y absolute
};
constexpr Layout kTablet{62, 902, {1300, 1020}, 410, 240, 100, 665, 470, {372, 662}};
constexpr Layout kPhone{40, 453, {651, 515}, 196, 107, 60, 331, 218, {170, 331}};

// Keys: x = W x (0.5 + kKeyColumnStep x (c - 2)).
constexpr float kKeyColumnStep = 0.165f;
// Digits 0-4 fill the upper row and 5-9 the lower. The columns run from W x 0.17 to W x 0.83, with
// the middle one at the panel's centre.
constexpr int kKeyColumns = 5;
// Question texts: x = W/2 + kQuestionShiftX + W x kQuestionStep x (p - 1.5).
constexpr float kQuestionShiftX = -100;
constexpr float kQuestionStep = 0.1f;
// Answer digits: x = W/2 + answerOffsetX + W x kAnswerStep x (k - 1.5).
constexpr float kAnswerStep = 0.07f;

// The shake after a wrong answer: six moves, back where it started.
constexpr float kShakeStepSeconds = 0.06f;
// These are relative moves, so they must add up to zero, or the panel would drift further with
// each wrong answer. Six steps of 0.06 s take 0.36 s.
constexpr float kShakeMoves[] = {30, -30, 22, -22, 18, -18};

// The close button's press feedback.
constexpr float kCloseGrowScale = 1.1f, kCloseGrowSeconds = 0.05f;
constexpr float kCloseShrinkScale = 0.9f, kCloseShrinkSeconds = 0.1f;

// Factors from 4 to 9 from the process-wide generator.
int drawFactor() { return rand() % 6 + 4; }

using ui_layout::uiPicture;

const Layout& layout() {
    // Without a host the phone layout is used.
    AppHost* host = AppHost::getInstance();
    return host && host->isTablet() ? kTablet : kPhone;
}

engine::Label* makeText(const std::string& text, float size, const engine::Color4B& colour) {
    engine::Label* label = engine::Label::createWithTTF(text, kFont, size);
    label->setTextColor(colour);
    return label;
}

}  // namespace

CheckLayer::~CheckLayer() {
    // The listeners' lambdas hold a bare `this`, so they must not outlive the gate. The director
    // is looked up only if it still exists.
    if (engine::Director::exists())
        engine::Director::getInstance()->getEventDispatcher().removeEventListenersForTarget(this);
}

bool CheckLayer::init(const CheckLayerCallback& callback) {
    if (!initWithColor(kShade)) return false;
    gateCallback = callback;
    const Layout& L = layout();

    const engine::Size win = engine::Director::getInstance()->getWinSize();
    engine::Sprite* panel = engine::Sprite::create(uiPicture(kPanelPicture));
    if (!panel) {
        engine::debugLog("CheckLayer", "panel picture %s is missing", uiPicture(kPanelPicture).c_str());
        // An empty sprite stands in, because the code below and the key handler use the panel
        // without checking it.
        panel = engine::Sprite::create();
    }
    gatePanel = panel;
    panel->setPosition(Vec2(win.width / 2, win.height / 2));
    addChild(panel, 0);
    // Horizontal places are mostly fractions of this width, while the heights come from the layout
    // as fixed numbers, so the panel picture's size and the layout table must match.
    const float W = panel->getContentSize().width;

    engine::Label* prompt = makeText(kPrompt, L.promptSize, kWhite);
    prompt->setPosition(Vec2(W / 2, L.promptY));
    panel->addChild(prompt, kElementZ);

    const std::string closeFile = uiPicture(kClosePicture);
    engine::Button* close = engine::Button::create(closeFile, closeFile, "");
    close->setPosition(L.close);
    close->addTouchEventListener([this](engine::Ref* sender, engine::Widget::TouchEventType type) {
        onBackBtn(sender, type);
    });
    closeButton = close;
    panel->addChild(close, kElementZ);

    for (int digit = 0; digit < 10; ++digit) {
        char name[64];
        std::snprintf(name, sizeof name, kKeyPicture, digit);
        const std::string file = uiPicture(name);
        engine::Button* key = engine::Button::create(file, file, "");
        const int row = digit / kKeyColumns, column = digit % kKeyColumns;
        key->setPosition(Vec2(W * (0.5f + kKeyColumnStep * (column - 2)), L.keyRow0Y - L.keyRowStep * row));
        // The tag carries the digit: getKey finds the key by it and onNumButton reads it back as
        // the number typed.
        key->setTag(digit);
        key->addTouchEventListener([this](engine::Ref* sender, engine::Widget::TouchEventType type) {
            onNumButton(sender, type);
        });
        panel->addChild(key, kElementZ);
    }

    // One number is drawn for each of the four places; the first and the
    // third are the factors.
    int factors[4];
    for (int p = 0; p < 4; ++p) {
        // The draws for places 1 and 3 are never shown, but they advance the shared generator;
        // skipping them would change the numbers that follow. Draws of 7, 4, 8, 5 show "7 x 8 ="
        // and give the product 56.
        factors[p] = drawFactor();
        const std::string text = p == 1 ? "x" : p == 3 ? "=" : std::to_string(factors[p]);
        engine::Label* label = makeText(text, L.textSize, kQuestionColour);
        label->setPosition(Vec2(W / 2 + kQuestionShiftX + W * kQuestionStep * (p - 1.5f), L.textY));
        panel->addChild(label, kElementZ);
        if (p == 0) questionLabels[0] = label;
        if (p == 2) questionLabels[1] = label;
    }
    // Between 4 x 4 = 16 and 9 x 9 = 81, so it always has two digits, as many as there are answer
    // places. Wider factors would break that.
    answerProduct = factors[0] * factors[2];

    for (int k = 0; k < 2; ++k) {
        engine::Label* label = makeText("", L.textSize, kAnswerColour);
        label->setPosition(Vec2(W / 2 + L.answerOffsetX + W * kAnswerStep * (k - 1.5f), L.textY));
        label->setVisible(false);
        panel->addChild(label, kElementZ);
        answerLabels[k] = label;
    }

    engine::Sprite* input = engine::Sprite::create(uiPicture(kInputPicture));
    if (input) {
        input->setPosition(Vec2(W / 2 + L.inputOffset.x, L.inputOffset.y));
        panel->addChild(input, kInputZ);
    } else {
        // Only logged: no other code here uses this picture, so the gate works without it.
        engine::debugLog("CheckLayer", "input picture %s is missing", uiPicture(kInputPicture).c_str());
    }

    setEventListener();
    return true;
}

void CheckLayer::setEventListener() {
    auto& dispatcher = engine::Director::getInstance()->getEventDispatcher();

    auto* keyboard = engine::EventListenerKeyboard::create();
    keyboard->onKeyReleased = [this](engine::EventKeyboard::KeyCode key, engine::Event* event) {
        onKeyReleased(key, event);
    };
    dispatcher.addEventListenerWithSceneGraphPriority(keyboard, this);

    auto* touch = engine::EventListenerTouchOneByOne::create();
    // Works together with onTouchBegan returning true: that claims the touch, and swallowing keeps
    // a claimed touch from the listeners behind.
    touch->setSwallowTouches(true);
    touch->onTouchBegan = [this](engine::Touch* t, engine::Event* event) { return onTouchBegan(t, event); };
    dispatcher.addEventListenerWithSceneGraphPriority(touch, this);
}

bool CheckLayer::onTouchBegan(engine::Touch*, engine::Event*) { return true; }

void CheckLayer::onKeyReleased(engine::EventKeyboard::KeyCode, engine::Event*) {}

engine::Button* CheckLayer::getKey(int digit) const {
    // Null before init has made the panel, and for numbers that are not a single digit.
    if (!gatePanel || digit < 0 || digit > 9) return nullptr;
    return gatePanel->getChildByTag<engine::Button>(digit);
}

void CheckLayer::onNumButton(engine::Ref* sender, engine::Widget::TouchEventType type) {
    if (type != engine::Widget::TouchEventType::ENDED) return;
    // Played before the state is looked at, so a press that is then ignored still clicks.
    AudioEngine::getInstance()->playEffectWithName(kEffectButton);
    auto* key = dynamic_cast<engine::Node*>(sender);
    if (!key) return;
    const std::string digit = std::to_string(key->getTag());

    engine::Label* first = answerLabels[0].get();
    engine::Label* second = answerLabels[1].get();
    // The first release fills the left place and returns; the next one falls through to the right
    // place and the judging.
    if (!first->isVisible()) {
        first->setString(digit);
        first->setVisible(true);
        return;
    }
    // Both shown: the answer is being judged or shaken.
    if (second->isVisible()) return;
    second->setString(digit);
    second->setVisible(true);

    // The left digit counts as tens: "5" then "6" reads as 56. A leading zero gives a value below
    // 10, which matches no question.
    const int value = std::atoi((first->getString() + second->getString()).c_str());
    if (value == answerProduct) {
        // Both digits stay visible during the pause and afterwards, so further keys are ignored
        // and a right answer starts this sequence only once.
        runAction(engine::Sequence::create(engine::DelayTime::create(kPassDelaySeconds),
                                           engine::CallFunc::create([this] { reportPassed(); })));
        return;
    }
    std::vector<engine::FiniteTimeAction*> shake;
    for (float dx : kShakeMoves) shake.push_back(engine::MoveBy::create(kShakeStepSeconds, Vec2(dx, 0)));
    // Last in the same sequence, so the wrong digits stay visible, and the pad stays blocked,
    // until the panel is back in place.
    shake.push_back(engine::CallFunc::create([this] { endAnimation(); }));
    // Run on the panel rather than on the gate, so the shade behind it stays still.
    gatePanel->runAction(engine::Sequence::create(shake));
}

void CheckLayer::endAnimation() {
    answerProduct = 0;
    // Hiding is enough to empty a place: the old string remains, but onNumButton sets a new one
    // before showing the label again.
    answerLabels[0]->setVisible(false);
    const int a = drawFactor();
    questionLabels[0]->setString(std::to_string(a));
    answerLabels[1]->setVisible(false);
    const int b = drawFactor();
    questionLabels[1]->setString(std::to_string(b));
    // Must be set from the same two numbers as the labels, since the answer is compared with this
    // field and not with the text shown.
    answerProduct = a * b;
}

void CheckLayer::reportPassed() {
    // The callee removes the gate at once; keep it alive through the call.
    engine::RefPtr<CheckLayer> keep(this);
    if (gateCallback) gateCallback(true, this);
}

void CheckLayer::onBackBtn(engine::Ref* sender, engine::Widget::TouchEventType type) {
    if (type != engine::Widget::TouchEventType::ENDED || closing) return;
    auto* button = dynamic_cast<engine::Node*>(sender);
    if (!button) return;
    // Set before the 0.15 s feedback starts and not reset in this code, so a second release
    // meanwhile cannot queue another close().
    closing = true;
    button->runAction(engine::Sequence::create(engine::ScaleTo::create(kCloseGrowSeconds, kCloseGrowScale),
                                               engine::ScaleTo::create(kCloseShrinkSeconds, kCloseShrinkScale),
                                               engine::CallFunc::create([this] { close(); })));
}

void CheckLayer::removeSelf() { close(); }

void CheckLayer::close() {
    // The callback or the removal may drop the last other reference; this one keeps the gate alive
    // until the function ends.
    engine::RefPtr<CheckLayer> keep(this);
    AudioEngine::getInstance()->playEffectWithName(kEffectClose);
    // Called before the removal, so the callee gets the gate while it is still intact.
    if (gateCallback) gateCallback(false, this);
    removeFromParent();
}
