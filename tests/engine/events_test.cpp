/*
 * Feeds touches and keys into the event dispatcher and checks which listeners hear them, in what
 * order and for how long. Handlers append words to one shared log, and take() returns it as a
 * single string and empties it, so one comparison covers both the order of calls and the absence
 * of others. Most input goes straight to the dispatcher through down(), move(), up() and back(),
 * while some tests enter through the input functions that a host calls. Nodes are layers hung
 * under the fixture's running scene, and frames are stepped only where a scene change or the
 * release of objects matters.
 */
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/core/gl_view.h"
#include "engine/events/event_dispatcher.h"
#include "engine/events/event_listener_keyboard.h"
#include "engine/events/event_listener_touch.h"
#include "engine/events/input.h"
#include "engine/scene/layer.h"
#include "engine/scene/transition.h"
#include "tests/engine/engine_fixture.h"

namespace engine::test {
namespace {

using KeyCode = EventKeyboard::KeyCode;

// Handlers made here capture the fixture and write to its log. TearDown destroys the director
// before the fixture's members go, so the log outlives the listeners registered with it.
class EventsTest : public EngineTest {
protected:
    EventDispatcher& dispatcher() { return Director::getInstance()->getEventDispatcher(); }

    // The parent owns the new layer, so the returned pointer is good only while the node stays in
    // the tree or a RefPtr holds it.
    Node* add(Node* parent, const std::string& name, int z = 0) {
        Node* n = Layer::create();
        parent->addChild(n, z, name);
        return n;
    }

    // A listener that logs "<who>" for began and "<who>.<phase>" for the rest.
    EventListenerTouchOneByOne* touchListener(const std::string& who, bool claim = true, bool swallow = false) {
        // The began handler's return value is the claim: true asks for the later events of that
        // touch. Swallowing is a separate setting on the listener. A test may replace a handler
        // afterwards, even once the listener is registered.
        auto* l = EventListenerTouchOneByOne::create();
        l->setSwallowTouches(swallow);
        l->onTouchBegan = [this, who, claim](Touch*, Event*) { log.push_back(who); return claim; };
        l->onTouchMoved = [this, who](Touch*, Event*) { log.push_back(who + ".moved"); };
        l->onTouchEnded = [this, who](Touch*, Event*) { log.push_back(who + ".ended"); };
        l->onTouchCancelled = [this, who](Touch*, Event*) { log.push_back(who + ".cancelled"); };
        return l;
    }
    // The node's name is copied into the handlers here, so it has to be set before this call;
    // renaming the node later does not change what is logged.
    EventListenerTouchOneByOne* listen(Node* node, bool claim = true, bool swallow = false) {
        auto* l = touchListener(node->getName(), claim, swallow);
        EXPECT_TRUE(dispatcher().addEventListenerWithSceneGraphPriority(l, node));
        return l;
    }
    EventListenerKeyboard* keyListener(const std::string& who) {
        auto* l = EventListenerKeyboard::create();
        l->onKeyPressed = [this, who](KeyCode, Event*) { log.push_back(who + ".down"); };
        // A released back key logs the bare name and another key adds ".otherkey", so tests that
        // only use the back key get short logs.
        l->onKeyReleased = [this, who](KeyCode code, Event*) {
            log.push_back(code == KeyCode::KEY_BACK ? who : who + ".otherkey");
        };
        return l;
    }
    EventListenerKeyboard* listenKeys(Node* node) {
        auto* l = keyListener(node->getName());
        EXPECT_TRUE(dispatcher().addEventListenerWithSceneGraphPriority(l, node));
        return l;
    }

    void down(int id = 0, Vec2 at = {10, 10}) { dispatcher().dispatchTouchBegan(id, at); }
    void move(int id = 0, Vec2 at = {20, 20}) { dispatcher().dispatchTouchMoved(id, at); }
    void up(int id = 0, Vec2 at = {20, 20}) { dispatcher().dispatchTouchEnded(id, at); }
    // Sends the release alone, so no ".down" entries appear. input::backKey() sends the press as
    // well.
    void back() { dispatcher().dispatchKeyReleased(KeyCode::KEY_BACK); }

    // The log so far, space separated, and a fresh log.
    std::string take() { return joinWords(std::exchange(log, {})); }

    std::vector<std::string> log;
};

TEST_F(EventsTest, SceneGraphListenersRunFrontToBackInDrawingOrder) {
    struct Case {
        const char* label;
        std::vector<std::tuple<const char*, const char*, int>> nodes;  // name, parent ("" = scene), z
        const char* expected;
    };
    // Drawing order is walked backwards, and a negative z puts a child behind its own parent. In
    // the fourth case j (1) is in front of p and k (-1) behind it, while q (-1) falls behind the
    // scene itself. In the last case the subtree of top comes before that of low, although y has z
    // 5: a z only counts among siblings.
    const std::vector<Case> cases = {
        {"siblings of one z: the later one is on top", {{"a", "", 0}, {"b", "", 0}, {"c", "", 0}}, "c b a scene"},
        {"z before insertion", {{"a", "", 2}, {"b", "", 1}, {"c", "", -1}}, "a b scene c"},
        {"a child above its parent", {{"p", "", 0}, {"k", "p", 0}, {"q", "", 0}}, "q k p scene"},
        {"a child of negative z below its parent",
         {{"p", "", 0}, {"j", "p", 1}, {"k", "p", -1}, {"q", "", -1}},
         "j p k scene q"},
        {"nested layers: a whole subtree above another",
         {{"low", "", 0}, {"top", "", 1}, {"x", "top", 0}, {"y", "low", 5}, {"xx", "x", -3}},
         "x xx top y low scene"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        scene->removeAllChildren();
        // Removing the children leaves the scene's own listener in place. Without this line it
        // would be registered again in each case and "scene" logged more than once.
        dispatcher().removeAllEventListeners();
        scene->setName("scene");
        // Nobody claims in this test, so each began travels the whole way back and the up() after
        // it adds nothing to the log of the next case.
        listen(scene, false);
        std::map<std::string, Node*> nodes;
        // A parent must be listed before its children, since it is looked up among the nodes
        // already made; at() throws if it is missing.
        for (auto& [name, parent, z] : c.nodes) {
            Node* n = add(*parent ? nodes.at(parent) : scene, name, z);
            nodes[name] = n;
            listen(n, false);
        }
        down();
        EXPECT_EQ(take(), c.expected);
        up();
    }

    // The order follows a change of z made after the listeners were added.
    scene->getChildByName("low")->setLocalZOrder(2);
    down(1);
    EXPECT_EQ(take(), "y low x xx top scene");
}

TEST_F(EventsTest, SeveralListenersOfOneNodeRunInTheOrderAdded) {
    Node* n = add(scene, "n");
    // Listeners on one node run first come, first served, the reverse of sibling nodes, where the
    // one added later is in front.
    dispatcher().addEventListenerWithSceneGraphPriority(touchListener("first", false), n);
    dispatcher().addEventListenerWithSceneGraphPriority(touchListener("second", false), n);
    down();
    EXPECT_EQ(take(), "first second");
}

TEST_F(EventsTest, OnlyAClaimingListenerThatSwallowsKeepsTheBeganFromThoseBehind) {
    struct Case {
        bool frontClaims, frontSwallows;
        const char* began;
        const char* ended;
    };
    // The third case is the telling one: swallowing has no effect without a claim, so back still
    // hears the began and alone gets the end.
    const Case cases[] = {
        {true, true, "front", "front.ended"},
        {true, false, "front back", "front.ended back.ended"},
        {false, true, "front back", "back.ended"},
        {false, false, "front back", "back.ended"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "claims " << c.frontClaims << " swallows " << c.frontSwallows);
        // The dispatcher is not emptied here, so the expected logs also rely on the listeners of
        // the last case leaving with their nodes.
        scene->removeAllChildren();
        listen(add(scene, "back"));
        listen(add(scene, "front"), c.frontClaims, c.frontSwallows);
        down();
        EXPECT_EQ(take(), c.began);
        up();
        EXPECT_EQ(take(), c.ended);
    }
}

TEST_F(EventsTest, LaterEventsOfATouchGoOnlyToTheListenersThatClaimedIt) {
    listen(add(scene, "back"));
    listen(add(scene, "middle"), false);
    auto* front = listen(add(scene, "front"));
    Vec2 start, previous, location, delta;
    // This replaces the logging handler, which is why the log below has "back.moved" twice but no
    // "front.moved".
    front->onTouchMoved = [&](Touch* t, Event* e) {
        start = t->getStartLocation();
        previous = t->getPreviousLocation();
        location = t->getLocation();
        delta = t->getDelta();
        EXPECT_EQ(static_cast<EventTouch*>(e)->getEventCode(), EventTouch::EventCode::MOVED);
        EXPECT_EQ(e->getCurrentTarget(), scene->getChildByName("front"));
    };

    down(0, {10, 10});
    move(0, {15, 12});
    move(0, {25, 20});
    EXPECT_EQ(start, Vec2(10, 10));
    // The previous location is that of the move before, not the start: from (15, 12) to (25, 20)
    // the delta is (10, 8).
    EXPECT_EQ(previous, Vec2(15, 12));
    EXPECT_EQ(location, Vec2(25, 20));
    EXPECT_EQ(delta, Vec2(10, 8));
    up();
    // The middle listener appears once: it heard the began, and by not claiming it gave up the
    // moves and the end.
    EXPECT_EQ(take(), "front middle back back.moved back.moved front.ended back.ended");
    EXPECT_EQ(dispatcher().getActiveTouchCount(), 0u);

    // Events of a touch that nobody claimed, or that has ended, go nowhere.
    move(0);
    up(0);
    dispatcher().dispatchTouchCancelled(5, {});
    EXPECT_EQ(take(), "");
}

TEST_F(EventsTest, EachTouchKeepsItsOwnClaimers) {
    // Each half of the window claims the touches that begin on it.
    for (const char* side : {"left", "right"}) {
        Node* n = add(scene, side);
        auto* l = listen(n);
        bool left = std::string(side) == "left";
        l->onTouchBegan = [this, side, left](Touch* t, Event*) {
            // One comparison serves both sides. At x = 100, "x < 480" is true and matches left; at
            // x = 800 it is false and matches the right side, whose flag is false too.
            bool mine = (t->getLocation().x < 480) == left;
            if (mine) log.push_back(side);
            return mine;
        };
    }
    down(1, {100, 100});
    down(2, {800, 100});
    // Touch 1 belongs to the left node alone, though the right node is in front and was asked
    // first. Each later event goes by the id of its touch.
    move(1);
    up(2);
    dispatcher().dispatchTouchCancelled(1, {});
    EXPECT_EQ(take(), "left right left.moved right.ended left.cancelled");
}

TEST_F(EventsTest, ABeganWithTheIdOfATouchInProgressCancelsThatTouch) {
    listen(add(scene, "n"));
    // The second began has no end before it. The claimer is told that the old touch is cancelled
    // before it hears the new began, so a handler never sees two begans of one id in a row.
    down(3);
    down(3);
    EXPECT_EQ(take(), "n n.cancelled n");
    EXPECT_EQ(dispatcher().getActiveTouchCount(), 1u);
}

TEST_F(EventsTest, StopPropagationEndsTheDispatch) {
    listen(add(scene, "back"));
    auto* front = listen(add(scene, "front"), false);
    front->onTouchBegan = [this](Touch*, Event* e) {
        log.push_back("front");
        // Works without a claim: the handler returns false and does not swallow, yet back hears
        // nothing.
        e->stopPropagation();
        return false;
    };
    down();
    EXPECT_EQ(take(), "front");
}

TEST_F(EventsTest, FixedPrioritiesGoAroundTheSceneGraphListeners) {
    listen(add(scene, "n"), false);
    listen(add(scene, "m"), false);
    // Negative priorities run before the scene graph listeners and positive ones after, each group
    // from low to high. The two at -1 keep the order they were added in.
    for (auto [who, priority] : std::vector<std::pair<const char*, int>>{
             {"f10", 10}, {"fm1", -1}, {"f3", 3}, {"fm5", -5}, {"fm1b", -1}})
        EXPECT_TRUE(dispatcher().addEventListenerWithFixedPriority(touchListener(who, false), priority));
    down();
    EXPECT_EQ(take(), "fm5 fm1 fm1b m n f3 f10");
}

TEST_F(EventsTest, BadRegistrationsAreRefused) {
    auto* l = touchListener("l");
    // Zero is not accepted as a fixed priority. A refused call must leave the listener
    // unregistered, so that the valid registration further down still succeeds.
    EXPECT_FALSE(dispatcher().addEventListenerWithFixedPriority(l, 0));
    EXPECT_FALSE(dispatcher().addEventListenerWithFixedPriority(nullptr, 1));
    EXPECT_FALSE(dispatcher().addEventListenerWithSceneGraphPriority(l, nullptr));
    EXPECT_FALSE(dispatcher().addEventListenerWithSceneGraphPriority(nullptr, scene));
    EXPECT_FALSE(l->isRegistered());
    EXPECT_TRUE(dispatcher().addEventListenerWithFixedPriority(l, 1));
    // A listener can be registered only once, whichever way it is tried; the count of 1 shows that
    // the refused calls left no extra entry.
    EXPECT_FALSE(dispatcher().addEventListenerWithSceneGraphPriority(l, scene));  // already registered
    EXPECT_FALSE(dispatcher().addEventListenerWithFixedPriority(l, 2));
    EXPECT_EQ(dispatcher().getListenerCount(), 1u);
    down();
    EXPECT_EQ(take(), "l");
}

TEST_F(EventsTest, ListenersRemovedDuringADispatchGetNoFurtherCalls) {
    struct Case {
        const char* label;
        std::function<void(EventDispatcher&, EventListener* front, EventListener* back, Node* backNode)> inFront;
        const char* began;
        const char* ended;
    };
    // Two rules show here. A listener removed before its turn misses even the began in progress,
    // as back does in the second case. One that removes itself gets no end although its handler
    // returns true, as front does in the first.
    const std::vector<Case> cases = {
        {"front removes itself",
         [](EventDispatcher& d, EventListener* front, EventListener*, Node*) { d.removeEventListener(front); },
         "front back", "back.ended"},
        {"front removes back",
         [](EventDispatcher& d, EventListener*, EventListener* back, Node*) { d.removeEventListener(back); },
         "front", "front.ended"},
        {"front destroys back's node",
         [](EventDispatcher&, EventListener*, EventListener*, Node* backNode) { backNode->removeFromParent(); },
         "front", "front.ended"},
        {"front removes every listener",
         [](EventDispatcher& d, EventListener*, EventListener*, Node*) { d.removeAllEventListeners(); }, "front",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        scene->removeAllChildren();
        dispatcher().removeAllEventListeners();
        Node* backNode = add(scene, "back");
        WeakRef<Node> backAlive = backNode;
        EventListener* back = listen(backNode);
        auto* front = listen(add(scene, "front"));
        // The handler refers to locals of this loop turn, so both dispatches have to finish within
        // the turn. The weak reference hands over the back node without keeping it alive, so
        // removing it can really destroy it.
        front->onTouchBegan = [&, front](Touch*, Event*) {
            log.push_back("front");
            c.inFront(dispatcher(), front, back, backAlive.get());
            return true;
        };
        down();
        EXPECT_EQ(take(), c.began);
        up();
        EXPECT_EQ(take(), c.ended);
    }
}

TEST_F(EventsTest, ListenersAddedDuringADispatchWaitForTheNextOne) {
    listen(add(scene, "back"), false);
    auto* front = listen(add(scene, "front"), false);
    front->onTouchBegan = [&](Touch*, Event*) {
        log.push_back("front");
        // Adds the two listeners on the first touch only; on the second the "new" node is already
        // there, and another pair would spoil the expected order.
        if (!scene->getChildByName("new")) {
            // Both additions belong ahead of the running listener, one by z 10 and one by priority
            // -1. The first touch must pass them over all the same, and the second reaches them
            // before front.
            listen(add(scene, "new", 10), false);
            dispatcher().addEventListenerWithFixedPriority(touchListener("fixed", false), -1);
        }
        return false;
    };
    down(1);
    EXPECT_EQ(take(), "front back");
    down(2);
    EXPECT_EQ(take(), "fixed new front back");
}

TEST_F(EventsTest, WhetherAListenerHearsDependsOnItsNodeAndItsOwnState) {
    struct Case {
        const char* label;
        std::function<void(Node*, EventListenerTouchOneByOne*)> setUp;
        bool hears;
    };
    const std::vector<Case> cases = {
        {"an invisible node still hears", [](Node* n, auto*) { n->setVisible(false); }, true},
        {"a disabled listener", [](Node*, auto* l) { l->setEnabled(false); }, false},
        {"a listener without a began handler", [](Node*, auto* l) { l->onTouchBegan = nullptr; }, false},
        {"a paused node", [](Node* n, auto*) { n->pause(); }, false},
        {"a node taken off stage without cleanup", [](Node* n, auto*) { n->removeFromParentAndCleanup(false); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        scene->removeAllChildren();
        dispatcher().removeAllEventListeners();
        // Holds the node through the case that takes it off stage, where the scene gives up its
        // reference. Otherwise the listener could fall silent because its node died, not because
        // it left the stage.
        RefPtr<Node> n = add(scene, "n");
        auto* l = listen(n.get());
        c.setUp(n.get(), l);
        down();
        EXPECT_EQ(take(), c.hears ? "n" : "");
        up();
        // Discards the ".ended" entry of the cases that hear, so that it does not show up in the
        // next comparison.
        take();
    }
}

TEST_F(EventsTest, ANodeHearsOnlyWhileOnStageAndItsListenersGoWithIt) {
    // Made before it enters: silent until it is added.
    RefPtr<Node> n = Layer::create();
    n->setName("n");
    auto* l = listen(n.get());
    auto* keys = listenKeys(n.get());
    // Registering on a node that is off stage succeeds, but the listener stays paused until the
    // node enters.
    EXPECT_TRUE(l->isPaused());
    down();
    back();
    EXPECT_EQ(take(), "");
    scene->addChild(n.get());
    down(1);
    back();
    EXPECT_EQ(take(), "n n");

    // Taken off without cleanup and put back: it hears again.
    n->removeFromParentAndCleanup(false);
    // Leaving without cleanup only silences the listener. It stays registered, so nothing has to
    // be added again when the node returns.
    EXPECT_TRUE(l->isRegistered());
    scene->addChild(n.get());
    down(2);
    EXPECT_EQ(take(), "n");

    // Removed with cleanup: its listeners are gone.
    size_t before = dispatcher().getListenerCount();
    n->removeFromParent();
    EXPECT_FALSE(l->isRegistered());
    EXPECT_FALSE(keys->isRegistered());
    EXPECT_EQ(dispatcher().getListenerCount(), before - 2);
    EXPECT_TRUE(dispatcher().getListenersForTarget(n.get()).empty());

    // A node that dies takes its listeners with it.
    Node* doomed = Layer::create();
    // The reference keeps the listener readable after its node has died. The node itself has no
    // parent and no other owner.
    RefPtr<EventListener> orphan = touchListener("doomed");
    dispatcher().addEventListenerWithSceneGraphPriority(orphan.get(), doomed);
    step();  // the frame's end releases the node
    EXPECT_FALSE(orphan->isRegistered());
    // The link back to the node must be cleared, or a listener that outlives its node would hold a
    // dangling pointer.
    EXPECT_EQ(orphan->getAssociatedNode(), nullptr);
}

TEST_F(EventsTest, AListenerThatOwnsItsNodeCanBeRemoved) {
    // Removing the listener destroys the node, whose destructor calls back in.
    Node* n = Layer::create();
    WeakRef<Node> alive = n;
    auto* l = EventListenerTouchOneByOne::create();
    RefPtr<Node> owned = n;
    // The closure keeps its own reference, so the listener owns the node it is attached to. Once
    // the local reference is dropped and a frame has passed, nothing else keeps the node alive.
    l->onTouchBegan = [owned](Touch*, Event*) { return true; };
    dispatcher().addEventListenerWithSceneGraphPriority(l, n);
    // A second listener on the same node gives the node's destructor something to remove while the
    // first removal is still under way.
    dispatcher().addEventListenerWithSceneGraphPriority(EventListenerKeyboard::create(), n);
    owned.reset();
    step();
    ASSERT_TRUE(alive);
    dispatcher().removeEventListener(l);
    EXPECT_FALSE(alive);
    // Zero shows that the keyboard listener went too, though only the touch listener was removed
    // by hand.
    EXPECT_EQ(dispatcher().getListenerCount(), 0u);
}

TEST_F(EventsTest, ThePushedOverSceneHearsNothingUntilItIsOnTopAgain) {
    Node* under = add(scene, "under");
    listen(under);
    listenKeys(under);
    Scene* top = Scene::create();
    Node* over = add(top, "over");
    listen(over, false);
    listenKeys(over);

    Director::getInstance()->pushScene(top);
    step();
    down(1);
    up(1);
    back();
    // One entry for the touch and one for the key: over does not claim, so the up adds nothing,
    // and under is silent for both.
    EXPECT_EQ(take(), "over over");

    Director::getInstance()->popScene();
    step();
    down(2);
    up(2);
    back();
    EXPECT_EQ(take(), "under under.ended under");
}

TEST_F(EventsTest, TheBackKeyReachesEveryKeyboardListenerOnStage) {
    Node* a = add(scene, "a");
    Node* b = add(a, "b");
    Node* c = add(scene, "c", -1);
    for (Node* n : {a, b, c}) listenKeys(n);
    dispatcher().addEventListenerWithFixedPriority(keyListener("fixed"), 1);
    // Not on stage, disabled, or without a release handler: not called.
    RefPtr<Node> offStage = Layer::create();
    offStage->setName("off");
    listenKeys(offStage.get());
    // This node and pressOnly are the frontmost children, being the last added at z 0. The
    // disabled one must still leave no trace in the log.
    listenKeys(add(scene, "disabled"))->setEnabled(false);
    listenKeys(add(scene, "pressOnly"))->onKeyReleased = nullptr;

    input::backKey();
    // The press goes to every listener before the release goes to any. pressOnly is in the first
    // round but not in the second, as it has no release handler.
    EXPECT_EQ(take(), "pressOnly.down b.down a.down c.down fixed.down b a c fixed");
    dispatcher().dispatchKeyReleased(KeyCode::KEY_MENU);
    EXPECT_EQ(take(), "b.otherkey a.otherkey c.otherkey fixed.otherkey");
}

TEST_F(EventsTest, NothingIsHeardDuringATransitionAndATouchInProgressIsCancelled) {
    Node* old = add(scene, "old");
    listen(old);
    listenKeys(old);
    Scene* next = Scene::create();
    Node* fresh = add(next, "fresh");
    listen(fresh);
    listenKeys(fresh);

    // The old node claims this touch and no up follows, so it is still in progress when the
    // transition starts.
    down(1);
    Director::getInstance()->replaceScene(TransitionFade::create(1.0f, next));
    step();
    ASSERT_FALSE(dispatcher().isEnabled());
    // The claimer is told of the cancel even though the dispatcher is already disabled after this
    // frame; without it the node would wait for an end that cannot reach it.
    EXPECT_EQ(take(), "old old.cancelled");
    down(2);
    up(2);
    back();
    input::touchBegan(3, 5, 5);
    EXPECT_EQ(take(), "");

    // The one-second fade is over after 60 frames, and one more gives the director time to drop
    // the old scene.
    step(61);
    ASSERT_TRUE(dispatcher().isEnabled());
    down(4);
    back();
    EXPECT_EQ(take(), "fresh fresh");
}

TEST_F(EventsTest, WindowPixelsBecomeDesignCoordinatesWithYUp) {
    struct Case {
        const char* label;
        Size frame, design;
        ResolutionPolicy policy;
        Vec2 pixel, expected;
    };
    // Each axis is worked out as (pixel - bar) / scale, and y is then taken from the design
    // height. Twice the pixels: 100 / 2 = 50 and 640 - 200 / 2 = 540. SHOW_ALL uses the smaller
    // scale for both axes: 1280 / 640 = 2 makes the picture 1920 wide, which leaves (2000 - 1920)
    // / 2 = 40 pixels of bar on each side.
    const Case cases[] = {
        {"same size: only y flips", {960, 640}, {960, 640}, ResolutionPolicy::EXACT_FIT, {100, 40}, {100, 600}},
        {"twice the pixels", {1920, 1280}, {960, 640}, ResolutionPolicy::EXACT_FIT, {100, 200}, {50, 540}},
        {"stretched", {1920, 640}, {960, 640}, ResolutionPolicy::EXACT_FIT, {1920, 640}, {960, 0}},
        {"letterboxed left and right", {2000, 1280}, {960, 640}, ResolutionPolicy::SHOW_ALL, {40, 0}, {0, 640}},
        {"letterboxed, far corner", {2000, 1280}, {960, 640}, ResolutionPolicy::SHOW_ALL, {1960, 1280}, {960, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        GLView* view = GLView::create("test");
        view->setFrameSize(c.frame.width, c.frame.height);
        view->setDesignResolutionSize(c.design.width, c.design.height, c.policy);
        Director::getInstance()->setOpenGLView(view);
        Vec2 got = input::windowToDesign(c.pixel.x, c.pixel.y);
        EXPECT_FLOAT_EQ(got.x, c.expected.x);
        EXPECT_FLOAT_EQ(got.y, c.expected.y);
    }

    // The host's touch arrives converted.
    auto* l = listen(add(scene, "n"));
    Vec2 at;
    l->onTouchBegan = [&](Touch* t, Event*) {
        at = t->getLocation();
        return true;
    };
    // Converted with the view of the last case: (100 - 40) / 2 = 30 and 640 - 200 / 2 = 540.
    input::touchBegan(0, 100, 200);
    EXPECT_FLOAT_EQ(at.x, 30);  // the last view: scale 2, 40 pixels of bar on the left
    EXPECT_FLOAT_EQ(at.y, 540);
    input::touchEnded(0, 100, 200);
    EXPECT_EQ(dispatcher().getActiveTouchCount(), 0u);
}

}  // namespace
}  // namespace engine::test
