/*
 * Lists the books of one series that have a video and lets a parent hide a book, fetch its video
 * again or delete the stored videos. The rows come from the cached answer for the series, the
 * shown flags from the stored settings. Questions go through native alerts whose callbacks are
 * static, so static weak references remember which room and button asked. A re-download is
 * followed by matching the download queue's reports against reDownloadUrl, with a touch blocker
 * over the room until endReDownload() clears up.
 */
#include "screens/parents/trunk_room_layer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "app/app_host.h"
#include "app/native_manager.h"
#include "app/ui_layout.h"
#include "engine/actions/actions.h"
#include "engine/base/log.h"
#include "engine/core/director.h"
#include "engine/events/event_dispatcher.h"
#include "engine/events/event_listener_keyboard.h"
#include "engine/events/event_listener_touch.h"
#include "engine/scene/label.h"
#include "engine/ui/message_box.h"
#include "engine/ui/progress_actions.h"
#include "engine/ui/progress_timer.h"
#include "net/cache_identifiers.h"
#include "net/series_book_names_request.h"
#include "services/audio_engine.h"
#include "services/cache_manager.h"
#include "services/data_manager.h"
#include "widgets/screen_listeners.h"
#include "widgets/tap_test.h"
#include "widgets/tp_image_sprite.h"

using engine::Size;
using engine::Vec2;

// All four are weak, so they keep no room or button alive and read as null once their target is
// gone. The alert callbacks rely on that to notice that the asking room was closed meanwhile.
engine::WeakRef<TrunkRoomLayer> TrunkRoomLayer::currentRoom;
engine::WeakRef<engine::Button> TrunkRoomLayer::pendingButton;
engine::WeakRef<TrunkRoomLayer> TrunkRoomLayer::pendingRoom;
engine::WeakRef<TrunkRoomLayer> TrunkRoomLayer::deleteAllRoom;

namespace {

const char kStoredFolder[] = "cached_others/";
const char kFont[] = "fonts/NIS_R10.ttf";
const char kBackground[] = "trunk_room/bg01.png";
const char kOverlay[] = "trunk_room/bg02.png";
const char kScrollBar[] = "trunk_room/scrollbar.png";
const char kThumb[] = "trunk_room/scrollbar_tsumami.png";
const char kRowPicture[] = "trunk_room/tentenline.png";
const char kBookPlaceholder[] = "main/ehon_icon.png";
const char kDeleteAllPicture[] = "trunk_room/button_cacheclear.png";
const char kToggleOff[] = "trunk_room/button_off.png";
const char kToggleOn[] = "trunk_room/button_on.png";
const char kReDownloadOff[] = "trunk_room/yajirushi_button_off.png";
const char kReDownloadOn[] = "trunk_room/yajirushi_button_on.png";
const char kBarBackground[] = "main/progress_bar_bk.png";
const char kBar[] = "main/progress_bar.png";

// The overlay lies one step above the scroll view, so it covers the rows that scroll beneath it.
constexpr int kOverlayZ = 3001, kScrollBarZ = 200, kTitleZ = 100, kScrollViewZ = 3000, kBookZ = 300;
constexpr int kDeleteButtonZ = 101, kNoVideosZ = 100;
// Lets showProgress find and stop the bar's running animation before it starts the next one.
constexpr int kProgressActionTag = 0x3107;
constexpr float kProgressBarY = 50;
constexpr float kNoVideosDrop = 100;

// Tablet and phone side by side.
struct Layout {
    float overlayLeft, overlayY;    // overlay at (W/2 - overlayLeft, overlayY)
    float barRight, barY;           // scroll bar at (W/2 + barRight, barY)
    float titleSize, titleLeft, titleY;
    Vec2 thumb;                     // the thumb's centre in the bar
    float areaLeft, areaDesignWidth, areaY, areaWidth, areaHeight;
    float thumbBottomGap;
    float rowGap, rowHeightStep, rowX, rowTopY;
    float bookInset, bookX;
    float deleteRight, deleteY;
    float fontSize, titleWrap, rowTitleX, rowTitleRaise;
    Vec2 toggle;
    float reDownloadX;
    int minScrollingRows;           // fewer rows than this do not scroll
};
// The values are matched to the fields by position alone, so a field added to Layout needs its
// value at the same place in both tables. The tablet's title, for example, has size 52 and starts
// at x = W/2 - 940, y = 1268.
constexpr Layout kTablet{45, 88, 911, 88, 52, 940, 1268, {10.5f, 795}, 106, 2048, 88, 1752, 934, 40,
                         30, 240, 24, 668, 40, 120, 600, 1268, 44, 950, 230, 5, {1310, 120}, 1570, 4};
constexpr Layout kPhone{20, 36, 458, 36, 28, 460, 532, {6.5f, 337}, 56, 1136, 36, 973, 394, 20,
                        15, 140, 57, 242, 25, 66, 275, 532, 28, 460, 125, 3, {655, 63}, 800, 3};

bool tablet() { return ui_layout::tabletLayout(); }
const Layout& layout() { return tablet() ? kTablet : kPhone; }

std::string ui(const char* name) {
    AppHost* host = AppHost::getInstance();
    return (host ? host->getUiResRoot() : std::string()) + name;
}

// Gives an empty sprite instead of null for a missing picture, so the callers position and add the
// result without a test.
engine::Sprite* uiSprite(const char* name) {
    engine::Sprite* sprite = engine::Sprite::create(ui(name));
    if (!sprite) {
        engine::debugLog("TrunkRoomLayer", "picture %s is missing", name);
        sprite = engine::Sprite::create();
    }
    return sprite;
}

engine::Label* blackLabel(const std::string& text, float size, float wrap = 0) {
    engine::Label* label = engine::Label::createWithTTF(text, kFont, size);
    if (wrap > 0) label->setMaxLineWidth(wrap);
    label->setTextColor(engine::Color4B{0, 0, 0, 255});
    return label;
}

// Goes through text into 64 bits, so sizes beyond the range of an int survive. Text that does not
// start with a number gives 0, which downloadFileWithProgress treats as unknown.
std::int64_t byteCount(const engine::GenericValue& value) {
    const std::string text = value.asString();
    return std::strtoll(text.c_str(), nullptr, 10);
}

void playEffect(kEffectName effect) { AudioEngine::getInstance()->playEffectWithName(effect); }

}  // namespace

// The parts are joined without a separator, so the host's path has to end in its own slash.
// Storing, deleting and testing for a video all use this folder and must agree on it.
std::string TrunkRoomLayer::videoFolder() {
    AppHost* host = AppHost::getInstance();
    return (host ? host->getResPath() : std::string()) + kStoredFolder;
}

// Book 12 has the key "book_12". storeShown writes it, and both the first look of a row and the
// toggle's handler read it.
std::string TrunkRoomLayer::shownKey(int bookId) { return "book_" + std::to_string(bookId); }

TrunkRoomLayer* TrunkRoomLayer::createTrunkRoomLayer(int seriesId, std::string title) {
    auto* room = new TrunkRoomLayer();
    if (!room->initTrunkRoomLayer(seriesId, std::move(title))) {
        // Not autoreleased yet, so it is deleted directly. The destructor therefore has to cope
        // with a room whose scroll view was not made.
        delete room;
        return nullptr;
    }
    room->autorelease();
    return room;
}

// The listeners are registered here and not in the initialiser, so a room that fails to initialise
// has them too and relies on the destructor to remove them.
TrunkRoomLayer::TrunkRoomLayer() {
    listenToTouches(this);
    listenToKeys(this);
    // A question of an earlier room stays bound to that room (pendingRoom).
}

TrunkRoomLayer::~TrunkRoomLayer() {
    if (engine::Director::exists()) {
        auto& dispatcher = engine::Director::getInstance()->getEventDispatcher();
        dispatcher.removeEventListenersForTarget(this);
        // The blocker has a listener registered for itself, which the removal for the room does
        // not reach.
        if (engine::Node* blocker = getChildByTag(kTouchBlockerTag)) dispatcher.removeEventListenersForTarget(blocker);
    }
    // Each static reference is cleared only if it still means this room; a newer room may have
    // taken it over, and its question must stay answerable.
    if (currentRoom.get() == this) currentRoom.reset();
    if (pendingRoom.get() == this) {
        pendingRoom.reset();
        pendingButton.reset();
    }
    if (deleteAllRoom.get() == this) deleteAllRoom.reset();
    // The scroll view and the download queue both hold this room as their delegate and must not
    // call it once it is gone.
    if (roomScrollView) roomScrollView->setDelegate(nullptr);
    DownloadManager::getInstance()->removeDelegate(this);
}

// Builds the fixed parts first, then the scroll view, then the rows. The order counts: initContent
// needs rowAreaHeight and the scroll bar, and the thumb's range is taken from the pictures' sizes
// and the thumb's starting place.
bool TrunkRoomLayer::initTrunkRoomLayer(int id, std::string title) {
    if (!init()) return false;
    currentRoom = this;
    seriesId = id;
    const Layout& L = layout();
    const Size win = engine::Director::getInstance()->getWinSize();

    engine::Sprite* background = uiSprite(kBackground);
    background->setAnchorPoint(Vec2(0.5f, 1));
    background->setPosition(Vec2(win.width / 2, win.height));
    addChild(background, 0);

    engine::Sprite* overlay = uiSprite(kOverlay);
    overlay->setAnchorPoint(Vec2(0.5f, 0));
    overlay->setPosition(Vec2(win.width / 2 - L.overlayLeft, L.overlayY));
    addChild(overlay, kOverlayZ);

    scrollBar = uiSprite(kScrollBar);
    scrollBar->setAnchorPoint(Vec2(0.5f, 0));
    scrollBar->setPosition(Vec2(win.width / 2 + L.barRight, L.barY));
    addChild(scrollBar.get(), kScrollBarZ);

    engine::Label* titleLabel = blackLabel(title, L.titleSize);
    titleLabel->setAnchorPoint(Vec2(0, 0.5f));
    titleLabel->setPosition(Vec2(win.width / 2 - L.titleLeft, L.titleY));
    addChild(titleLabel, kTitleZ);

    scrollThumb = uiSprite(kThumb);
    scrollThumb->setPosition(L.thumb);
    scrollBar->addChild(scrollThumb.get());

    // The row area belongs to a design of fixed width that is centred in the window. A tablet
    // window 2048 wide puts its left edge at 106; one 2208 wide adds half the extra 160 and puts
    // it at 186.
    const Vec2 areaOrigin((win.width - L.areaDesignWidth) / 2 + L.areaLeft, L.areaY);
    const Size areaSize(L.areaWidth, L.areaHeight);
    rowAreaHeight = areaSize.height;
    engine::Layer* container = engine::Layer::create();
    container->setContentSize(areaSize);
    roomScrollView = engine::ScrollView::create(areaSize, container);
    roomScrollView->setPosition(areaOrigin);
    roomScrollView->setContentSize(areaSize);
    roomScrollView->setDirection(engine::ScrollView::Direction::VERTICAL);
    roomScrollView->setBounceable(false);
    roomScrollView->setDelegate(this);
    addChild(roomScrollView.get(), kScrollViewZ);

    // The two ends of the thumb's travel. The layout's place is the upper end; the lower one is
    // found from the bar's height less the thumb's, and the gap. scrollViewDidScroll and
    // onTouchMoved translate between this range and the list's offset.
    thumbTopY = scrollThumb->getPositionY();
    thumbBottomY = thumbTopY - (scrollBar->getContentSize().height - scrollThumb->getContentSize().height) -
                   L.thumbBottomGap;

    // A passing read failure leaves every flag at its default (shown).
    storedSettings = DataManager::getInstance()->readDirectory().value_or(engine::ValueDict());

    const JsonValue answer = JsonValue::parse(CacheManager::getInstance()->selectData(seriesBooksCacheIdentifier(id)));
    initContent(answer["data"]["books"].asArray(), container, roomScrollView.get());

    // Set last, when the rows exist, and undone by the destructor. From here on the queue's
    // reports come to this room, those of other downloads among them.
    DownloadManager::getInstance()->delegate = this;
    return true;
}

// Turns the books into rows, sets the scroll range and adds the button that deletes all. Sizes are
// worked out from the number of rows that remain after filtering, not from the number of books.
void TrunkRoomLayer::initContent(const JsonArray& books, engine::Node* container, engine::ScrollView* view) {
    if (!container || !view) return;
    const Layout& L = layout();
    const Size win = engine::Director::getInstance()->getWinSize();
    const float g = L.rowGap, V = rowAreaHeight;
    std::vector<JsonObject> rows;
    for (const JsonValue& book : books) {
        // Books without a video address have nothing to store or delete and get no row.
        if (book["video"].isString()) rows.push_back(book.asObject());
    }
    const int m = static_cast<int>(rows.size());
    // Too few rows to fill the area: the bar is hidden and scrolling turned off. On a tablet 3
    // rows need 840 of 934 points and stay fixed, while 4 rows need 1110 and scroll.
    if (m < L.minScrollingRows) {
        if (scrollBar) scrollBar->setVisible(false);
        view->setDirection(engine::ScrollView::Direction::NONE);
    }
    // A gap above, below and between the rows: 5 rows on a tablet give 30 + 270 x 5 = 1380.
    const float contentHeight = g + (L.rowHeightStep + g) * static_cast<float>(m);
    view->setContentSize(Size(view->getViewSize().width, contentHeight));
    // Starts the list at its top. The container's origin is its bottom, so 1380 points of content
    // in an area of 934 are pulled down by 446. Short content gets a positive offset instead: 3
    // tablet rows, 840 high, move up by 94.
    view->setContentOffset(Vec2(0, -(contentHeight - V)), false);

    const std::string folder = videoFolder();
    DownloadManager* queue = DownloadManager::getInstance();
    int k = 0;
    for (const JsonObject& record : rows) {
        const JsonValue book(record);
        engine::Sprite* row = uiSprite(kRowPicture);
        row->setAnchorPoint(Vec2(0, 0));
        const float h = row->getContentSize().height;
        // Rows count downwards from the top. With 5 tablet rows and a row picture 240 high the
        // first lies at 446 + 668 = 1114, the next at 844 and the last at 34. The step uses the
        // picture's real height while contentHeight uses rowHeightStep, so the two have to match
        // or the rows drift out of the content.
        row->setPosition(Vec2(L.rowX, (contentHeight - V) + L.rowTopY - (g + h) * static_cast<float>(k)));
        container->addChild(row);

        const std::string placeholder = ui(kBookPlaceholder);
        TPImageSprite* picture = TPImageSprite::create(placeholder.c_str());
        // The tag holds the book's id and the name marks the sprite as the row's picture; every
        // later search for a book goes by these two.
        picture->setTag(book["id"].asInt());
        picture->setName(kBookSpriteName);
        picture->setBookInfo(record);
        row->addChild(picture, kBookZ);
        picture->loadImageWithURLString(book["thumbnail"].asString().c_str());
        const std::string video = book["video"].asString();
        picture->setOpacity(queue->isUrlDownloaded(video, folder) ? 255 : kDimmedOpacity);
        const float own = picture->getContentSize().height;
        // Fits the picture into the row less the inset: in a tablet row 240 high, a picture 400
        // high is scaled to 200 / 400 = 0.5. The test above keeps a picture without height from
        // dividing by zero.
        if (own > 0) picture->setScale((h - L.bookInset) / own);
        picture->setPosition(Vec2(L.bookX, h / 2));

        if (k < kImmediateRows) {
            setMoreContent(picture);
        } else {
            // Later rows get their title and buttons after a delay, the same for each of them and
            // not added up. The action runs on the picture, so it ends with the picture when the
            // room goes first.
            picture->runAction(engine::Sequence::create(engine::DelayTime::create(kDelayedControlsSeconds),
                                                        engine::CallFuncN::create([this](engine::Node* node) {
                                                            addContent(node);
                                                        })));
        }
        ++k;
    }

    engine::Button* clear = engine::Button::create(ui(kDeleteAllPicture), ui(kDeleteAllPicture));
    clear->setAnchorPoint(Vec2(0.5f, 0.5f));
    clear->setSwallowTouches(false);
    clear->addTouchEventListener(
        [this](engine::Ref* sender, engine::Widget::TouchEventType type) { onDeleteButton(sender, type); });
    clear->setPosition(Vec2(win.width / 2 + L.deleteRight, L.deleteY));
    addChild(clear, kDeleteButtonZ);
    deleteButton = clear;

    if (m == 0) {
        engine::Label* none = blackLabel(kNoVideos, L.fontSize);
        const Size size = container->getContentSize();
        none->setPosition(Vec2(size.width / 2, size.height / 2 - kNoVideosDrop));
        container->addChild(none, kNoVideosZ);
        // Without rows there is nothing to delete, so the button is hidden; it was still created,
        // and deleteButton stays set.
        clear->setVisible(false);
    }
}

void TrunkRoomLayer::addContent(engine::Node* sender) { setMoreContent(dynamic_cast<TPImageSprite*>(sender)); }

// Adds the title and the two buttons to the picture's row. It must run once per book, as a second
// call would add a second set. Both buttons carry the book's id as their tag, and their names tell
// them apart in findRowButton.
void TrunkRoomLayer::setMoreContent(TPImageSprite* book) {
    if (!book || !book->getParent()) return;
    engine::Node* row = book->getParent();
    const Layout& L = layout();
    const float h = row->getContentSize().height;
    const JsonValue info(book->getBookInfo());
    const int id = info["id"].asInt();

    engine::Label* title = blackLabel(info["title"].asString(), L.fontSize, L.titleWrap);
    title->setAnchorPoint(Vec2(0, 0.5f));
    title->setPosition(Vec2(L.rowTitleX, h / 2 + L.rowTitleRaise));
    row->addChild(title);

    const std::string off = ui(kToggleOff);
    // Created with the off picture in all three states; setToggleLook at the end puts in the one
    // that fits the flag.
    engine::Button* toggle = engine::Button::create(off, off, off);
    toggle->setTouchEnabled(true);
    // A drag that begins on a row button still scrolls the list.
    toggle->setSwallowTouches(false);
    toggle->setName(kShowButtonName);
    toggle->setTag(id);
    toggle->addTouchEventListener(
        [this](engine::Ref* sender, engine::Widget::TouchEventType type) { onShowButton(sender, type); });
    toggle->setPosition(L.toggle);
    row->addChild(toggle);

    engine::Button* again = engine::Button::create(ui(kReDownloadOff), ui(kReDownloadOn), ui(kReDownloadOn));
    again->setTouchEnabled(true);
    again->setSwallowTouches(false);
    again->setName(kReDownloadButtonName);
    again->setTag(id);
    again->addTouchEventListener(
        [this](engine::Ref* sender, engine::Widget::TouchEventType type) { onReDlButton(sender, type); });
    again->setPosition(Vec2(L.reDownloadX, L.toggle.y));
    row->addChild(again);

    // A book without a stored flag counts as shown.
    setToggleLook(toggle, DataManager::getInstance()->getBoolData(storedSettings, shownKey(id), true));
}

// Changes the normal and the pressed picture together, so that the next press does not flash the
// old state. A null toggle is accepted, because a row has none until its controls are added.
void TrunkRoomLayer::setToggleLook(engine::Button* toggle, bool shown) {
    if (!toggle) return;
    const std::string picture = ui(shown ? kToggleOn : kToggleOff);
    toggle->loadTextureNormal(picture);
    toggle->loadTexturePressed(picture);
}

// Collects the pictures in row order by looking for the named child of each node in the container.
// Nodes without such a child, like the label shown when there are no videos, are passed over.
std::vector<TPImageSprite*> TrunkRoomLayer::getBookSprites() const {
    std::vector<TPImageSprite*> sprites;
    if (!roomScrollView || !roomScrollView->getContainer()) return sprites;
    for (engine::Node* row : roomScrollView->getContainer()->getChildren()) {
        if (auto* book = dynamic_cast<TPImageSprite*>(row->getChildByName(kBookSpriteName))) sprites.push_back(book);
    }
    return sprites;
}

// If two rows share an id, the upper one is found.
TPImageSprite* TrunkRoomLayer::findBookSprite(int bookId) const {
    for (TPImageSprite* book : getBookSprites()) {
        if (book->getTag() == bookId) return book;
    }
    return nullptr;
}

// Gives null for a row whose controls are still delayed, as well as for an unknown book.
engine::Button* TrunkRoomLayer::findRowButton(int bookId, const char* name) const {
    TPImageSprite* book = findBookSprite(bookId);
    if (!book || !book->getParent()) return nullptr;
    for (engine::Node* child : book->getParent()->getChildren()) {
        if (child->getName() == name && child->getTag() == bookId) return dynamic_cast<engine::Button*>(child);
    }
    return nullptr;
}

std::string TrunkRoomLayer::videoOf(TPImageSprite* book) {
    return book ? JsonValue(book->getBookInfo())["video"].asString() : std::string();
}

// Saves the flag and brings the row's toggle in line with it; the picture's opacity is left to the
// callers.
void TrunkRoomLayer::storeShown(int bookId, bool shown) {
    DataManager::getInstance()->setBoolData(shownKey(bookId), shown);
    setToggleLook(findRowButton(bookId, kShowButtonName), shown);
}

// --- the room's buttons

void TrunkRoomLayer::onShowButton(engine::Ref* sender, engine::Widget::TouchEventType type) {
    auto* toggle = dynamic_cast<engine::Button*>(sender);
    // A drag that began on the toggle scrolls the list; it hides nothing.
    if (type != engine::Widget::TouchEventType::ENDED || !toggle || !isTap(toggle)) return;
    playEffect(kEffectButton);
    const int id = toggle->getTag();
    // Hiding a book deletes its video, so showing it again means a download, and that is asked
    // first. Hiding goes ahead without a question.
    if (!DataManager::getInstance()->getBoolData(shownKey(id), true)) {
        askReDownload(toggle);
        return;
    }
    TPImageSprite* book = findBookSprite(id);
    // A video that a download still writes is spared; it is hidden all the same.
    DownloadManager::getInstance()->deleteStoredFile(videoOf(book), videoFolder());
    if (book) book->setOpacity(kDimmedOpacity);
    storeShown(id, false);
}

void TrunkRoomLayer::onReDlButton(engine::Ref* sender, engine::Widget::TouchEventType type) {
    auto* button = dynamic_cast<engine::Button*>(sender);
    if (type != engine::Widget::TouchEventType::ENDED || !button || !isTap(button)) return;
    playEffect(kEffectButton);
    askReDownload(button);
}

// The alert takes a plain function and no data, so the asking button and room are left in the
// static references before it opens. A later question replaces an earlier one.
void TrunkRoomLayer::askReDownload(engine::Button* button) {
    pendingButton = button;
    pendingRoom = this;
    NativeManager::showAlert(kReDownloadTitle, kReDownloadMessage, kYes, kNo, &TrunkRoomLayer::onReDownloadAlertClosed);
}

// A button counts only while the room that asked is alive.
engine::Button* TrunkRoomLayer::getPendingButton() { return pendingRoom ? pendingButton.get() : nullptr; }

void TrunkRoomLayer::onReDownloadAlertClosed(int index) {
    // Index 0 is the first button, the yes. Any other answer leaves the references as they are;
    // being weak, they hold nothing, and the next question overwrites them.
    if (index != 0) return;
    TrunkRoomLayer* room = pendingRoom.get();
    engine::Button* button = pendingButton.get();
    // Cleared before acting, so the same answer delivered twice would find nothing the second
    // time.
    pendingRoom.reset();
    pendingButton.reset();
    // The room that asked may be gone (and another open): then nothing.
    if (!room || !button) return;
    room->answerReDownload(button);
}

void TrunkRoomLayer::answerReDownload(engine::Button* button) {
    // Keeps the button alive through startReDownload, since its tag is still needed afterwards.
    // The book counts as shown from the answer on, not from the end of the download.
    engine::RefPtr<engine::Button> keep(button);
    startReDownload(button);
    storeShown(button->getTag(), true);
}

// Removes the stored file, queues the download and begins to follow it. Each early return comes
// before reDownloadItem is set and before the blocker is added, so a failed start leaves the room
// usable.
void TrunkRoomLayer::startReDownload(engine::Button* button) {
    if (!button || !button->getParent()) return;
    auto* book = dynamic_cast<TPImageSprite*>(button->getParent()->getChildByName(kBookSpriteName));
    const std::string video = videoOf(book);
    if (!book || video.empty()) return;
    const std::string folder = videoFolder();
    DownloadManager* queue = DownloadManager::getInstance();
    queue->startCheckTasks();
    // A video that a shelf is downloading is followed, not started again:
    // its own download brings the fresh file.
    const bool queued = queue->isUrlInDownloadQueue(video);
    if (!queued && !queue->deleteStoredFile(video, folder)) {
        // A download dropped from the queue still writes the file; once it
        // has stopped, the parent can try again.
        engine::messageBox(kDownloadFailed, "");
        return;
    }
    // Stays dimmed until downloadFileDidComplete sets the opacity back to 255.
    book->setOpacity(kDimmedOpacity);
    // A false result alone is no failure: it may mean that the video is already queued, as in the
    // case being followed. Only a video that is not in the queue either counts as refused.
    const bool accepted = queue->downloadFile(video, folder);
    if (!accepted && !queue->isUrlInDownloadQueue(video)) {
        // Refused (offline, say): no report will ever come.
        engine::messageBox(kDownloadFailed, "");
        return;
    }
    // Set only when a report can be expected. The blocker goes away through endReDownload(), which
    // needs a matching report or downloadListenerRegained to be called; without either it would
    // cover the room for good.
    reDownloadItem = book;
    reDownloadUrl = video;
    addTouchBlocker();
}

void TrunkRoomLayer::onDeleteButton(engine::Ref* sender, engine::Widget::TouchEventType type) {
    if (type != engine::Widget::TouchEventType::ENDED || !sender) return;
    playEffect(kEffectButton);
    // The room is remembered for the static callback, apart from pendingRoom, so the two kinds of
    // question do not overwrite each other.
    deleteAllRoom = this;
    NativeManager::showAlert(kDeleteAllTitle, kDeleteAllMessage, kYes, kNo, &TrunkRoomLayer::onDeleteAllAlertClosed);
}

void TrunkRoomLayer::onDeleteAllAlertClosed(int index) {
    TrunkRoomLayer* room = deleteAllRoom.get();
    // Cleared on a yes and a no alike, unlike the references of the re-download question.
    deleteAllRoom.reset();
    if (index != 0 || !room) return;
    room->sendDeleteAll();
}

// Asks for the file names of the series; the deleting waits for requestDidFinished, so a failed
// request deletes nothing. The loading sign goes up here and both request callbacks take it down.
void TrunkRoomLayer::sendDeleteAll() {
    auto* request = new SeriesBookNamesRequest(seriesId);
    request->setDelegate(this);
    request->startRequest();
    request->release();
    NativeManager::showLoading();
}

void TrunkRoomLayer::requestDidFinished(BaseRequest*, void* data) {
    NativeManager::removeLoading();
    // The data is read as a null-terminated string; a null pointer becomes empty text. An answer
    // whose data is not an object ends here with every file left in place.
    const JsonValue answer = JsonValue::parse(data ? static_cast<const char*>(data) : "");
    const JsonValue payload = answer["data"];
    if (!payload.isObject()) return;
    DownloadManager* queue = DownloadManager::getInstance();
    const std::string folder = videoFolder();
    for (const JsonValue& name : payload["book_names"].asArray()) {
        if (name.isString()) queue->deleteStoredFile(name.asString(), folder);
    }
    // Files a download still writes are spared, and their rows say so.
    for (TPImageSprite* book : getBookSprites()) {
        // The row being downloaded is left alone: its opacity follows the download's own reports.
        if (book == reDownloadItem.get()) continue;
        book->setOpacity(queue->isUrlDownloaded(videoOf(book), folder) ? 255 : kDimmedOpacity);
    }
}

void TrunkRoomLayer::requestDidFailed(BaseRequest*, void*) { NativeManager::removeLoading(); }

// --- following the re-download

bool TrunkRoomLayer::isReDownloadReport(const DownloadInfo& info) const {
    // The room hears of other downloads too. A report counts only while a re-download is followed
    // and when its address gives the same urlMd5String as the followed one; one without an address
    // is ignored.
    if (!reDownloadItem || reDownloadUrl.empty()) return false;
    const auto it = info.find("URL");
    if (it == info.end()) return false;
    const std::string url = it->second.asString();
    return !url.empty() && DownloadManager::urlMd5String(url) == DownloadManager::urlMd5String(reDownloadUrl);
}

void TrunkRoomLayer::downloadFileWithProgress(DownloadInfo info) {
    if (!isReDownloadReport(info)) return;
    const std::int64_t current = byteCount(info["CURRENT"]);
    const std::int64_t total = byteCount(info["TOTAL"]);
    // Divides as doubles, since whole numbers would give 0 until the very end: 5,000,000 of
    // 20,000,000 bytes is 25.0. A total still at 0 gives 0 and no division.
    const double percent =
        current != 0 && total != 0 ? static_cast<double>(current) / static_cast<double>(total) * 100.0 : 0.0;
    showProgress(percent);
}

// Makes the bar at the first report and finds it by its tag at later ones. Both pictures are
// loaded before anything is added, so a missing one leaves no half-built bar behind.
void TrunkRoomLayer::showProgress(double percent) {
    TPImageSprite* item = reDownloadItem.get();
    if (!item) return;
    auto* bar = dynamic_cast<engine::ProgressTimer*>(item->getChildByTag(kProgressBarTag));
    if (!bar) {
        engine::Sprite* background = engine::Sprite::create(ui(kBarBackground));
        engine::Sprite* fill = engine::Sprite::create(ui(kBar));
        if (!background || !fill) {
            engine::debugLog("TrunkRoomLayer", "progress bar pictures are missing");
            return;
        }
        bar = engine::ProgressTimer::create(fill);
        // Centres the background in the picture: 300 wide in 400 starts at x = 50. Background and
        // bar share this point and a left-middle anchor, so the filling starts exactly at the
        // background's left edge.
        const Vec2 at((item->getContentSize().width - background->getContentSize().width) / 2, kProgressBarY);
        background->setAnchorPoint(Vec2(0, 0.5f));
        background->setPosition(at);
        item->addChild(background, 0, kProgressBackgroundTag);
        bar->setType(engine::ProgressTimer::Type::BAR);
        // A midpoint at the left and a change rate in x alone make the bar fill from left to right
        // at full height.
        bar->setMidpoint(Vec2(0, 0));
        bar->setBarChangeRate(Vec2(1, 0));
        bar->setAnchorPoint(Vec2(0, 0.5f));
        bar->setPosition(at);
        item->addChild(bar, 0, kProgressBarTag);
    }
    // Reports can come faster than one animation lasts; without this stop two of them would pull
    // the bar to different values.
    bar->stopActionByTag(kProgressActionTag);
    engine::Action* move =
        engine::ProgressTo::create(kProgressStepSeconds, percent < 100.0 ? static_cast<float>(percent) : 0.0f);
    move->setTag(kProgressActionTag);
    bar->runAction(move);
}

void TrunkRoomLayer::downloadFileDidComplete(DownloadInfo info) {
    if (!isReDownloadReport(info)) return;
    // Fetched before endReDownload(), which clears reDownloadItem. The report test above has
    // already made sure that it is not null.
    TPImageSprite* item = reDownloadItem.get();
    endReDownload();
    item->setOpacity(255);
    engine::messageBox(kReDownloadSucceeded, "");
}

void TrunkRoomLayer::downloadFileDidFailure(DownloadInfo info) {
    // A failure marked as a retry is not final, so the bar and the blocker stay and further
    // reports are awaited.
    if (info["retry"].asBool()) return;
    engine::messageBox(kDownloadFailed, "");
    // The message appears for any final failure, but only that of the followed video ends the
    // following.
    if (isReDownloadReport(info)) endReDownload();
}

void TrunkRoomLayer::downloadListenerRegained() {
    // Catches up on a report that went to another listener in the meantime. A stored file is
    // handled as a completion, a video neither stored nor queued as a final failure, each through
    // the usual handler with a report made up here. A video still in the queue needs nothing, as
    // its report is yet to come.
    if (!reDownloadItem) return;
    DownloadManager* queue = DownloadManager::getInstance();
    if (queue->isUrlDownloaded(reDownloadUrl, videoFolder())) {
        DownloadInfo info;
        info["URL"] = reDownloadUrl;
        downloadFileDidComplete(info);
    } else if (!queue->isUrlInDownloadQueue(reDownloadUrl)) {
        DownloadInfo info;
        info["URL"] = reDownloadUrl;
        info["retry"] = false;
        downloadFileDidFailure(info);
    }
}

// Undoes what startReDownload and showProgress set up. The bar's parts are removed while the item
// can still be reached; the references are cleared last. From then on isReDownloadReport turns
// every report down.
void TrunkRoomLayer::endReDownload() {
    if (TPImageSprite* item = reDownloadItem.get()) {
        item->removeChildByTag(kProgressBackgroundTag);
        item->removeChildByTag(kProgressBarTag);
    }
    removeTouchBlocker();
    reDownloadItem.reset();
    reDownloadUrl.clear();
}

// A transparent layer over the whole window whose listener swallows touches, so the list and the
// buttons rest during a re-download. The back key is not held up by it. An existing blocker is
// kept and no second one added.
void TrunkRoomLayer::addTouchBlocker() {
    if (getChildByTag(kTouchBlockerTag)) return;
    const Size win = engine::Director::getInstance()->getWinSize();
    engine::LayerColor* blocker = engine::LayerColor::create(engine::Color4B{0, 0, 0, 0}, win.width, win.height);
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    // The room's handler returns true for each touch, and that makes the listener claim it, which
    // swallowing requires.
    listener->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return onTouchBegan(t, e); };
    engine::Director::getInstance()->getEventDispatcher().addEventListenerWithSceneGraphPriority(listener, blocker);
    addChild(blocker, kTouchBlockerZ, kTouchBlockerTag);
}

void TrunkRoomLayer::removeTouchBlocker() {
    engine::Node* blocker = getChildByTag(kTouchBlockerTag);
    if (!blocker) return;
    // The listener was registered for the blocker, so it is removed before the layer leaves the
    // tree.
    engine::Director::getInstance()->getEventDispatcher().removeEventListenersForTarget(blocker);
    removeChild(blocker);
}

// --- scrolling and the back key

void TrunkRoomLayer::scrollViewDidScroll(engine::ScrollView* view) {
    if (!view || !view->isVisible() || !scrollThumb) return;
    const float min = view->minContainerOffset().y;
    const float off = view->getContentOffset().y;
    float y = thumbTopY;
    // The offset runs from min at the top of the list to 0 at its end. With min = -446, an offset
    // of -446 puts the thumb at thumbTopY, -223 halfway and 0 at thumbBottomY. The tests for min
    // keep the division from meeting zero when the content is exactly as high as the area.
    if (off != min && min != 0) y = thumbBottomY + off * (thumbTopY - thumbBottomY) / min;
    scrollThumb->setPositionY(y);
}

bool TrunkRoomLayer::onTouchBegan(engine::Touch* touch, engine::Event*) {
    isThumbDragged = false;
    if (touch && scrollThumb && scrollBar && scrollBar->isVisible()) {
        // Brings the touch into the bar's own coordinates, where the thumb's position is given.
        // With a bar 21 wide centred at x = 1935, a touch at 1935 becomes 0 + 10.5, the tablet
        // thumb's centre. This holds while the room stands at the window's origin.
        const Vec2 p = touch->getPreviousLocation() - scrollBar->getPosition() +
                       Vec2(scrollBar->getAnchorPoint().x * scrollBar->getContentSize().width,
                            scrollBar->getAnchorPoint().y * scrollBar->getContentSize().height);
        const Vec2 c = scrollThumb->getPosition();
        const Size s = scrollThumb->getContentSize();
        isThumbDragged = p.x >= c.x - s.width / 2 && p.x <= c.x + s.width / 2 && p.y >= c.y - s.height / 2 &&
                         p.y <= c.y + s.height / 2;
    }
    // Taken even when the touch misses the thumb; onTouchMoved then does nothing, because
    // isThumbDragged is false.
    return true;
}

void TrunkRoomLayer::onTouchMoved(engine::Touch* touch, engine::Event*) {
    if (!isThumbDragged || !touch || !roomScrollView || thumbTopY == thumbBottomY) return;
    const float y = scrollThumb->getPositionY() + (touch->getLocation().y - touch->getPreviousLocation().y);
    // A step past either end is dropped as a whole, not cut to the end, so the thumb stays where
    // the last valid step left it.
    if (y < thumbBottomY || y > thumbTopY) return;
    scrollThumb->setPositionY(y);
    const float min = roomScrollView->minContainerOffset().y;
    // The reverse of the formula in scrollViewDidScroll: the thumb at its lower end gives offset
    // 0, at its upper end min. The guard at the top rules out a range of zero.
    roomScrollView->setContentOffset(
        Vec2(roomScrollView->getContentOffset().x, min * (y - thumbBottomY) / (thumbTopY - thumbBottomY)), false);
    // The did-scroll of that offset puts the thumb where the list is.
    scrollThumb->setPositionY(y);
}

void TrunkRoomLayer::onTouchEnded(engine::Touch*, engine::Event*) {}

void TrunkRoomLayer::onKeyReleased(engine::EventKeyboard::KeyCode key, engine::Event*) {
    if (key != engine::EventKeyboard::KeyCode::KEY_BACK) return;
    playEffect(kEffectClose);
    const float height = engine::Director::getInstance()->getWinSize().height;
    // The room runs its own slide down by the window's height; RemoveSelf comes second in the
    // sequence, so it leaves its parent only when it is out of sight.
    runAction(engine::Sequence::create(engine::MoveBy::create(kSlideSeconds, Vec2(0, -height)),
                                       engine::RemoveSelf::create(true)));
}
