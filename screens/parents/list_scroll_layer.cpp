/*
 * Lays books out in rows of cells, measures whether they overfill the window and, if so, lets a
 * carousel ring recycle the cells as the wall scrolls. setLayout does the building: it deals the
 * books into rows, sizes the columns from the placeholder, creates the cells and hands them to the
 * ring before the container is attached. From then on each scroll passes through
 * scrollViewDidScroll to the ring. The rows hold references to the cells, and onTouch and getBooks
 * give out plain pointers to them.
 */
#include "screens/parents/list_scroll_layer.h"

#include <cmath>

#include "app/app_host.h"
#include "app/ui_layout.h"
#include "engine/core/director.h"
#include "engine/platform/file_utils.h"
#include "net/download_manager.h"

namespace {

const engine::Color3B kContainerColour{200, 0, 0};
constexpr int kContentZ = 100;

using ui_layout::tabletLayout;

using ui_layout::uiPicture;

}  // namespace

// Falls back to the writable path when there is no host or its path is empty. The folder name is
// joined without a separator, so the root has to end in one.
std::string ListScrollLayer::videoFolder() {
    AppHost* host = AppHost::getInstance();
    std::string root = host ? host->getResPath() : std::string();
    if (root.empty()) root = engine::FileUtils::getInstance()->getWritablePath();
    return root + kVideoFolder;
}

ListScrollLayer* ListScrollLayer::createListScrollLayer(JsonArray books) {
    auto* layer = new ListScrollLayer();
    if (!layer->initListScrollLayer(std::move(books))) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool ListScrollLayer::initListScrollLayer(JsonArray books) {
    if (!initWithViewSize(engine::Director::getInstance()->getWinSize())) return false;
    setDirection(Direction::HORIZONTAL);
    // Set before setLayout, because attaching the container there already reports a scroll that
    // this layer must receive for the ring's first step.
    setDelegate(this);
    setLayout(std::move(books));
    return true;
}

void ListScrollLayer::editItemimage(JsonObject book, TPImageSprite* cell) {
    if (!cell) return;
    const JsonValue video = book["video"];
    // A book without a video counts as not stored and is drawn dimmed.
    const bool stored =
        !video.isNull() && DownloadManager::getInstance()->isUrlDownloaded(video.asString(), videoFolder());
    cell->setOpacity(stored ? kStoredOpacity : kNotStoredOpacity);
}

void ListScrollLayer::setLayout(JsonArray books) {
    const bool tablet = tabletLayout();
    const int t = tablet ? 0 : 1;
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    rowCount = kRows[t];
    for (auto& row : rows) row.clear();

    // Book i runs down column i div R; fillers complete the last column.
    const int n = static_cast<int>(books.size());
    // Seven books in three rows leave 7 % 3 = 1 over, so two fillers are added: row 0 gets books
    // 0, 3, 6, row 1 gets 1, 4 and a filler, row 2 gets 2, 5 and a filler. All rows are then
    // equally long, which is why the length of row 0 can stand for the column count.
    const int fillers = n % rowCount == 0 ? 0 : rowCount - n % rowCount;
    std::vector<JsonObject> entries[kMaxRows];
    for (int i = 0; i < n + fillers; ++i) {
        JsonObject entry;
        if (i < n) {
            entry = books[i].asObject();
            // The index in the whole list travels with the book and later becomes the cell's tag.
            // Fillers stay empty objects, with neither index nor thumbnail.
            entry.set("index", i);
        }
        entries[i % rowCount].push_back(std::move(entry));
    }
    const int columns = static_cast<int>(entries[0].size());

    const std::string placeholder = uiPicture(kPlaceholder);
    {
        // A throwaway cell, made only to measure the placeholder; the reference drops it at the
        // end of the block. On phones the width is taken with the sprite's scale, on tablets
        // without.
        engine::RefPtr<TPImageSprite> sample(TPImageSprite::create(placeholder.c_str()));
        spacing = tablet ? sample->getContentSize().width + kColumnGap[t]
                         : sample->getContentSize().width * sample->getScale() + kColumnGap[t];
    }
    // With a tablet window of 2048 and a spacing of 400, the limit is 2248: four columns give 5 *
    // 400 = 2000 and stay still, five give 2400 and loop.
    isLooping = static_cast<float>(columns + 1) * spacing > win.width + kLoopMargin[t];

    int cellsPerRow = columns;
    if (isLooping) {
        // Counts the columns needed to reach the same limit, 6 in that example. Five columns are
        // too few to fill the window while cells move round, so each row gets 10 cells; seven
        // columns would stay at 7. The count ends because a looping wall has a spacing above zero.
        int j = 0;
        while (std::trunc(spacing * static_cast<float>(j)) < win.width + kLoopMargin[t]) ++j;
        if (j >= columns) cellsPerRow = 2 * columns;
    }

    engine::LayerColor* content = LoopingCarousel::createContainer(kContainerColour, win.height);
    std::vector<std::vector<engine::Node*>> ringRows;
    for (int r = 0; r < rowCount; ++r) {
        std::vector<engine::Node*>& ringRow = ringRows.emplace_back();
        rows[r].reserve(static_cast<size_t>(cellsPerRow));
        for (int k = 0; k < cellsPerRow && columns > 0; ++k) {
            // In a doubled row the entries repeat: with 5 columns, cell 7 shows entry 2 again and
            // carries the same tag as cell 2, so a tag does not name a single cell.
            const JsonObject& entry = entries[r][static_cast<size_t>(k % columns)];
            TPImageSprite* cell = TPImageSprite::create(placeholder.c_str());
            // The far start at kFirstCellX is cancelled by kStartOffsetX. On a tablet with a
            // spacing of 400 the first centre is at 500000 + 200 + 50, seen at window x 250.
            cell->setPosition(engine::Vec2(kFirstCellX + (static_cast<float>(k) + 0.5f) * spacing +
                                               kFirstColumnInset[t],
                                           kRowBase[t][r] + kCellRaise[t]));
            cell->setBookInfo(entry);
            content->addChild(cell, kContentZ);
            // A real book without a thumbnail is treated like a filler: it gets kNoBookTag, loads
            // nothing and keeps its opacity.
            if (entry["thumbnail"].isNull()) {
                cell->setTag(kNoBookTag);
            } else {
                cell->setTag(entry["index"].asInt());
                cell->loadImageWithURLString(entry["thumbnail"].asString().c_str());
                editItemimage(entry, cell);
            }
            rows[r].emplace_back(cell);
            ringRow.push_back(cell);
        }
    }

    LoopingCarousel::Layout layout;
    // Must equal the x given to cell 0 above, or the ring would work from places the cells do not
    // have.
    layout.x0 = kFirstCellX + 0.5f * spacing + kFirstColumnInset[t];
    layout.spacing = spacing;
    layout.windowWidth = win.width;
    layout.bounds = LoopingCarousel::Bounds::ITEM_WIDTH;
    layout.offsetX = 0;
    // The ring needs its rows before the container is attached, since that already triggers a
    // step.
    ring.layOutRows(ringRows, layout);

    // The offset's did-scroll runs the first step; then one more, as a move
    // of no distance.
    LoopingCarousel::attachContainer(this, content, kStartOffsetX);
    scrollViewDidScroll(this);
}

void ListScrollLayer::scrollViewDidScroll(engine::ScrollView* view) {
    if (view != this || !isLooping) return;
    ring.step(getContentOffset().x);
}

// A wall that fits refuses touches and so cannot be dragged. Inside the band, edges excluded, the
// touch is claimed whatever the base class answers; its handler is called only to start the drag.
bool ListScrollLayer::onTouchBegan(engine::Touch* touch, engine::Event* event) {
    if (!isLooping || !touch) return false;
    const float y = touch->getLocation().y;
    const float bottom = getPositionY();
    if (!(y > bottom && y < bottom + getViewSize().height)) return false;
    ScrollView::onTouchBegan(touch, event);
    return true;
}

TPImageSprite* ListScrollLayer::onTouch(engine::Vec2 point) {
    // Undoes the scroll: with an offset of -500000, a tap at window x 250 becomes 500250 in the
    // content. Vertically only the layer's own position is taken off.
    const engine::Vec2 inContent(point.x - getContentOffset().x, point.y - getPositionY());
    for (int r = 0; r < rowCount; ++r) {
        for (const auto& cell : rows[r]) {
            const engine::Size size(cell->getContentSize().width * cell->getScaleX(),
                                    cell->getContentSize().height * cell->getScaleY());
            // The box is built round the cell's position as its centre, with the scaled size. The
            // first cell that holds the point wins, row 0 first.
            const engine::Rect box(cell->getPositionX() - size.width / 2, cell->getPositionY() - size.height / 2,
                                   size.width, size.height);
            if (box.containsPoint(inContent)) return cell.get();
        }
    }
    return nullptr;
}

std::vector<TPImageSprite*> ListScrollLayer::getBooks() const {
    std::vector<TPImageSprite*> cells;
    for (int r = 0; r < rowCount; ++r)
        for (const auto& cell : rows[r]) cells.push_back(cell.get());
    return cells;
}
