/*
 * Keeps a menu item's enabled and selected flags and runs its callback. updateLook is called only
 * when a flag changes, and disabling clears the selection, so a disabled item is never selected.
 */
#include "engine/ui/menu_item.h"

#include "engine/base/ref_ptr.h"

namespace engine {

MenuItem::MenuItem() { anchor_ = Vec2(0.5f, 0.5f); }

bool MenuItem::initWithCallback(MenuCallback callback) {
    callback_ = std::move(callback);
    return true;
}

std::string MenuItem::describeExtra() const {
    std::string out = std::string("enabled=") + (enabled_ ? "1" : "0");
    if (selected_) out += " selected";
    return out;
}

void MenuItem::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (!enabled) selected_ = false;
    updateLook();
}

void MenuItem::selected() {
    if (!enabled_ || selected_) return;
    selected_ = true;
    updateLook();
}

void MenuItem::unselected() {
    if (!selected_) return;
    selected_ = false;
    updateLook();
}

void MenuItem::activate() {
    if (!enabled_ || !callback_) return;
    RefPtr<MenuItem> self(this);  // the callback may remove the item
    // A copy, so that a callback which calls setCallback on its own item does not destroy the
    // function while it runs.
    MenuCallback callback = callback_;
    callback(this);
}

bool MenuItem::containsWorldPoint(const Vec2& worldPoint) const {
    return Rect(0, 0, size_.width, size_.height).containsPoint(convertToNodeSpace(worldPoint));
}

}  // namespace engine
