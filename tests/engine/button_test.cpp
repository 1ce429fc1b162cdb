/*
 * Presses buttons with TestDriver's simulated touches and checks which events reach the button's
 * listener. The listeners write each event as a word into one shared log, and take() joins the
 * words and empties the log, so an expected "began ended" covers only what happened since the last
 * check. A full-window listener can be put underneath to show whether a touch got past the button.
 * Other tests look at the pictures shown, the touch box under scaling and clipping, and removal in
 * the middle of a touch.
 */
#include <string>
#include <utility>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/events/event_dispatcher.h"
#include "engine/events/event_listener_touch.h"
#include "engine/scene/layer.h"
#include "engine/testing/test_driver.h"
#include "engine/textures/sprite_frame_cache.h"
#include "engine/textures/texture_cache.h"
#include "engine/ui/button.h"
#include "engine/ui/scroll_view.h"
#include "tests/engine/texture_fixture.h"

namespace engine::test {
namespace {

using engine::testing::TestDriver;
using Type = Widget::TouchEventType;

// Words for the log. There is no default branch, so a compiler that warns about incomplete
// switches can point out an enumerator added later; a value outside the enum gives "?".
const char* name(Type t) {
    switch (t) {
        case Type::BEGAN: return "began";
        case Type::MOVED: return "moved";
        case Type::ENDED: return "ended";
        case Type::CANCELED: return "cancelled";
    }
    return "?";
}

class ButtonTest : public TextureTest {
protected:
    // The sizes matter beyond looks: the normal picture sets a button's size and with it the touch
    // box.
    void SetUp() override {
        TextureTest::SetUp();
        writePng("normal.png", 40, 20);
        writePng("pressed.png", 40, 20, 0, 255, 0);
        writePng("disabled.png", 40, 20, 90, 90, 90);
        writePng("wide.png", 100, 30);
    }

    // A button centred at (200, 100), covering (180..220, 90..110).
    Button* addButton(const std::string& pressed = "pressed.png", const std::string& disabled = "disabled.png") {
        Button* b = Button::create("normal.png", pressed, disabled);
        b->setPosition(200, 100);
        b->addTouchEventListener([this](Ref*, Type t) { log.push_back(name(t)); });
        // Above the layer from addNodeBelow(), which sits at 0, so the button is offered a touch
        // first.
        scene->addChild(b, 10);
        return b;
    }

    // A full-window listener under everything that logs "below".
    void addNodeBelow() {
        Layer* below = Layer::create();
        scene->addChild(below, 0);
        auto* l = EventListenerTouchOneByOne::create();
        l->onTouchBegan = [this](Touch*, Event*) { log.push_back("below"); return true; };
        Director::getInstance()->getEventDispatcher().addEventListenerWithSceneGraphPriority(l, below);
    }

    // Empties the log as it reads it, so a second call in a row gives an empty string.
    std::string take() { return joinWords(std::exchange(log, {})); }

    std::vector<std::string> log;
};

TEST_F(ButtonTest, EndedOnlyWhenReleasedOnTheButton) {
    struct Case {
        const char* label;
        std::vector<Vec2> moves;  // after the press at the centre
        Vec2 release;
        bool cancel;
        const char* events;
    } cases[] = {
        {"tap", {}, {200, 100}, false, "began ended"},
        {"released outside", {}, {300, 100}, false, "began cancelled"},
        {"moved out and back", {{300, 100}, {210, 105}}, {210, 105}, false, "began moved moved ended"},
        {"moved out, released outside", {{300, 300}}, {300, 300}, false, "began moved cancelled"},
        {"released on the very edge", {}, {220, 110}, false, "began ended"},
        {"touch cancelled on the button", {}, {200, 100}, true, "began cancelled"},
    };
    // One button serves all cases, so each must leave it unpressed for the next. Its box is
    // 180..220 by 90..110: (210, 105) is back inside, (300, 100) is 80 right of the centre and
    // outside, and the corner (220, 110) still counts as inside.
    Button* b = addButton();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestDriver::touchDown({200, 100});
        for (Vec2 m : c.moves) TestDriver::touchMove(m);
        if (c.cancel) {
            TestDriver::touchCancel(c.release);
        } else {
            TestDriver::touchUp(c.release);
        }
        EXPECT_EQ(take(), c.events);
        EXPECT_FALSE(b->isHighlighted());
        EXPECT_EQ(b->getTouchBeganPosition(), Vec2(200, 100));
        EXPECT_EQ(b->getTouchEndPosition(), c.release);
    }
}

// World space means the touch point is stored as given. Relative to the button's corner at (180,
// 90), the press at (185, 95) would read (5, 5) instead.
TEST_F(ButtonTest, TouchPositionsAreRecordedInWorldSpaceAndCanBeSet) {
    Button* b = addButton();
    TestDriver::touchDown({185, 95});
    TestDriver::touchMove({190, 96});
    EXPECT_EQ(b->getTouchMovePosition(), Vec2(190, 96));
    TestDriver::touchUp({215, 104});
    EXPECT_EQ(b->getTouchBeganPosition(), Vec2(185, 95));
    EXPECT_EQ(b->getTouchEndPosition(), Vec2(215, 104));
    // Screens reset them so that a stale press no longer counts as a drag.
    b->setTouchBeganPosition({0, 0});
    b->setTouchEndPosition({0, 0});
    EXPECT_EQ(b->getTouchBeganPosition(), Vec2());
    EXPECT_EQ(b->getTouchEndPosition(), Vec2());
}

TEST_F(ButtonTest, DisabledHiddenOrTouchDisabledButtonsGetNothingAndLetTheTouchThrough) {
    addNodeBelow();
    Button* b = addButton();
    struct Case {
        const char* label;
        bool enabled, touchEnabled, visible, parentVisible;
    } cases[] = {
        {"disabled", false, true, true, true},
        {"touch disabled", true, false, true, true},
        {"hidden", true, true, false, true},
        {"parent hidden", true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        b->setEnabled(c.enabled);
        b->setTouchEnabled(c.touchEnabled);
        b->setVisible(c.visible);
        // The layer below is also a child of the scene and still gets the touch, so a hidden
        // parent silences the button but not a plain listener.
        scene->setVisible(c.parentVisible);
        TestDriver::tap(Vec2(200, 100));
        EXPECT_EQ(take(), "below");
    }
    b->setEnabled(true);
    b->setTouchEnabled(true);
    b->setVisible(true);
    scene->setVisible(true);
    TestDriver::tap(Vec2(200, 100));
    EXPECT_EQ(take(), "began ended");
}

TEST_F(ButtonTest, SwallowingKeepsTheTouchFromNodesBelow) {
    addNodeBelow();
    Button* b = addButton();
    EXPECT_TRUE(b->isSwallowTouches());
    TestDriver::tap(Vec2(200, 100));
    EXPECT_EQ(take(), "began ended");

    b->setSwallowTouches(false);
    TestDriver::tap(Vec2(200, 100));
    // The press goes to the button first and then on to the layer, and the release comes after
    // both, which puts "below" in the middle.
    EXPECT_EQ(take(), "began below ended");

    // A touch beside the button goes below either way.
    TestDriver::tap(Vec2(400, 400));
    EXPECT_EQ(take(), "below");
}

TEST_F(ButtonTest, LookFollowsPressAndEnabledState) {
    Button* withPressed = addButton();
    EXPECT_EQ(withPressed->getContentSize(), Size(40, 20));
    EXPECT_EQ(withPressed->getShownPicture(), withPressed->getNormalPicture());
    TestDriver::touchDown({200, 100});
    EXPECT_EQ(withPressed->getShownPicture(), withPressed->getPressedPicture());
    TestDriver::touchMove({300, 300});  // off the button: not pressed any more
    EXPECT_EQ(withPressed->getShownPicture(), withPressed->getNormalPicture());
    TestDriver::touchUp({300, 300});
    withPressed->setEnabled(false);
    EXPECT_EQ(withPressed->getShownPicture(), withPressed->getDisabledPicture());
    withPressed->removeFromParent();

    // Without a pressed picture the normal one grows while held; the button's
    // own scale stays free for the screens' actions.
    Button* plain = addButton("", "");
    TestDriver::touchDown({200, 100});
    EXPECT_EQ(plain->getShownPicture(), plain->getNormalPicture());
    EXPECT_FLOAT_EQ(plain->getNormalPicture()->getScale(), Button::kPressedZoom);
    EXPECT_FLOAT_EQ(plain->getScale(), 1.0f);
    TestDriver::touchUp({200, 100});
    EXPECT_FLOAT_EQ(plain->getNormalPicture()->getScale(), 1.0f);
    // Without a disabled picture a disabled button shows its normal one.
    plain->setEnabled(false);
    EXPECT_EQ(plain->getShownPicture(), plain->getNormalPicture());
    EXPECT_NE(TestDriver::dumpTree(scene).find("state=disabled"), std::string::npos);
}

TEST_F(ButtonTest, PicturesCanBeReplacedAndMissingOnesAreLeftOut) {
    Button* b = addButton();
    // Centred at x = 200, the box grows from 180..220 to 150..250, which is why the tap at x = 245
    // now hits.
    EXPECT_TRUE(b->loadTextureNormal("wide.png"));
    EXPECT_EQ(b->getContentSize(), Size(100, 30));  // the normal picture sets the size
    EXPECT_EQ(b->getNormalFile(), "wide.png");
    // The wider box takes touches where the old one did not.
    TestDriver::tap(Vec2(245, 100));
    EXPECT_EQ(take(), "began ended");

    // The result tells a failure from a wanted removal: a missing file gives false and an empty
    // name gives true. Both drop the old picture rather than keep it.
    EXPECT_FALSE(b->loadTexturePressed("missing.png"));
    EXPECT_EQ(b->getPressedPicture(), nullptr);
    EXPECT_TRUE(b->loadTextureDisabled(""));
    EXPECT_EQ(b->getDisabledPicture(), nullptr);

    Button* none = Button::create("missing.png");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->getContentSize(), Size(0, 0));
    EXPECT_NE(none->describeExtra().find("normal=none"), std::string::npos);
}

TEST_F(ButtonTest, SpriteFramePictures) {
    Texture2D* sheet = TextureCache::getInstance()->addImage("wide.png");
    ASSERT_NE(sheet, nullptr);
    SpriteFrameCache::getInstance()->addSpriteFrame(SpriteFrame::createWithTexture(sheet, Rect(0, 0, 50, 30)), "a.png");
    SpriteFrameCache::getInstance()->addSpriteFrame(SpriteFrame::createWithTexture(sheet, Rect(50, 0, 50, 30)), "b.png");
    // PLIST makes the names frame names. normal.png exists as a file, yet loading it this way
    // fails further down because no frame has that name.
    Button* b = Button::create("a.png", "b.png", "b.png", Widget::TextureResType::PLIST);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getContentSize(), Size(50, 30));
    EXPECT_NE(b->getPressedPicture(), nullptr);
    // A file name is not a frame name.
    EXPECT_FALSE(b->loadTextureNormal("normal.png", Widget::TextureResType::PLIST));
}

TEST_F(ButtonTest, HitTestIsInTheButtonsOwnSpace) {
    // The button's corner lands at 100 + 2 * 10 = 120 and 50 + 2 * 10 = 70, and its 40 x 20
    // picture covers 80 x 40 in the world. A tap at (121, 71) is (0.5, 0.5) in the button's own
    // space and hits; (119, 80) is (-0.5, 5) and misses.
    Node* holder = Node::create();
    holder->setPosition(100, 50);
    holder->setScale(2);
    scene->addChild(holder);
    Button* b = Button::create("normal.png");
    b->setAnchorPoint({0, 0});
    b->setPosition(10, 10);  // world box (120..200, 70..110)
    b->setRotation(0);
    b->addTouchEventListener([this](Ref*, Type t) { log.push_back(name(t)); });
    holder->addChild(b);
    for (Vec2 p : {Vec2(121, 71), Vec2(199, 109)}) {
        TestDriver::tap(p);
        EXPECT_EQ(take(), "began ended") << p.x << "," << p.y;
    }
    for (Vec2 p : {Vec2(119, 80), Vec2(150, 111), Vec2(201, 80)}) {
        TestDriver::tap(p);
        EXPECT_EQ(take(), "") << p.x << "," << p.y;
    }
}

TEST_F(ButtonTest, ButtonInAClippingScrollViewTakesNoTouchOutsideTheView) {
    ScrollView* view = ScrollView::create(Size(100, 100));
    view->setPosition(0, 0);
    scene->addChild(view);
    Button* b = Button::create("wide.png");  // 100 x 30, half of it outside the view
    // The button spans x 50..150, while the view shows 0..100. A tap at 140 is on the button but
    // outside the view and must miss; 60 is inside both. With clipping off, the view's edge no
    // longer counts and 140 hits.
    b->setPosition(100, 50);
    b->addTouchEventListener([this](Ref*, Type t) { log.push_back(name(t)); });
    view->getContainer()->addChild(b);
    TestDriver::tap(Vec2(140, 50));
    EXPECT_EQ(take(), "");
    TestDriver::tap(Vec2(60, 50));
    EXPECT_EQ(take(), "began ended");
    view->setClippingToBounds(false);
    TestDriver::tap(Vec2(140, 50));
    EXPECT_EQ(take(), "began ended");
}

// Subclasses override the touch handlers and call the base.
class CountingButton : public Button {
public:
    static CountingButton* create(const std::string& normal) {
        auto* b = new CountingButton();
        b->init(normal);
        b->autorelease();
        return b;
    }
    bool onTouchBegan(Touch* touch, Event* event) override {
        // Counted before the decision, so refused touches count too. Returning false without
        // calling the base means the press never starts and the listener hears nothing, not even a
        // cancel.
        ++began;
        return refuse ? false : Button::onTouchBegan(touch, event);
    }
    int began = 0;
    bool refuse = false;
};

TEST_F(ButtonTest, OverriddenTouchBeganCanRefuseOrCallTheBase) {
    CountingButton* b = CountingButton::create("normal.png");
    b->setPosition(200, 100);
    b->addTouchEventListener([this](Ref*, Type t) { log.push_back(name(t)); });
    scene->addChild(b);
    TestDriver::tap(Vec2(200, 100));
    EXPECT_EQ(take(), "began ended");
    b->refuse = true;
    TestDriver::tap(Vec2(200, 100));
    EXPECT_EQ(take(), "");
    EXPECT_EQ(b->began, 2);
}

TEST_F(ButtonTest, CallbackMayRemoveTheButton) {
    Button* b = addButton();
    // Replaces the listener set by addButton(); if both stayed, each event would be logged twice.
    b->addTouchEventListener([this](Ref* sender, Type t) {
        log.push_back(name(t));
        // The scene may hold the last reference, so b must not be used after this tap. The button
        // still has to survive until its own callback returns.
        if (t == Type::ENDED) static_cast<Node*>(sender)->removeFromParent();
    });
    TestDriver::tap(Vec2(200, 100));
    TestDriver::stepFrames(1);
    EXPECT_EQ(take(), "began ended");
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    TestDriver::tap(Vec2(200, 100));
    EXPECT_EQ(take(), "");
}

TEST_F(ButtonTest, ARemovedButtonTakesTouchesAgainWhenPutBack) {
    // The RefPtr keeps the button alive while it has no parent; with a plain pointer it could be
    // freed before it is put back.
    RefPtr<Button> b = addButton();
    b->removeFromParent();  // with cleanup: its listener goes
    scene->addChild(b.get());
    TestDriver::tap(Vec2(200, 100));
    EXPECT_EQ(take(), "began ended");
}

TEST_F(ButtonTest, ARemovedButtonForgetsATouchInProgress) {
    RefPtr<Button> b = addButton();
    TestDriver::touchDown({200, 100});
    EXPECT_TRUE(b->isHighlighted());
    // Removal ends the press without telling the listener: no cancel is logged, and the release
    // that follows adds nothing. The expected log therefore has a lone "began" from this press and
    // a full pair from the next.
    b->removeFromParent();
    EXPECT_FALSE(b->isHighlighted());
    TestDriver::touchUp({200, 100});
    scene->addChild(b.get());
    TestDriver::tap(Vec2(200, 100));
    EXPECT_EQ(take(), "began began ended");
}

TEST_F(ButtonTest, ANonSwallowingButtonInAScrollViewLetsTheViewDrag) {
    // Doors of a carousel: the button follows the content under the finger.
    for (bool swallow : {false, true}) {
        SCOPED_TRACE(swallow);
        ScrollView* view = ScrollView::create(Size(400, 300));
        view->setContentSize({2000, 300});
        view->setDirection(ScrollView::Direction::HORIZONTAL);
        scene->addChild(view);
        Button* b = Button::create("normal.png");
        b->setPosition(200, 150);
        b->setSwallowTouches(swallow);
        b->addTouchEventListener([this](Ref*, Type t) {
            if (t != Type::MOVED) log.push_back(name(t));
        });
        view->addChild(b);
        // The finger goes 15 to the left. Without swallowing, the view scrolls by -15 and the
        // button stays under the finger; with swallowing, nothing scrolls, but x = 185 is still
        // inside the button's 180..220, so both rounds finish with "ended".
        TestDriver::drag({200, 150}, {185, 150}, 5);
        if (swallow) {
            EXPECT_EQ(view->getContentOffset(), Vec2(0, 0));
        } else {
            EXPECT_EQ(view->getContentOffset(), Vec2(-15, 0));
        }
        EXPECT_EQ(take(), "began ended");
        // Both positions are in world space, so the distance is the finger's 15 even when the
        // button moved along with it.
        EXPECT_EQ(b->getTouchEndPosition().distance(b->getTouchBeganPosition()), 15);
        view->removeFromParent();
        TestDriver::stepFrames(120);
    }
}

}  // namespace
}  // namespace engine::test
