#pragma once
// The parental gate: a multiplication question (two factors from 4 to 9)
// answered with two digits on a ten-key pad before the app leaves the
// children's side. It answers once through its callback: passed (0.1 s after
// a right answer; the gate stays and the callee removes it) or closed (the
// close button; the gate removes itself right after the call). A wrong answer
// shakes the panel and asks a new question, without limit. While shown, the
// gate takes every touch, so nothing under it is touched. Main thread only.
//
// Use: `new CheckLayer`, init, autorelease, add to a node at z 50000.
#include <array>
#include <functional>

#include "engine/base/ref_ptr.h"
#include "engine/events/event.h"
#include "engine/events/event_keyboard.h"
#include "engine/events/touch.h"
#include "engine/scene/label.h"
#include "engine/scene/layer.h"
#include "engine/scene/sprite.h"
#include "engine/ui/button.h"
#include "engine/ui/widget.h"

class CheckLayer;

// passed: true after a right answer, false when the gate was closed.
using CheckLayerCallback = std::function<void(bool passed, CheckLayer* gate)>;

class CheckLayer : public engine::LayerColor {
public:
    // The pause before a right answer is reported.
    static constexpr float kPassDelaySeconds = 0.1f;

    CheckLayer() = default;
    ~CheckLayer() override;
    const char* kindName() const override { return "CheckLayer"; }

    // Builds the gate with a new question; the callback may be empty. Always
    // true.
    virtual bool init(const CheckLayerCallback& callback);

    // Like the close button without its press feedback: the close sound, the
    // callback with false, then the gate leaves its parent.
    void removeSelf();

    // The gate's own listeners: every touch that reaches it is taken; keys do
    // nothing here (a host screen may remove the gate on the back key).
    virtual bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    virtual void onKeyReleased(engine::EventKeyboard::KeyCode key, engine::Event* event);

    // The parts, for the screens and tests that look at them. Keys are the
    // panel's children tagged with their digit.
    engine::Sprite* getPanel() const { return gatePanel.get(); }
    engine::Button* getCloseButton() const { return closeButton.get(); }
    engine::Button* getKey(int digit) const;
    // 0: factor A, 1: factor B.
    engine::Label* getQuestionLabel(int index) const { return questionLabels[index & 1].get(); }
    // 0: first digit, 1: second; hidden while empty.
    engine::Label* getAnswerLabel(int index) const { return answerLabels[index & 1].get(); }
    int getAnswerProduct() const { return answerProduct; }

private:
    void setEventListener();
    void onNumButton(engine::Ref* sender, engine::Widget::TouchEventType type);
    void onBackBtn(engine::Ref* sender, engine::Widget::TouchEventType type);
    // After the shake: a new question, no digits shown.
    void endAnimation();
    void reportPassed();
    void close();

    CheckLayerCallback gateCallback;
    engine::RefPtr<engine::Sprite> gatePanel;
    engine::RefPtr<engine::Button> closeButton;
    std::array<engine::RefPtr<engine::Label>, 2> questionLabels;
    std::array<engine::RefPtr<engine::Label>, 2> answerLabels;
    int answerProduct = 0;
    // The close button's press feedback runs; a second release is ignored.
    bool closing = false;
};
