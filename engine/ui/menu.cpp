/*
 * Routes one touch at a time to the items of a menu. onTouchBegan claims a touch and keeps its id,
 * onTouchMoved shifts the selection as the finger goes from item to item, and onTouchEnded
 * activates the item it is released on; a touch with another id is ignored. tracking_ can outlast
 * selected_: a finger that slides off the items keeps the touch with nothing selected, and may
 * slide back on.
 */
#include "engine/ui/menu.h"

#include <new>

#include "engine/core/director.h"
#include "engine/ui/touch_target.h"

namespace engine {

Menu::Menu() : listener_(makeForwardingTouchListener(this, true)) {}

Menu* Menu::create() { return createWithArray({}); }

Menu* Menu::createWithArray(const std::vector<MenuItem*>& items) {
    auto* menu = new (std::nothrow) Menu();
    if (menu && menu->initWithArray(items)) return static_cast<Menu*>(menu->autorelease());
    delete menu;
    return nullptr;
}

bool Menu::init() { return initWithArray({}); }

bool Menu::initWithArray(const std::vector<MenuItem*>& items) {
    if (!Layer::init()) return false;
    Size win = Director::getInstance()->getWinSize();
    setPosition(win.width / 2, win.height / 2);
    for (MenuItem* item : items)
        if (item) addChild(item);
    registerTouchListener(listener_.get(), this);
    return true;
}

void Menu::onEnter() {
    registerTouchListener(listener_.get(), this);  // dropped by a removal with cleanup
    Layer::onEnter();
}

void Menu::onExit() {
    forgetTouch();
    Layer::onExit();
}

void Menu::cleanup() {
    forgetTouch();
    Layer::cleanup();
}

void Menu::forgetTouch() {
    tracking_ = false;
    if (selected_) selected_->unselected();
    selected_.reset();
}

std::string Menu::describeExtra() const { return std::string("enabled=") + (enabled_ ? "1" : "0"); }

void Menu::setEnabled(bool enabled) {
    enabled_ = enabled;
    // tracking_ stays set, so the touch remains the menu's until it ends, but onTouchMoved selects
    // nothing while the menu is disabled.
    if (!enabled && selected_) {
        selected_->unselected();
        selected_.reset();
    }
}

MenuItem* Menu::getItemForLocation(const Vec2& worldPoint) const {
    const auto& kids = getChildren();
    // Goes from the last child to the first, so of two overlapping items the later one wins.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (item && item->isVisible() && item->isEnabled() && item->containsWorldPoint(worldPoint)) return item;
    }
    return nullptr;
}

bool Menu::onTouchBegan(Touch* touch, Event*) {
    if (tracking_ || !enabled_ || !isShownOnStage(this)) return false;
    MenuItem* item = getItemForLocation(touch->getLocation());
    if (!item) return false;
    tracking_ = true;
    touchId_ = touch->getId();
    selected_ = item;
    item->selected();
    return true;
}

void Menu::onTouchMoved(Touch* touch, Event*) {
    if (!tracking_ || touch->getId() != touchId_) return;
    MenuItem* item = enabled_ ? getItemForLocation(touch->getLocation()) : nullptr;
    // Also true when the finger stays off the items (both null), so the look changes only when the
    // item does.
    if (item == selected_.get()) return;
    if (selected_) selected_->unselected();
    selected_ = item;
    if (item) item->selected();
}

void Menu::onTouchEnded(Touch* touch, Event*) {
    if (!tracking_ || touch->getId() != touchId_) return;
    tracking_ = false;
    RefPtr<Menu> self(this);  // the callback may remove the menu
    RefPtr<MenuItem> item = std::move(selected_);
    if (!item) return;
    item->unselected();
    // Checked again at the release: the menu may have been disabled or the item removed from it
    // since the item was selected.
    if (enabled_ && item->getParent() == this && item->containsWorldPoint(touch->getLocation())) item->activate();
}

void Menu::onTouchCancelled(Touch* touch, Event*) {
    if (!tracking_ || touch->getId() != touchId_) return;
    tracking_ = false;
    if (selected_) selected_->unselected();
    selected_.reset();
}

}  // namespace engine
