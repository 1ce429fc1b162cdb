#pragma once
// The ring behind every endless horizontal carousel: a very wide, invisible
// container inside a horizontal scroll view, a finite list of items laid out
// once at a fixed pitch, and a ring step on every did-scroll that takes the
// item group gone past one end and puts it behind the other end. The ring
// never creates or destroys an item; only x positions change, at most one
// group per step, so a fast fling costs no more than a slow drag.
//
// Items come in groups of 1, or of 2 when two rows share a column (items 2c
// and 2c + 1 form column c and move together, each keeping its own y).
// Several rows of equal length can also move in lock-step: the first row
// decides, the same column moves in every row, and the indices change once.
//
// The carousel is plain state, not a node: its owner creates the items, adds
// them to the container, lays them out here and calls step() from its own
// scroll-view listener. Main thread only.
//
// Use: createContainer + attachContainer, add the items to the container,
// layOut, then step(offset x) on every did-scroll.
#include <vector>

#include "engine/base/geometry.h"
#include "engine/base/ref_ptr.h"
#include "engine/scene/layer.h"
#include "engine/scene/node.h"
#include "engine/ui/scroll_view.h"

class LoopingCarousel {
public:
    // Wide enough for about half a million units of travel each way from the
    // middle before the container's edge stops the scroll view.
    static constexpr float kContainerWidth = 1000000;

    // Where an end item must stand (in view x) before the next group is fed:
    // ITEM_WIDTH: its own content width beyond the window (-w and W + w);
    // WINDOW_EDGES: the window's edges (0 and W).
    enum class Bounds { ITEM_WIDTH, WINDOW_EDGES };

    struct Layout {
        // Container x of group 0; group k stands at x0 + k * spacing.
        float x0 = 0;
        // The pitch between neighbouring groups; must be positive.
        float spacing = 0;
        // 1 or 2.
        int groupSize = 1;
        // W, for the bounds.
        float windowWidth = 0;
        Bounds bounds = Bounds::ITEM_WIDTH;
        // The content offset x at layout time: the first step measures from it.
        float offsetX = 0;
    };

    // The container: a colour layer at opacity 0, kContainerWidth wide and
    // `height` high. Autoreleased.
    static engine::LayerColor* createContainer(const engine::Color3B& colour, float height);
    // Makes `container` the view's container, the content size its size, the
    // direction horizontal, and sets the content offset (startOffsetX, 0)
    // without animation (which notifies did-scroll). Null view or container:
    // nothing happens.
    static void attachContainer(engine::ScrollView* view, engine::Node* container,
                                float startOffsetX);

    // The least i >= 1 with trunc(spacing * i * f) >= W + 2 * spacing, f 0.5
    // on tablets and 1 on phones. 1 for a pitch that is not positive.
    static int slotCount(float spacing, float windowWidth, bool tablet);
    // The least multiple of n that is at least `atLeast` (n itself when
    // `atLeast` <= n); 0 for n <= 0. Item counts that must exceed the slot
    // count ask for slotCount + 1.
    static int repeatedCount(int n, int atLeast);

    LoopingCarousel() = default;

    // Positions the items (group k at x0 + k * spacing, y kept), holds one
    // reference on each, and resets the ring: leftIndex 0, rightIndex n - 1,
    // lastOffsetX = layout.offsetX. False, leaving an empty ring (every step
    // does nothing), for a group size other than 1 or 2, a pitch that is not
    // positive, a null item, rows of unequal length, or a row length that is
    // not a whole number of groups. An empty list is a valid empty ring.
    bool layOut(const std::vector<engine::Node*>& items, const Layout& layout);
    // Rows in lock-step, each row's items in column order.
    bool layOutRows(const std::vector<std::vector<engine::Node*>>& rows, const Layout& layout);
    // Releases the items; every step does nothing afterwards.
    void clear();

    // The ring step for content offset x `offsetX`, measured from
    // lastOffsetX, which then becomes `offsetX`. Returns the change
    // offsetX - lastOffsetX (owners forward it). An empty ring moves nothing
    // and keeps lastOffsetX.
    float step(float offsetX);
    // The same step measured from a last offset the owner keeps itself;
    // lastOffsetX is not touched.
    void stepFrom(float previousOffsetX, float offsetX);

    // --- state
    int getItemCount() const;  // n, per row
    int getRowCount() const { return static_cast<int>(rows.size()); }
    int getGroupSize() const { return groupSize; }
    engine::Node* getItem(int index, int row = 0) const;
    const std::vector<engine::RefPtr<engine::Node>>& getItems(int row = 0) const;
    float getSpacing() const { return spacing; }
    int getLeftIndex() const { return leftIndex; }
    int getRightIndex() const { return rightIndex; }
    float getLastOffsetX() const { return lastOffsetX; }
    void setLastOffsetX(float offsetX) { lastOffsetX = offsetX; }

private:
    float leftBound(const engine::Node* item) const;
    float rightBound(const engine::Node* item) const;
    // Moves group `first` .. first + groupSize - 1 of every row to x.
    void moveGroup(int first, float x);

    std::vector<std::vector<engine::RefPtr<engine::Node>>> rows;
    float spacing = 0;
    int groupSize = 1;
    float windowWidth = 0;
    Bounds bounds = Bounds::ITEM_WIDTH;
    int leftIndex = 0;
    int rightIndex = -1;
    float lastOffsetX = 0;
};
