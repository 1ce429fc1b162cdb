#pragma once
// The frame every full-window screen of the parents' area is built on: a
// white layer with a header band and a title frame, a close button that
// leaves the parents' area, a back button on sub-screens, a grid of picture
// tiles, press feedback on the frame buttons, the slide in from below and the
// slide out downwards, a touch listener that takes every touch so that nothing
// below reacts, and a keyboard listener for the back key. Main thread only.
//
// A screen derives from it, calls initFrame with its own values in its
// initialising function before its own content, adds its tiles with addTile
// and overrides the hooks where it differs from the common behaviour.
#include <functional>
#include <string>

#include "engine/base/geometry.h"
#include "engine/base/ref_ptr.h"
#include "engine/events/event.h"
#include "engine/events/event_keyboard.h"
#include "engine/events/touch.h"
#include "engine/scene/layer.h"
#include "engine/scene/sprite.h"
#include "engine/ui/button.h"
#include "engine/ui/widget.h"

// What a screen chooses of its frame.
struct ParentsFrameStyle {
    int headerZ = 0;
    // The title's sprite frame; empty for screens that show a text label on
    // the header instead.
    std::string titleFrame;
    int titleZ = 0;
    int closeZ = 1000;
    bool hasBackButton = true;
    int backZ = 1000;
    // Keeps the close and back buttons 5 points from the edges on every
    // phone, wide ones included (the news chooser).
    bool narrowPhoneInset = false;
};

class ParentsFrame : public engine::LayerColor {
public:
    static constexpr float kSlideSeconds = 0.2f;
    // Press feedback of the frame buttons: grow, shrink, then the action.
    static constexpr float kFeedbackGrowScale = 1.1f, kFeedbackGrowSeconds = 0.05f;
    static constexpr float kFeedbackShrinkScale = 0.9f, kFeedbackShrinkSeconds = 0.1f;
    static constexpr int kTileColumns = 4, kTileRows = 2;
    static constexpr float kPhoneTileScale = 0.75f;
    // Tag of the slide-out action, so that a second one is not started.
    static constexpr int kSlideOutActionTag = 0x5101;

    static constexpr const char* kHeaderPicture = "menu/header.png";
    static constexpr const char* kCloseFrame = "tojiru_Btn.png";
    static constexpr const char* kBackFrame = "modoru_Btn.png";

    ParentsFrame() = default;
    ~ParentsFrame() override;
    const char* kindName() const override { return "ParentsFrame"; }

    // The white full-window layer, the header, the title, the close button
    // and (when the style has one) the back button, and the two listeners.
    // False when the layer cannot be set up.
    bool initFrame(const ParentsFrameStyle& style);

    // A tile at column 0-3 and row 0-1 of the grid: normal and pressed
    // frames (the pressed one also shown when disabled), a tag and the
    // screen's tile handler. Null for a place outside the grid.
    engine::Button* addTile(int column, int row, const std::string& normalFrame, const std::string& pressedFrame,
                            int tag, const engine::Widget::TouchEventCallback& handler, int z = 0);

    // Places the screen one window height below, adds it to the opener and
    // slides it in.
    void openOn(engine::Node* opener, int z, int tag);
    // The same for any screen node (one a factory gave); nothing for a null one.
    static void openOn(engine::Node* screen, engine::Node* opener, int z, int tag);
    // Moves the screen up by the window height in kSlideSeconds.
    void slideIn();
    static void slideIn(engine::Node* screen);
    // Moves the screen down by the window height in kSlideSeconds, then
    // removes it from its parent (stopping its actions and scheduled work).
    // Ignored while it is already sliding out.
    void slideOut();
    // The same for any screen node (the menu taking its sub-screens along).
    static void slideOut(engine::Node* screen);

    // The frame's parts; null where the screen has none.
    engine::Sprite* getHeader() const { return header.get(); }
    engine::Sprite* getTitle() const { return title.get(); }
    engine::Button* getCloseButton() const { return closeButton.get(); }
    engine::Button* getBackButton() const { return backButton.get(); }
    const ParentsFrameStyle& getStyle() const { return style; }
    // Whether a frame button's press feedback is running.
    bool isFeedbackRunning() const { return feedbackRunning; }

    // Frame handlers. They act on a released press only (ENDED); a release
    // while press feedback runs is ignored.
    // Close: onClosePressed, the feedback, then closeAction.
    virtual void onCloseButton(engine::Ref* sender, engine::Widget::TouchEventType type);
    // Back: onBackPressed, the feedback, then backAction.
    virtual void onBackButton(engine::Ref* sender, engine::Widget::TouchEventType type);

    // Listener handlers: every touch is taken; only the back key counts.
    virtual bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    virtual void onTouchMoved(engine::Touch* touch, engine::Event* event);
    virtual void onTouchEnded(engine::Touch* touch, engine::Event* event);
    virtual void onKeyReleased(engine::EventKeyboard::KeyCode key, engine::Event* event);

    // Scales the button to 1.1 and then 0.9, then runs the action; the button
    // is left at 0.9.
    void runPressFeedback(engine::Node* button, std::function<void()> action);

    // --- layout, tablet or phone, for a window of this size
    static engine::Vec2 headerPosition(const engine::Size& win);
    static engine::Vec2 titlePosition(bool tablet, const engine::Size& win);
    static engine::Vec2 closeButtonPosition(bool tablet, const engine::Size& win, bool narrowPhoneInset);
    static engine::Vec2 backButtonPosition(bool tablet, const engine::Size& win, bool narrowPhoneInset);
    static engine::Vec2 tilePosition(bool tablet, const engine::Size& win, int column, int row);
    // Phones at least this wide keep the frame buttons further in.
    static constexpr float kWidePhoneWidth = 1300;

    // The analytics event of a tile that opens something.
    static void trackClick(const std::string& label);

    // Whether the host is a tablet (a phone without a host).
    static bool tabletLayout();
    // The picture file under the UI resource root.
    static std::string uiPicture(const std::string& name);

protected:
    // At a released close press, before the feedback: the close sound.
    virtual void onClosePressed();
    // After the feedback: the parents' menu slides out, taking every
    // sub-screen with it.
    virtual void closeAction();
    // The parents' menu: the parent of a sub-screen.
    virtual engine::Node* findMenu();
    // At a released back press, before the feedback: nothing.
    virtual void onBackPressed();
    // After the feedback: the close sound, and the screen slides out.
    virtual void backAction();
    // The back key: the close sound, and the screen slides out.
    virtual void onBackKey();

private:
    void addListeners();

    ParentsFrameStyle style;
    engine::RefPtr<engine::Sprite> header;
    engine::RefPtr<engine::Sprite> title;
    engine::RefPtr<engine::Button> closeButton;
    engine::RefPtr<engine::Button> backButton;
    bool feedbackRunning = false;
};
