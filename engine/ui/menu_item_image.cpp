/*
 * Gives a menu item three pictures and picks the one to show from the item's flags on each call of
 * shown(), so a change of flag needs no work here. Each setter loads one picture and then centres
 * all three in the item's box, which has the normal picture's size.
 */
#include "engine/ui/menu_item_image.h"

#include <new>

namespace engine {

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     MenuCallback callback) {
    // With the empty name there is no disabled picture, and shown() falls back to the normal one.
    return create(normal, selected, "", std::move(callback));
}

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     const std::string& disabled, MenuCallback callback) {
    auto* item = new (std::nothrow) MenuItemImage();
    if (item && item->initWithImages(normal, selected, disabled, std::move(callback)))
        return static_cast<MenuItemImage*>(item->autorelease());
    delete item;
    return nullptr;
}

bool MenuItemImage::initWithImages(const std::string& normal, const std::string& selected,
                                   const std::string& disabled, MenuCallback callback) {
    if (!initWithCallback(std::move(callback))) return false;
    // The results are dropped: a picture that does not load does not make the creation fail.
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    return true;
}

bool MenuItemImage::setNormalImage(const std::string& name, TextureResType type) {
    bool ok = normal_.load(name, type);
    // Has to come before layout(), which centres the pictures in size_.
    setContentSize(normal_.getSize());
    layout();
    return ok;
}

bool MenuItemImage::setSelectedImage(const std::string& name, TextureResType type) {
    bool ok = selected_.load(name, type);
    layout();
    return ok;
}

bool MenuItemImage::setDisabledImage(const std::string& name, TextureResType type) {
    bool ok = disabled_.load(name, type);
    layout();
    return ok;
}

void MenuItemImage::layout() {
    normal_.centreIn(size_);
    selected_.centreIn(size_);
    disabled_.centreIn(size_);
}

const UiPicture* MenuItemImage::shown() const {
    if (!isEnabled()) return disabled_ ? &disabled_ : &normal_;
    // selected_ is the picture here; the base class's flag of that name is private and read
    // through isSelected().
    if (isSelected() && selected_) return &selected_;
    return &normal_;
}

std::string MenuItemImage::describeExtra() const {
    return "normal=" + normal_.describe() + " selected=" + selected_.describe() +
           " disabled=" + disabled_.describe() + " " + MenuItem::describeExtra();
}

}  // namespace engine
