/*
 * Loads up to three pictures for a button, takes the button's size from the normal one, and works
 * out which picture to show from the enabled and highlighted state. The three loaders end in
 * layoutPictures, and a change of press state runs it too. The picture shown is not stored:
 * shown() works it out on each call.
 */
#include "engine/ui/button.h"

#include <new>

namespace engine {

Button* Button::create() { return create(""); }

Button* Button::create(const std::string& normal, const std::string& pressed, const std::string& disabled,
                       TextureResType type) {
    auto* button = new (std::nothrow) Button();
    if (button && button->init(normal, pressed, disabled, type)) return static_cast<Button*>(button->autorelease());
    delete button;
    return nullptr;
}

bool Button::init() { return init("", "", "", TextureResType::LOCAL); }

bool Button::init(const std::string& normal, const std::string& pressed, const std::string& disabled,
                  TextureResType type) {
    if (!Widget::init()) return false;
    loadTextures(normal, pressed, disabled, type);
    return true;
}

void Button::loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                          TextureResType type) {
    loadTextureNormal(normal, type);
    loadTexturePressed(pressed, type);
    loadTextureDisabled(disabled, type);
}

bool Button::loadTextureNormal(const std::string& name, TextureResType type) {
    bool ok = normal_.load(name, type);
    // The size comes before the layout, which centres the pictures in size_.
    setContentSize(normal_.getSize());
    layoutPictures();
    return ok;
}

bool Button::loadTexturePressed(const std::string& name, TextureResType type) {
    bool ok = pressed_.load(name, type);
    // Whether a pressed picture exists decides the zoom of the normal one, so gaining or losing it
    // needs a new layout.
    layoutPictures();
    return ok;
}

bool Button::loadTextureDisabled(const std::string& name, TextureResType type) {
    bool ok = disabled_.load(name, type);
    layoutPictures();
    return ok;
}

const UiPicture* Button::shown() const {
    // Tested before the highlight, so a disabled button never shows the pressed picture.
    if (!isEnabled()) return disabled_ ? &disabled_ : &normal_;
    if (isHighlighted() && pressed_) return &pressed_;
    return &normal_;
}

Sprite* Button::getShownPicture() const { return shown()->get(); }

void Button::layoutPictures() {
    bool zoom = isEnabled() && isHighlighted() && !pressed_;
    // The factor is passed on each layout, so the first one after the release puts the zoom back
    // to 1.
    normal_.centreIn(size_, zoom ? kPressedZoom : 1.0f);
    pressed_.centreIn(size_);
    disabled_.centreIn(size_);
}

void Button::onPressStateChanged() { layoutPictures(); }

std::string Button::describeExtra() const {
    const char* state = !isEnabled() ? "disabled" : isHighlighted() ? "pressed" : "normal";
    std::string out = "normal=" + normal_.describe() + " pressed=" + pressed_.describe() +
                      " disabled=" + disabled_.describe() + " state=" + state;
    out += std::string(" touch=") + (isTouchEnabled() ? "1" : "0");
    out += std::string(" swallow=") + (isSwallowTouches() ? "1" : "0");
    return out;
}

}  // namespace engine
