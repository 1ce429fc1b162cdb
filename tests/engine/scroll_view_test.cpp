/*
 * Drives a scroll view through synthetic touches and stepped frames, and checks the content offset
 * together with the order of the delegate's notifications. Most tests build their view with
 * `addView`, which connects it to the fixture's recorder, then act through `TestDriver` and call
 * `settle` when motion goes on after the release. An offset is where the container's lower left
 * corner stands in the view, so moving on through the content makes it more negative. Setting an
 * offset also notifies, so tests place the content first and clear the recorder before the part
 * they measure.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/events/event_dispatcher.h"
#include "engine/events/event_listener_touch.h"
#include "engine/scene/layer.h"
#include "engine/testing/test_driver.h"
#include "engine/ui/scroll_view.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/pixel_canvas.h"

namespace engine::test {
namespace {

using engine::testing::TestDriver;
using Direction = ScrollView::Direction;

// Records the notifications by name, with the offset at each.
class Recorder : public ScrollViewDelegate {
public:
    void scrollViewDidScroll(ScrollView* v) override { add("scroll", v); }
    void scrollViewDidZoom(ScrollView* v) override { add("zoom", v); }
    void scrollViewScrollingFinished(ScrollView* v) override { add("finished", v); }
    void scrollViewDragMoved(ScrollView* v) override { add("drag", v); }

    // Reads the offset at the moment of the call, so `names[i]` and `offsets[i]` describe the same
    // notification. The fling test relies on this when it uses one index for both.
    void add(const char* what, ScrollView* v) {
        names.push_back(what);
        offsets.push_back(v->getContentOffset());
    }
    int count(const std::string& what) const { return static_cast<int>(std::count(names.begin(), names.end(), what)); }
    std::string joined() const { return joinWords(names); }
    // Both lists must be emptied together, or their indexes no longer match.
    void clear() {
        names.clear();
        offsets.clear();
    }
    std::vector<std::string> names;
    std::vector<Vec2> offsets;
};

class ScrollViewTest : public EngineTest {
protected:
    // A 400 x 300 view at (100, 100) onto a 2000 x 1000 container.
    ScrollView* addView(Direction direction = Direction::HORIZONTAL, bool bounce = false) {
        Node* container = Node::create();
        container->setContentSize({2000, 1000});
        ScrollView* v = ScrollView::create(Size(400, 300), container);
        v->setPosition(100, 100);
        v->setDirection(direction);
        v->setBounceable(bounce);
        v->setDelegate(&rec);
        // Order 5 puts the view above the layer that the touch test adds at 0.
        scene->addChild(v, 5);
        return v;
    }
    // Steps frames until the view is at rest; the number of frames, or -1
    // after `limit`.
    static int settle(ScrollView* v, int limit = 2000) {
        // A frame is stepped before the first look, so a view already at rest gives 1, never 0. A
        // check for more than 0 therefore means that the limit was not reached.
        for (int i = 1; i <= limit; ++i) {
            TestDriver::stepFrames(1);
            // Both states count as motion: letting go of overscrolled content starts an animated
            // return, which `isAnimatingScroll` reports.
            if (!v->isFlinging() && !v->isAnimatingScroll()) return i;
        }
        return -1;
    }
    // Shared by all views of one test. A test that adds several in turn must remove the old one
    // and clear this in between.
    Recorder rec;
};

TEST_F(ScrollViewTest, OffsetLimitsFollowContentViewAndZoom) {
    ScrollView* v = addView();
    EXPECT_EQ(v->getViewSize(), Size(400, 300));
    EXPECT_EQ(v->getContentSize(), Size(2000, 1000));
    EXPECT_EQ(static_cast<Node*>(v)->getContentSize(), Size(400, 300));  // the node's box is the view
    // The smallest offset is view minus content: 400 - 2000 = -1600 and 300 - 1000 = -700.
    EXPECT_EQ(v->minContainerOffset(), Vec2(-1600, -700));
    EXPECT_EQ(v->maxContainerOffset(), Vec2(0, 0));
    v->setContentSize({1000, 200});  // the container's size
    EXPECT_EQ(v->getContainer()->getContentSize(), Size(1000, 200));
    // On the y axis 300 - 200 = 100 is positive, because the content is lower than the view. The
    // -40 set below therefore ends up at 100, while -50 lies within -600..0 and is kept.
    EXPECT_EQ(v->minContainerOffset(), Vec2(-600, 100));
    // Content lower than the view: the top-aligned offset is the only one.
    v->setContentOffset({-50, -40});
    EXPECT_EQ(v->getContentOffset(), Vec2(-50, 100));
    v->setContentSize({2000, 1000});
    v->setZoomScale(2);
    // The limits use the zoomed size, 4000 x 2000, which gives -3600 and -1700.
    EXPECT_EQ(v->minContainerOffset(), Vec2(400 - 4000, 300 - 2000));
}

TEST_F(ScrollViewTest, SetContentOffsetNotifiesDidScrollEveryTime) {
    ScrollView* v = addView();
    v->setContentOffset({-300, 0});
    EXPECT_EQ(v->getContentOffset(), Vec2(-300, 0));
    EXPECT_EQ(v->getContainer()->getPosition(), Vec2(-300, 0));
    // The same offset again still notifies, unlike a touch move that cannot change anything.
    v->setContentOffset({-300, 0});
    EXPECT_EQ(rec.joined(), "scroll scroll");
    // Bouncing off: kept within the limits.
    v->setContentOffset({-5000, 50});
    // Each axis is limited by itself: x rises to its smallest value, y falls to its largest.
    EXPECT_EQ(v->getContentOffset(), Vec2(-1600, 0));
    // Bouncing on: set as given.
    v->setBounceable(true);
    v->setContentOffset({30, 0});
    EXPECT_EQ(v->getContentOffset(), Vec2(30, 0));
    // A jump without animation reports only the scroll; "finished" belongs to motion that comes to
    // an end.
    EXPECT_EQ(rec.count("finished"), 0);
}

TEST_F(ScrollViewTest, AnimatedOffsetScrollsThenFinishesOnceExactlyOnTarget) {
    ScrollView* v = addView();
    v->setContentOffset({-600, 0}, true);
    EXPECT_TRUE(rec.names.empty());  // nothing moves before the next frame
    // More than one frame shows that the offset was animated and did not jump; -1 for never
    // settling fails here too.
    EXPECT_GT(settle(v), 1);
    EXPECT_EQ(v->getContentOffset(), Vec2(-600, 0));
    ASSERT_GE(rec.names.size(), 3u);
    EXPECT_EQ(rec.names.back(), "finished");
    EXPECT_EQ(rec.count("finished"), 1);
    for (size_t i = 0; i + 1 < rec.names.size(); ++i) EXPECT_EQ(rec.names[i], "scroll");
    // The offsets run monotonically to the target.
    for (size_t i = 1; i < rec.offsets.size(); ++i) EXPECT_LE(rec.offsets[i].x, rec.offsets[i - 1].x);
    // Extra frames at rest would reveal a second "finished" that comes late.
    TestDriver::stepFrames(30);
    EXPECT_EQ(rec.count("finished"), 1);
}

TEST_F(ScrollViewTest, DragMovesTheContentWithinTheLimitsAndNotifiesInOrder) {
    ScrollView* v = addView(Direction::HORIZONTAL, false);
    v->setContentOffset({-800, 0});
    rec.clear();
    // Slowly to the left: 5 moves of 20 points, then a still frame.
    TestDriver::touchDown({450, 250});
    // The finger ends at 450 - 100 = 350, so the content goes from -800 to -900. Each move reports
    // the scroll first and then the drag.
    for (int i = 1; i <= 5; ++i) {
        TestDriver::stepFrames(1);
        TestDriver::touchMove({450.0f - 20 * i, 250});
    }
    EXPECT_TRUE(v->isDragging());
    EXPECT_TRUE(v->isTouchMoved());
    EXPECT_EQ(v->getContentOffset(), Vec2(-900, 0));
    EXPECT_EQ(rec.joined(), "scroll drag scroll drag scroll drag scroll drag scroll drag");
    // Far to the right: stops at the largest offset.
    TestDriver::touchMove({2000, 250});
    // The finger moved 1650 points to the right, which would give -900 + 1650 = 750 without the
    // limit.
    EXPECT_EQ(v->getContentOffset(), Vec2(0, 0));
    rec.clear();
    TestDriver::touchMove({2100, 250});  // nothing left to move: no notification
    EXPECT_TRUE(rec.names.empty());
    // The release flings towards the limit it already stands at: at rest at once.
    TestDriver::stepFrames(10);
    TestDriver::touchUp({2100, 250});
    EXPECT_FALSE(v->isDragging());
    EXPECT_FALSE(v->isTouchMoved());
    settle(v);
    // Letting go after a real drag reports the end even when there is no distance left to fling.
    EXPECT_EQ(rec.joined(), "finished");
    EXPECT_EQ(v->getContentOffset(), Vec2(0, 0));
}

TEST_F(ScrollViewTest, FlingDeceleratesEndsOnceAndIsDeterministic) {
    auto runFling = [this](std::vector<Vec2>* offsets) {
        ScrollView* v = addView(Direction::HORIZONTAL, false);
        v->setContentOffset({-100, 0});
        rec.clear();
        TestDriver::drag({450, 250}, {250, 250}, 10);  // 20 points a frame to the left
        EXPECT_TRUE(v->isFlinging());
        // The velocity is in points per frame: 200 points over 10 frames, negative to the left.
        EXPECT_NEAR(v->getFlingVelocity().x, -20, 1e-4);
        // Index of the first notification after the release; what lies before it came from the
        // drag.
        size_t atRelease = rec.names.size();
        int frames = settle(v);
        EXPECT_GT(frames, 10);
        EXPECT_LE(frames, 200);  // the fling ends
        // After the release: did-scroll on every frame, then one finished.
        EXPECT_EQ(rec.names.back(), "finished");
        EXPECT_EQ(rec.count("finished"), 1);
        EXPECT_EQ(rec.count("drag"), 10);
        for (size_t i = atRelease; i + 1 < rec.names.size(); ++i) EXPECT_EQ(rec.names[i], "scroll");
        // Each step is shorter than the one before, in the same direction.
        float lastStep = 1e9f;
        // Starts one later because each step needs the offset before it, and leaves out the last
        // entry, which is "finished" and not a step.
        for (size_t i = atRelease + 1; i + 1 < rec.offsets.size(); ++i) {
            float step = rec.offsets[i - 1].x - rec.offsets[i].x;
            EXPECT_GT(step, 0);
            EXPECT_LT(step, lastStep);
            lastStep = step;
        }
        TestDriver::stepFrames(60);
        EXPECT_EQ(rec.count("finished"), 1);
        offsets->assign(rec.offsets.begin(), rec.offsets.end());
        // The view does not swallow touches, so if it stayed, the second run's drag would move
        // both views and both would report to `rec`.
        v->removeFromParent();
    };
    std::vector<Vec2> first, second;
    runFling(&first);
    runFling(&second);
    EXPECT_EQ(first, second);
    // Two empty runs would also compare equal, and `back()` needs an element. The finger lets go
    // at -100 - 200 = -300.
    ASSERT_FALSE(first.empty());
    // The content travelled beyond where the finger left it.
    EXPECT_LT(first.back().x, -300);
}

TEST_F(ScrollViewTest, FlingStopsAtTheLimitWithoutBounce) {
    ScrollView* v = addView(Direction::HORIZONTAL, false);
    v->setContentOffset({-1500, 0});
    rec.clear();
    // The drag alone covers the 100 points from -1500 to the limit, so the fling must end there
    // without passing it.
    TestDriver::drag({450, 250}, {350, 250}, 5);  // fast towards the smallest offset
    int frames = settle(v);
    EXPECT_GT(frames, 0);
    EXPECT_EQ(v->getContentOffset(), Vec2(-1600, 0));
    EXPECT_EQ(rec.count("finished"), 1);
    EXPECT_EQ(rec.names.back(), "finished");
}

TEST_F(ScrollViewTest, BounceOverscrollsWithResistanceAndEasesBack) {
    ScrollView* v = addView(Direction::HORIZONTAL, true);
    v->setContentOffset({0, 0});
    rec.clear();
    TestDriver::touchDown({300, 250});
    TestDriver::stepFrames(1);
    TestDriver::touchMove({400, 250});
    EXPECT_EQ(v->getContentOffset(), Vec2(50, 0));  // half of the finger's 100 points
    TestDriver::stepFrames(20);                     // held still: no speed left
    TestDriver::touchUp({400, 250});
    // The offset of 50 lies beyond the largest one, 0, so the release starts the way back even
    // without any speed.
    EXPECT_TRUE(v->isAnimatingScroll());
    EXPECT_GT(settle(v), 0);
    EXPECT_EQ(v->getContentOffset(), Vec2(0, 0));
    EXPECT_EQ(rec.count("finished"), 1);
    EXPECT_EQ(rec.names.back(), "finished");

    // A fling past the limit also comes back and ends.
    rec.clear();
    // This adds a "scroll" after the clear, which does no harm since only "finished" is counted
    // below.
    v->setContentOffset({-1550, 0});
    TestDriver::drag({450, 250}, {250, 250}, 5);
    // The limit is 50 points away and the drag is 200 long, so the content is already past -1600
    // at the release.
    int frames = settle(v);
    EXPECT_GT(frames, 0);
    EXPECT_EQ(v->getContentOffset(), Vec2(-1600, 0));
    EXPECT_EQ(rec.count("finished"), 1);
}

TEST_F(ScrollViewTest, CleanTouchesEndsTheDragWithoutAFling) {
    ScrollView* v = addView(Direction::HORIZONTAL, false);
    v->setContentOffset({-800, 0});
    TestDriver::touchDown({450, 250});
    TestDriver::stepFrames(1);
    TestDriver::touchMove({400, 250});
    EXPECT_EQ(v->getContentOffset(), Vec2(-850, 0));
    // The finger is still down here. Its later move and release must neither scroll, fling nor
    // notify.
    v->cleanTouches();
    EXPECT_FALSE(v->isDragging());
    rec.clear();
    TestDriver::stepFrames(1);
    TestDriver::touchMove({300, 250});
    TestDriver::touchUp({300, 250});
    EXPECT_FALSE(v->isFlinging());
    TestDriver::stepFrames(30);
    EXPECT_EQ(v->getContentOffset(), Vec2(-850, 0));
    EXPECT_TRUE(rec.names.empty());
    // The next touch drags again.
    TestDriver::drag({450, 250}, {440, 250}, 1);
    EXPECT_EQ(v->getContentOffset(), Vec2(-860, 0));
}

TEST_F(ScrollViewTest, DirectionLimitsTheMovement) {
    // The finger moves by (-30, -30) in every case, and only the axes the direction allows follow
    // it. Both results lie inside the limits, so clamping plays no part.
    struct Case {
        Direction direction;
        Vec2 expected;
    } cases[] = {{Direction::HORIZONTAL, {-530, -300}},
                 {Direction::VERTICAL, {-500, -330}},
                 {Direction::BOTH, {-530, -330}},
                 {Direction::NONE, {-500, -300}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.direction));
        ScrollView* v = addView(c.direction, false);
        v->setContentOffset({-500, -300});
        rec.clear();
        TestDriver::touchDown({300, 200});
        TestDriver::stepFrames(1);
        TestDriver::touchMove({270, 170});
        EXPECT_EQ(v->getContentOffset(), c.expected);
        TestDriver::touchCancel({270, 170});
        // The next case puts its view in the same place, and this one would take the same touches.
        v->removeFromParent();
    }
    // A purely vertical drag on a horizontal view tells nothing at all.
    ScrollView* v = addView(Direction::HORIZONTAL, false);
    v->setContentOffset({-500, 0});
    rec.clear();
    TestDriver::drag({300, 150}, {300, 350}, 5);
    TestDriver::stepFrames(60);
    EXPECT_EQ(v->getContentOffset(), Vec2(-500, 0));
    // Not even "finished" arrives on release, since the content never moved.
    EXPECT_TRUE(rec.names.empty());
}

TEST_F(ScrollViewTest, TakesTouchesInsideTheViewWithoutSwallowing) {
    Layer* below = Layer::create();
    scene->addChild(below, 0);
    std::vector<std::string> seen;
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](Touch*, Event*) { seen.push_back("below"); return true; };
    Director::getInstance()->getEventDispatcher().addEventListenerWithSceneGraphPriority(l, below);
    ScrollView* v = addView(Direction::HORIZONTAL, false);
    v->setContentOffset({-500, 0});
    TestDriver::touchDown({300, 200});
    EXPECT_TRUE(v->isDragging());
    EXPECT_EQ(seen.size(), 1u);  // the node below heard it too
    TestDriver::touchUp({300, 200});
    // Outside the view (it covers 100..500 x 100..400): not taken.
    TestDriver::touchDown({520, 200});
    // A touch that began outside stays refused, even when it moves into the view afterwards.
    EXPECT_FALSE(v->isDragging());
    TestDriver::touchMove({300, 200});
    TestDriver::touchUp({300, 200});
    EXPECT_EQ(v->getContentOffset(), Vec2(-500, 0));
    // Hidden: not taken.
    v->setVisible(false);
    TestDriver::touchDown({300, 200});
    EXPECT_FALSE(v->isDragging());
    TestDriver::touchUp({300, 200});
}

TEST_F(ScrollViewTest, ATouchStopsAFlingSilently) {
    ScrollView* v = addView(Direction::HORIZONTAL, false);
    v->setContentOffset({-100, 0});
    TestDriver::drag({450, 250}, {250, 250}, 10);
    TestDriver::stepFrames(5);
    ASSERT_TRUE(v->isFlinging());
    rec.clear();
    TestDriver::touchDown({300, 200});
    EXPECT_FALSE(v->isFlinging());
    Vec2 held = v->getContentOffset();
    TestDriver::stepFrames(10);
    EXPECT_EQ(v->getContentOffset(), held);
    // The interrupted fling does not report "finished" either.
    EXPECT_TRUE(rec.names.empty());
    TestDriver::touchUp({300, 200});  // a tap: nothing to finish
    TestDriver::stepFrames(10);
    EXPECT_TRUE(rec.names.empty());
}

TEST_F(ScrollViewTest, ADelegateDestroyedDuringAFlingIsNotToldAnyMore) {
    ScrollView* v = addView(Direction::HORIZONTAL, false);
    v->setContentOffset({-100, 0});
    auto screen = std::make_unique<Recorder>();
    v->setDelegate(screen.get());
    rec.clear();
    TestDriver::drag({450, 250}, {250, 250}, 10);
    ASSERT_TRUE(v->isFlinging());
    EXPECT_GT(screen->count("scroll"), 0);
    screen.reset();
    // Destroying the delegate clears the view's pointer to it, so the remaining frames do not call
    // a dead object.
    EXPECT_EQ(v->getDelegate(), nullptr);
    EXPECT_GT(settle(v), 0);  // the fling runs on to its end with nobody to tell
    EXPECT_TRUE(rec.names.empty());
}

TEST_F(ScrollViewTest, DirectionNoneDuringAFlingEndsIt) {
    ScrollView* v = addView(Direction::HORIZONTAL, false);
    v->setContentOffset({-100, 0});
    TestDriver::drag({450, 250}, {250, 250}, 10);
    TestDriver::stepFrames(2);
    v->setDirection(Direction::NONE);
    rec.clear();
    TestDriver::stepFrames(1);
    EXPECT_FALSE(v->isFlinging());
    // The recorder was cleared after the change of direction, so the end is reported by the next
    // frame, with no further scroll.
    EXPECT_EQ(rec.joined(), "finished");
}

TEST_F(ScrollViewTest, RemovalStopsAFlingAndForgetsTheDrag) {
    // Holds the view across the removals below; otherwise the parent's reference could be the last
    // one.
    RefPtr<ScrollView> v = addView(Direction::HORIZONTAL, false);
    v->setContentOffset({-100, 0});
    TestDriver::drag({450, 250}, {250, 250}, 10);
    ASSERT_TRUE(v->isFlinging());
    v->removeFromParent();  // with cleanup
    EXPECT_FALSE(v->isFlinging());
    scene->addChild(v.get());
    TestDriver::touchDown({300, 200});
    TestDriver::stepFrames(1);
    TestDriver::touchMove({290, 200});
    EXPECT_TRUE(v->isDragging());
    scene->removeChild(v.get(), false);  // off stage in the middle of a drag
    EXPECT_FALSE(v->isDragging());
    TestDriver::touchUp({290, 200});
    scene->addChild(v.get());
    // How far the earlier fling got is not fixed here, so the last drag is checked relative to
    // this offset.
    Vec2 at = v->getContentOffset();
    TestDriver::drag({300, 200}, {280, 200}, 2);
    EXPECT_EQ(v->getContentOffset(), at + Vec2(-20, 0));
}

TEST_F(ScrollViewTest, ZoomNotifiesDidScrollThenDidZoom) {
    ScrollView* v = addView(Direction::BOTH, false);
    v->setContentOffset({-100, -100});
    rec.clear();
    v->setZoomScale(2);
    EXPECT_EQ(rec.joined(), "scroll zoom");
    EXPECT_FLOAT_EQ(v->getZoomScale(), 2);
    // The point under the view's centre stays there.
    EXPECT_EQ(v->getContentOffset(), Vec2(200 - (200 + 100) * 2, 150 - (150 + 100) * 2));
}

TEST_F(ScrollViewTest, ChildrenGoIntoTheContainerAndSubclassesCanFilterTouches) {
    class Picky : public ScrollView {
    public:
        // The view spans y 100..400, so a touch at 150 is inside it but refused, and the base
        // class never sees it.
        bool onTouchBegan(Touch* t, Event* e) override { return t->getLocation().y > 200 && ScrollView::onTouchBegan(t, e); }
    };
    auto* v = new Picky();
    ASSERT_TRUE(v->initWithViewSize(Size(400, 300)));
    v->autorelease();
    v->setPosition(100, 100);
    v->setContentSize({2000, 300});
    v->setDirection(Direction::HORIZONTAL);
    scene->addChild(v);
    Node* child = Node::create();
    v->addChild(child, 3, 77);
    EXPECT_EQ(child->getParent(), v->getContainer());
    EXPECT_EQ(v->getContainer()->getChildByTag(77), child);
    v->removeChild(child);
    EXPECT_EQ(v->getContainer()->getChildrenCount(), 0u);

    TestDriver::drag({300, 150}, {250, 150}, 2);  // refused by the subclass
    EXPECT_EQ(v->getContentOffset(), Vec2(0, 0));
    TestDriver::drag({300, 250}, {250, 250}, 2);
    EXPECT_EQ(v->getContentOffset(), Vec2(-50, 0));
}

TEST_F(ScrollViewTest, ContainerIsPlacedByItsCornerAndReplaceable) {
    ScrollView* v = addView();
    LayerColor* layer = LayerColor::create({255, 0, 0, 0}, 3000, 300);
    layer->setAnchorPoint({0.5f, 0});
    layer->setPosition(1500, 0);
    v->setContainer(layer);
    EXPECT_EQ(v->getContainer(), layer);
    // The layer's position is 1500, but with its anchor in the middle of 3000 points its left
    // corner stands at 0, and that is the offset.
    EXPECT_EQ(v->getContentOffset(), Vec2(0, 0));
    EXPECT_EQ(v->getContentSize(), Size(3000, 300));
    v->setContentOffset({200 - 1500, 0});
    // With the offset at -1300, content x 1500 lies at 200 in the view, half its width; the view
    // itself adds 100.
    EXPECT_EQ(layer->convertToWorldSpace({1500, 0}), Vec2(100 + 200, 100));  // centred in the view
    // Null is ignored and the current container stays.
    v->setContainer(nullptr);
    EXPECT_EQ(v->getContainer(), layer);
}

TEST_F(ScrollViewTest, DrawingIsClippedToTheView) {
    PixelCanvas canvas(32, 32);
    canvas.becomeTheWindow("scroll");
    Node* root = Node::create();
    ScrollView* v = ScrollView::create(Size(10, 10));
    v->setPosition(8, 8);
    root->addChild(v);
    v->addChild(LayerColor::create({255, 0, 0, 255}, 30, 30));  // far bigger than the view
    const Color4B red{255, 0, 0, 255}, black{0, 0, 0, 255};

    canvas.draw(root, black);
    EXPECT_EQ(canvas.at(8, 8), red);
    // The view covers pixels 8 to 17 on both axes, so 17 is the last one inside and 18 the first
    // outside.
    EXPECT_EQ(canvas.at(17, 17), red);
    EXPECT_EQ(canvas.at(18, 10), black);
    EXPECT_EQ(canvas.at(10, 18), black);
    EXPECT_EQ(canvas.at(7, 10), black);
    EXPECT_EQ(canvas.at(25, 25), black);
    // The clip was taken off again after drawing; one left behind would also cut whatever is drawn
    // next.
    EXPECT_EQ(canvas.renderer.getClipDepth(), 0u);

    v->setClippingToBounds(false);
    canvas.draw(root, black);
    // Shows that the layer does reach this pixel, so the black seen there before came from
    // clipping.
    EXPECT_EQ(canvas.at(25, 25), red);
}

}  // namespace
}  // namespace engine::test
