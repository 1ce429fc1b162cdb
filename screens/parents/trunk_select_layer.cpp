/*
 * Shows five category tiles, swaps them for a carousel of the tapped category's series, and puts a
 * series' room on top once its books have arrived. Control runs from onCategoryButton through
 * showSeries to onSeriesButton, which sends the request that requestDidFinished answers by adding
 * the room. contentLayer holds either the tiles or the carousel, while the room is a child of the
 * screen itself. Three flags steer the rest: isSeriesShown tells which content is up,
 * backLeavesRoom where a back press goes, and leaving makes late taps and answers count for
 * nothing.
 */
#include "screens/parents/trunk_select_layer.h"

#include <cstdio>

#include "app/native_manager.h"
#include "engine/core/director.h"
#include "engine/network/http_client.h"
#include "engine/ui/button.h"
#include "net/series_books_request.h"
#include "screens/parents/trunk_room_layer.h"
#include "services/audio_engine.h"
#include "widgets/tap_test.h"

namespace {

// Tile n (1 to 5) shows this category: the order of the children's tabs.
constexpr int kTileCategory[] = {0, 2, 1, 4, 3, 5};
// Grid places of tiles 1 to 5.
constexpr int kTileColumn[] = {0, 0, 1, 2, 3, 0};
// Index 0 is a filler in these tables, because tile tags start at 1. Tile 5 has column 0 and row
// 1, so it starts the second row.
constexpr int kTileRow[] = {0, 0, 0, 0, 0, 1};

// Fills one number into a printf pattern: kTileFrame with 3 gives "icon_hondanakanri_03.png".
// Anything beyond 63 characters is cut off.
std::string numbered(const char* pattern, int n) {
    char name[64];
    std::snprintf(name, sizeof name, pattern, n);
    return name;
}

void playEffect(kEffectName effect) { AudioEngine::getInstance()->playEffectWithName(effect); }

}  // namespace

TrunkSelectLayer* TrunkSelectLayer::create() { return engine::createAutoreleased<TrunkSelectLayer>(&TrunkSelectLayer::init); }

TrunkSelectLayer::~TrunkSelectLayer() {
    if (seriesScrollView) seriesScrollView.reset();
    // Leaving while a series' books are fetched: the indicator goes with the screen.
    removeLoading();
}

// The range check keeps a foreign tag from reading outside the table. Tag 2 gives category 1 and
// tag 3 gives category 2; tag 6 gives 0.
int TrunkSelectLayer::categoryOfTile(int tag) { return tag >= 1 && tag <= kCategoryCount ? kTileCategory[tag] : 0; }

bool TrunkSelectLayer::init() {
    ParentsFrameStyle style;
    style.headerZ = 1000;
    style.titleFrame = kTitleFrame;
    style.titleZ = 1000;
    style.closeZ = 10000;
    style.backZ = 10000;
    if (!initFrame(style)) return false;
    // The frame puts the header, title and buttons first; the content lies
    // below them by z-order.
    contentLayer = engine::Layer::create();
    contentLayer->setContentSize(engine::Director::getInstance()->getWinSize());
    addChild(contentLayer.get(), kContentZ);
    setCategoryLayout();
    return true;
}

// Adds the tiles without clearing anything, so contentLayer must be empty beforehand; backAction
// removes the carousel first.
void TrunkSelectLayer::setCategoryLayout() {
    if (!contentLayer) return;
    const bool tablet = tabletLayout();
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    for (int n = 1; n <= kCategoryCount; ++n) {
        const std::string pressed = numbered(kTilePressedFrame, n);
        engine::Button* tile =
            engine::Button::create(numbered(kTileFrame, n), pressed, pressed, engine::TextureResType::PLIST);
        tile->setPosition(tilePosition(tablet, win, kTileColumn[n], kTileRow[n]));
        if (!tablet) tile->setScale(kPhoneTileScale);
        // onCategoryButton reads this tag back to find the category and to name the click.
        tile->setTag(n);
        tile->addTouchEventListener(
            [this](engine::Ref* sender, engine::Widget::TouchEventType type) { onCategoryButton(sender, type); });
        contentLayer->addChild(tile);
    }
}

void TrunkSelectLayer::onCategoryButton(engine::Ref* sender, engine::Widget::TouchEventType type) {
    auto* tile = dynamic_cast<engine::Node*>(sender);
    if (type != engine::Widget::TouchEventType::ENDED || !tile || isSeriesShown) return;
    playEffect(kEffectButton);
    // Read before showSeries, which removes the tiles, this one included, when it brings up the
    // carousel. The click is reported by tile number, not by category, and also when the category
    // has no series.
    const int tag = tile->getTag();
    showSeries(categoryOfTile(tag));
    trackClick(numbered("bookmanage_%d", tag));
}

// With an empty list the tiles stay and isSeriesShown remains false, so another tile can be tapped
// straight away.
void TrunkSelectLayer::showSeries(int category) {
    seriesList = SeriesCarousel::cachedSeries(category);
    if (seriesList.empty()) {
        SeriesCarousel::showNoSeriesMessage();
        return;
    }
    seriesScrollView.reset();
    contentLayer->removeAllChildren();
    // Set before the carousel is made: should create() give null, the tiles are already gone and a
    // back press must still lead to backAction's branch that rebuilds them.
    isSeriesShown = true;
    SeriesCarousel* carousel = SeriesCarousel::create(
        seriesList, engine::Director::getInstance()->getWinSize(),
        [this](engine::Ref* sender, engine::Widget::TouchEventType type) { onSeriesButton(sender, type); });
    if (!carousel) return;
    seriesScrollView = carousel;
    contentLayer->addChild(carousel, kCarouselZ);
}

void TrunkSelectLayer::onSeriesButton(engine::Ref* sender, engine::Widget::TouchEventType type) {
    auto* button = dynamic_cast<engine::Button*>(sender);
    if (type != engine::Widget::TouchEventType::ENDED || !button || !isTap(button)) return;
    // The header and buttons stay usable over a room; the carousel under it does not.
    if (getRoom() || leaving) return;
    playEffect(kEffectButton);
    // The carousel button carries the series: its id as the tag, its title as the name. Both are
    // kept for the room, which is made when the answer comes.
    selectedSeriesId = button->getTag();
    selectedSeriesTitle = button->getName();
    auto* request = new SeriesBooksRequest(selectedSeriesId);
    request->setDelegate(this);
    request->setTag(kSeriesBooksTag);
    request->startRequest();
    // Gives up the reference that new created; this screen keeps no pointer to the request and
    // recognises the answer by its series id.
    request->release();
    loading.show();
    backLeavesRoom = true;
}

TrunkRoomLayer* TrunkSelectLayer::getRoom() const { return dynamic_cast<TrunkRoomLayer*>(getChildByTag(kRoomTag)); }

void TrunkSelectLayer::requestDidFinished(BaseRequest* request, void*) {
    auto* books = dynamic_cast<SeriesBooksRequest*>(request);
    // Only the series still selected, on the carousel, with no room open yet.
    if (!books || books->getSeriesId() != selectedSeriesId || !isSeriesShown || leaving || getRoom()) {
        // After a tap on series 7 and then on 9, the answer for 7 is dropped here but the
        // indicator stays, since 9 is still awaited. Off the carousel nothing is awaited, so it
        // goes.
        if (!isSeriesShown || leaving) removeLoading();
        return;
    }
    if (TrunkRoomLayer* room = TrunkRoomLayer::createTrunkRoomLayer(selectedSeriesId, selectedSeriesTitle)) {
        addChild(room, kRoomZ, kRoomTag);
    }
    backLeavesRoom = true;
    removeLoading();
}

void TrunkSelectLayer::requestDidFailed(BaseRequest* request, void*) {
    auto* books = dynamic_cast<SeriesBooksRequest*>(request);
    // The failure of a series no longer selected leaves the indicator for the one still being
    // fetched.
    if (books && books->getSeriesId() != selectedSeriesId && isSeriesShown && !leaving) return;
    removeLoading();
}

void TrunkSelectLayer::onRemoveTrunkRoomButton(engine::Ref*, engine::Widget::TouchEventType type) {
    if (type != engine::Widget::TouchEventType::ENDED) return;
    playEffect(kEffectClose);
    // The next back press then goes to the frame and steps back from the carousel. The room may
    // not exist yet, hence the test below.
    backLeavesRoom = false;
    if (engine::Node* room = getChildByTag(kRoomTag)) {
        room->stopAllActions();
        removeChild(room);
    }
}

void TrunkSelectLayer::onBackButton(engine::Ref* sender, engine::Widget::TouchEventType type) {
    if (backLeavesRoom) {
        onRemoveTrunkRoomButton(sender, type);
        return;
    }
    ParentsFrame::onBackButton(sender, type);
}

void TrunkSelectLayer::backAction() {
    const bool seriesShown = isSeriesShown;
    playEffect(kEffectClose);
    if (!seriesShown) {
        // Set before the slide, so that a tap or an answer arriving while the screen moves out
        // opens nothing.
        leaving = true;
        removeLoading();
        slideOut();
        return;
    }
    // Requests go before the carousel does, so no answer is left to open a room over the tiles.
    dropRequests();
    seriesScrollView.reset();
    contentLayer->removeAllChildren();
    setCategoryLayout();
    backLeavesRoom = false;
    isSeriesShown = false;
}

void TrunkSelectLayer::onClosePressed() {
    ParentsFrame::onClosePressed();
    leaving = true;
    dropRequests();
}

// Requests are left running here, unlike in onClosePressed; leaving makes requestDidFinished
// ignore their answers.
void TrunkSelectLayer::onBackKey() {
    leaving = true;
    removeLoading();
    ParentsFrame::onBackKey();
}

// The client is a shared instance, used by WebScreenLayer::sendReport as well, so this is not
// limited to the requests of this screen.
void TrunkSelectLayer::dropRequests() {
    engine::network::HttpClient::destroyInstance();
    removeLoading();
}

void TrunkSelectLayer::removeLoading() { loading.remove(); }
