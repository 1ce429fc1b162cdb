/*
 * Exercises the driver that plays a scene from test code: it advances time in whole frames, sends
 * made-up touches and the back key, finds nodes by path or name and prints the node tree as text.
 * Listeners made by record() write what reaches them, with location and frame number, into a list
 * on the fixture, which the touch tests compare. Time moves when the driver steps it, so the
 * expected frame counts and remaining times can be exact.
 */
#include "engine/testing/test_driver.h"

#include <string>
#include <vector>

#include "engine/actions/action.h"
#include "engine/base/ref_ptr.h"
#include "engine/events/event_dispatcher.h"
#include "engine/events/event_listener_keyboard.h"
#include "engine/events/event_listener_touch.h"
#include "engine/scene/layer.h"
#include "engine/scene/transition.h"
#include "tests/engine/engine_fixture.h"

namespace engine::test {
namespace {

using Driver = engine::testing::TestDriver;

// Waits for a fixed time; enough of an action to show in a dump.
class Wait : public Action {
public:
    explicit Wait(float duration) : duration_(duration) {}
    // A clone starts from zero elapsed time, however long the original has run.
    Action* clone() const override { return new Wait(duration_); }
    void step(float dt) override { elapsed_ += dt; }
    bool isDone() const override { return elapsed_ >= duration_; }
    std::string describe() const override { return "Wait"; }
    // The dump prints this as the time remaining. It turns negative when the last step overshoots
    // the duration.
    float timeLeft() const override { return duration_ - elapsed_; }

private:
    float duration_, elapsed_ = 0;
};

class TestDriverTest : public EngineTest {
protected:
    EventDispatcher& dispatcher() { return Director::getInstance()->getEventDispatcher(); }
    unsigned frames() { return Director::getInstance()->getTotalFrames(); }

    struct Seen {
        std::string phase;
        Vec2 location, start;
        unsigned frame;
    };
    // A listener on `node` that claims every touch and records what it sees.
    EventListenerTouchOneByOne* record(Node* node) {
        auto* l = EventListenerTouchOneByOne::create();
        // Makes one handler per phase, which reads the touch at the moment of delivery and notes
        // the frame it came in. The handlers hold a pointer to the fixture, so they must not fire
        // after it is gone.
        auto note = [this](const char* phase) {
            return [this, phase](Touch* t, Event*) {
                seen.push_back({phase, t->getLocation(), t->getStartLocation(), frames()});
            };
        };
        // Returning true claims the touch; without it the later phases would not reach this
        // listener.
        l->onTouchBegan = [this, note](Touch* t, Event* e) {
            note("began")(t, e);
            return true;
        };
        l->onTouchMoved = note("moved");
        l->onTouchEnded = note("ended");
        l->onTouchCancelled = note("cancelled");
        dispatcher().addEventListenerWithSceneGraphPriority(l, node);
        return l;
    }

    std::vector<Seen> seen;
};

TEST_F(TestDriverTest, StepSecondsRoundsToWholeFramesOfASixtiethOfASecond) {
    struct Case {
        float seconds;
        unsigned frames;
    };
    // The count is seconds times sixty, rounded, but a positive time takes at least one frame:
    // 0.001 s is 0.06 of a frame and still steps once. Zero and negative times step nothing.
    const Case cases[] = {{0.5f, 30}, {0.2f, 12}, {1.0f / 60, 1}, {0.001f, 1}, {0, 0}, {-1, 0}, {3.0f, 180}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        unsigned before = frames();
        Driver::stepSeconds(c.seconds);
        EXPECT_EQ(frames() - before, c.frames);
    }
    unsigned before = frames();
    double elapsed = Director::getInstance()->getElapsedTime();
    Driver::stepFrames(6);
    EXPECT_EQ(frames() - before, 6u);
    EXPECT_NEAR(Director::getInstance()->getElapsedTime() - elapsed, 0.1, 1e-6);
}

TEST_F(TestDriverTest, TapOnANodeTouchesTheCentreOfItsContentInWorldCoordinates) {
    Node* parent = Node::create();
    parent->setPosition(100, 50);
    parent->setScale(2);
    scene->addChild(parent);
    Node* child = Node::create();
    child->setContentSize({40, 20});
    child->setAnchorPoint({0.5f, 0.5f});
    child->setPosition(10, 10);
    parent->addChild(child);
    record(child);

    EXPECT_TRUE(Driver::tap(child));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].phase, "began");
    // The child's centre sits on its position because its anchor is in the middle. Through the
    // parent that gives x = 100 + 2 * 10 = 120 and y = 50 + 2 * 10 = 70.
    EXPECT_EQ(seen[0].location, Vec2(120, 70));
    EXPECT_EQ(child->convertToNodeSpace(seen[0].location), Vec2(20, 10));
    EXPECT_EQ(seen[1].phase, "ended");
    EXPECT_EQ(seen[1].location, Vec2(120, 70));
    EXPECT_EQ(seen[1].frame, seen[0].frame + 1);  // one frame between down and up
    EXPECT_EQ(dispatcher().getActiveTouchCount(), 0u);

    // Nothing to tap: no touch at all.
    RefPtr<Node> offStage = Node::create();
    record(offStage.get());
    seen.clear();
    EXPECT_FALSE(Driver::tap(offStage.get()));
    EXPECT_FALSE(Driver::tap(nullptr));
    EXPECT_TRUE(seen.empty());
}

TEST_F(TestDriverTest, DragMovesAlongTheLineOneStepPerFrameThenLiftsAtTheEnd) {
    record(scene);
    unsigned before = frames();
    // Four steps cut the line into quarters, so the first move lands at (25, 12.5) and the last on
    // the end point. The lift comes in the same frame as that last move, not one later.
    Driver::drag({0, 0}, {100, 50}, 4, 7);
    EXPECT_EQ(frames() - before, 4u);
    std::vector<std::string> phases;
    for (auto& s : seen) phases.push_back(s.phase);
    EXPECT_EQ(phases, (std::vector<std::string>{"began", "moved", "moved", "moved", "moved", "ended"}));
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[1].location, Vec2(25, 12.5f));
    EXPECT_EQ(seen[4].location, Vec2(100, 50));
    EXPECT_EQ(seen[5].location, Vec2(100, 50));
    EXPECT_EQ(seen[5].start, Vec2(0, 0));
    EXPECT_EQ(seen[5].frame, seen[4].frame);
}

TEST_F(TestDriverTest, TouchesWithTheirOwnIdsStayApart) {
    record(scene);
    // Two touches overlap under ids 1 and 2. Later events must find the start of their own touch:
    // the move to (3, 3) reports (1, 1), and cancelling 2 leaves 1 going until its lift.
    Driver::touchDown({1, 1}, 1);
    Driver::touchDown({2, 2}, 2);
    Driver::touchMove({3, 3}, 1);
    Driver::touchCancel({4, 4}, 2);
    Driver::touchUp({5, 5}, 1);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[2].start, Vec2(1, 1));
    EXPECT_EQ(seen[3].phase, "cancelled");
    EXPECT_EQ(seen[3].start, Vec2(2, 2));
    EXPECT_EQ(seen[4].start, Vec2(1, 1));
}

TEST_F(TestDriverTest, PressBackSendsAPressThenARelease) {
    std::vector<std::string> keys;
    auto* l = EventListenerKeyboard::create();
    l->onKeyPressed = [&](EventKeyboard::KeyCode c, Event*) {
        keys.push_back(c == EventKeyboard::KeyCode::KEY_BACK ? "back down" : "other");
    };
    l->onKeyReleased = [&](EventKeyboard::KeyCode c, Event*) {
        keys.push_back(c == EventKeyboard::KeyCode::KEY_BACK ? "back up" : "other");
    };
    dispatcher().addEventListenerWithSceneGraphPriority(l, scene);
    Driver::pressBack();
    EXPECT_EQ(keys, (std::vector<std::string>{"back down", "back up"}));
}

TEST_F(TestDriverTest, FindByPathMatchesTagsAndNamesStepByStep) {
    Node* menu = Layer::create();
    scene->addChild(menu, 0, 5);
    menu->setName("menu");
    Node* ok = Node::create();
    menu->addChild(ok, 0, "ok");
    Node* seven = Node::create();
    menu->addChild(seven, 1, 7);
    Node* numericName = Node::create();
    scene->addChild(numericName, 0, "12");
    Node* deep = Node::create();
    ok->addChild(deep, 0, "deep");

    struct Case {
        const char* path;
        Node* expected;
    };
    // A numeric step can match a tag or a name: 5 finds the menu by tag, 12 a node by name. Empty
    // steps between slashes are skipped, and an empty path is the root itself. A step looks at
    // direct children, so "ok" without its parent finds nothing.
    const Case cases[] = {
        {"5/ok", ok},     {"menu/7", seven},     {"/5//ok/", ok},   {"", scene},       {"5/ok/deep", deep},
        {"12", numericName}, {"5/missing", nullptr}, {"9/ok", nullptr}, {"ok", nullptr}, {"5/-3", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Driver::findByPath(c.path), c.expected);
    }
    EXPECT_EQ(Driver::findByPath("ok", menu), ok);

    // Unlike a path, a name is searched through the levels below: deep is three levels under the
    // scene.
    EXPECT_EQ(Driver::findByName("deep"), deep);
    EXPECT_EQ(Driver::findByName("menu"), menu);
    EXPECT_EQ(Driver::findByName("nope"), nullptr);
    EXPECT_EQ(Driver::findByName("menu", ok), nullptr);  // only under the given root

    // During a transition the path starts at the incoming scene.
    Scene* next = Scene::create();
    next->addChild(Node::create(), 0, 42);
    Director::getInstance()->replaceScene(TransitionFade::create(1.0f, next));
    Driver::stepFrames(1);
    ASSERT_TRUE(Director::getInstance()->isInTransition());
    EXPECT_EQ(Driver::findByPath(""), next);
    EXPECT_NE(Driver::findByPath("42"), nullptr);
}

TEST_F(TestDriverTest, DumpTreeShowsEveryNodeWithItsStateActionsTimersAndListeners) {
    Node* box = Node::create();
    box->setName("box");
    box->setPosition(10.5f, 20);
    box->setAnchorPoint({0.5f, 0.5f});
    box->setContentSize({100, 50});
    box->setScale(2, 1);
    box->setVisible(false);
    box->setOpacity(128);
    scene->addChild(box, 4, 3);
    box->addChild(Node::create(), -1);
    // The object from new starts with one reference. The running action is held by the engine, and
    // autorelease gives up that first reference.
    box->runAction(new Wait(1.0f))->autorelease();
    box->schedule([](float) {}, 0.5f, "blink");
    auto* touch = EventListenerTouchOneByOne::create();
    touch->onTouchBegan = [](Touch*, Event*) { return true; };
    touch->setSwallowTouches(true);
    dispatcher().addEventListenerWithSceneGraphPriority(touch, box);
    auto* keys = EventListenerKeyboard::create();
    keys->setEnabled(false);
    dispatcher().addEventListenerWithSceneGraphPriority(keys, box);
    // A quarter of a second takes the action from 1 to 0.75 s left and the timer from 0.5 to 0.25
    // s, although the node is invisible.
    Driver::stepSeconds(0.25f);

    // A level indents by two spaces. The actions, timers and listeners lists are left out when
    // empty, as on the scene and the inner node.
    EXPECT_EQ(Driver::dumpTree(),
              "Scene tag=-1 name=\"\" pos=(0,0) anchor=(0.5,0.5) size=(960x640) scale=(1,1) z=0 visible=1 "
              "opacity=255\n"
              "  Node tag=3 name=\"box\" pos=(10.5,20) anchor=(0.5,0.5) size=(100x50) scale=(2,1) z=4 visible=0 "
              "opacity=128 actions=[Wait(0.75s)] timers=[blink(0.25s)] listeners=[touch swallow, keyboard disabled]\n"
              "    Node tag=-1 name=\"\" pos=(0,0) anchor=(0,0) size=(0x0) scale=(1,1) z=-1 visible=1 opacity=255\n");
    // A subtree on its own starts at depth 0.
    EXPECT_EQ(Driver::dumpTree(box->getChildren()[0]),
              "Node tag=-1 name=\"\" pos=(0,0) anchor=(0,0) size=(0x0) scale=(1,1) z=-1 visible=1 opacity=255\n");
}

TEST_F(TestDriverTest, DumpTreeOfATransitionShowsItsOutgoingAndIncomingScenes) {
    scene->addChild(Node::create(), 0, "old");
    Scene* next = Scene::create();
    next->addChild(Node::create(), 0, "new");
    Director::getInstance()->replaceScene(TransitionFade::create(1.0f, next));
    // The 30 frames after the first make half of the 1.0 s, hence 0.500/1.000 below.
    Driver::stepFrames(31);  // the transition starts at the end of the first frame

    std::string dump = Driver::dumpTree();
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = dump.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(dump.substr(at, end - at));
    // This stops the test on a wrong count, since the checks below index five lines. There, rfind
    // with position 0 tests for a prefix, indent included.
    ASSERT_EQ(lines.size(), 5u) << dump;
    EXPECT_EQ(lines[0].rfind("TransitionFade ", 0), 0u) << dump;
    EXPECT_NE(lines[0].find("transition=0.500/1.000"), std::string::npos) << dump;
    EXPECT_EQ(lines[1].rfind("  [out] Scene ", 0), 0u) << dump;
    EXPECT_NE(lines[2].find("    Node tag=-1 name=\"old\""), std::string::npos) << dump;
    EXPECT_EQ(lines[3].rfind("  [in] Scene ", 0), 0u) << dump;
    EXPECT_NE(lines[4].find("    Node tag=-1 name=\"new\""), std::string::npos) << dump;
}

}  // namespace
}  // namespace engine::test
