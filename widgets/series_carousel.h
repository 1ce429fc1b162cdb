#pragma once
// The looping carousel of a category's series on the parents' choosers (the
// video series chooser and the management of downloaded videos): columns of
// two picture buttons, one series each with its thumbnail, in a horizontal
// scroll view that loops without end when the columns do not fit on the
// window. The carousel is its own scroll listener and keeps its ring state;
// its owner adds it (at the owner's z-order), gives the buttons' touch
// handler, and reads the tapped button's tag (the series' "id") and name
// (its "title"). Main thread only.
//
// Layout, tablet | phone: pitch 500 | 270; column i at container x 500000 +
// i x pitch + (30 | 15), y 35, with the content offset at -500000; buttons at
// (pitch / 2, 930 - 550 j | 385 - 270 j) for slot j = 0 (upper) and 1
// (lower), scaled 0.75 on phones. An odd count gets an empty last slot. When
// W > pitch x (c + 1) (c columns) nothing scrolls; otherwise, when
// pitch x c < W + 2 x pitch, the columns are doubled (the second half
// repeating the first). The ring feeds a column at the window's edges.
#include <vector>

#include "engine/base/geometry.h"
#include "engine/base/ref_ptr.h"
#include "engine/scene/node.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/scroll_view_delegate.h"
#include "engine/ui/widget.h"
#include "net/json.h"
#include "widgets/looping_carousel.h"

class SeriesCarousel : public engine::ScrollView, public engine::ScrollViewDelegate {
public:
    // Tablet, phone.
    static constexpr float kSpacing[] = {500, 270};
    static constexpr float kColumnInset[] = {30, 15};
    static constexpr float kColumnY = 35;
    static constexpr float kUpperButtonY[] = {930, 385};
    static constexpr float kButtonStepY[] = {550, 270};
    static constexpr float kPhoneButtonScale = 0.75f;
    static constexpr float kStartOffsetX = -500000;
    static constexpr float kFirstColumnX = 500000;
    static constexpr int kSlotsPerColumn = 2;
    static constexpr const char* kButtonFrame = "icon_baseA.png";
    static constexpr const char* kButtonPressedFrame = "icon_baseB.png";
    static constexpr const char* kThumbnailPlaceholder = "menu/icon_baseA.png";
    // What a chooser says when its category holds no series.
    static constexpr const char* kNoSeriesMessage = "ダウンロード済みの動画が存在しません。";

    // The series of a category in the cached catalogue
    // ("seriesListCacheIdentifier"); empty when the entry, its categories or
    // the category are missing.
    static JsonArray cachedSeries(int category);
    // kNoSeriesMessage in the engine's message box, without a title.
    static void showNoSeriesMessage();

    // The carousel of `series` (SeriesEntry records), as large as `viewSize`
    // (the chooser's size), every button's touch handler `onSeries` (called
    // for every touch event of the button; the owner acts on a released
    // tap). Autoreleased; null for an empty list.
    static SeriesCarousel* create(const JsonArray& series, const engine::Size& viewSize,
                                  const engine::Widget::TouchEventCallback& onSeries);

    const char* kindName() const override { return "SeriesCarousel"; }

    // The column layers in creation order (c after any doubling).
    const std::vector<engine::RefPtr<engine::Node>>& getColumns() const { return ring.getItems(); }
    // Whether the columns scroll (and loop); false when they all fit.
    bool isLooping() const { return getDirection() != Direction::NONE; }
    const LoopingCarousel& getRing() const { return ring; }

    // The ring step on every move of the view.
    void scrollViewDidScroll(engine::ScrollView* view) override;

private:
    SeriesCarousel() = default;
    bool build(const JsonArray& series, const engine::Size& viewSize,
               const engine::Widget::TouchEventCallback& onSeries);

    LoopingCarousel ring;
};
