/*
 * Fills a scrolling row with thumbnails, repeats them so that it can loop, and keeps just the
 * groups on the window visible. setBookContents() makes the sprites and lets the ring place them;
 * each scroll step then goes through checkSpritePosition(), where the ring carries groups from one
 * end to the other and the visible run is adjusted. A group is one column: two thumbnails on
 * tablets, one on phones. The ring's indices, shownFirst and shownLast all refer to plainItems, so
 * the ring and that list must have the same length and order.
 */
#include "screens/children/book_shelf_scroll_layer.h"

#include <cstdio>
#include <string>

#include "app/app_host.h"
#include "app/ui_layout.h"
#include "engine/base/ref.h"
#include "engine/core/director.h"
#include "net/download_manager.h"
#include "net/records/book_info.h"
#include "services/data_manager.h"
#include "widgets/tp_image_sprite.h"

namespace {

constexpr char kBookPlaceholder[] = "main/ehon_icon.png";
constexpr char kEmptyPlaceholder[] = "main/tappol_icon.png";
constexpr char kStoredFolder[] = "cached_others/";
constexpr engine::Color3B kContainerColour{255, 0, 0};

using ui_layout::tabletLayout;

using ui_layout::uiPicture;

std::string storedFolder() {
    AppHost* host = AppHost::getInstance();
    return (host ? host->getResPath() : std::string()) + kStoredFolder;
}

// The key under which a book's visibility is stored; BookShelfLayer builds its play list with the
// same one.
std::string shownKey(int bookId) {
    char key[32];
    std::snprintf(key, sizeof key, "book_%d", bookId);
    return key;
}

}  // namespace

BookShelfScrollLayer* BookShelfScrollLayer::createShelfScrollLayer(JsonArray books) {
    return engine::createAutoreleased<BookShelfScrollLayer, JsonArray>(&BookShelfScrollLayer::initShelfScrollLayer,
                                                                       std::move(books));
}

bool BookShelfScrollLayer::initShelfScrollLayer(JsonArray books) {
    const engine::Size window = engine::Director::getInstance()->getWinSize();
    const int layout = tabletLayout() ? 0 : 1;
    const engine::Size view(window.width, window.height * kViewHeightShare[layout]);
    if (!initWithViewSize(view)) return false;
    // The container must exist before setBookContents(), which adds the thumbnails to it. It is
    // attached with its middle at the middle of the window, leaving equal room on both sides.
    container = LoopingCarousel::createContainer(kContainerColour, view.height);
    LoopingCarousel::attachContainer(this, container.get(), window.width / 2 - LoopingCarousel::kContainerWidth / 2);
    setBookContents(std::move(books));
    return true;
}

void BookShelfScrollLayer::setBookContents(JsonArray books) {
    const bool tablet = tabletLayout();
    const float windowWidth = engine::Director::getInstance()->getWinSize().width;
    const float containerWidth = container ? container->getContentSize().width : LoopingCarousel::kContainerWidth;
    // The old sprites leave the container here but stay referenced by items until keepItems()
    // replaces the list.
    if (container) container->removeAllChildren();

    // The shown books: those the parents have not hidden, looked up in one read.
    std::vector<JsonValue> shown;
    {
        DataManager* data = DataManager::getInstance();
        const engine::ValueDict settings = data->getDirectory();
        for (const JsonValue& book : books) {
            if (data->getBoolData(settings, shownKey(BookInfo(book).id()), true)) shown.push_back(book);
        }
    }
    JsonObject placeholder;
    placeholder.set("id", kPlaceholderTag);
    // Guarantees at least one entry, which the remainder by count below relies on. On a tablet the
    // next step adds a second placeholder, so both rows are filled.
    if (shown.empty()) shown.emplace_back(placeholder);
    // Two rows move as columns: an odd list gets a placeholder under its last book.
    if (tablet && shown.size() % 2 != 0) shown.emplace_back(placeholder);

    const float spacing = kSpacing[tablet ? 0 : 1];
    const int slots = LoopingCarousel::slotCount(spacing, windowWidth, tablet);
    const int count = static_cast<int>(shown.size());
    // A list that fills less than half the slots stands still. With 10 slots, 5 entries loop and 4
    // do not.
    looping = count >= slots / 2;
    setDirection(looping ? Direction::HORIZONTAL : Direction::NONE);
    const int laidOut = looping ? LoopingCarousel::repeatedCount(count, slots) : count;

    std::vector<engine::RefPtr<TPImageSprite>> made;
    std::vector<engine::Node*> nodes;
    made.reserve(static_cast<size_t>(laidOut));
    nodes.reserve(static_cast<size_t>(laidOut));
    for (int j = 0; j < laidOut; ++j) {
        // Copies of a book share its index and so its tag: with 5 entries, the sprites at 2 and 7
        // are both book 2.
        const int index = j % count;
        const JsonValue& entry = shown[static_cast<size_t>(index)];
        TPImageSprite* thumbnail = nullptr;
        if (BookInfo(entry).id() == kPlaceholderTag) {
            thumbnail = TPImageSprite::create(uiPicture(kEmptyPlaceholder).c_str());
            thumbnail->loadImageWithURLString("");
            thumbnail->setTag(kPlaceholderTag);
        } else {
            thumbnail = TPImageSprite::create(uiPicture(kBookPlaceholder).c_str());
            // Placeholders are added after the books and so shift no index. The tag is therefore
            // the book's place in the play list too.
            thumbnail->setTag(index);
            thumbnail->setBookInfo(entry.asObject());
            thumbnail->loadImageWithURLString(BookInfo(entry).thumbnail().c_str());
            checkIsDownload(entry.asObject(), thumbnail);
        }
        // Even places go to the upper row, odd ones to the lower. As a tablet's list has an even
        // length, each repetition starts in the upper row again and a book keeps its row. The x
        // comes later, from the ring.
        const float y = !tablet ? kPhoneY : (j % 2 == 0 ? kTabletUpperY : kTabletLowerY);
        thumbnail->setPositionY(y);
        if (container) container->addChild(thumbnail, kThumbnailZ);
        made.emplace_back(thumbnail);
        nodes.push_back(thumbnail);
    }
    // Must come before resetShownRun(), which works on plainItems and compares its length with the
    // ring's.
    keepItems(made);

    LoopingCarousel::Layout layout;
    // Puts the first centre half a spacing inside the window's left edge. With a container of
    // 3000, a window of 1000 and a spacing of 200, x0 is 1500 - 500 + 100 = 1100; the container
    // starts at -1000, so that is 100 on the window.
    layout.x0 = containerWidth / 2 - windowWidth / 2 + spacing / 2;
    layout.spacing = spacing;
    layout.groupSize = tablet ? 2 : 1;
    layout.windowWidth = windowWidth;
    layout.bounds = LoopingCarousel::Bounds::ITEM_WIDTH;
    layout.offsetX = getContentOffset().x;
    ring.layOut(nodes, layout);
    // Visibility is worked out from the positions, so the ring has to place the sprites first.
    resetShownRun();
}

// Returns whether the book has a video, not whether it is stored; the stored state shows only in
// the opacity. The thumbnail may be null, and then just the answer is given.
bool BookShelfScrollLayer::checkIsDownload(JsonObject book, TPImageSprite* thumbnail) {
    const BookInfo info{JsonValue(book)};
    if (!info.hasVideo()) {
        if (thumbnail) thumbnail->setOpacity(kNotStoredOpacity);
        return false;
    }
    const bool stored = DownloadManager::getInstance()->isUrlDownloaded(info.video(), storedFolder());
    if (thumbnail) thumbnail->setOpacity(stored ? 255 : kNotStoredOpacity);
    return true;
}

TPImageSprite* BookShelfScrollLayer::onTouch(const engine::Vec2& point) const {
    // Brings the point into the container's coordinates: a touch at 300 with an offset of -1000
    // lies at 1300 there.
    const engine::Vec2 at(point.x - getContentOffset().x, point.y - getPositionY());
    for (TPImageSprite* item : plainItems) {
        const engine::Size size = item->getContentSize();
        const float halfWidth = size.width * item->getScaleX() / 2;
        const float halfHeight = size.height * item->getScaleY() / 2;
        // The position is taken as the thumbnail's centre, and the edges count as hits. Where two
        // overlap, the earlier one in the list wins.
        const engine::Vec2& centre = item->getPosition();
        if (at.x >= centre.x - halfWidth && at.x <= centre.x + halfWidth && at.y >= centre.y - halfHeight &&
            at.y <= centre.y + halfHeight) {
            return item;
        }
    }
    return nullptr;
}

void BookShelfScrollLayer::checkSpritePosition(float lastOffsetX) {
    // A row that does not loop has all its thumbnails visible and in fixed places.
    if (!looping) return;
    const float offset = getContentOffset().x;
    const int leftBefore = ring.getLeftIndex();
    ring.stepFrom(lastOffsetX, offset);
    int moved = -1;
    // Works out which group was carried. When the offset falls, the old left group went to the
    // right end; when it rises, the new left group came from there. With 12 items in pairs and the
    // left end at 0, the first case gives 0 and the second 10.
    if (ring.getLeftIndex() != leftBefore) moved = offset < lastOffsetX ? leftBefore : ring.getLeftIndex();
    updateShownRun(moved);
}

int BookShelfScrollLayer::nextGroup(int first) const {
    const int n = ring.getItemCount();
    // Wraps past the end: with 12 items in pairs, 10 is followed by 0. The count must not be 0,
    // which the callers make sure of.
    return (first + ring.getGroupSize()) % n;
}

int BookShelfScrollLayer::previousGroup(int first) const {
    const int n = ring.getItemCount();
    // The remainder of a negative number is negative in C++, hence the added n: from 0 in pairs of
    // 12, -2 becomes 10.
    return ((first - ring.getGroupSize()) % n + n) % n;
}

// The ring's right index is the last item of its group, while groups are named by their first: 11
// gives 10 in pairs.
int BookShelfScrollLayer::lastGroup() const { return ring.getRightIndex() - (ring.getGroupSize() - 1); }

// The first item speaks for its whole column, as both share one x. A thumbnail that merely touches
// the window's edge counts as outside.
bool BookShelfScrollLayer::isOnWindow(int first) const {
    const TPImageSprite* item = plainItems[static_cast<size_t>(first)];
    const float half = item->getContentSize().width * item->getScaleX() / 2;
    const float x = item->getPositionX() + getContentOffset().x;
    return x + half > 0 && x - half < getViewSize().width;
}

void BookShelfScrollLayer::showGroup(int first, bool on) {
    // The index is not wrapped, so the item count must be a multiple of the group size; the
    // placeholder under an odd list sees to that on tablets.
    for (int k = 0; k < ring.getGroupSize(); ++k) plainItems[static_cast<size_t>(first + k)]->setVisible(on);
}

// Checks every group once and rebuilds the run from nothing. A run of -1 means that no group is
// known to be visible, and the next update comes back here.
void BookShelfScrollLayer::resetShownRun() {
    shownFirst = shownLast = -1;
    const int n = ring.getItemCount();
    if (n == 0 || static_cast<size_t>(n) != plainItems.size()) return;
    if (!looping) {
        for (TPImageSprite* item : plainItems) item->setVisible(true);
        return;
    }
    // In ring order from the left end, so that the run is contiguous.
    for (int first = ring.getLeftIndex(), seen = 0; seen < n; first = nextGroup(first), seen += ring.getGroupSize()) {
        const bool on = isOnWindow(first);
        showGroup(first, on);
        if (!on) continue;
        if (shownFirst < 0) shownFirst = first;
        // Overwritten by each further visible group, so it ends at the rightmost one.
        shownLast = first;
    }
}

// Adjusts just the ends of the run, so a small scroll step does not touch the whole row. The ends
// first move inwards past groups that left the window, then outwards over those that entered it.
void BookShelfScrollLayer::updateShownRun(int moved) {
    if (shownFirst < 0 || static_cast<size_t>(ring.getItemCount()) != plainItems.size()) {
        resetShownRun();
        return;
    }
    if (moved >= 0 && (moved == shownFirst || moved == shownLast)) {
        // The ring carried an end of the run to the other end of the ring.
        if (shownFirst == shownLast) {
            // With a single group in the run there is no neighbour left to take over as its end.
            resetShownRun();
            return;
        }
        // Hidden before the end moves on; if its new place is on the window, the growing steps
        // below show it again.
        showGroup(moved, false);
        if (moved == shownFirst) {
            shownFirst = nextGroup(shownFirst);
        } else {
            shownLast = previousGroup(shownLast);
        }
    }
    // Stops at one group, so that the two ends never cross.
    while (shownFirst != shownLast && !isOnWindow(shownFirst)) {
        showGroup(shownFirst, false);
        shownFirst = nextGroup(shownFirst);
    }
    while (shownFirst != shownLast && !isOnWindow(shownLast)) {
        showGroup(shownLast, false);
        shownLast = previousGroup(shownLast);
    }
    // The ring's left end is the limit: the group before it by index stands at the far right of
    // the row.
    while (shownFirst != ring.getLeftIndex() && isOnWindow(previousGroup(shownFirst))) {
        shownFirst = previousGroup(shownFirst);
        showGroup(shownFirst, true);
    }
    while (shownLast != lastGroup() && isOnWindow(nextGroup(shownLast))) {
        shownLast = nextGroup(shownLast);
        showGroup(shownLast, true);
    }
    // A jump past the whole run (an offset set far away): start again.
    if (shownFirst == shownLast && !isOnWindow(shownFirst)) resetShownRun();
}

// One unfinished thumbnail is enough for false, and BookShelfLayer::canClose() then keeps the
// shelf open. An empty list counts as loaded.
bool BookShelfScrollLayer::isAllThumbnailDownloaded() const {
    for (const TPImageSprite* item : plainItems) {
        if (!item->loaded) return false;
    }
    return true;
}

std::vector<engine::RefPtr<TPImageSprite>> BookShelfScrollLayer::getBooks() const { return items; }

// Replaces the lists without laying out the ring again. While the lengths differ, resetShownRun()
// leaves the visibility as it is.
void BookShelfScrollLayer::setBooks(const std::vector<engine::RefPtr<TPImageSprite>>& books) { keepItems(books); }

// Both lists change together here: items holds the references that keep the plain pointers in
// plainItems valid.
void BookShelfScrollLayer::keepItems(const std::vector<engine::RefPtr<TPImageSprite>>& books) {
    items = books;
    plainItems.clear();
    plainItems.reserve(items.size());
    for (const auto& item : items) plainItems.push_back(item.get());
}
