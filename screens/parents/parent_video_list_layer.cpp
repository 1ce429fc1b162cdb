/*
 * Fills a wall with the books of one series and turns a tap on a cell into playback or a queued
 * download. Set-up takes the cached book list, drops the books switched off in the settings and
 * keeps the rest in shownBooks, which is both the play list and the test for which download
 * reports concern this screen. The reports arrive through the delegate calls of the download
 * queue. A progress bar on a cell marks a download not yet settled, so the clean-up passes look
 * only at cells that have one.
 */
#include "screens/parents/parent_video_list_layer.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "app/app_host.h"
#include "engine/base/log.h"
#include "engine/core/director.h"
#include "engine/network/http_client.h"
#include "engine/scene/scene.h"
#include "engine/scene/transition.h"
#include "net/cache_identifiers.h"
#include "net/records/api_response.h"
#include "screens/children/video_play_layer.h"
#include "services/audio_engine.h"
#include "services/data_manager.h"

namespace {

// The series id is appended: series 12 is read from "seriesBooksCacheIdentifier_12".
const char kBooksCacheIdentifier[] = "seriesBooksCacheIdentifier_";
const char kSeriesKey[] = "series_";
const char kFileNames[] = "seriesBookFileNameArray";
const char kBookShownKey[] = "book_";
constexpr float kPlayerFadeSeconds = 1.0f;
// Divider bars between the rows (tablet: two, phone: one).
constexpr float kTabletDividerY[] = {930, 470};
constexpr float kPhoneDividerY[] = {286};

// With no "?" in the address, find gives npos and substr keeps the whole string.
std::string beforeQuery(const std::string& url) { return url.substr(0, url.find('?')); }

// A byte count of a download report; 64-bit, as videos may pass 2 GB.
long long byteCount(const DownloadInfo& info, const char* key) {
    // A missing key and a text that is not a number both give 0, which the progress report treats
    // as not known yet.
    auto it = info.find(key);
    if (it == info.end()) return 0;
    return std::strtoll(it->second.asString().c_str(), nullptr, 10);
}

std::string textOf(const DownloadInfo& info, const char* key) {
    auto it = info.find(key);
    return it == info.end() ? std::string() : it->second.asString();
}

// The client is one shared instance, so requests started by other screens are dropped too.
void dropRequestsInFlight() { engine::network::HttpClient::destroyInstance(); }

}  // namespace

ParentVideoListLayer* ParentVideoListLayer::create(int seriesId, bool openedDirectly) {
    auto* list = new ParentVideoListLayer();
    // The destructor also runs for a list whose set-up failed, even before it became the queue's
    // delegate.
    if (!list->initParentVideoListLayer(seriesId, openedDirectly)) {
        delete list;
        return nullptr;
    }
    list->autorelease();
    return list;
}

ParentVideoListLayer::~ParentVideoListLayer() {
    // Without this the queue could go on reporting to a destroyed layer.
    if (DownloadManager* queue = DownloadManager::getInstance()) queue->removeDelegate(this);
}

bool ParentVideoListLayer::initParentVideoListLayer(int id, bool direct) {
    ParentsFrameStyle style;
    style.headerZ = 0;
    style.closeZ = 1000;
    style.hasBackButton = !direct;
    style.backZ = 1000;
    if (!initFrame(style)) return false;
    seriesId = id;
    openedDirectly = direct;
    DownloadManager::getInstance()->delegate = this;

    const JsonObject data = ApiResponse::cached(kBooksCacheIdentifier + std::to_string(seriesId)).data();
    // Index into the two-value title arrays: 0 for tablet, 1 for phone.
    const int t = tabletLayout() ? 0 : 1;
    engine::Sprite* header = getHeader();
    titleLabel = engine::Label::createWithTTF(data["title"].asString(), kTitleFont, kTitleFontSize[t]);
    titleLabel->setTextColor(engine::Color4B{255, 255, 255, 255});
    const engine::Size headerSize = header->getContentSize();
    titleLabel->setPosition(engine::Vec2(headerSize.width / 2, headerSize.height / 2 + kTitleRaise[t]));
    header->addChild(titleLabel);

    setVideoContents(data["books"].asArray());
    return true;
}

void ParentVideoListLayer::setVideoContents(JsonArray books) {
    // Every flag from one read of the settings.
    const engine::ValueDict settings = DataManager::getInstance()->getDirectory();
    DataManager* data = DataManager::getInstance();
    shownBooks = JsonArray();
    for (const JsonValue& book : books) {
        // The default is true, so a book is hidden only by a stored flag: book 7 stays on the wall
        // unless "book_7" is stored as false.
        if (data->getBoolData(settings, kBookShownKey + std::to_string(book["id"].asInt()), true))
            shownBooks.push_back(book);
    }

    // The wall gets the filtered list, not the full one, because a cell's tag is later used as an
    // index into shownBooks.
    ListScrollLayer* wall = ListScrollLayer::createListScrollLayer(shownBooks);
    addChild(wall, kWallZ);
    listLayers.emplace_back(wall);

    const engine::Size win = getContentSize();
    const std::string bar = uiPicture(kDividerPicture);
    auto addDivider = [&](float y) {
        if (engine::Sprite* divider = engine::Sprite::create(bar)) {
            divider->setPosition(engine::Vec2(win.width / 2, y));
            addChild(divider, kBarZ);
        } else {
            engine::debugLog("ParentVideoListLayer", "divider picture %s is missing", bar.c_str());
        }
    };
    if (tabletLayout()) {
        for (float y : kTabletDividerY) addDivider(y);
    } else {
        for (float y : kPhoneDividerY) addDivider(y);
    }
}

std::vector<TPImageSprite*> ParentVideoListLayer::cells() const {
    std::vector<TPImageSprite*> all;
    for (const auto& layer : listLayers) {
        const std::vector<TPImageSprite*> some = layer->getBooks();
        all.insert(all.end(), some.begin(), some.end());
    }
    return all;
}

bool ParentVideoListLayer::isOwnVideo(const std::string& url) const {
    if (url.empty()) return false;
    // Only the part before the query counts, so "a.mp4?k=1" in a report matches "a.mp4?k=2" in a
    // book.
    const std::string wanted = beforeQuery(url);
    for (const JsonValue& book : shownBooks) {
        const JsonValue video = book["video"];
        // Books with no video, or an empty one, are passed over and never match.
        if (video.isString() && !video.asString().empty() && beforeQuery(video.asString()) == wanted) return true;
    }
    return false;
}

// ---------------------------------------------------------------- touches

bool ParentVideoListLayer::onTouchBegan(engine::Touch* t, engine::Event*) {
    touch.begin(t->getLocation());
    // Claiming the touch is what makes the move and end events arrive here.
    return true;
}

void ParentVideoListLayer::onTouchMoved(engine::Touch* t, engine::Event*) { touch.move(t->getLocation()); }

void ParentVideoListLayer::onTouchEnded(engine::Touch* t, engine::Event*) {
    // A finger that travelled was dragging, not tapping, so no cell is chosen.
    if (touch.moved()) return;
    const engine::Vec2 at = t->getLocation();
    for (const auto& layer : listLayers) {
        const engine::Rect box(layer->getPosition(), layer->getViewSize());
        if (!box.containsPoint(at)) continue;
        if (TPImageSprite* cell = layer->onTouch(at)) onItemSprite(cell);
        // The first wall under the finger settles the touch, even when no cell was hit.
        return;
    }
}

void ParentVideoListLayer::onItemSprite(TPImageSprite* cell) {
    AudioEngine::getInstance()->playEffectWithName(kEffectButton);
    // The sound has already played by now, so a tap on a cell that cannot be used is still heard.
    if (!cell || cell->getChildByTag(TPImageSprite::kProgressBackgroundTag)) return;
    if (cell->getTag() == ListScrollLayer::kNoBookTag) return;
    const JsonValue video = cell->getBookInfo()["video"];
    if (video.isNull()) return;
    const std::string url = video.asString();
    DownloadManager* queue = DownloadManager::getInstance();
    const std::string folder = ListScrollLayer::videoFolder();
    // Stored videos are handled before the bar and queue checks, so they play whatever the queue
    // is doing.
    if (queue->isUrlDownloaded(url, folder)) {
        playVideo(cell);
        return;
    }
    if (cell->getChildByTag(TPImageSprite::kProgressBarTag)) return;
    queue->startCheckTasks();
    if (queue->isUrlInDownloadQueue(url)) return;  // its partly written file included
    std::error_code ignored;
    // Whatever lies at the target path now is neither a finished video nor part of a queued
    // download, so it is cleared before a fresh start. This must stay after the queue check, or it
    // would delete the file of a running download. The error code overload keeps a missing file
    // from throwing.
    std::filesystem::remove(folder + DownloadManager::urlMd5String(url), ignored);
    queue->downloadFile(url, folder);
}

void ParentVideoListLayer::playVideo(TPImageSprite* cell) {
    if (!cell) return;
    const JsonObject book = cell->getBookInfo();
    const std::string video = book["video"].asString();
    const std::string bookId = std::to_string(book["id"].asInt());
    const std::string source = book["everyplay"].asString();
    // The wall's books are the play list, and the cell's tag its place there.
    if (AppHost* host = AppHost::getInstance()) host->setPlayListAndIndex(shownBooks, cell->getTag());
    AudioEngine::getInstance()->stopBackgroundMusic();
    const std::string path = ListScrollLayer::videoFolder() + DownloadManager::urlMd5String(video);

    engine::Director* director = engine::Director::getInstance();
    engine::Scene* running = director->getRunningScene();
    // When a player is already the first child of the running scene, it is given the new video
    // instead of a second player scene being pushed on top.
    if (running && !running->getChildren().empty() &&
        dynamic_cast<VideoPlayLayer*>(running->getChildren().front())) {
        VideoPlayLayer::startPlayVideo(path, bookId, source);
        return;
    }
    // Both flags are cleared only on the way to a new player scene; the reuse path above returns
    // before this.
    DataManager::getInstance()->setBoolData("dataFavorite", false);
    DataManager::getInstance()->setBoolData("dataAnnouncement", false);
    // Pushing keeps the present scene underneath, so this list is there again once the player
    // scene is popped.
    director->pushScene(engine::TransitionFade::create(kPlayerFadeSeconds,
                                                       VideoPlayLayer::scene(path, bookId, source, false)));
}

// ---------------------------------------------------------------- download reports

void ParentVideoListLayer::downloadFileWithProgress(DownloadInfo info) {
    const std::string url = textOf(info, "URL");
    // The queue's reports can concern videos of other screens; those are ignored.
    if (!isOwnVideo(url)) return;
    const long long current = byteCount(info, "CURRENT");
    const long long total = byteCount(info, "TOTAL");
    // 50 of 200 bytes gives 25. If either count is 0 the result is 0, which also avoids dividing
    // by zero.
    double percent = current != 0 && total != 0 ? static_cast<double>(current) / static_cast<double>(total) * 100 : 0;
    // A full count, such as 200 of 200, is shown as 0; taking the bar off is left to the
    // completion report.
    if (percent >= 100) percent = 0;
    TPImageSprite::setProgressBar(url, static_cast<float>(percent), cells());
}

void ParentVideoListLayer::downloadFileDidComplete(DownloadInfo info) {
    const std::string url = textOf(info, "URL");
    if (isOwnVideo(url)) completeOwn(url);
}

void ParentVideoListLayer::completeOwn(const std::string& url) {
    DataManager* data = DataManager::getInstance();
    // Read, changed and written back: nothing when the read failed just now.
    if (const std::optional<engine::ValueDict> settings = data->readDirectory()) {
        const std::string key = kSeriesKey + std::to_string(seriesId);
        // The file names sit two levels deep: settings, then the entry "series_12" for series 12,
        // then its array. Levels not stored yet start empty. The changes are made on local copies,
        // and setDicData hands the whole series entry back at the end.
        engine::ValueDict series = data->getDicData(*settings, key, engine::ValueDict());
        engine::ValueList names = data->getArrayData(series, kFileNames, engine::ValueList());
        names.emplace_back(DownloadManager::urlMd5String(url));
        data->setArrayData(series, kFileNames, names);
        data->setDicData(key, series);
    } else {
        engine::debugLog("ParentVideoListLayer", "stored video not recorded: the settings could not be read");
    }
    // The bar goes even when the settings could not be read, since the download itself is over.
    TPImageSprite::removeProgressBar(url, cells());
}

void ParentVideoListLayer::downloadFileDidFailure(DownloadInfo info) {
    // A report without a "retry" entry counts as final.
    auto retry = info.find("retry");
    if (retry != info.end() && retry->second.asBool()) return;  // the queue tries again
    // One final failure gives up the other waiting downloads too. The queue has to be emptied
    // first, because the clean-up keeps the bar of any video still queued.
    DownloadManager::getInstance()->removeAllQues();
    clearBarsOfUnqueued();
}

void ParentVideoListLayer::clearBarsOfUnqueued() {
    DownloadManager* queue = DownloadManager::getInstance();
    for (TPImageSprite* cell : cells()) {
        if (!cell->getChildByTag(TPImageSprite::kProgressBarTag)) continue;
        const std::string video = cell->getBookInfo()["video"].asString();
        if (queue->isUrlInDownloadQueue(video)) continue;
        TPImageSprite::removeProgressBarFromAnnouncement(video, cell);
        // Redraws the cell from its book once the bar is gone, so that its picture fits the
        // present state of the video.
        ListScrollLayer::editItemimage(cell->getBookInfo(), cell);
    }
}

void ParentVideoListLayer::downloadListenerRegained() {
    // Reports of the cells' videos may have gone to a listener above.
    DownloadManager* queue = DownloadManager::getInstance();
    const std::string folder = ListScrollLayer::videoFolder();
    std::vector<std::string> stored;
    for (TPImageSprite* cell : cells()) {
        if (!cell->getChildByTag(TPImageSprite::kProgressBarTag)) continue;
        const std::string video = cell->getBookInfo()["video"].asString();
        if (queue->isUrlDownloaded(video, folder)) {
            bool seen = false;
            // Several cells can show the same video, and completeOwn adds a name to the settings
            // on each call, so a video is collected once. Addresses that differ only in their
            // query count as the same.
            for (const std::string& url : stored) seen = seen || beforeQuery(url) == beforeQuery(video);
            if (!seen) stored.push_back(video);
        }
    }
    // Run after the loop, because it takes off the very bars by which the loop finds its cells.
    for (const std::string& url : stored) completeOwn(url);
    // Comes last: the finished videos have lost their bars by now, so what remains is either still
    // queued or was given up.
    clearBarsOfUnqueued();
}

// ---------------------------------------------------------------- frame buttons

void ParentVideoListLayer::onCloseButton(engine::Ref* sender, engine::Widget::TouchEventType type) {
    // Releases during running feedback are dropped, so a second press cannot close the screen
    // twice.
    if (type != engine::Widget::TouchEventType::ENDED || isFeedbackRunning()) return;
    if (!openedDirectly) {
        ParentsFrame::onCloseButton(sender, type);
        return;
    }
    dropRequestsInFlight();
    // This may release the last reference to the layer, so no member may be used after it.
    removeFromParent();
}

void ParentVideoListLayer::onClosePressed() { dropRequestsInFlight(); }

engine::Node* ParentVideoListLayer::findMenu() {
    engine::Node* parent = getParent();
    // Two levels up: the parent is the screen that opened this list, and the menu is that screen's
    // parent. Null while the list is not attached.
    return parent ? parent->getParent() : nullptr;
}

void ParentVideoListLayer::onBackPressed() { dropRequestsInFlight(); }

// Removes only this list, which uncovers the screen that opened it.
void ParentVideoListLayer::backAction() { removeFromParent(); }
