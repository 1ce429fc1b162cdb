// The ring of the endless carousels: long drags and flings through a real
// scroll view (checked on every notification), the exact moves at the ends
// of the ring, and the container and count helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/scene/layer.h"
#include "engine/scene/node.h"
#include "engine/testing/test_driver.h"
#include "engine/ui/scroll_view.h"
#include "tests/engine/engine_fixture.h"
#include "widgets/looping_carousel.h"

namespace {

using engine::Node;
using engine::ScrollView;
using engine::Vec2;
using engine::testing::TestDriver;

constexpr float kWindow = 960, kViewHeight = 300, kSpacing = 300, kItemWidth = 200;
constexpr float kStart = -500000;

// Walks the ring from leftIndex to rightIndex: every group one pitch right of
// the previous one, both items of a group at the same x, every item at its
// row's y; the ends meet ((right + 1) mod n = left).
void expectRingIntact(const LoopingCarousel& ring, const std::vector<float>& rowYs) {
    const int n = ring.getItemCount(), g = ring.getGroupSize();
    ASSERT_GT(n, 0);
    EXPECT_EQ((ring.getRightIndex() + 1) % n, ring.getLeftIndex());
    const float leftX = ring.getItem(ring.getLeftIndex())->getPositionX();
    for (int k = 0; k < n / g; ++k) {
        const int first = (ring.getLeftIndex() + k * g) % n;
        for (int row = 0; row < ring.getRowCount(); ++row)
            for (int i = 0; i < g; ++i) {
                const Node* item = ring.getItem(first + i, row);
                EXPECT_EQ(item->getPositionX(), leftX + static_cast<float>(k) * kSpacing)
                    << "group " << k << " item " << first + i << " row " << row;
                EXPECT_EQ(item->getPositionY(), rowYs[static_cast<size_t>(row * g + i)]);
            }
    }
}

std::vector<float> positionsX(const LoopingCarousel& ring) {
    std::vector<float> xs;
    for (int row = 0; row < ring.getRowCount(); ++row)
        for (const auto& item : ring.getItems(row)) xs.push_back(item->getPositionX());
    return xs;
}

// A carousel as the screens build it: a 960 x 300 view at the window's
// left edge, the wide container started at -500000, items 200 wide with the
// first group's centre half a pitch in, and a listener that runs the ring
// step on every did-scroll and checks the view stays covered.
class LoopingCarouselDragTest : public engine::test::EngineTest, public engine::ScrollViewDelegate {
protected:
    void build(int groupSize, int rowCount, int columns) {
        view = ScrollView::create(engine::Size(kWindow, kViewHeight));
        view->setBounceable(false);
        scene->addChild(view);
        container = LoopingCarousel::createContainer(engine::Color3B::RED, kViewHeight);
        LoopingCarousel::attachContainer(view, container, kStart);
        std::vector<std::vector<Node*>> rows(static_cast<size_t>(rowCount));
        for (int i = 0; i < rowCount * groupSize; ++i) rowYs.push_back(40.0f + 100.0f * static_cast<float>(i));
        for (int row = 0; row < rowCount; ++row)
            for (int j = 0; j < columns * groupSize; ++j) {
                Node* item = Node::create();
                item->setContentSize({kItemWidth, 80});
                item->setPositionY(rowYs[static_cast<size_t>(row * groupSize + j % groupSize)]);
                container->addChild(item, 100);
                rows[static_cast<size_t>(row)].push_back(item);
                created.push_back(item);
            }
        ASSERT_TRUE(ring.layOutRows(rows, {.x0 = 500000 + kSpacing / 2,
                                           .spacing = kSpacing,
                                           .groupSize = groupSize,
                                           .windowWidth = kWindow,
                                           .offsetX = view->getContentOffset().x}));
        view->setDelegate(this);
    }

    void scrollViewDidScroll(ScrollView* v) override {
        const float off = v->getContentOffset().x;
        travel += std::abs(off - ring.getLastOffsetX());
        const std::vector<float> before = positionsX(ring);
        ring.step(off);
        const std::vector<float> after = positionsX(ring);
        int moved = 0;
        for (size_t i = 0; i < before.size(); ++i) moved += before[i] != after[i];
        EXPECT_LE(moved, ring.getGroupSize() * ring.getRowCount()) << "more than one group at offset " << off;
        if (!checkCoverage) return;
        const float leftEnd = ring.getItem(ring.getLeftIndex())->getPositionX() + off;
        const float rightEnd = ring.getItem(ring.getRightIndex())->getPositionX() + off;
        EXPECT_LE(leftEnd, kSpacing / 2) << "gap at the left edge, offset " << off;
        EXPECT_GE(rightEnd, kWindow - kSpacing / 2) << "gap at the right edge, offset " << off;
        ++notifications;
    }

    ScrollView* view = nullptr;
    engine::LayerColor* container = nullptr;
    LoopingCarousel ring;
    std::vector<Node*> created;
    std::vector<float> rowYs;
    int notifications = 0;
    float travel = 0;
    // Off where a jump passes more than one group: one group per notification.
    bool checkCoverage = true;
};

struct DragCase {
    const char* name;
    int groupSize;
    int rows;
    // Finger movements in x, each a drag over 40 frames followed by its fling.
    std::vector<float> drags;
};

class LoopingCarouselDragCases : public LoopingCarouselDragTest,
                                 public ::testing::WithParamInterface<DragCase> {};

TEST_P(LoopingCarouselDragCases, LongTravelKeepsTheViewCoveredWithTheSameItems) {
    const DragCase& c = GetParam();
    // Six columns: 1800 units, a little more than the 960 window plus an
    // item beyond each side, so every group goes round the ring.
    build(c.groupSize, c.rows, 6);
    const size_t children = container->getChildrenCount();
    for (float dx : c.drags) {
        const float from = dx < 0 ? 900 : 60;
        TestDriver::drag({from, 150}, {from + dx, 150}, 40);
        TestDriver::stepFrames(600);
        ASSERT_FALSE(view->isFlinging());
    }
    EXPECT_GT(notifications, 100);
    // More than the ring's length: groups went round.
    EXPECT_GT(travel, 1800.0f);
    expectRingIntact(ring, rowYs);
    EXPECT_EQ(container->getChildrenCount(), children);
    std::vector<Node*> held;
    for (int row = 0; row < ring.getRowCount(); ++row)
        for (const auto& item : ring.getItems(row)) held.push_back(item.get());
    EXPECT_EQ(held, created);
    for (Node* item : created) EXPECT_EQ(item->getParent(), container);
}

INSTANTIATE_TEST_SUITE_P(
    Drags, LoopingCarouselDragCases,
    ::testing::Values(DragCase{"SingleLeft", 1, 1, {-800, -800, -800}},
                      DragCase{"SingleRight", 1, 1, {800, 800, 800}},
                      DragCase{"PairsLeft", 2, 1, {-800, -800, -800}},
                      DragCase{"PairsRight", 2, 1, {800, 800, 800}},
                      DragCase{"SingleBackAndForth", 1, 1, {-800, -800, 800, 800, 800, -800, -800}},
                      DragCase{"PairsBackAndForth", 2, 1, {800, 800, -800, -800, -800, 800, 800}},
                      DragCase{"RowsInLockStep", 1, 3, {-800, -800, -800, 800, 800, 800, 800}}),
    [](const ::testing::TestParamInfo<DragCase>& info) { return std::string(info.param.name); });

TEST_F(LoopingCarouselDragTest, SetContentOffsetRunsTheRingStep) {
    build(2, 1, 6);
    checkCoverage = false;
    // The last column's centre 150 + 5 * 300 = 1650 in; 1500 further left it
    // stands at 150, inside the window plus an item: the first column follows.
    view->setContentOffset(Vec2(kStart - 1500, 0), false);
    EXPECT_EQ(ring.getRightIndex(), 1);
    EXPECT_EQ(ring.getLeftIndex(), 2);
    const float lastColumnX = 500000 + kSpacing / 2 + 5 * kSpacing;
    EXPECT_EQ(ring.getItem(0)->getPositionX(), lastColumnX + kSpacing);
    EXPECT_EQ(ring.getItem(1)->getPositionX(), lastColumnX + kSpacing);
    EXPECT_EQ(ring.getLastOffsetX(), kStart - 1500);
    // The same offset again notifies too, but nothing moved, so nothing moves.
    const std::vector<float> xs = positionsX(ring);
    view->setContentOffset(Vec2(kStart - 1500, 0), false);
    EXPECT_EQ(positionsX(ring), xs);
    expectRingIntact(ring, rowYs);
}

// --- the exact moves at the ends, stepped by hand on a bare container

// F feeds the right end (content moving left), B the left end.
struct EndCase {
    const char* name;
    int groupSize;
    int n;
    std::string ops;
    std::vector<int> lastMoved;  // items moved by the last op
    int leftIndex, rightIndex;
};

class LoopingCarouselEndCases : public ::testing::TestWithParam<EndCase> {
protected:
    // Drains the nodes the case made.
    void TearDown() override { engine::Director::destroyInstance(); }
};

TEST_P(LoopingCarouselEndCases, MovesTheGroupBehindTheOtherEnd) {
    const EndCase& c = GetParam();
    // Not on stage: the ring only moves nodes.
    std::vector<engine::RefPtr<Node>> nodes;
    std::vector<Node*> items;
    std::vector<float> ys;
    for (int i = 0; i < c.n; ++i) {
        nodes.emplace_back(Node::create());
        nodes.back()->setContentSize({kItemWidth, 80});
        nodes.back()->setPositionY(static_cast<float>(10 + i % c.groupSize * 100));
        items.push_back(nodes.back().get());
    }
    for (int i = 0; i < c.groupSize; ++i) ys.push_back(static_cast<float>(10 + i * 100));
    LoopingCarousel ring;
    ASSERT_TRUE(ring.layOut(items, {.x0 = 1000, .spacing = kSpacing, .groupSize = c.groupSize,
                                    .windowWidth = kWindow, .offsetX = 0}));
    std::vector<float> before;
    for (char op : c.ops) {
        before = positionsX(ring);
        const float last = ring.getLastOffsetX();
        if (op == 'F') {
            const float rightX = ring.getItem(ring.getRightIndex())->getPositionX();
            ring.step(std::min(last - 1, kWindow + kItemWidth - rightX - 1));
        } else {
            const float leftX = ring.getItem(ring.getLeftIndex())->getPositionX();
            ring.step(std::max(last + 1, -kItemWidth - leftX + 1));
        }
        expectRingIntact(ring, ys);
    }
    const std::vector<float> after = positionsX(ring);
    std::vector<int> moved;
    for (int i = 0; i < c.n; ++i)
        if (before[static_cast<size_t>(i)] != after[static_cast<size_t>(i)]) moved.push_back(i);
    EXPECT_EQ(moved, c.lastMoved);
    EXPECT_EQ(ring.getLeftIndex(), c.leftIndex);
    EXPECT_EQ(ring.getRightIndex(), c.rightIndex);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, LoopingCarouselEndCases,
    ::testing::Values(EndCase{"SinglePastLastFeedsItemZero", 1, 6, "F", {0}, 1, 0},
                      EndCase{"SingleLeftZeroBringsLastInFront", 1, 6, "B", {5}, 5, 4},
                      EndCase{"SingleRightAtNMinus2FeedsLast", 1, 6, "BF", {5}, 0, 5},
                      EndCase{"SingleLeftOneBringsZeroBack", 1, 6, "FB", {0}, 0, 5},
                      EndCase{"SingleAllTheWayRound", 1, 6, "FFFFFF", {5}, 0, 5},
                      EndCase{"PairPastLastFeedsFirstColumn", 2, 8, "F", {0, 1}, 2, 1},
                      EndCase{"PairLeftZeroBringsLastColumnInFront", 2, 8, "B", {6, 7}, 6, 5},
                      EndCase{"PairRightAtNMinus3FeedsLastColumn", 2, 8, "BF", {6, 7}, 0, 7},
                      EndCase{"OneGroupJumpsPastItself", 1, 1, "F", {0}, 0, 0}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

class LoopingCarouselTest : public ::testing::Test {
protected:
    void TearDown() override { engine::Director::destroyInstance(); }
};

TEST_F(LoopingCarouselTest, RefusedLayoutsLeaveAnEmptyRingThatNeverMoves) {
    engine::RefPtr<Node> a(Node::create()), b(Node::create()), c(Node::create());
    a->setPositionX(7);
    const LoopingCarousel::Layout ok{.x0 = 0, .spacing = 100, .groupSize = 1, .windowWidth = 500};
    struct Case {
        const char* name;
        std::vector<std::vector<Node*>> rows;
        LoopingCarousel::Layout layout;
    };
    LoopingCarousel::Layout three = ok, flat = ok, pairs = ok;
    three.groupSize = 3;
    flat.spacing = 0;
    pairs.groupSize = 2;
    const std::vector<Case> cases = {
        {"group of three", {{a.get(), b.get(), c.get()}}, three},
        {"no pitch", {{a.get()}}, flat},
        {"odd count in pairs", {{a.get(), b.get(), c.get()}}, pairs},
        {"rows of unequal length", {{a.get(), b.get()}, {c.get()}}, ok},
        {"null item", {{a.get(), nullptr}}, ok},
    };
    for (const Case& k : cases) {
        LoopingCarousel ring;
        EXPECT_FALSE(ring.layOutRows(k.rows, k.layout)) << k.name;
        EXPECT_EQ(ring.getItemCount(), 0) << k.name;
        EXPECT_EQ(ring.getItem(0), nullptr) << k.name;
        EXPECT_TRUE(ring.getItems().empty()) << k.name;
        EXPECT_EQ(ring.step(-100000), -100000) << k.name;
        ring.stepFrom(0, 100000);
        EXPECT_EQ(ring.getLastOffsetX(), 0) << k.name;
        EXPECT_EQ(a->getPositionX(), 7) << k.name;
    }
    LoopingCarousel empty;
    EXPECT_TRUE(empty.layOut({}, ok));
    EXPECT_EQ(empty.step(-50), -50);
}

TEST_F(LoopingCarouselTest, SlotAndItemCounts) {
    struct Case {
        float spacing, window;
        bool tablet;
        int slots;
    };
    // Doors and shelves on a 1136 phone, shelves on a 2048 tablet.
    for (const Case& c : {Case{400, 1136, false, 5}, Case{240, 1136, false, 7}, Case{390, 2048, true, 15},
                          Case{840, 2048, true, 9}, Case{0, 1136, false, 1}})
        EXPECT_EQ(LoopingCarousel::slotCount(c.spacing, c.window, c.tablet), c.slots)
            << c.spacing << " " << c.window;
    EXPECT_EQ(LoopingCarousel::repeatedCount(3, 5 + 1), 6);  // three series, doors exceed 5 slots
    EXPECT_EQ(LoopingCarousel::repeatedCount(3, 7), 9);
    EXPECT_EQ(LoopingCarousel::repeatedCount(10, 15), 20);
    EXPECT_EQ(LoopingCarousel::repeatedCount(8, 3), 8);
    EXPECT_EQ(LoopingCarousel::repeatedCount(0, 7), 0);
}

class LoopingCarouselContainerTest : public engine::test::EngineTest, public engine::ScrollViewDelegate {
protected:
    void scrollViewDidScroll(ScrollView* v) override { offsets.push_back(v->getContentOffset().x); }
    std::vector<float> offsets;
};

TEST_F(LoopingCarouselContainerTest, AttachMakesAWideInvisibleHorizontalContent) {
    ScrollView* view = ScrollView::create(engine::Size(kWindow, kViewHeight));
    view->setDelegate(this);
    scene->addChild(view);
    engine::LayerColor* container = LoopingCarousel::createContainer({200, 0, 0}, kViewHeight);
    EXPECT_EQ(container->getColor(), (engine::Color3B{200, 0, 0}));
    EXPECT_EQ(container->getOpacity(), 0);
    LoopingCarousel::attachContainer(view, container, kWindow / 2 - 500000);
    EXPECT_EQ(view->getContainer(), container);
    EXPECT_EQ(view->getContentSize().width, LoopingCarousel::kContainerWidth);
    EXPECT_EQ(view->getContentSize().height, kViewHeight);
    EXPECT_EQ(view->getDirection(), ScrollView::Direction::HORIZONTAL);
    EXPECT_EQ(offsets, std::vector<float>{kWindow / 2 - 500000});
    LoopingCarousel::attachContainer(nullptr, container, 0);
    LoopingCarousel::attachContainer(view, nullptr, 0);
    EXPECT_EQ(view->getContainer(), container);
}

}  // namespace
