/*
 * Checks when reference-counted objects die, what weak references read afterwards, and how smart
 * pointer copies and moves change the count, using a flag that a destructor sets to report each
 * death.
 */
#include <gtest/gtest.h>

#include "engine/base/autorelease_pool.h"
#include "engine/base/ref_ptr.h"
#include "engine/core/director.h"
#include "engine/scene/node.h"

namespace engine {
namespace {

struct Tracked : Ref {
    explicit Tracked(bool* dead) : dead_(dead) {}
    ~Tracked() override { *dead_ = true; }
    bool* dead_;
};

TEST(RefTest, AutoreleasedObjectDiesAtTheEndOfTheFrameUnlessRetained) {
    bool keptDead = false, droppedDead = false;
    // kept adds its own reference to the pool's, so the end of the frame takes the count from 2 to
    // 1 instead of to 0.
    RefPtr<Tracked> kept = static_cast<Tracked*>((new Tracked(&keptDead))->autorelease());
    (new Tracked(&droppedDead))->autorelease();
    EXPECT_FALSE(droppedDead);
    Director::getInstance()->step(1.0f / 60);
    EXPECT_TRUE(droppedDead);
    EXPECT_FALSE(keptDead);
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    kept.reset();
    EXPECT_TRUE(keptDead);
    Director::destroyInstance();
}

TEST(RefTest, WeakRefReadsNullOnceTheObjectIsGone) {
    bool dead = false;
    auto* object = new Tracked(&dead);
    WeakRef<Tracked> weak(object);
    WeakRef<Tracked> copy = weak;
    EXPECT_EQ(weak.get(), object);
    object->release();
    EXPECT_TRUE(dead);
    EXPECT_EQ(weak.get(), nullptr);
    EXPECT_EQ(copy.get(), nullptr);
}

TEST(RefTest, RefPtrCopiesAndMovesKeepTheCountRight) {
    Node* node = Node::create();
    {
        RefPtr<Node> a = node;
        RefPtr<Node> b = a;
        // The move hands a's reference to c without adding one, so a is left empty and the count
        // stays 3.
        RefPtr<Node> c = std::move(a);
        EXPECT_EQ(node->getReferenceCount(), 3u);  // pool + b + c
        EXPECT_FALSE(a);
    }
    EXPECT_EQ(node->getReferenceCount(), 1u);
    Director::destroyInstance();
}

}  // namespace
}  // namespace engine
