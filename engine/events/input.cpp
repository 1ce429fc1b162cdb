/*
 * Converts the host's window positions to design coordinates and passes touches and keys straight
 * to the director's dispatcher, so handlers run before these calls return.
 */
#include "engine/events/input.h"

#include "engine/core/director.h"
#include "engine/events/event_dispatcher.h"

namespace engine::input {

namespace {
EventDispatcher& dispatcher() { return Director::getInstance()->getEventDispatcher(); }
}  // namespace

Vec2 windowToDesign(float x, float y) {
    Director* director = Director::getInstance();
    GLView* view = director->getOpenGLView();
    Size design = director->getWinSize();
    // Without a view or a positive scale there is nothing to divide by, so only the y axis is
    // flipped.
    if (!view || view->getScaleX() <= 0 || view->getScaleY() <= 0) return {x, design.height - y};
    const Size& frame = view->getFrameSize();
    float sx = view->getScaleX(), sy = view->getScaleY();
    // The design area is centred in the window when the scale leaves bars.
    float left = (frame.width - design.width * sx) / 2;
    float top = (frame.height - design.height * sy) / 2;
    // With an 800 x 600 design at scale 1 in a 1000 x 600 window, `left` is 100 and window (150,
    // 100) becomes (50, 500). Points on the bars fall outside the design area.
    return {(x - left) / sx, design.height - (y - top) / sy};
}

void touchBegan(int id, float x, float y) { dispatcher().dispatchTouchBegan(id, windowToDesign(x, y)); }
void touchMoved(int id, float x, float y) { dispatcher().dispatchTouchMoved(id, windowToDesign(x, y)); }
void touchEnded(int id, float x, float y) { dispatcher().dispatchTouchEnded(id, windowToDesign(x, y)); }
void touchCancelled(int id, float x, float y) { dispatcher().dispatchTouchCancelled(id, windowToDesign(x, y)); }

void keyPressed(EventKeyboard::KeyCode code) { dispatcher().dispatchKeyPressed(code); }
void keyReleased(EventKeyboard::KeyCode code) { dispatcher().dispatchKeyReleased(code); }

void backKey() {
    keyPressed(EventKeyboard::KeyCode::KEY_BACK);
    keyReleased(EventKeyboard::KeyCode::KEY_BACK);
}

}  // namespace engine::input
