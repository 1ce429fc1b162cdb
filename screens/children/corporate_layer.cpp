/*
 * Builds the endless row of series doors from the cached catalogue and carries a tap on a door
 * through to its opening. A tap fills pendingDoor and notes the view generation, then goes on to
 * openPendingDoor, at once when offline or after the books request has answered. From there the
 * owner is called with true, and finishDoorAnimation later calls it with false, so the two calls
 * frame the time in which the row stands still. While pendingDoor is filled further taps are
 * dropped, so each way out of a request has to empty it.
 */
#include "screens/children/corporate_layer.h"

#include <string>

#include "app/app_host.h"
#include "app/native_manager.h"
#include "app/ui_layout.h"
#include "engine/base/log.h"
#include "engine/core/director.h"
#include "engine/events/event_dispatcher.h"
#include "engine/scene/sprite.h"
#include "net/cache_identifiers.h"
#include "net/download_manager.h"
#include "net/impression_ids.h"
#include "net/post_impression_request.h"
#include "net/records/series_categories.h"
#include "net/records/series_entry.h"
#include "net/series_books_request.h"
#include "services/cache_manager.h"
#include "services/data_manager.h"
#include "widgets/door_button.h"
#include "widgets/tap_test.h"

using engine::Vec2;

namespace {

const char kLogTag[] = "CorporateLayer";
const char kTexturePicture[] = "main/kids_back_bg_texture.png";
const engine::Color4B kPageColour{255, 0, 0, 150};
const engine::Color3B kContainerColour{255, 0, 0};

// Tablet and phone side by side.
struct Layout {
    float spacing;  // door pitch
    float doorShift;  // door x beyond the middle of its slot
    float doorY;
};
// The order matters: layout() takes entry 0 for tablets and entry 1 for phones.
constexpr Layout kLayouts[] = {
    {840, 0, 75},    // tablet
    {400, -220, 0},  // phone
};

bool onTablet() { return ui_layout::tabletLayout(); }

const Layout& layout() { return kLayouts[onTablet() ? 0 : 1]; }

using ui_layout::uiPicture;

// The stored text is parsed on each call. setLayout asks once, so a row keeps the entries it was
// built with even if the cache changes later.
JsonArray cachedSeries(CATEGORY_TYPE category) {
    const JsonValue cached = JsonValue::parse(CacheManager::getInstance()->selectData(kSeriesListCacheIdentifier));
    return SeriesCategories(cached["data"].asObject()).series(category);
}

}  // namespace

CorporateLayer* CorporateLayer::create(CATEGORY_TYPE category, const SelectSeriesCallback& onSelect,
                                       const ScrollCallback& onScroll) {
    return engine::createAutoreleased<CorporateLayer, CATEGORY_TYPE, const SelectSeriesCallback&,
                                      const ScrollCallback&>(&CorporateLayer::initCorporateLayer, category,
                                                             onSelect, onScroll);
}

CorporateLayer::~CorporateLayer() {
    // Asked first so that a page destroyed after the director does not call getInstance on the way
    // out.
    if (engine::Director::exists())
        engine::Director::getInstance()->getEventDispatcher().removeEventListenersForTarget(this);
}

bool CorporateLayer::initCorporateLayer(CATEGORY_TYPE pageCategory, const SelectSeriesCallback& onSelect,
                                        const ScrollCallback& onScroll) {
    const float width = engine::Director::getInstance()->getWinSize().width;
    engine::Sprite* texture = engine::Sprite::create(uiPicture(kTexturePicture));
    // The band picture decides the page's height, and setLayout reads that height back for the
    // scroll view. Without the picture the height is 0 and set-up still goes on.
    const float height = texture ? texture->getContentSize().height : 0;
    if (!initWithColor(kPageColour, width, height)) return false;
    selectSeriesCallback = onSelect;
    scrollCallback = onScroll;
    category = pageCategory;

    if (texture) {
        texture->setAnchorPoint(Vec2(0.5f, 0));
        texture->setPosition(Vec2(width / 2, 0));
        const float textureWidth = texture->getContentSize().width;
        // Only widens, and only in x, so the band's height stays the page's height: a texture
        // 1,536 wide in a window of 2,048 gets 1.33. A wider texture keeps its size and hangs over
        // evenly on both sides.
        if (onTablet() && textureWidth > 0 && textureWidth < width) texture->setScaleX(width / textureWidth);
        addChild(texture, 0);
    }
    // The owner places the page by its bottom centre.
    setIgnoreAnchorPointForPosition(false);
    setAnchorPoint(Vec2(0.5f, 0));

    // Claims every touch without keeping it from the doors and the row.
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [](engine::Touch*, engine::Event*) { return true; };
    engine::Director::getInstance()->getEventDispatcher().addEventListenerWithSceneGraphPriority(listener, this);

    setLayout();
    return true;
}

void CorporateLayer::setLayout() {
    const engine::Size size = getContentSize();
    const float window = engine::Director::getInstance()->getWinSize().width;
    const Layout& L = layout();

    engine::LayerColor* container = LoopingCarousel::createContainer(kContainerColour, size.height);
    scrollView = engine::ScrollView::create(size, container);
    scrollView->setAnchorPoint(Vec2(0.5f, 0));
    scrollView->setPosition(Vec2(size.width / 2, 0));
    LoopingCarousel::attachContainer(scrollView, container, kStartOffsetX);
    addChild(scrollView, kScrollViewZ);

    const JsonArray entries = cachedSeries(category);
    const int n = static_cast<int>(entries.size());
    // Without doors the row neither steps nor reports.
    if (n == 0) return;

    // The ring is asked to cover one slot more than the window's slot count, and the n entries are
    // repeated to reach that.
    const int slots = LoopingCarousel::slotCount(L.spacing, window, onTablet());
    const int count = LoopingCarousel::repeatedCount(n, slots + 1);
    std::vector<engine::Node*> doors;
    doors.reserve(static_cast<size_t>(count));
    for (int j = 0; j < count; ++j) {
        // The entries repeat in order: with n = 3, door j = 7 shows entry 1. The return for n == 0
        // above also keeps this remainder defined.
        const JsonValue entry = entries[static_cast<size_t>(j % n)];
        DoorButton* door =
            DoorButton::createDoorButton([this](DoorButton* which) { finishDoorAnimation(which); }, entry.asObject());
        // A door that cannot be made is left out, so the ring may hold fewer than count doors and
        // getDoor's index counts the doors made, not the entries.
        if (!door) continue;
        // The tag is how the series id travels: onButton, openPendingDoor and finishDoorAnimation
        // all read it back. Repeated doors of one series share the same tag.
        door->setTag(SeriesEntry(entry).seriesId());
        door->setPositionY(L.doorY);
        door->addTouchEventListener(
            [this](engine::Ref* sender, engine::Widget::TouchEventType type) { onButton(sender, type); });
        container->addChild(door, kDoorZ);
        doors.push_back(door);
    }
    LoopingCarousel::Layout ringLayout;
    // The first door's x in the container. On tablets it is 500,000 + 420 + 0 = 500,420; on phones
    // 500,000 + 200 - 220 = 499,980, which is 20 points left of where the view starts.
    ringLayout.x0 = -kStartOffsetX + L.spacing / 2 + L.doorShift;
    ringLayout.spacing = L.spacing;
    ringLayout.groupSize = 1;
    ringLayout.windowWidth = window;
    ringLayout.bounds = LoopingCarousel::Bounds::ITEM_WIDTH;
    ringLayout.offsetX = scrollView->getContentOffset().x;
    ring.layOut(doors, ringLayout);
    // Set last, so that scrolling during the set-up reaches neither the ring nor the owner.
    scrollView->setDelegate(this);
}

// The cast holds because setLayout puts nothing but DoorButtons into the ring.
DoorButton* CorporateLayer::getDoor(int index) const { return static_cast<DoorButton*>(ring.getItem(index)); }

void CorporateLayer::onButton(engine::Ref* sender, engine::Widget::TouchEventType type) {
    // Noted before the pendingDoor test, so a touch that begins while another door is pending
    // still carries its own generation. If it begins at 4 and markHidden raises the count to 5,
    // the release is ignored.
    if (type == engine::Widget::TouchEventType::BEGAN) touchGeneration = viewGeneration;
    if (type != engine::Widget::TouchEventType::ENDED || pendingDoor) return;
    // The tabs above the doors let touches through: a press on the selected
    // tab shows this page anew while the finger is on a door, and that
    // touch opens nothing.
    if (touchGeneration != viewGeneration) return;
    auto* door = dynamic_cast<DoorButton*>(sender);
    if (!door || !isTap(door) || door->getAnimationFlag()) return;
    // From here on other taps are dropped. The reference also keeps the door alive while the
    // request is under way.
    pendingDoor = door;
    pendingGeneration = viewGeneration;
    const int id = door->getTag();
    DataManager* data = DataManager::getInstance();

    if (DownloadManager::getInstance()->isOffline()) {
        // Counts offline taps in a row: the first stores 1, the next 2, and a tap made online sets
        // it back to 0.
        data->setIntData(kOfflineCountKey, data->getIntData(kOfflineCountKey, 0) + 1);
        openPendingDoor();
        return;
    }
    data->setIntData(kOfflineCountKey, 0);
    auto* request = new SeriesBooksRequest(id);
    request->setDelegate(this);
    request->setTag(kSeriesBooksTag);
    request->startRequest();
    // Gives back the reference that came from new, so it has to follow the last use of the request
    // here.
    request->release();
    sendImpression(seriesDoorImpression(id));
    NativeManager::trackEvent("series", "clicked", ("series_" + std::to_string(id)).c_str(), 0);
    NativeManager::showLoading();
}

void CorporateLayer::openPendingDoor() {
    // The door may go with the page while the owner builds the shelf.
    engine::RefPtr<DoorButton> door = std::move(pendingDoor);
    if (!door) return;
    // The row is stopped only if there is a callback, because finishDoorAnimation starts it again
    // under the same condition. Without one the door just plays its animation.
    if (selectSeriesCallback) {
        scrollView->setDirection(engine::ScrollView::Direction::NONE);
        selectSeriesCallback(door->getTag(), true);
    }
    door->startAnimation();
}

// The answer's content is not read here; its arrival is the signal. The generation noted at the
// tap is compared now, so a page hidden in between opens nothing.
void CorporateLayer::requestDidFinished(BaseRequest*, void*) {
    if (pendingGeneration == viewGeneration) {
        openPendingDoor();
    } else {
        // The page left the view since the tap: nothing opens, the doors
        // can be tapped again.
        if (pendingDoor) engine::debugLog(kLogTag, "series %d answered after its page left the view", pendingDoor->getTag());
        // Without this onButton would go on dropping taps.
        pendingDoor.reset();
    }
    NativeManager::removeLoading();
}

// No generation test is needed, since a failure opens nothing: it clears the indicator and frees
// the doors for the next tap.
void CorporateLayer::requestDidFailed(BaseRequest*, void* message) {
    engine::debugLog(kLogTag, "series books request failed: %s", message ? static_cast<const char*>(message) : "no answer");
    NativeManager::removeLoading();
    pendingDoor.reset();
}

void CorporateLayer::finishDoorAnimation(DoorButton* door) {
    if (!selectSeriesCallback || !door) return;
    scrollView->setDirection(engine::ScrollView::Direction::HORIZONTAL);
    selectSeriesCallback(door->getTag(), false);
}

void CorporateLayer::scrollViewDidScroll(engine::ScrollView* view) {
    if (ring.getItemCount() == 0 || !view) return;
    // The ring takes the new offset and returns the change, which is passed on so that the owner
    // can move other things along with the row.
    const float change = ring.step(view->getContentOffset().x);
    if (scrollCallback) scrollCallback(change, SCROLL_CALLBACK_MOVED);
}

void CorporateLayer::scrollViewDragMoved(engine::ScrollView*) {
    // Reports the drag with a distance of 0; the distances themselves come from
    // scrollViewDidScroll.
    if (scrollCallback) scrollCallback(0, SCROLL_CALLBACK_BEGAN);
}
