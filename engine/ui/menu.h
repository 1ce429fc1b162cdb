#pragma once
// A holder of menu items with one touch listener. It starts at the window's
// centre (placed by its lower-left corner, so an item at (0, 0) sits in the
// middle of the window) and has the window's size.
//
// A touch that begins on an enabled, visible item is taken and swallowed;
// the item is selected while the finger is on it, and released on it, its
// callback runs. A touch that begins elsewhere is left to the listeners
// below.
#include <initializer_list>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/events/event.h"
#include "engine/events/event_listener_touch.h"
#include "engine/events/touch.h"
#include "engine/scene/layer.h"
#include "engine/ui/menu_item.h"

namespace engine {

class Menu : public Layer {
public:
    Menu();
    // Autoreleased; null items are skipped.
    static Menu* create();
    static Menu* createWithArray(const std::vector<MenuItem*>& items);
    template <typename... Items>
    static Menu* create(MenuItem* item, Items*... more) {
        return createWithArray(std::vector<MenuItem*>{item, more...});
    }

    bool init() override;
    virtual bool initWithArray(const std::vector<MenuItem*>& items);
    const char* kindName() const override { return "Menu"; }
    std::string describeExtra() const override;

    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    // The item a touch holds now, or null.
    MenuItem* getSelectedItem() const { return selected_.get(); }

    // The top-most enabled, visible item under a world point, or null.
    MenuItem* getItemForLocation(const Vec2& worldPoint) const;

    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);

    void onEnter() override;
    // Leaving the stage or being cleaned up forgets a touch in progress.
    void onExit() override;
    void cleanup() override;

private:
    void forgetTouch();

    RefPtr<EventListenerTouchOneByOne> listener_;
    RefPtr<MenuItem> selected_;
    bool enabled_ = true;
    bool tracking_ = false;
    int touchId_ = -1;
};

}  // namespace engine
