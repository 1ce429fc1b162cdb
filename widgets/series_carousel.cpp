/*
 * Builds a horizontal scroll view of series buttons stacked in columns, and keeps it going round
 * with a LoopingCarousel. create refuses an empty list and hands over to build, which makes the
 * container, decides whether to scroll and whether to repeat the columns, fills them with buttons
 * and lays them out in the ring. From then on the view is its own delegate and passes each scroll
 * offset to the ring.
 */
#include "widgets/series_carousel.h"

#include "app/app_host.h"
#include "app/ui_layout.h"
#include "engine/base/log.h"
#include "engine/core/director.h"
#include "engine/scene/layer.h"
#include "engine/ui/button.h"
#include "engine/ui/message_box.h"
#include "net/cache_identifiers.h"
#include "net/records/api_response.h"
#include "net/records/series_categories.h"
#include "widgets/tp_image_sprite.h"

namespace {

// The filler of an odd count's last slot, which stays empty.
const JsonValue kEmptySlot(6);
// Not seen on screen, since createContainer makes the layer with opacity 0.
const engine::Color3B kContainerColour{255, 0, 0};

using ui_layout::tabletLayout;

engine::Button* seriesButton(const JsonValue& entry, bool tablet, int slot, float spacing,
                             const engine::Widget::TouchEventCallback& onSeries) {
    const int t = tablet ? 0 : 1;
    engine::Button* button =
        engine::Button::create(SeriesCarousel::kButtonFrame, SeriesCarousel::kButtonPressedFrame,
                               SeriesCarousel::kButtonPressedFrame, engine::TextureResType::PLIST);
    // A missing frame is only logged; the button is still set up and returned.
    if (!button->getNormalPicture())
        engine::debugLog("SeriesCarousel", "button frame %s is missing", SeriesCarousel::kButtonFrame);
    // A drag that starts on a button also moves the carousel.
    button->setSwallowTouches(false);
    button->setTag(entry["id"].asInt());
    button->setName(entry["title"].asString());
    button->addTouchEventListener(onSeries);
    // Slot 0 stands at the upper position and each later slot one step further down, half a pitch
    // into the column.
    button->setPosition(engine::Vec2(spacing / 2, SeriesCarousel::kUpperButtonY[t] -
                                                      static_cast<float>(slot) * SeriesCarousel::kButtonStepY[t]));
    if (!tablet) button->setScale(SeriesCarousel::kPhoneButtonScale);

    AppHost* host = AppHost::getInstance();
    const std::string placeholder =
        (host ? host->getUiResRoot() : std::string()) + SeriesCarousel::kThumbnailPlaceholder;
    TPImageSprite* thumbnail = TPImageSprite::create(placeholder.c_str());
    // Measured in the button's own unscaled space; the phone scale then applies to the thumbnail
    // too, as it is a child.
    const engine::Size size = button->getContentSize();
    thumbnail->setPosition(engine::Vec2(size.width / 2, size.height / 2));
    button->addChild(thumbnail);
    thumbnail->loadImageWithURLString(entry["thumbnail"].asString().c_str());
    return button;
}

}  // namespace

JsonArray SeriesCarousel::cachedSeries(int category) {
    return SeriesCategories(ApiResponse::cached(kSeriesListCacheIdentifier).data()).series(category);
}

void SeriesCarousel::showNoSeriesMessage() { engine::messageBox(kNoSeriesMessage, ""); }

SeriesCarousel* SeriesCarousel::create(const JsonArray& series, const engine::Size& viewSize,
                                       const engine::Widget::TouchEventCallback& onSeries) {
    // Callers must expect null here: an empty list gives no carousel, not an empty one.
    if (series.empty()) return nullptr;
    auto* carousel = new SeriesCarousel();
    if (!carousel->build(series, viewSize, onSeries)) {
        delete carousel;
        return nullptr;
    }
    carousel->autorelease();
    return carousel;
}

bool SeriesCarousel::build(const JsonArray& series, const engine::Size& viewSize,
                           const engine::Widget::TouchEventCallback& onSeries) {
    if (!initWithViewSize(viewSize)) return false;
    const bool tablet = tabletLayout();
    const int t = tablet ? 0 : 1;
    const float spacing = kSpacing[t];
    const float windowWidth = engine::Director::getInstance()->getWinSize().width;

    JsonArray entries = series;
    // Three series become four entries, so that the last column has one button and one gap.
    if (entries.size() % kSlotsPerColumn != 0) entries.push_back(kEmptySlot);
    const int s = static_cast<int>(entries.size());

    engine::LayerColor* container = LoopingCarousel::createContainer(kContainerColour, viewSize.height);
    LoopingCarousel::attachContainer(this, container, kStartOffsetX);
    // Set after attachContainer, so the jump to the start offset is not reported to
    // scrollViewDidScroll.
    setDelegate(this);

    int columnCount = s / kSlotsPerColumn;
    // With a window of 1000 and a pitch of 300, two columns (900 with one spare) stay still. Three
    // scroll, but their 900 is under 1600, so they are doubled to six; six from the start are
    // enough.
    if (windowWidth > spacing * static_cast<float>(columnCount + 1)) {
        setDirection(Direction::NONE);
    } else if (spacing * static_cast<float>(columnCount) < windowWidth + 2 * spacing) {
        columnCount *= 2;
    }

    std::vector<engine::Node*> columns;
    columns.reserve(static_cast<size_t>(columnCount));
    for (int i = 0; i < columnCount; ++i) {
        engine::Layer* column = engine::Layer::create();
        // Only y matters here; layOut sets x later.
        column->setPosition(engine::Vec2(0, kColumnY));
        for (int slot = 0; slot < kSlotsPerColumn; ++slot) {
            // The remainder makes doubled columns repeat the list: with 6 entries, column 4 slot 1
            // is entry 9 % 6 = 3, the same as column 1 slot 1. The padding above keeps the copies
            // aligned, gap included.
            const JsonValue entry = entries[(kSlotsPerColumn * i + slot) % s];
            if (!entry.isObject()) continue;  // the empty slot
            column->addChild(seriesButton(entry, tablet, slot, spacing, onSeries));
        }
        container->addChild(column);
        columns.push_back(column);
    }
    // groupSize stays 1 because a column is a single node that carries all its slots.
    LoopingCarousel::Layout layout;
    layout.x0 = kFirstColumnX + kColumnInset[t];
    layout.spacing = spacing;
    layout.windowWidth = windowWidth;
    layout.bounds = LoopingCarousel::Bounds::WINDOW_EDGES;
    // Read back from the view, so that the first step measures from the offset really in force.
    layout.offsetX = getContentOffset().x;
    return ring.layOut(columns, layout);
}

void SeriesCarousel::scrollViewDidScroll(engine::ScrollView* view) {
    if (view != this) return;
    // Columns move only from here, so an offset change that is not reported to the delegate leaves
    // the ring where it was.
    ring.step(getContentOffset().x);
}
