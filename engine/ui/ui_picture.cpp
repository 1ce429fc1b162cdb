/*
 * Loads, names and centres a widget's single picture, keeping sprite and name in step.
 */
#include "engine/ui/ui_picture.h"

namespace engine {

bool UiPicture::load(const std::string& name, TextureResType type) {
    // Clearing comes first, so a failed load leaves no picture instead of the previous one.
    clear();
    if (name.empty()) return true;
    Sprite* sprite = type == TextureResType::PLIST ? Sprite::createWithSpriteFrameName(name) : Sprite::create(name);
    if (!sprite) return false;
    sprite_ = sprite;
    name_ = name;
    return true;
}

void UiPicture::clear() {
    sprite_.reset();
    name_.clear();
}

std::string UiPicture::describe() const { return sprite_ ? name_ : std::string("none"); }

void UiPicture::centreIn(const Size& box, float scale) {
    if (!sprite_) return;
    // A middle anchor keeps the centre fixed at any scale.
    sprite_->setAnchorPoint({0.5f, 0.5f});
    sprite_->setPosition(box.width / 2, box.height / 2);
    sprite_->setScale(scale);
}

}  // namespace engine
