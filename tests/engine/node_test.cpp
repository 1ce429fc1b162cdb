/*
 * Checks the scene tree: child order, lookup, enter and exit events, transforms, opacity and
 * ownership. Created nodes hang on a reference that the next step drops, so a test attaches them
 * to a parent before stepping, and steps on purpose when the parent must be the sole owner. The
 * last test uses nodes that run a hook while leaving or being cleaned up, to change the child list
 * in the middle of a removal or a walk.
 */
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/scene/layer.h"
#include "engine/scene/node.h"
#include "tests/engine/engine_fixture.h"

namespace engine::test {
namespace {

using NodeTest = EngineTest;

// The result is not yet owned by anyone lasting: add it to a parent before the next step.
Node* named(const std::string& name) {
    Node* n = Node::create();
    n->setName(name);
    return n;
}

// Joins the names in child order, so with one-letter names a whole ordering is compared as one
// short string.
std::string order(const Node* parent) {
    std::string out;
    for (Node* c : parent->getChildren()) out += c->getName();
    return out;
}

TEST_F(NodeTest, ChildrenAreOrderedByZThenInsertion) {
    Node* parent = Node::create();
    parent->addChild(named("a"), 1);
    parent->addChild(named("b"), -1);
    parent->addChild(named("c"), 1);
    parent->addChild(named("d"), 0);
    // Sorted by z this is b at -1, d at 0, then a and c at 1 in the order they were added.
    EXPECT_EQ(order(parent), "bdac");
    parent->reorderChild(parent->getChildByName("a"), 1);  // same z again: now the latest
    EXPECT_EQ(order(parent), "bdca");
    // Changing z on the child itself must also move it in its parent's list: 5 puts b behind the
    // two at 1.
    parent->getChildByName("b")->setLocalZOrder(5);
    EXPECT_EQ(order(parent), "dcab");
}

TEST_F(NodeTest, LookupByTagAndNameAmongDirectChildrenOnly) {
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child, 0, 7);
    child->addChild(Node::create(), 0, 8);
    parent->addChild(named("x"));
    EXPECT_EQ(parent->getChildByTag(7), child);
    EXPECT_EQ(parent->getChildByTag(8), nullptr);
    EXPECT_EQ(parent->getChildByName("x")->getParent(), parent);
    parent->removeChildByTag(7);
    EXPECT_EQ(parent->getChildByTag(7), nullptr);
    // Reading the removed child is valid only because no step has run since it was created, so the
    // creator's reference still holds it.
    EXPECT_EQ(child->getParent(), nullptr);
}

TEST_F(NodeTest, EnterAndExitReachTheWholeSubtree) {
    // Logs before the base call on entering and after it on leaving. The base call passes the
    // event to the children, so the parent's lines enclose the child's.
    struct Probe : Node {
        std::vector<std::string>* log;
        void onEnter() override { log->push_back("enter " + getName()); Node::onEnter(); }
        void onExit() override { Node::onExit(); log->push_back("exit " + getName()); }
    };
    std::vector<std::string> log;
    auto make = [&](const char* name) {
        auto* p = new Probe();
        p->log = &log;
        p->setName(name);
        // Gives up the reference that new created; from here the parent's reference is what keeps
        // the node alive past the next step.
        p->autorelease();
        return p;
    };
    Probe* parent = make("parent");
    parent->addChild(make("child"));
    scene->addChild(parent);
    EXPECT_TRUE(parent->getChildByName("child")->isRunning());
    parent->removeFromParent();
    EXPECT_EQ(log, (std::vector<std::string>{"enter parent", "enter child", "exit child", "exit parent"}));
}

TEST_F(NodeTest, TransformsPlaceTheAnchorAtThePosition) {
    Node* parent = Node::create();
    parent->setPosition(100, 50);
    parent->setScale(2);
    Node* child = Node::create();
    child->setContentSize({40, 20});
    child->setAnchorPoint({0.5f, 0.5f});
    child->setPosition(10, 10);
    parent->addChild(child);

    Rect box = child->getBoundingBox();
    // The anchor lies at half of 40 by 20, which is (20, 10), so the corner is (10 - 20, 10 - 10)
    // and the size stays unscaled in parent space.
    EXPECT_EQ(box, Rect(-10, 0, 40, 20));
    // The child's lower-left corner: parent space (-10, 0), world (100 - 20, 50).
    Vec2 world = child->convertToWorldSpace({0, 0});
    EXPECT_FLOAT_EQ(world.x, 80);
    EXPECT_FLOAT_EQ(world.y, 50);
    Vec2 back = child->convertToNodeSpace(world);
    EXPECT_NEAR(back.x, 0, 1e-4);
    EXPECT_NEAR(back.y, 0, 1e-4);
    // The AR variant measures from the anchor instead of the corner, and (20, 10) is the anchor
    // itself, hence zero.
    EXPECT_EQ(child->convertToNodeSpaceAR(child->convertToWorldSpace({20, 10})), Vec2(0, 0));
}

TEST_F(NodeTest, LayersIgnoreTheirAnchorUnlessToldOtherwise) {
    Layer* layer = Layer::create();
    layer->setContentSize({100, 100});
    layer->setPosition(10, 10);
    EXPECT_EQ(layer->getBoundingBox().origin, Vec2(10, 10));
    layer->setIgnoreAnchorPointForPosition(false);
    // With the anchor in use, half the size is taken off the position: 10 - 50 = -40 on both axes.
    EXPECT_EQ(layer->getBoundingBox().origin, Vec2(-40, -40));
}

TEST_F(NodeTest, CascadedOpacityMultipliesDownTheTree) {
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    parent->setOpacity(128);
    child->setOpacity(128);
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
    parent->setCascadeOpacityEnabled(true);
    // 128 * 128 / 255 is about 64.25, shown as 64. Before cascading was enabled the child showed
    // its own 128.
    EXPECT_EQ(child->getDisplayedOpacity(), 64);
}

TEST_F(NodeTest, RemovedChildIsReleasedAndParentKeepsNoDanglingPointer) {
    Node* parent = Node::create();
    scene->addChild(parent);
    // A weak reference does not keep the node alive and turns false once it is destroyed, which
    // lets the test see the release.
    WeakRef<Node> child = Node::create();
    parent->addChild(child.get());
    step();  // drains the creator's reference: the parent owns the child now
    ASSERT_TRUE(child);
    parent->removeChild(child.get());
    EXPECT_FALSE(child);
    EXPECT_EQ(parent->getChildrenCount(), 0u);
}

// Runs a hook (once) when it leaves the stage or is cleaned up.
struct Hooked : Node {
    std::function<void()> onExitHook, onCleanupHook;
    static Hooked* make(const std::string& name) {
        auto* n = new Hooked();
        n->setName(name);
        n->autorelease();
        return n;
    }
    void onExit() override {
        Node::onExit();
        // The hook is moved out of the node before it runs. A nested exit then finds the slot
        // empty, and the closure survives even if it causes the node's destruction. Nothing may
        // touch the node after this call.
        if (auto hook = std::exchange(onExitHook, nullptr)) hook();
    }
    void cleanup() override {
        Node::cleanup();
        if (auto hook = std::exchange(onCleanupHook, nullptr)) hook();
    }
};

TEST_F(NodeTest, ChildrenMayRemoveTheirSiblingsWhileTheyAreRemovedOrCleanedUp) {
    struct Case {
        const char* label;
        bool inCleanup;       // the hook runs in b's cleanup, else in its onExit
        const char* removes;  // b's siblings (or b itself) that the hook removes
        // Names of the children expected afterwards, with b gone as well as those the hook
        // removed.
        const char* left;
    } cases[] = {
        {"leaving, removes the one before", false, "a", "cd"},
        {"leaving, removes those after", false, "cd", "a"},
        {"leaving, removes itself", false, "b", "acd"},
        {"cleaned up, removes the one before", true, "a", "cd"},
        {"cleaned up, removes those after", true, "cd", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Node* parent = Node::create();
        scene->addChild(parent);
        Hooked* b = Hooked::make("b");
        // The cast is needed because a braced list in a range-for must hold a single type. All get
        // the same z, so they stand in the order a, b, c, d.
        for (Node* n : {named("a"), static_cast<Node*>(b), named("c"), named("d")}) parent->addChild(n);
        // Names are copied into the closure, and the parent pointer is held by value, so the hook
        // depends on no loop variable.
        std::function<void()> hook = [parent, names = std::string(c.removes)] {
            for (char name : names) parent->removeChild(parent->getChildByName(std::string(1, name)), false);
        };
        (c.inCleanup ? b->onCleanupHook : b->onExitHook) = hook;
        step();  // only the parent holds the children now
        // Taken while b still lives; after the removal the raw pointer b dangles and only this may
        // be asked.
        WeakRef<Node> gone = b;
        parent->removeChild(b);
        EXPECT_EQ(order(parent), c.left);
        EXPECT_FALSE(gone);
        // The survivors must not have been taken off the stage by the nested removals.
        for (Node* n : parent->getChildren()) EXPECT_TRUE(n->isRunning());
        parent->removeFromParent();
    }

    // A cleanup that walks the children while one of them removes the others.
    Node* parent = Node::create();
    scene->addChild(parent);
    Hooked* first = Hooked::make("a");
    parent->addChild(first);
    parent->addChild(named("b"));
    parent->addChild(named("c"));
    first->onCleanupHook = [parent] {
        parent->removeChild(parent->getChildByName("b"), false);
        parent->removeChild(parent->getChildByName("c"), false);
    };
    // Leaves the parent as sole owner, so the hook really destroys b and c while the cleanup below
    // has yet to reach them.
    step();
    parent->cleanup();
    EXPECT_EQ(order(parent), "a");
}

}  // namespace
}  // namespace engine::test
