#pragma once
// The wall of thumbnails of one parents' series: the books in rows (three on
// tablets, two on phones) that scroll sideways and, when they do not fit
// comfortably on the window, loop without end, every row in lock-step. Book
// i stands in row i mod R at column i div R; fillers complete the last
// column. The layer is its own scroll listener; the video list asks it which
// cell a tap hit and draws download bars on its cells. Main thread only.
#include <vector>

#include "engine/base/geometry.h"
#include "engine/base/ref_ptr.h"
#include "engine/events/event.h"
#include "engine/events/touch.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/scroll_view_delegate.h"
#include "net/json.h"
#include "widgets/looping_carousel.h"
#include "widgets/tp_image_sprite.h"

class ListScrollLayer : public engine::ScrollView, public engine::ScrollViewDelegate {
public:
    static constexpr int kMaxRows = 3;
    static constexpr int kRows[] = {3, 2};  // tablet, phone
    // Each row's base height, bottom of the cells' band (tablet, phone).
    static constexpr float kRowBase[2][kMaxRows] = {{950, 490, 20}, {356, 68, 0}};
    static constexpr float kCellRaise[] = {205, 72};
    // Column width beyond the placeholder's width, and the first column's
    // inset from the window's left edge.
    static constexpr float kColumnGap[] = {100, 40};
    static constexpr float kFirstColumnInset[] = {50, 0};
    // How far past the window the columns must reach before the wall loops.
    static constexpr float kLoopMargin[] = {200, 100};
    static constexpr float kStartOffsetX = -500000;
    static constexpr float kFirstCellX = 500000;
    static constexpr int kNoBookTag = -1;
    static constexpr uint8_t kStoredOpacity = 255, kNotStoredOpacity = 153;
    static constexpr const char* kPlaceholder = "main/ehon_icon.png";
    // Where the videos are stored, under the storage root.
    static constexpr const char* kVideoFolder = "cached_others/";

    // Initialised and autoreleased (it does not fail).
    static ListScrollLayer* createListScrollLayer(JsonArray books);
    const char* kindName() const override { return "ListScrollLayer"; }

    virtual bool initListScrollLayer(JsonArray books);
    // Builds the rows of cells.
    void setLayout(JsonArray books);
    // The cell's opacity from the download state of the book's video.
    static void editItemimage(JsonObject book, TPImageSprite* cell);

    // The cell under a point in window coordinates (fillers and cells tagged
    // -1 included), or null.
    TPImageSprite* onTouch(engine::Vec2 point);
    // Every cell of every row, row 0 first, each row in index order. The
    // layer holds the cells; the list is for a call that keeps none.
    std::vector<TPImageSprite*> getBooks() const;

    // --- state
    int getRowCount() const { return rowCount; }
    const std::vector<engine::RefPtr<TPImageSprite>>& getRow(int row) const { return rows[row]; }
    float getSpacing() const { return spacing; }
    bool getIsLooping() const { return isLooping; }
    const LoopingCarousel& getRing() const { return ring; }
    // <storage root>cached_others/
    static std::string videoFolder();

    // Accepts a touch only on a looping wall and within the wall's band.
    bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
    // The ring step of every row (only while looping).
    void scrollViewDidScroll(engine::ScrollView* view) override;

private:
    ListScrollLayer() = default;

    std::vector<engine::RefPtr<TPImageSprite>> rows[kMaxRows];
    int rowCount = 0;
    float spacing = 0;
    bool isLooping = false;
    // Steps only the rows that hold cells, so that a phone's unused third
    // row never holds the indices still.
    LoopingCarousel ring;
};
