#pragma once
// An entry of a Menu: enabled or not, selected while a finger holds it, and
// a callback that runs when a touch is released on it. Anchor at its centre.
#include <functional>

#include "engine/scene/node.h"

namespace engine {

using MenuCallback = std::function<void(Ref* sender)>;

class MenuItem : public Node {
public:
    MenuItem();
    bool init() override { return true; }
    virtual bool initWithCallback(MenuCallback callback);
    const char* kindName() const override { return "MenuItem"; }
    std::string describeExtra() const override;

    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    bool isSelected() const { return selected_; }
    virtual void selected();
    virtual void unselected();
    // Runs the callback when enabled.
    virtual void activate();
    void setCallback(MenuCallback callback) { callback_ = std::move(callback); }

    // Whether a world point falls inside the item's content box.
    bool containsWorldPoint(const Vec2& worldPoint) const;

protected:
    // The look changes: selected, enabled.
    virtual void updateLook() {}

private:
    MenuCallback callback_;
    bool enabled_ = true;
    bool selected_ = false;
};

}  // namespace engine
