/*
 * Builds the tab row on its band and swaps the page under it. A tap goes through onButton to
 * changeLayer, which may refuse; the tab's look changes only after it agrees. Door pages report
 * back through onSelectSeries twice, first to build a parked shelf and then to reveal it, while
 * the favourites shelf may wait for a server answer. The view generation, raised by changeLayer,
 * ties that answer to the view that asked. Scrolls from pages and shelves pass upwards through
 * childDidScroll.
 */
#include "screens/children/select_layer.h"

#include <cstdio>
#include <string>

#include "app/app_host.h"
#include "app/native_manager.h"
#include "app/ui_layout.h"
#include "engine/actions/actions.h"
#include "engine/core/director.h"
#include "engine/events/event_dispatcher.h"
#include "engine/scene/sprite.h"
#include "engine/textures/animation_cache.h"
#include "engine/ui/message_box.h"
#include "net/download_manager.h"
#include "net/favorite_list_request.h"
#include "net/impression_ids.h"
#include "net/post_impression_request.h"
#include "services/audio_engine.h"
#include "widgets/tap_test.h"

using engine::Vec2;

namespace {

const char kBandPicture[] = "main/kids_back02.png";
const char kFencePicture[] = "main/kids_hei.png";
const char kFenceLinePicture[] = "main/kids_heiline.png";
const char kLogoPicture[] = "main/kids_back_logo.png";
const char kTabOffPicture[] = "main/kids_tab%02doff.png";
const char kTabOnPicture[] = "main/kids_tab%02don.png";
// A fence picture stands this share of its height above (or below) the band's top.
constexpr float kFenceShare = 2.5f;

struct Tab {
    CATEGORY_TYPE category;  // tab 5 has none
    const char* label;       // analytics
    int impression;
    const char* frame;
    const char* animation;
    const char* still;  // in place of the animation on a low-resolution tablet
    float scale;
    float shift[2];  // y: tablet, phone
};
// Indexed by tab number minus one, so the order must match the button tags 1 to 5. The category of
// the favourites row is not used: changeLayer returns before it reads one for that tab.
const Tab kTabs[SelectLayer::kTabCount] = {
    {CATEGORY_TYPE_SONGS, "songs", kImpressionTabSongs, "song_01.png", "kingSingAnimationKey",
     "common/animation/song.png", 1.0f, {0, 0}},
    {CATEGORY_TYPE_STORIES, "fairyTales", kImpressionTabStories, "ohanashi_01.gif", "kingReadingAnimationKey",
     "common/animation/ohanashi.png", 1.62f, {-25, -16}},
    {CATEGORY_TYPE_STUDY, "study", kImpressionTabStudy, "manabu_01.gif", "kingStudyingAnimationKey",
     "common/animation/manabu.png", 1.65f, {18, 8}},
    {CATEGORY_TYPE_PLAY, "play", kImpressionTabPlay, "asobu_01.gif", "kingPlayingAnimationKey",
     "common/animation/asobu.png", 1.7f, {0, 0}},
    {CATEGORY_TYPE_SONGS, "favorite", kImpressionTabFavorites, "okiniiri_01.gif", "kingFavoriteAnimationKey",
     "common/animation/okiniiri.png", 1.7f, {-30, -15}},
};

// Tablet and phone side by side.
struct Layout {
    float base;        // B: the band's bottom
    float tabStep;     // per cent of tabWidth between neighbouring tabs
    float tabWidth;    // D
    Vec2 character;    // beyond the tab's centre
};
constexpr Layout kLayouts[] = {
    {50, 19, 2048, Vec2(0, 130)},  // tablet
    {47, 22, 960, Vec2(8, 75)},    // phone
};

bool onTablet() { return ui_layout::tabletLayout(); }

const Layout& layout() { return kLayouts[onTablet() ? 0 : 1]; }

using ui_layout::uiPicture;

// Fills the tab number in with two digits: tab 3 with the off pattern gives
// main/kids_tab03off.png. A longer pattern must still fit the 40 characters, or the name is cut.
std::string tabPicture(const char* pattern, int tab) {
    char name[40];
    std::snprintf(name, sizeof name, pattern, tab);
    return uiPicture(name);
}

// Guards the tag before it is used as an index into kTabs.
bool validTab(int tab) { return tab >= 1 && tab <= SelectLayer::kTabCount; }

}  // namespace

SelectLayer* SelectLayer::create(const std::function<void()>& unused, const ScrollCallback& onScroll) {
    return engine::createAutoreleased<SelectLayer, const std::function<void()>&, const ScrollCallback&>(
        &SelectLayer::initSelectLayer, unused, onScroll);
}

SelectLayer::~SelectLayer() {
    if (engine::Director::exists())
        engine::Director::getInstance()->getEventDispatcher().removeEventListenersForTarget(this);
}

// The order matters: initWithColor sets the content size that setLayout and changeLayer read, and
// the scroll callback is stored before setLayout creates the first door page.
bool SelectLayer::initSelectLayer(const std::function<void()>& unused, const ScrollCallback& onScroll) {
    unusedCallback = unused;
    scrollCallback = onScroll;
    const engine::Size window = engine::Director::getInstance()->getWinSize();
    if (!initWithColor(engine::Color4B{0, 0, 0, 0}, window.width, window.height)) return false;

    // Claims every touch without keeping it from the tabs and the rows below.
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [](engine::Touch*, engine::Event*) { return true; };
    engine::Director::getInstance()->getEventDispatcher().addEventListenerWithSceneGraphPriority(listener, this);

    setLayout();
    return true;
}

void SelectLayer::setLayout() {
    const float W = engine::Director::getInstance()->getWinSize().width;
    const float layerWidth = getContentSize().width;
    const Layout& L = layout();
    const bool tablet = onTablet();
    const bool lowResolution = NativeManager::isIpadNonRetina();

    auto place = [&](const char* name, Vec2 anchor, Vec2 position, int z) -> engine::Sprite* {
        engine::Sprite* picture = engine::Sprite::create(uiPicture(name));
        if (!picture) return nullptr;
        picture->setAnchorPoint(anchor);
        picture->setPosition(position);
        const float width = picture->getContentSize().width;
        // Only the width is stretched, for example by 2048 / 1536 = 1.33, so the heights used for
        // the band's top stay true.
        if (tablet && width > 0 && width < layerWidth) picture->setScaleX(layerWidth / width);
        addChild(picture, z);
        return picture;
    };
    // Placed first because the fence, its line and the tabs all take their height from the band's
    // top. Without the picture, that top falls back to the band's base.
    engine::Sprite* band = place(kBandPicture, Vec2(0.5f, 0), Vec2(W / 2, L.base), 50);
    const float bandTop = L.base + (band ? band->getContentSize().height : 0);
    // Dividing by 2.5 gives 0.4 of the height: a fence 100 high has its centre 40 above the band's
    // top and so reaches from 10 below it to 90 above. The line picture mirrors this downwards.
    if (engine::Sprite* fence = place(kFencePicture, Vec2(0.5f, 0.5f), Vec2(W / 2, 0), 100))
        fence->setPositionY(bandTop + fence->getContentSize().height / kFenceShare);
    if (engine::Sprite* line = place(kFenceLinePicture, Vec2(0.5f, 0.5f), Vec2(W / 2, 0), 200))
        line->setPositionY(bandTop - line->getContentSize().height / kFenceShare);
    place(kLogoPicture, Vec2(0.5f, 0), Vec2(W / 2, 0), 200);

    for (int t = 1; t <= kTabCount; ++t) {
        const int i = t - 1;
        const Tab& info = kTabs[i];
        const std::string off = tabPicture(kTabOffPicture, t);
        // One picture serves all three button states; the selected look comes from loadTextures
        // instead.
        engine::Button* button = engine::Button::create(off, off, off);
        button->setTag(t);
        button->addTouchEventListener(
            [this](engine::Ref* sender, engine::Widget::TouchEventType type) { onButton(sender, type); });
        button->setAnchorPoint(Vec2(0.5f, 0));
        button->setSwallowTouches(false);
        // Tab 3 stands in the middle, as i - 2 is 0 there. On a tablet the step is 19% of 2048,
        // about 389, so tab 1 is about 778 to the left; on a phone it is 22% of 960, about 211.
        button->setPosition(Vec2(W / 2 + L.tabStep * static_cast<float>(i - 2) / 100 * L.tabWidth, bandTop));
        addChild(button, kTabZ);

        engine::Sprite* character = nullptr;
        if (lowResolution) {
            character = engine::Sprite::create(info.still);
        } else {
            character = engine::Sprite::createWithSpriteFrameName(info.frame);
            engine::Animation* animation = engine::AnimationCache::getInstance()->getAnimation(info.animation);
            if (character && animation)
                character->runAction(engine::RepeatForever::create(engine::Animate::create(animation)));
        }
        if (character) {
            const engine::Size size = button->getContentSize();
            // As a child of its button the character moves and is layered with it, and the tag
            // lets onButton find it again to show or hide it.
            button->addChild(character, 0, kCharacterTag);
            character->setPosition(Vec2(size.width / 2 + L.character.x, size.height / 2 + L.character.y));
            character->setScale(info.scale);
            // Added to the common offset: the stories character ends 130 - 25 = 105 above the
            // button's centre on a tablet and 75 - 16 = 59 on a phone.
            character->setPositionY(character->getPositionY() + info.shift[tablet ? 0 : 1]);
            // The scales in the table are for a full-resolution tablet; elsewhere 1.62 becomes
            // 0.81.
            if (!tablet || lowResolution) character->setScale(character->getScale() / 2);
        }

        // Gives the first tab the look that onButton gives a chosen one, and the others the
        // unselected look, so that later switches start from a matching state.
        if (t == 1) {
            button->setName(kFirstTabName);
            const std::string on = tabPicture(kTabOnPicture, t);
            button->loadTextures(on, on, "");
            selectedTab = button;
        } else {
            button->setLocalZOrder(kUnselectedTabZ);
            if (character) character->setVisible(false);
        }
    }
    // Called directly rather than through onButton, so opening the screen does not count as a tab
    // selection and plays no tab sound.
    changeLayer(1);
}

engine::Button* SelectLayer::getTab(int tab) const { return dynamic_cast<engine::Button*>(getChildByTag(tab)); }

// Null for the favourites tab, which has no door page, and for a tab whose page has not been
// created yet.
CorporateLayer* SelectLayer::getDoorPage(int tab) const {
    return tab >= 1 && tab <= 4 ? doorPages[tab - 1].get() : nullptr;
}

void SelectLayer::onButton(engine::Ref* sender, engine::Widget::TouchEventType type) {
    if (type != engine::Widget::TouchEventType::ENDED) return;
    auto* button = dynamic_cast<engine::Button*>(sender);
    if (!button || !validTab(button->getTag())) return;
    const int tag = button->getTag();
    const int selected = selectedTab ? selectedTab->getTag() : 0;
    // Tapping the favourites tab again does nothing, so the list is not asked for twice. Any other
    // selected tab goes on, which leads from an open shelf back to its doors.
    if (tag == selected && tag == kFavouritesTab) return;
    if (!isTap(button)) return;
    // Must come before the tracking and the new look: when the shelf refuses to close, the old tab
    // stays selected and nothing is reported.
    if (!changeLayer(tag)) return;

    const Tab& info = kTabs[tag - 1];
    NativeManager::trackEvent("bookShelf", "selectTab", info.label, 0);
    sendImpression(info.impression);
    if (tag != selected) AudioEngine::getInstance()->playEffectWithName(kEffectTab);

    // The old tab is switched off before the new one is switched on. When both are the same
    // button, this order leaves it selected with its character visible; the reverse would leave it
    // switched off.
    if (selectedTab) {
        const std::string off = tabPicture(kTabOffPicture, selected);
        selectedTab->loadTextures(off, off, "");
        selectedTab->setLocalZOrder(kUnselectedTabZ);
        if (engine::Node* character = selectedTab->getChildByTag(kCharacterTag)) character->setVisible(false);
    }
    const std::string on = tabPicture(kTabOnPicture, tag);
    button->loadTextures(on, on, "");
    button->setLocalZOrder(kTabZ);
    if (engine::Node* character = button->getChildByTag(kCharacterTag)) character->setVisible(true);
    selectedTab = button;
}

// A refusal returns before anything has changed: shelf, door page and view generation stay as they
// were. On the favourites tab, true means only that the change was accepted; the shelf may still
// be waiting for the server.
bool SelectLayer::changeLayer(int tab) {
    if (bookShelf) {
        if (!bookShelf->canClose()) {
            engine::messageBox(kWaitMessage, "");
            return false;
        }
        removeShelf();
    }
    // A new view: answers asked for in the old one no longer apply.
    ++viewGeneration;
    parkDoorPage();

    if (tab == kFavouritesTab) {
        onSelectSeries(BookShelfLayer::kFavouritesSeriesId, false);
        return true;
    }
    // Tabs 1 to 4 map to slots 0 to 3; any other number that gets here shows the songs page.
    const int index = tab >= 1 && tab <= 4 ? tab - 1 : 0;
    // A page is made at the first visit to its tab and then kept, so later visits only move it
    // back into view. If creation fails the slot stays empty and the next visit tries again.
    if (!doorPages[index]) {
        CATEGORY_TYPE category = kTabs[index].category;
        if (category != CATEGORY_TYPE_STORIES && category != CATEGORY_TYPE_PLAY && category != CATEGORY_TYPE_STUDY)
            category = CATEGORY_TYPE_SONGS;
        CorporateLayer* page = CorporateLayer::create(
            category, [this](int seriesId, bool prepared) { onSelectSeries(seriesId, prepared); },
            [this](float delta, SCROLL_CALLBACK_TYPE type) { childDidScroll(delta, type); });
        if (page) {
            addChild(page, kDoorPageZ);
            doorPages[index] = page;
        }
    }
    currentDoorPage = doorPages[index].get();
    if (currentDoorPage) {
        currentDoorPage->setPosition(Vec2(getContentSize().width / 2, layout().base));
        currentDoorPage->setVisible(true);
    }
    return true;
}

// The page is hidden and moved away but stays a child and in doorPages; currentDoorPage also keeps
// pointing at it.
void SelectLayer::parkDoorPage() {
    if (!currentDoorPage) return;
    currentDoorPage->setPosition(parkingPosition());
    currentDoorPage->setVisible(false);
    currentDoorPage->markHidden();
}

void SelectLayer::removeShelf() {
    if (!bookShelf) return;
    bookShelf->removeFromParent();
    bookShelf.reset();
}

// The new shelf is not yet a child: the caller sets its position and adds it. Null when it could
// not be created, and then no shelf is held at all.
BookShelfLayer* SelectLayer::replaceShelf(int seriesId) {
    removeShelf();
    bookShelf = BookShelfLayer::create(seriesId, [this](float delta, SCROLL_CALLBACK_TYPE type) {
        childDidScroll(delta, type);
    });
    return bookShelf.get();
}

// For series 12, the call (12, true) builds its shelf at the parking position, and (12, false)
// parks the door page and moves that shelf to (0, 0). Favourites have no door, so one call with
// false does everything, at once when offline or by way of a request.
void SelectLayer::onSelectSeries(int seriesId, bool prepared) {
    const bool favourites = seriesId == BookShelfLayer::kFavouritesSeriesId;
    // Half-way through the door's opening: the page goes out of sight.
    if (currentDoorPage && !favourites && !prepared) parkDoorPage();

    if (prepared) {
        if (BookShelfLayer* shelf = replaceShelf(seriesId)) {
            shelf->setPosition(parkingPosition());
            addChild(shelf, kShelfZ);
        }
        return;
    }
    if (favourites) {
        if (!DownloadManager::getInstance()->isOffline()) {
            auto* request = new FavoriteListRequest();
            request->setDelegate(this);
            request->setTag(kFavouritesTag);
            // Recorded before the start, so that the answer can be matched to its view. The
            // pointer serves only as a key and is not followed through the map.
            favouritesAsked[request] = viewGeneration;
            request->startRequest();
            request->release();
            NativeManager::showLoading();
            return;
        }
        // Offline there is no answer to wait for: the shelf is built right away and takes its
        // place in the last step below.
        if (BookShelfLayer* shelf = replaceShelf(seriesId)) addChild(shelf, kShelfZ);
        parkDoorPage();
    }
    if (bookShelf) bookShelf->setPosition(Vec2(0, 0));
}

void SelectLayer::requestDidFinished(BaseRequest* request, void*) {
    const auto asked = favouritesAsked.find(request);
    // Worked out before the entry is erased. A request sent in generation 3 and answered after
    // another tab raised it to 4 builds no shelf; only its entry and the loading display are
    // removed.
    const bool current = asked != favouritesAsked.end() && asked->second == viewGeneration;
    if (asked != favouritesAsked.end()) favouritesAsked.erase(asked);
    if (current) {
        parkDoorPage();
        if (BookShelfLayer* shelf = replaceShelf(BookShelfLayer::kFavouritesSeriesId)) {
            shelf->setPosition(Vec2(0, 0));
            addChild(shelf, kShelfZ);
        }
    }
    NativeManager::removeLoading();
}

// Builds no shelf, but drops the entry and takes down the loading display that the request put up.
void SelectLayer::requestDidFailed(BaseRequest* request, void*) {
    favouritesAsked.erase(request);
    NativeManager::removeLoading();
}

void SelectLayer::childDidScroll(float delta, SCROLL_CALLBACK_TYPE type) {
    // Calling an empty std::function would throw, so a screen made without a scroll callback drops
    // the report here.
    if (scrollCallback) scrollCallback(delta, type);
}

// Only the button's touch record is reset; the selected tab, its page and the view generation
// stay.
void SelectLayer::moveToFirstView() {
    if (!selectedTab) return;
    selectedTab->setTouchBeganPosition(Vec2(0, 0));
    selectedTab->setTouchEndPosition(Vec2(0, 0));
}
