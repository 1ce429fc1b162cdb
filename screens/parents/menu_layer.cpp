/*
 * Runs the parents' menu: a grid of tiles that each open one screen, an info tab that brings up
 * the announcement slides, and a review request. A tap goes from onButton to openTile, which looks
 * the tag up in kTileEntries, applies the offline and reporting rules there and adds the screen
 * made by makeTileScreen. Children are found by tag: kSubScreenTag keeps a second screen from
 * opening, kSlidesTag a second set of slides, and the back key asks for both. What must outlast
 * the menu, the review answer and whether the slides were shown, is kept in DataManager.
 */
#include "screens/parents/menu_layer.h"

#include <cstdio>
#include <string>
#include <utility>

#include "app/build_settings.h"
#include "app/native_manager.h"
#include "engine/base/log.h"
#include "engine/base/ref.h"
#include "engine/core/director.h"
#include "engine/ui/message_box.h"
#include "net/download_manager.h"
#include "net/impression_ids.h"
#include "net/post_impression_request.h"
#include "screens/children/screen_factories.h"
#include "screens/children/slides_prize_page.h"
#include "screens/parents/parents_screen_factories.h"
#include "services/audio_engine.h"
#include "services/data_manager.h"

using engine::Vec2;

namespace {

constexpr const char* kTitleFrame = "header_menu.png";
// Filled in with the tile's tag, so tag 3 uses icon_03.png and icon_03_on.png.
constexpr const char* kTileNormalFrame = "icon_%02d.png";
constexpr const char* kTilePressedFrame = "icon_%02d_on.png";
constexpr const char* kInfoTabPicture = "main/tab_01.png";
// Info tab: x of its left edge (tablet, phone); its top edge above the window.
constexpr float kInfoTabX[] = {380, 240};
constexpr float kInfoTabRaise = 15;

constexpr const char* kReviewTitle = "レビューのお願い";
constexpr const char* kReviewMessage = "絵本を楽しんでいただけていたら、ぜひレビューをお願いします。";
constexpr const char* kReviewWriteButton = "レビューする";
constexpr const char* kReviewLaterButton = "あとで";
// The answers follow the order in which alertShowReview passes the buttons: writing first, later
// second.
constexpr int kReviewWriteAnswer = 0;
constexpr int kReviewLaterAnswer = 1;

// What each tile opens: its analytics label, whether it needs the network,
// whether its analytics event goes before the offline test, its z-order and
// whether the menu slides it in (a web view slides itself in when loaded).
struct TileEntry {
    int tag;
    const char* label;
    bool onlineOnly;
    // Read only for entries that are onlineOnly; it has no effect on the others.
    bool trackBeforeOfflineTest;
    int z;
    bool slideIn;
};
// The row order is free, as entries are found by tag. A tag without an entry gets no tile, and one
// with an entry also needs its case in makeTileScreen, or its tile would report the tap and open
// nothing.
constexpr TileEntry kTileEntries[] = {
    {MenuLayer::kTileNews, "news_tab", true, false, MenuLayer::kSubScreenZ, true},
    {MenuLayer::kTileRecommendedApps, "reccomend_tab", true, false, MenuLayer::kLowSubScreenZ, false},
    {MenuLayer::kTileVideos, "movie_tab", false, false, MenuLayer::kLowSubScreenZ, true},
    {MenuLayer::kTileHowTo, "how_tab", false, false, MenuLayer::kSubScreenZ, true},
    {MenuLayer::kTileManagement, "bookmanage_tab", true, true, MenuLayer::kSubScreenZ, true},
    {MenuLayer::kTileInquiries, "inquiry_tab", false, false, MenuLayer::kSubScreenZ, true},
};

const TileEntry* tileEntry(int tag) {
    for (const TileEntry& entry : kTileEntries)
        if (entry.tag == tag) return &entry;
    return nullptr;
}

std::string numbered(const char* format, int n) {
    char name[32];
    std::snprintf(name, sizeof name, format, n);
    return name;
}

engine::Node* makeTileScreen(int tag) {
    // A maker set through testTileScreens replaces every screen below, and its null is handled by
    // openTile like any other.
    if (MenuLayer::testTileScreens()) return MenuLayer::testTileScreens()(tag);
    switch (tag) {
        case MenuLayer::kTileNews: return parents_screens::createNewsSelect();
        case MenuLayer::kTileRecommendedApps: return screen_factories::createRecommendedApps();
        case MenuLayer::kTileVideos: return parents_screens::createParentVideoSeries();
        case MenuLayer::kTileHowTo: return parents_screens::createHowTo();
        case MenuLayer::kTileManagement: return parents_screens::createTrunkSelect();
        case MenuLayer::kTileInquiries: return parents_screens::createOthers();
        default: return nullptr;
    }
}

// Returns true after telling the user, so a caller only has to stop.
bool refusedOffline() {
    if (!DownloadManager::getInstance()->isOffline()) return false;
    engine::messageBox(MenuLayer::kOfflineMessage, "");
    return true;
}

}  // namespace

// Returned by reference so that a caller can assign the maker. It is one static shared by all
// menus and starts empty, which leaves the real screens in use.
MenuLayer::TileScreenMaker& MenuLayer::testTileScreens() {
    static TileScreenMaker maker;
    return maker;
}

MenuLayer* MenuLayer::create() { return engine::createAutoreleased<MenuLayer>(&MenuLayer::init); }

// A tab 100 high in a window 768 high gets y = 768 - 100 + 15 = 683; its top edge then lies at
// 783, 15 above the window.
Vec2 MenuLayer::infoTabPosition(bool tablet, const engine::Size& win, float tabHeight) {
    return Vec2(kInfoTabX[tablet ? 0 : 1], win.height - tabHeight + kInfoTabRaise);
}

bool MenuLayer::init() {
    ParentsFrameStyle style;
    style.headerZ = 0;
    style.titleFrame = kTitleFrame;
    style.titleZ = 0;
    style.closeZ = 1000;
    style.hasBackButton = false;
    if (!initFrame(style)) return false;
    addTiles();
    // An absent key reads as 0. The alert comes up only while the stored value is kReviewAsked,
    // and either answer of onReviewAlertClosed replaces that value.
    if (DataManager::getInstance()->getIntData(kReviewKey, 0) == kReviewAsked) alertShowReview();
    addInfoTab();
    // The flag is stored, so the slides open by themselves until they have been shown once; after
    // that the info tab brings them up.
    if (!DataManager::getInstance()->getBoolData(kParentsSlidesShownKey, false)) {
        showSlides();
        // Only slides that were shown count as shown.
        if (getChildByTag(kSlidesTag)) DataManager::getInstance()->setBoolData(kParentsSlidesShownKey, true);
    }
    return true;
}

void MenuLayer::addTiles() {
    auto handler = [this](engine::Ref* sender, engine::Widget::TouchEventType type) { onButton(sender, type); };
    for (int row = 0; row < kTileRows; ++row) {
        for (int column = 0; column < kTileColumns; ++column) {
            // Tags count from 1 along the rows, and the same number picks the tile's pictures and
            // its entry.
            const int tag = kTileColumns * row + column + 1;
            if (tag != kTileDisabled && !tileEntry(tag)) continue;  // the empty place
            engine::Button* tile = addTile(column, row, numbered(kTileNormalFrame, tag),
                                           numbered(kTilePressedFrame, tag), tag, handler);
            // This tile is drawn but has no entry, so openTile would turn its tag away even if a
            // tap came through.
            if (tile && tag == kTileDisabled) tile->setEnabled(false);
        }
    }
}

void MenuLayer::addInfoTab() {
    const std::string file = uiPicture(kInfoTabPicture);
    engine::Button* tab = engine::Button::create(file, file);
    if (!tab->getNormalPicture()) engine::debugLog("MenuLayer", "info tab picture %s is missing", file.c_str());
    tab->setSwallowTouches(false);
    tab->setAnchorPoint(Vec2(0, 0));
    // The height comes from the tab itself, so the position can only be worked out once the button
    // exists.
    tab->setPosition(infoTabPosition(tabletLayout(), engine::Director::getInstance()->getWinSize(),
                                     tab->getContentSize().height));
    tab->addTouchEventListener(
        [this](engine::Ref* sender, engine::Widget::TouchEventType type) { onInfo(sender, type); });
    addChild(tab, kInfoTabZ);
    infoTab = tab;
}

void MenuLayer::showSlides() {
    engine::Node* slides = screen_factories::createAnnouncementSlides(
        [this](engine::ValueDict result) { closeAnnoucement(std::move(result)); }, true);
    // Without slides nothing is added, and the caller can tell by looking for kSlidesTag.
    if (slides) addChild(slides, kSlidesZ, kSlidesTag);
}

void MenuLayer::alertShowReview() {
    NativeManager::showAlert(kReviewTitle, kReviewMessage, kReviewWriteButton, kReviewLaterButton,
                             &onReviewAlertClosed);
}

// A plain function without a menu pointer, so the answer can be handled even when the menu is
// gone. A button value other than the two leaves the key alone, and a menu built while it still
// reads kReviewAsked will ask again.
void onReviewAlertClosed(int button) {
    if (button == kReviewWriteAnswer) {
        DataManager::getInstance()->setIntData(MenuLayer::kReviewKey, MenuLayer::kReviewWritten);
        NativeManager::openBrowser(buildSettings().storePage.c_str());
    } else if (button == kReviewLaterAnswer) {
        DataManager::getInstance()->setIntData(MenuLayer::kReviewKey, MenuLayer::kReviewLater);
    }
}

void MenuLayer::onButton(engine::Ref* sender, engine::Widget::TouchEventType type) {
    if (type != engine::Widget::TouchEventType::ENDED) return;
    auto* tile = dynamic_cast<engine::Node*>(sender);
    if (!tile) return;
    // Played before openTile decides, so a tap that is then refused offline is heard too.
    AudioEngine::getInstance()->playEffectWithName(kEffectButton);
    openTile(tile->getTag());
}

void MenuLayer::openTile(int tag) {
    const TileEntry* entry = tileEntry(tag);
    // One screen at a time: its own listener normally keeps the tiles out of reach.
    if (!entry || getChildByTag(kSubScreenTag)) return;
    // The two offline tests differ only in their place around trackClick. Offline, the news tile
    // shows the message and sends no event, while the management tile sends its event first and
    // then shows the message. Tiles that are not onlineOnly pass both.
    if (entry->onlineOnly && !entry->trackBeforeOfflineTest && refusedOffline()) return;
    if (tag == kTileVideos) sendImpression(kImpressionParentsVideos);
    trackClick(entry->label);
    if (entry->onlineOnly && entry->trackBeforeOfflineTest && refusedOffline()) return;

    engine::Node* screen = makeTileScreen(tag);
    if (!screen) return;
    if (entry->slideIn) {
        // Both branches must use kSubScreenTag, because the guard above and onBackKey recognise an
        // open screen by it.
        openOn(screen, this, entry->z, kSubScreenTag);
    } else {
        addChild(screen, entry->z, kSubScreenTag);
    }
}

void MenuLayer::onInfo(engine::Ref*, engine::Widget::TouchEventType type) {
    // Slides that are already up are left alone, so a second tap does not stack another set with
    // the same tag.
    if (type != engine::Widget::TouchEventType::ENDED || getChildByTag(kSlidesTag)) return;
    showSlides();
}

void MenuLayer::closeAnnoucement(engine::ValueDict) {}

void MenuLayer::removeMenu() {
    // The running slide-out is the guard: a second close during it neither repeats the sound nor
    // starts another slide.
    if (getActionByTag(kSlideOutActionTag)) return;
    AudioEngine::getInstance()->playEffectWithName(kEffectClose);
    slideOut();
}

// Only sends the impression; the closing itself is in closeAction. The back key goes straight to
// removeMenu and so does not send it.
void MenuLayer::onClosePressed() { sendImpression(kImpressionParentsMenuClosed); }

void MenuLayer::closeAction() { removeMenu(); }

void MenuLayer::onBackKey() {
    // A screen of a tile answers the key itself; so does a prize page over
    // the slides.
    if (getChildByTag(kSubScreenTag)) return;
    if (slidesHoldPrizePage(getChildByTag(kSlidesTag))) return;
    removeMenu();
}
