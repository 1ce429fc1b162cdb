/*
 * Drives a menu over a touch-listening layer with simulated touches and checks who hears each one.
 * Item and layer both write into one log, so a missing "below" shows that the menu swallowed the
 * touch, and a lone "below" that it let the touch through. Each check empties the log, so the next
 * sees only newer events.
 */
#include <string>
#include <utility>
#include <vector>

#include "engine/events/event_dispatcher.h"
#include "engine/events/event_listener_touch.h"
#include "engine/scene/layer.h"
#include "engine/testing/test_driver.h"
#include "engine/ui/menu.h"
#include "engine/ui/menu_item_image.h"
#include "tests/engine/texture_fixture.h"

namespace engine::test {
namespace {

using engine::testing::TestDriver;

class MenuTest : public TextureTest {
protected:
    void SetUp() override {
        TextureTest::SetUp();
        writePng("close.png", 40, 40);
        writePng("close_on.png", 40, 40, 0, 255, 0);
        writePng("close_off.png", 40, 40, 90, 90, 90);
        Layer* below = Layer::create();
        scene->addChild(below, 0);
        auto* l = EventListenerTouchOneByOne::create();
        // Logs as soon as the touch begins, before any release, so even an unfinished touch that
        // gets past the menu leaves a trace.
        l->onTouchBegan = [this](Touch*, Event*) { log.push_back("below"); return true; };
        Director::getInstance()->getEventDispatcher().addEventListenerWithSceneGraphPriority(l, below);

        item = MenuItemImage::create("close.png", "close_on.png", "close_off.png",
                                     [this](Ref* sender) { log.push_back(sender == item ? "item" : "other"); });
        // The menu sits at the window's centre (480, 320): the item is at (720, 420).
        item->setPosition(240, 100);
        menu = Menu::create(item);
        scene->addChild(menu, 10);
    }

    // The exchange hands over the words and leaves the log empty in one step.
    std::string take() { return joinWords(std::exchange(log, {})); }

    MenuItemImage* item = nullptr;
    Menu* menu = nullptr;
    std::vector<std::string> log;
};

TEST_F(MenuTest, CallbackRunsOnReleaseInsideTheItemAndTheTouchIsSwallowed) {
    EXPECT_EQ(menu->getPosition(), Vec2(480, 320));
    EXPECT_EQ(item->getContentSize(), Size(40, 40));
    TestDriver::touchDown({720, 420});
    EXPECT_TRUE(item->isSelected());
    EXPECT_EQ(item->getShownImage(), item->getSelectedImage());
    EXPECT_EQ(take(), "");  // nothing yet, and nothing below
    // 15 right of and above the item's centre, within its half size of 20: the finger may move as
    // long as it lifts inside.
    TestDriver::touchUp({735, 435});
    EXPECT_EQ(take(), "item");
    EXPECT_FALSE(item->isSelected());

    // Released outside: no callback.
    TestDriver::touchDown({720, 420});
    TestDriver::touchMove({800, 420});
    EXPECT_FALSE(item->isSelected());
    TestDriver::touchUp({800, 420});
    EXPECT_EQ(take(), "");

    // Slid off and back on: the callback runs.
    TestDriver::touchDown({720, 420});
    TestDriver::touchMove({800, 420});
    TestDriver::touchMove({721, 421});
    TestDriver::touchUp({721, 421});
    EXPECT_EQ(take(), "item");
}

TEST_F(MenuTest, TouchesBesideTheItemsOrOnDisabledItemsGoBelow) {
    TestDriver::tap(Vec2(480, 320));
    EXPECT_EQ(take(), "below");
    item->setEnabled(false);
    EXPECT_EQ(item->getShownImage(), item->getDisabledImage());
    TestDriver::tap(Vec2(720, 420));
    EXPECT_EQ(take(), "below");
    // The previous switch is turned back on before the next is turned off, so each tap tests one
    // cause alone.
    item->setEnabled(true);
    menu->setEnabled(false);
    TestDriver::tap(Vec2(720, 420));
    EXPECT_EQ(take(), "below");
    menu->setEnabled(true);
    item->setVisible(false);
    TestDriver::tap(Vec2(720, 420));
    EXPECT_EQ(take(), "below");
}

TEST_F(MenuTest, TheTopmostItemWinsAndACallbackMayRemoveTheMenu) {
    auto* top = MenuItemImage::create("close.png", "close.png", [this](Ref*) {
        log.push_back("top");
        menu->removeFromParent();
    });
    // This item's centre is at x 730 and the first one's at 720, each 40 wide, so both cover 735
    // and 720.
    top->setPosition(250, 100);  // overlaps the first item
    menu->addChild(top, 1);
    TestDriver::tap(Vec2(735, 420));
    // The menu was removed inside its own callback; after this frame the fixture's menu and item
    // pointers may dangle and must not be used.
    TestDriver::stepFrames(1);
    EXPECT_EQ(take(), "top");
    TestDriver::tap(Vec2(720, 420));
    EXPECT_EQ(take(), "below");
}

}  // namespace
}  // namespace engine::test
