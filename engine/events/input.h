#pragma once
// Entry points for the host's input. The host gives window pixels with the
// origin at the top left and y pointing down; listeners get design
// coordinates with the origin at the bottom left and y pointing up, through
// the window's scale (and, with SHOW_ALL, the centred letterbox).
#include "engine/base/geometry.h"
#include "engine/events/event_keyboard.h"

namespace engine::input {

// Window pixels (y down) to design coordinates (y up).
Vec2 windowToDesign(float x, float y);

void touchBegan(int id, float x, float y);
void touchMoved(int id, float x, float y);
void touchEnded(int id, float x, float y);
void touchCancelled(int id, float x, float y);

void keyPressed(EventKeyboard::KeyCode code);
void keyReleased(EventKeyboard::KeyCode code);
// The Android back key: a press, then a release.
void backKey();

}  // namespace engine::input
