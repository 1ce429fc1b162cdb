/*
 * Makes a finite row of nodes look endless by moving nodes from one end to the other as the scroll
 * offset changes. layOut checks and places the items and sets the two end indices. Each step then
 * takes the direction from the change in offset, tests the end item on that side against its
 * bound, and moves at most one group. The end indices stay neighbours round the ring, so code that
 * changes one must change the other.
 */
#include "widgets/looping_carousel.h"

#include <cmath>

namespace {

// getItems returns a reference, so a row out of range needs an empty list that outlives the call.
const std::vector<engine::RefPtr<engine::Node>> kNoItems;

}  // namespace

engine::LayerColor* LoopingCarousel::createContainer(const engine::Color3B& colour, float height) {
    return engine::LayerColor::create(engine::Color4B{colour.r, colour.g, colour.b, 0},
                                      kContainerWidth, height);
}

void LoopingCarousel::attachContainer(engine::ScrollView* view, engine::Node* container,
                                      float startOffsetX) {
    if (view == nullptr || container == nullptr) return;
    view->setContainer(container);
    view->setContentSize(container->getContentSize());
    view->setDirection(engine::ScrollView::Direction::HORIZONTAL);
    view->setContentOffset(engine::Vec2(startOffsetX, 0), false);
}

int LoopingCarousel::slotCount(float spacing, float windowWidth, bool tablet) {
    // The negated test also refuses NaN. With a pitch of 0 the loop below could not reach its
    // target.
    if (!(spacing > 0)) return 1;
    const float factor = tablet ? 0.5f : 1.0f;
    // For a pitch of 300 and a window of 1000 this is 1600: a phone gets 6 slots (1800), a tablet
    // 11 (150 * 11 = 1650).
    const double needed = static_cast<double>(windowWidth) + 2.0 * spacing;
    int slots = 1;
    while (std::trunc(static_cast<double>(spacing) * slots * factor) < needed) ++slots;
    return slots;
}

int LoopingCarousel::repeatedCount(int n, int atLeast) {
    if (n <= 0) return 0;
    if (atLeast <= n) return n;
    // Rounds up to whole repeats: n 4 and atLeast 10 give 13 / 4 = 3, so 12.
    return (atLeast + n - 1) / n * n;
}

bool LoopingCarousel::layOut(const std::vector<engine::Node*>& items, const Layout& layout) {
    return layOutRows({items}, layout);
}

bool LoopingCarousel::layOutRows(const std::vector<std::vector<engine::Node*>>& newRows,
                                 const Layout& layout) {
    // Comes before the checks, so that a refused layout leaves an empty ring and not the previous
    // one.
    clear();
    if (layout.groupSize != 1 && layout.groupSize != 2) return false;
    if (!(layout.spacing > 0)) return false;
    const size_t n = newRows.empty() ? 0 : newRows.front().size();
    if (n % static_cast<size_t>(layout.groupSize) != 0) return false;
    for (const auto& row : newRows) {
        if (row.size() != n) return false;
        for (const engine::Node* item : row)
            if (item == nullptr) return false;
    }

    spacing = layout.spacing;
    groupSize = layout.groupSize;
    windowWidth = layout.windowWidth;
    bounds = layout.bounds;
    lastOffsetX = layout.offsetX;
    for (const auto& row : newRows) {
        std::vector<engine::RefPtr<engine::Node>>& held = rows.emplace_back();
        held.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            // Integer division puts a pair in one column: with groups of 2, items 4 and 5 both get
            // column 2.
            const float column = static_cast<float>(i / static_cast<size_t>(groupSize));
            row[i]->setPositionX(layout.x0 + column * spacing);
            held.emplace_back(row[i]);
        }
    }
    leftIndex = 0;
    rightIndex = static_cast<int>(n) - 1;
    return true;
}

void LoopingCarousel::clear() {
    rows.clear();
    leftIndex = 0;
    rightIndex = -1;
}

int LoopingCarousel::getItemCount() const {
    return rows.empty() ? 0 : static_cast<int>(rows.front().size());
}

engine::Node* LoopingCarousel::getItem(int index, int row) const {
    if (row < 0 || row >= getRowCount() || index < 0 || index >= getItemCount()) return nullptr;
    return rows[static_cast<size_t>(row)][static_cast<size_t>(index)].get();
}

const std::vector<engine::RefPtr<engine::Node>>& LoopingCarousel::getItems(int row) const {
    if (row < 0 || row >= getRowCount()) return kNoItems;
    return rows[static_cast<size_t>(row)];
}

float LoopingCarousel::step(float offsetX) {
    const float change = offsetX - lastOffsetX;
    if (getItemCount() == 0) return change;
    stepFrom(lastOffsetX, offsetX);
    lastOffsetX = offsetX;
    return change;
}

void LoopingCarousel::stepFrom(float previousOffsetX, float offsetX) {
    const int n = getItemCount();
    if (n == 0) return;
    const float change = offsetX - previousOffsetX;
    const std::vector<engine::RefPtr<engine::Node>>& first = rows.front();
    if (change < 0) {
        // Content moving left: feed the right end.
        const engine::Node* right = first[static_cast<size_t>(rightIndex)].get();
        const float rightX = right->getPositionX();
        // Container x plus offset is x in the view. With a bound of 1200, a right item at 1500 and
        // offset -350 stands at 1150, so the next group goes one pitch behind it.
        if (rightX + offsetX < rightBound(right)) {
            // rightIndex is the last item of its group. With 6 items in pairs, 5 becomes 1: items
            // 0 and 1 move, and leftIndex becomes 2.
            const int newRight = (rightIndex + groupSize) % n;
            moveGroup(newRight - groupSize + 1, rightX + spacing);
            rightIndex = newRight;
            leftIndex = (newRight + 1) % n;
        }
    } else if (change > 0) {
        // Content moving right: feed the left end.
        const engine::Node* left = first[static_cast<size_t>(leftIndex)].get();
        const float leftX = left->getPositionX();
        if (leftX + offsetX > leftBound(left)) {
            // C++ remainders keep the sign, hence the added n: with 6 items in pairs, leftIndex 0
            // gives -2, then 4, and rightIndex becomes 3.
            const int newLeft = ((leftIndex - groupSize) % n + n) % n;
            moveGroup(newLeft, leftX - spacing);
            leftIndex = newLeft;
            rightIndex = (newLeft - 1 + n) % n;
        }
    }
}

float LoopingCarousel::leftBound(const engine::Node* item) const {
    return bounds == Bounds::ITEM_WIDTH ? -item->getContentSize().width : 0.0f;
}

float LoopingCarousel::rightBound(const engine::Node* item) const {
    return bounds == Bounds::ITEM_WIDTH ? windowWidth + item->getContentSize().width : windowWidth;
}

// firstIndex + i needs no wrap, because layOutRows accepts only whole groups and firstIndex is the
// start of one.
void LoopingCarousel::moveGroup(int firstIndex, float x) {
    for (auto& row : rows)
        for (int i = 0; i < groupSize; ++i)
            row[static_cast<size_t>(firstIndex + i)]->setPositionX(x);
}
