/*
 * Lays out the common parts of a parents' screen and runs its ways out. initFrame picks the tablet
 * or phone numbers, adds header, title and buttons, and registers the listeners. A released button
 * press calls its hook at once, then scales the button, and only after that runs the action that
 * slides something away; feedbackRunning turns down presses of either button in between. Close
 * slides out the node findMenu() gives, while back and the back key slide out this screen alone.
 * Slides are relative moves, so their start position matters.
 */
#include "screens/parents/parents_frame.h"

#include <utility>

#include "app/app_host.h"
#include "app/native_manager.h"
#include "app/ui_layout.h"
#include "engine/actions/actions.h"
#include "engine/base/log.h"
#include "engine/core/director.h"
#include "engine/events/event_dispatcher.h"
#include "engine/events/event_listener_keyboard.h"
#include "engine/events/event_listener_touch.h"
#include "services/audio_engine.h"
#include "widgets/screen_listeners.h"

using engine::Size;
using engine::Vec2;

namespace {

const engine::Color4B kWhite{255, 255, 255, 255};
const engine::Color4B kNoColour{0, 0, 0, 0};
constexpr float kHeaderScaleX = 1.02f;
constexpr float kHeaderRaise = 2;

// Tablet and phone side by side.
struct Layout {
    float titleDrop;     // title centre below the window top
    float buttonInset;   // frame buttons from the side edge
    float buttonDrop;    // frame buttons' top below the window top
    float tileStepX;     // tile centres: x = W/2 + (c - 1.5) x tileStepX
    float tileRow0Drop;  // y = H - tileRow0Drop - r x tileStepY
    float tileStepY;
};
constexpr Layout kTablet{74, 30, 15, 500, 570, 550};
constexpr Layout kPhone{34, 5, 5, 270, 225, 270};
// Phones at least kWidePhoneWidth wide.
constexpr float kWidePhoneButtonInset = 40;

const Layout& layoutFor(bool tablet) { return tablet ? kTablet : kPhone; }

// Only a phone without narrowPhoneInset gets the wide value: a window 1299 wide keeps 5, one 1300
// wide gets 40. A tablet has 30 at any width.
float buttonInset(bool tablet, const Size& win, bool narrowPhoneInset) {
    if (!tablet && !narrowPhoneInset && win.width >= ParentsFrame::kWidePhoneWidth) return kWidePhoneButtonInset;
    return layoutFor(tablet).buttonInset;
}

// One frame serves the normal, pressed and disabled state, so the picture itself does not change
// on a press; the scaling in runPressFeedback shows it. A missing frame is logged and the button
// still returned, as the callers use it without a null test.
engine::Button* makeFrameButton(const char* frame) {
    engine::Button* button = engine::Button::create(frame, frame, frame, engine::TextureResType::PLIST);
    if (!button->getNormalPicture()) engine::debugLog("ParentsFrame", "button frame %s is missing", frame);
    return button;
}

}  // namespace

ParentsFrame::~ParentsFrame() {
    // The listeners refer to this screen and must go before it does. At shutdown the director may
    // be gone already, and then there is no dispatcher to ask.
    if (engine::Director::exists())
        engine::Director::getInstance()->getEventDispatcher().removeEventListenersForTarget(this);
}

bool ParentsFrame::tabletLayout() { return ui_layout::tabletLayout(); }

std::string ParentsFrame::uiPicture(const std::string& name) {
    AppHost* host = AppHost::getInstance();
    return (host ? host->getUiResRoot() : std::string()) + name;
}

// With the band anchored at its top centre, its upper edge lies 2 points above the window's top.
Vec2 ParentsFrame::headerPosition(const Size& win) { return Vec2(win.width / 2, win.height + kHeaderRaise); }

Vec2 ParentsFrame::titlePosition(bool tablet, const Size& win) {
    return Vec2(win.width / 2, win.height - layoutFor(tablet).titleDrop);
}

Vec2 ParentsFrame::closeButtonPosition(bool tablet, const Size& win, bool narrowPhoneInset) {
    return Vec2(win.width - buttonInset(tablet, win, narrowPhoneInset), win.height - layoutFor(tablet).buttonDrop);
}

Vec2 ParentsFrame::backButtonPosition(bool tablet, const Size& win, bool narrowPhoneInset) {
    return Vec2(buttonInset(tablet, win, narrowPhoneInset), win.height - layoutFor(tablet).buttonDrop);
}

// Columns are spread evenly around the window's centre, rows count downwards. On a 2048 x 1536
// tablet window the columns centre at x = 274, 774, 1274 and 1774, and the rows at y = 966 and
// 416.
Vec2 ParentsFrame::tilePosition(bool tablet, const Size& win, int column, int row) {
    const Layout& L = layoutFor(tablet);
    return Vec2(win.width / 2 + (column - 1.5f) * L.tileStepX, win.height - L.tileRow0Drop - row * L.tileStepY);
}

void ParentsFrame::trackClick(const std::string& label) {
    NativeManager::trackEvent("parents", "clicked", label.c_str(), 0);
}

// Fails only when the layer itself cannot be set up. Missing pictures are logged and the screen is
// built without them, so a subclass may find getTitle() null although it named a title frame. The
// style is copied, so the caller's may be a local.
bool ParentsFrame::initFrame(const ParentsFrameStyle& frameStyle) {
    const Size win = engine::Director::getInstance()->getWinSize();
    if (!initWithColor(frameStyle.whiteBackdrop ? kWhite : kNoColour, win.width, win.height)) return false;
    style = frameStyle;
    const bool tablet = tabletLayout();

    const std::string headerFile = uiPicture(kHeaderPicture);
    engine::Sprite* band = engine::Sprite::create(headerFile);
    if (!band) {
        engine::debugLog("ParentsFrame", "header picture %s is missing", headerFile.c_str());
        // An empty sprite stands in, so that the calls below and getHeader() have an object to
        // work with.
        band = engine::Sprite::create();
    }
    band->setAnchorPoint(Vec2(0.5f, 1));
    band->setScaleX(kHeaderScaleX);
    band->setPosition(headerPosition(win));
    addChild(band, style.headerZ);
    header = band;

    if (!style.titleFrame.empty()) {
        engine::Sprite* titleSprite = engine::Sprite::createWithSpriteFrameName(style.titleFrame);
        if (titleSprite) {
            titleSprite->setPosition(titlePosition(tablet, win));
            addChild(titleSprite, style.titleZ);
            title = titleSprite;
        } else {
            engine::debugLog("ParentsFrame", "title frame %s is missing", style.titleFrame.c_str());
        }
    }

    engine::Button* close = makeFrameButton(kCloseFrame);
    // Anchored at the top right corner, so inset and drop are measured to the button's edges, and
    // the press feedback scales it around that corner. The back button mirrors this with its top
    // left corner.
    close->setAnchorPoint(Vec2(1, 1));
    close->setPosition(closeButtonPosition(tablet, win, style.narrowPhoneInset));
    close->addTouchEventListener(
        [this](engine::Ref* sender, engine::Widget::TouchEventType type) { onCloseButton(sender, type); });
    addChild(close, style.closeZ);
    closeButton = close;

    if (style.hasBackButton) {
        engine::Button* back = makeFrameButton(kBackFrame);
        back->setAnchorPoint(Vec2(0, 1));
        back->setPosition(backButtonPosition(tablet, win, style.narrowPhoneInset));
        back->addTouchEventListener(
            [this](engine::Ref* sender, engine::Widget::TouchEventType type) { onBackButton(sender, type); });
        addChild(back, style.backZ);
        backButton = back;
    }

    addListeners();
    return true;
}

void ParentsFrame::addListeners() {
    auto& dispatcher = engine::Director::getInstance()->getEventDispatcher();
    // One pair per screen: a second initFrame replaces the pair of the first
    // (with any other listener registered for the screen) by a new one.
    dispatcher.removeEventListenersForTarget(this);
    listenToTouches(this);
    listenToKeys(this);
}

engine::Button* ParentsFrame::addTile(int column, int row, const std::string& normalFrame,
                                      const std::string& pressedFrame, int tag,
                                      const engine::Widget::TouchEventCallback& handler, int z,
                                      engine::TextureResType pictures) {
    if (column < 0 || column >= kTileColumns || row < 0 || row >= kTileRows) {
        engine::debugLog("ParentsFrame", "no tile place at column %d, row %d", column, row);
        return nullptr;
    }
    const bool tablet = tabletLayout();
    engine::Button* tile = engine::Button::create(normalFrame, pressedFrame, pressedFrame, pictures);
    if (!tile->getNormalPicture()) engine::debugLog("ParentsFrame", "tile picture %s is missing", normalFrame.c_str());
    tile->setPosition(tilePosition(tablet, engine::Director::getInstance()->getWinSize(), column, row));
    // The tile's position is its centre and is the same with or without the scaling; only its size
    // shrinks to three quarters.
    if (!tablet) tile->setScale(kPhoneTileScale);
    tile->setTag(tag);
    tile->addTouchEventListener(handler);
    addChild(tile, z);
    return tile;
}

// Leaves out only the layer's own colour fill when the style wants no white backdrop.
void ParentsFrame::draw(engine::Renderer& renderer, const engine::AffineTransform& transform) {
    if (style.whiteBackdrop) LayerColor::draw(renderer, transform);
}

void ParentsFrame::openOn(engine::Node* opener, int z, int tag) { openOn(this, opener, z, tag); }

// The screen is placed below the window before it is added, so that it cannot appear at its final
// place for a frame. In a window 768 high it starts at y = -768 and slideIn brings it to 0.
void ParentsFrame::openOn(engine::Node* screen, engine::Node* opener, int z, int tag) {
    if (!screen || !opener) return;
    const float height = engine::Director::getInstance()->getWinSize().height;
    screen->setPosition(Vec2(0, -height));
    opener->addChild(screen, z, tag);
    slideIn(screen);
}

void ParentsFrame::slideIn() { slideIn(this); }

// Moves by a distance, not to a place: run on a screen that already stands at y = 0, it would push
// it out above the window.
void ParentsFrame::slideIn(engine::Node* screen) {
    if (!screen) return;
    const float height = engine::Director::getInstance()->getWinSize().height;
    screen->runAction(engine::MoveBy::create(kSlideSeconds, Vec2(0, height)));
}

void ParentsFrame::slideOut() { slideOut(this); }

void ParentsFrame::slideOut(engine::Node* screen) {
    // The running slide is found by its tag. A second one would add its own move to the first and
    // remove the screen a second time.
    if (!screen || screen->getActionByTag(kSlideOutActionTag)) return;
    const float height = engine::Director::getInstance()->getWinSize().height;
    engine::Action* out = engine::Sequence::create(engine::MoveBy::create(kSlideSeconds, Vec2(0, -height)),
                                                   engine::RemoveSelf::create(true));
    out->setTag(kSlideOutActionTag);
    screen->runAction(out);
}

// The sequence runs on the button, so the button has to stay in the scene for the 0.15 seconds
// until the action is reached. With a null button nothing runs, the action included, and the flag
// stays as it was.
void ParentsFrame::runPressFeedback(engine::Node* button, std::function<void()> action) {
    if (!button) return;
    feedbackRunning = true;
    button->runAction(engine::Sequence::create(
        engine::ScaleTo::create(kFeedbackGrowSeconds, kFeedbackGrowScale),
        engine::ScaleTo::create(kFeedbackShrinkSeconds, kFeedbackShrinkScale),
        engine::CallFunc::create([this, action = std::move(action)] {
            // The action may remove the screen; keep it through the call.
            engine::RefPtr<ParentsFrame> keep(this);
            // Cleared before the action, so that a screen which stays open takes presses again.
            feedbackRunning = false;
            if (action) action();
        })));
}

// onClosePressed comes before the feedback, which lets a subclass stop its work at the moment of
// the press instead of 0.15 seconds later. The flag is shared, so a back press during the close
// feedback is ignored as well.
void ParentsFrame::onCloseButton(engine::Ref* sender, engine::Widget::TouchEventType type) {
    if (type != engine::Widget::TouchEventType::ENDED || feedbackRunning) return;
    onClosePressed();
    runPressFeedback(dynamic_cast<engine::Node*>(sender), [this] { closeAction(); });
}

void ParentsFrame::onBackButton(engine::Ref* sender, engine::Widget::TouchEventType type) {
    if (type != engine::Widget::TouchEventType::ENDED || feedbackRunning) return;
    onBackPressed();
    runPressFeedback(dynamic_cast<engine::Node*>(sender), [this] { backAction(); });
}

void ParentsFrame::onClosePressed() { AudioEngine::getInstance()->playEffectWithName(kEffectClose); }

// Sliding out the parent takes its children along, this screen among them. Without a parent
// slideOut gets null and does nothing.
void ParentsFrame::closeAction() { slideOut(findMenu()); }

engine::Node* ParentsFrame::findMenu() { return getParent(); }

void ParentsFrame::onBackPressed() {}

// Here the sound follows the feedback, while the close button plays it at the press itself.
void ParentsFrame::backAction() {
    AudioEngine::getInstance()->playEffectWithName(kEffectClose);
    slideOut();
}

// Does not look at feedbackRunning, so the key also works during a button's feedback. Repeated
// presses play the sound again, but slideOut starts no second slide.
void ParentsFrame::onBackKey() {
    AudioEngine::getInstance()->playEffectWithName(kEffectClose);
    slideOut();
}

bool ParentsFrame::onTouchBegan(engine::Touch*, engine::Event*) { return true; }

void ParentsFrame::onTouchMoved(engine::Touch*, engine::Event*) {}

void ParentsFrame::onTouchEnded(engine::Touch*, engine::Event*) {}

void ParentsFrame::onKeyReleased(engine::EventKeyboard::KeyCode key, engine::Event*) {
    if (key != engine::EventKeyboard::KeyCode::KEY_BACK) return;
    onBackKey();
}
