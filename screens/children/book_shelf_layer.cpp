/*
 * Builds a shelf from the cached book list and turns taps into downloads or playback. A tap goes
 * from onTouchEnded through the row's hit test to onBookBtn, which either queues the video or
 * starts playVideoAnimation and then playVideo, with openingBook carrying the thumbnail between
 * the two. Download reports return through the delegate methods and are matched to the shelf by
 * URL without its query. The row filters the books by the same setting as this layer, so a
 * thumbnail's tag can serve as an index into the play list.
 */
#include "screens/children/book_shelf_layer.h"

#include <cstdio>
#include <filesystem>

#include "app/app_host.h"
#include "app/ui_layout.h"
#include "engine/actions/actions.h"
#include "engine/base/log.h"
#include "engine/base/ref.h"
#include "engine/core/director.h"
#include "engine/events/event_dispatcher.h"
#include "engine/events/event_listener_touch.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "engine/scene/transition.h"
#include "engine/textures/animation.h"
#include "engine/textures/animation_cache.h"
#include "net/cache_identifiers.h"
#include "net/records/api_response.h"
#include "net/records/book_info.h"
#include "net/records/series_book_list.h"
#include "screens/children/book_shelf_scroll_layer.h"
#include "screens/children/video_play_layer.h"
#include "services/audio_engine.h"
#include "services/data_manager.h"
#include "widgets/tp_image_sprite.h"

namespace {

constexpr char kLogTag[] = "BookShelfLayer";
constexpr char kBackdrop[] = "main/kids_back.png";
constexpr char kFavouritesExplanation[] = "main/okiniiri_setsumei.png";
constexpr char kOpeningFrame[] = "book_open01.png";
constexpr char kOpeningAnimation[] = "eggReadingAnimationKey";
constexpr char kStoredFolder[] = "cached_others/";
constexpr char kStoredFilesKey[] = "seriesBookFileNameArray";
// The layer's own children stack by these values: backdrop, then the row, then the explanation.
// kOpeningZ is apart from them, as it orders the opening picture among a thumbnail's children.
constexpr int kBackdropZ = 100;
constexpr int kShelfZ = 1000;
constexpr int kExplanationZ = 10000;
constexpr int kOpeningZ = 10;
// The y of the favourites explanation: tablet, phone.
constexpr float kExplanationY[] = {580, 195};
// The opening animation's frame is drawn at half size on phones.
constexpr float kOpeningScale[] = {1.0f, 0.5f};
// The opening animation stands (308 - w) / 2 above the thumbnail's foot (w its width).
constexpr float kOpeningBaseline = 308;
constexpr float kPlayerFade = 1.0f;

using ui_layout::tabletLayout;

using ui_layout::uiPicture;

// With no "?" in the URL, find() gives npos and substr() returns the whole string. "a/b.mp4?t=1"
// and "a/b.mp4" both become "a/b.mp4", so a changed query still names the same video.
std::string withoutQuery(const std::string& url) { return url.substr(0, url.find('?')); }

// The buffer holds the longest case: 7 characters of prefix, 11 for the lowest int and the closing
// zero make 19. The favourites shelf gets "series_-1".
std::string seriesKey(int seriesId) {
    char key[32];
    std::snprintf(key, sizeof key, "series_%d", seriesId);
    return key;
}

// Has to give the same key as shownKey() of the scroll layer. If the two differed, the row and
// shownBooks would filter differently and a tag would point at another book.
std::string bookShownKey(int bookId) {
    char key[32];
    std::snprintf(key, sizeof key, "book_%d", bookId);
    return key;
}

// A report without a URL gives an empty string, which isOwnVideo() turns down.
std::string urlOf(const DownloadInfo& info) {
    const auto found = info.find("URL");
    return found == info.end() ? std::string() : found->second.asString();
}

std::int64_t countOf(const DownloadInfo& info, const char* key) {
    const auto found = info.find(key);
    return found == info.end() ? 0 : found->second.asInt64();
}

}  // namespace

BookShelfLayer* BookShelfLayer::create(int seriesId, const ScrollCallback& onScroll) {
    return engine::createAutoreleased<BookShelfLayer, int, const ScrollCallback&>(&BookShelfLayer::initBookShelfLayer,
                                                                                 seriesId, onScroll);
}

// The director may already be gone at shutdown, so it is asked for only while it exists. Both the
// touch callbacks and the download queue were given this object's address, and both are told to
// drop it here.
BookShelfLayer::~BookShelfLayer() {
    if (engine::Director::exists())
        engine::Director::getInstance()->getEventDispatcher().removeEventListenersForTarget(this);
    DownloadManager::getInstance()->removeDelegate(this);
}

bool BookShelfLayer::initBookShelfLayer(int id, const ScrollCallback& onScroll) {
    if (!init()) return false;
    seriesId = id;
    scrollCallback = onScroll;

    // Set before the early return for empty favourites, so a shelf without a row is registered
    // too. That is why the report handlers check shelf before using it.
    DownloadManager::getInstance()->delegate = this;
    auto* touches = engine::EventListenerTouchOneByOne::create();
    touches->onTouchBegan = [this](engine::Touch* touch, engine::Event*) { return onTouchBegan(touch); };
    touches->onTouchMoved = [this](engine::Touch* touch, engine::Event*) { onTouchMoved(touch); };
    touches->onTouchEnded = [this](engine::Touch* touch, engine::Event*) { onTouchEnded(touch); };
    engine::Director::getInstance()->getEventDispatcher().addEventListenerWithSceneGraphPriority(touches, this);

    const engine::Size window = engine::Director::getInstance()->getWinSize();
    const int layout = tabletLayout() ? 0 : 1;

    // The source list, from the answer cache.
    const bool favourites = seriesId == kFavouritesSeriesId;
    const std::string identifier = favourites ? kFavoriteListCacheIdentifier : seriesBooksCacheIdentifier(seriesId);
    const JsonArray cached = SeriesBookList(ApiResponse::cached(identifier).data()).books();
    if (favourites) {
        if (cached.empty()) {
            // Nothing to show: the explanation only, and the play list stays as it was.
            if (engine::Sprite* explanation = engine::Sprite::create(uiPicture(kFavouritesExplanation))) {
                explanation->setPosition(window.width / 2, kExplanationY[layout]);
                addChild(explanation, kExplanationZ);
            }
            return true;
        }
        // The emptiness test above looks at the list before this filter. Favourites made up solely
        // of videos for parents therefore get a row with a placeholder, not the explanation.
        for (const JsonValue& book : cached) {
            if (BookInfo(book).categoryId() != kParentsCategory) sourceBooks.push_back(book);
        }
    } else {
        sourceBooks = cached;
    }
    // Taken from sourceBooks and not from shownBooks, so a finished download of a hidden book is
    // still recorded for its series.
    for (const JsonValue& book : sourceBooks) {
        const BookInfo info(book);
        if (info.hasVideo() && !info.video().empty()) ownVideos.push_back(withoutQuery(info.video()));
    }

    if (engine::Sprite* backdrop = engine::Sprite::create(uiPicture(kBackdrop))) {
        backdrop->setAnchorPoint(engine::Vec2(0.5f, 0));
        backdrop->setPosition(window.width / 2, 0);
        addChild(backdrop, kBackdropZ);
    }

    // The row gets the unfiltered list and drops the hidden books itself.
    shelf = BookShelfScrollLayer::createShelfScrollLayer(sourceBooks);
    if (shelf) {
        shelf->setDelegate(this);
        addChild(shelf.get(), kShelfZ);
        // The starting point for the first scroll step; without it, that step would be measured
        // from 0.
        lastOffsetX = shelf->getContentOffset().x;
    }

    // The play list holds exactly the shown books, in order.
    {
        DataManager* data = DataManager::getInstance();
        const engine::ValueDict settings = data->getDirectory();
        for (const JsonValue& book : sourceBooks) {
            // A book with no entry counts as shown. The test and the order must stay as in
            // setBookContents(): of books 4, 5 and 6 with 5 hidden, the row tags 4 as 0 and 6 as
            // 1, which are their places here.
            if (data->getBoolData(settings, bookShownKey(BookInfo(book).id()), true)) shownBooks.push_back(book);
        }
    }
    if (AppHost* host = AppHost::getInstance()) host->setPlayList(shownBooks);
    return true;
}

// An empty favourites shelf has no row to wait for and can close at once.
bool BookShelfLayer::canClose() const { return !shelf || shelf->isAllThumbnailDownloaded(); }

// ---------------------------------------------------------------- touches

bool BookShelfLayer::onTouchBegan(engine::Touch* touch) {
    // Every touch is accepted, on a thumbnail or not; the hit test waits until the finger lifts.
    touchTravel.begin(touch->getLocation());
    return true;
}

void BookShelfLayer::onTouchMoved(engine::Touch* touch) { touchTravel.move(touch->getLocation()); }

void BookShelfLayer::onTouchEnded(engine::Touch* touch) {
    // A finger that travelled was scrolling the row, so its release must not open a book.
    if (touchTravel.moved() || !shelf) return;
    if (TPImageSprite* thumbnail = shelf->onTouch(convertToNodeSpace(touch->getLocation()))) onBookBtn(thumbnail);
}

void BookShelfLayer::onBookBtn(TPImageSprite* thumbnail) {
    if (thumbnail == nullptr) return;
    // While the progress background is on the thumbnail, a tap does nothing, even before the
    // stored state is looked up.
    if (thumbnail->getChildByTag(TPImageSprite::kProgressBackgroundTag)) return;
    // Placeholders stand for no book. A set openingBook means an opening is under way, and a
    // second tap would replace the thumbnail that playVideo() is about to use.
    if (thumbnail->getTag() == BookShelfScrollLayer::kPlaceholderTag || openingBook) return;
    const BookInfo book{JsonValue(thumbnail->getBookInfo())};
    if (!book.hasVideo()) return;

    const std::string url = book.video();
    DownloadManager* queue = DownloadManager::getInstance();
    if (queue->isUrlDownloaded(url, storedFolder())) {
        playVideoAnimation(thumbnail);
        return;
    }
    if (thumbnail->getChildByTag(TPImageSprite::kProgressBarTag)) return;
    queue->startCheckTasks();
    if (!queue->isUrlInDownloadQueue(url)) {
        // A file under the stored name that does not count as stored; the
        // partial transfer beside it is kept, so the download resumes.
        std::error_code ignored;
        // The error_code overload keeps a missing file, the usual case, from throwing.
        std::filesystem::remove(storedFolder() + DownloadManager::urlMd5String(url), ignored);
        queue->downloadFile(url, storedFolder());
    }
    // Asked again after the attempt, so only a video the queue really holds is remembered. One
    // already queued from elsewhere is remembered as well. The key lacks the query for matching;
    // the value keeps the full URL, which the queue calls need.
    if (queue->isUrlInDownloadQueue(url)) queuedVideos[withoutQuery(url)] = url;
}

// Holds the thumbnail in openingBook from here until playVideo() takes it, which also blocks
// further taps. Without the opening picture, playback starts directly, so the book never stays
// marked as opening.
void BookShelfLayer::playVideoAnimation(TPImageSprite* thumbnail) {
    openingBook = thumbnail;
    engine::Sprite* opening = engine::Sprite::createWithSpriteFrameName(kOpeningFrame);
    if (opening == nullptr) {
        engine::debugLog(kLogTag, "no %s preloaded: the book plays without its opening", kOpeningFrame);
        playVideo();
        return;
    }
    const int layout = tabletLayout() ? 0 : 1;
    const float width = thumbnail->getContentSize().width;
    opening->setScale(kOpeningScale[layout]);
    opening->setTag(kOpeningAnimationTag);
    opening->setAnchorPoint(engine::Vec2(0.5f, 0));
    // Centred on the thumbnail, as the anchor is the middle of the picture's foot. A thumbnail 208
    // wide puts it at x 104 and y (308 - 208) / 2 = 50.
    opening->setPosition(width / 2, (kOpeningBaseline - width) / 2);
    thumbnail->addChild(opening, kOpeningZ);

    // The shelf may be gone before the animation ends; the weak reference then yields null and
    // nothing is played.
    engine::WeakRef<BookShelfLayer> self(this);
    std::vector<engine::FiniteTimeAction*> steps;
    // Without the cached animation the sequence still runs, going straight to the call that starts
    // playback.
    if (engine::Animation* animation = engine::AnimationCache::getInstance()->getAnimation(kOpeningAnimation))
        steps.push_back(engine::Animate::create(animation));
    steps.push_back(engine::CallFunc::create([self] {
        if (BookShelfLayer* shelfLayer = self.get()) shelfLayer->playVideo();
    }));
    // Comes last, so the opening picture stays on the thumbnail until playback has been started.
    steps.push_back(engine::RemoveSelf::create(true));
    opening->runAction(engine::Sequence::create(steps));
    AudioEngine::getInstance()->playEffectWithName(kEffectFairyTale);
}

void BookShelfLayer::playVideo() {
    if (!openingBook) return;
    if (shelf) shelf->cleanTouches();
    // Moving it out ends the block on taps in onBookBtn(), while the local reference keeps the
    // thumbnail alive to the end of this method.
    const engine::RefPtr<TPImageSprite> thumbnail = std::move(openingBook);
    const BookInfo book{JsonValue(thumbnail->getBookInfo())};
    const std::string url = book.video();
    const std::string bookId = std::to_string(book.id());
    const std::string source = book.everyplay();
    AudioEngine::getInstance()->stopBackgroundMusic();
    // The folder and the hashed name must be formed as in onBookBtn(), where the download was
    // stored.
    const std::string path = storedFolder() + DownloadManager::urlMd5String(url);

    // The list and the index together, now: another screen may have set its
    // own list since this shelf was built.
    if (AppHost* host = AppHost::getInstance()) host->setPlayListAndIndex(shownBooks, thumbnail->getTag());

    // A player that is already running takes over the new video, so no second player scene is
    // pushed on top of it.
    if (VideoPlayLayer::runningPlayer()) {
        VideoPlayLayer::startPlayVideo(path, bookId, source);
        return;
    }
    DataManager* data = DataManager::getInstance();
    data->setBoolData("dataFavorite", true);
    data->setBoolData("dataAnnouncement", false);
    engine::Scene* player = VideoPlayLayer::scene(path, bookId, source, false);
    engine::Director::getInstance()->pushScene(engine::TransitionFade::create(kPlayerFade, player));
}

// ---------------------------------------------------------------- scrolling

void BookShelfLayer::scrollViewDidScroll(engine::ScrollView*) {
    if (!shelf) return;
    const float offset = shelf->getContentOffset().x;
    // Needs the offset from before this step, so lastOffsetX is updated last. A move from -100 to
    // -130 reaches the callback as -30.
    shelf->checkSpritePosition(lastOffsetX);
    if (scrollCallback) scrollCallback(offset - lastOffsetX, SCROLL_CALLBACK_MOVED);
    lastOffsetX = offset;
}

void BookShelfLayer::scrollViewDragMoved(engine::ScrollView*) {
    // Reports the drag itself with no distance; the distances come from scrollViewDidScroll().
    if (scrollCallback) scrollCallback(0, SCROLL_CALLBACK_BEGAN);
}

// ---------------------------------------------------------------- downloads

double BookShelfLayer::progressPercent(const DownloadInfo& info) {
    const std::int64_t current = countOf(info, "CURRENT");
    const std::int64_t total = countOf(info, "TOTAL");
    if (current == 0 || total == 0) return 0;
    // Both counts become double before dividing, since whole numbers would give 0 until the end:
    // 512 of 2048 gives 25. The check above also keeps a total of 0 out of the division.
    return static_cast<double>(current) / static_cast<double>(total) * 100.0;
}

void BookShelfLayer::downloadFileWithProgress(DownloadInfo info) {
    if (info.empty()) return;
    const std::string url = urlOf(info);
    if (!isOwnVideo(url) || !shelf) return;
    double percent = progressPercent(info);
    // A full count is drawn as an empty bar; taking the bar away is left to
    // downloadFileDidComplete().
    if (percent >= 100) percent = 0;
    TPImageSprite::setProgressBar(url, static_cast<float>(percent), shelf->thumbnails());
}

void BookShelfLayer::downloadFileDidComplete(DownloadInfo info) {
    const std::string url = urlOf(info);
    if (!isOwnVideo(url)) return;
    // Forgotten first, so that downloadListenerRegained() does not record the same file a second
    // time.
    queuedVideos.erase(withoutQuery(url));
    recordStoredFile(url);
    if (shelf) TPImageSprite::removeProgressBar(url, shelf->thumbnails());
}

void BookShelfLayer::downloadFileDidFailure(DownloadInfo info) {
    const auto retry = info.find("retry");
    // The download is being tried again, so its bar and its place in the queue stay.
    if (retry != info.end() && retry->second.asBool()) return;
    // A final failure empties the whole queue, so no bar is left with a
    // download behind it.
    DownloadManager::getInstance()->removeAllQues();
    // The queue has to be empty by now: removeStaleProgressBars() keeps the bar of any video it
    // still finds there.
    queuedVideos.clear();
    removeStaleProgressBars();
}

void BookShelfLayer::downloadListenerRegained() {
    // Reports of this shelf's downloads may have gone to a listener above:
    // those it queued, and those whose bars it shows.
    DownloadManager* queue = DownloadManager::getInstance();
    // A copy, because the loop below erases from queuedVideos while walking this map.
    std::map<std::string, std::string> mine = queuedVideos;
    if (shelf) {
        for (TPImageSprite* thumbnail : shelf->thumbnails()) {
            if (!thumbnail->getChildByTag(TPImageSprite::kProgressBarTag) &&
                !thumbnail->getChildByTag(TPImageSprite::kProgressBackgroundTag))
                continue;
            const std::string url = BookInfo(JsonValue(thumbnail->getBookInfo())).video();
            // Repeated thumbnails of one book fall together here, as emplace() leaves an existing
            // entry alone. Each file is thus recorded once.
            mine.emplace(withoutQuery(url), url);
        }
    }
    // A stored video is finished just as downloadFileDidComplete() would do it. One neither stored
    // nor queued is forgotten, and its bar goes in the last step. One still queued stays as it is.
    for (const auto& [base, url] : mine) {
        if (queue->isUrlDownloaded(url, storedFolder())) {
            queuedVideos.erase(base);
            recordStoredFile(url);
            if (shelf) TPImageSprite::removeProgressBar(url, shelf->thumbnails());
        } else if (!queue->isUrlInDownloadQueue(url)) {
            queuedVideos.erase(base);
        }
    }
    removeStaleProgressBars();
}

// An empty URL is refused first, so a report that names no video can never match.
bool BookShelfLayer::isOwnVideo(const std::string& url) const {
    if (url.empty()) return false;
    const std::string base = withoutQuery(url);
    for (const std::string& own : ownVideos) {
        if (own == base) return true;
    }
    return false;
}

void BookShelfLayer::recordStoredFile(const std::string& url) {
    DataManager* data = DataManager::getInstance();
    // An unreadable file must be told apart from an empty one. Going on with empty settings would
    // write back a list holding just this name and lose the earlier ones.
    const std::optional<engine::ValueDict> settings = data->readDirectory();
    if (!settings) {
        engine::debugLog(kLogTag, "settings unreadable: the stored %s is not recorded", url.c_str());
        return;
    }
    const std::string key = seriesKey(seriesId);
    engine::ValueDict series = data->getDicData(*settings, key, engine::ValueDict());
    engine::ValueList names = data->getArrayData(series, kStoredFilesKey, engine::ValueList());
    names.emplace_back(DownloadManager::urlMd5String(url));
    // This changes only the local copy of the series' entry; the next call puts that entry back
    // into the settings.
    data->setArrayData(series, kStoredFilesKey, names);
    data->setDicData(key, series);
}

void BookShelfLayer::removeStaleProgressBars() {
    if (!shelf) return;
    DownloadManager* queue = DownloadManager::getInstance();
    for (TPImageSprite* thumbnail : shelf->thumbnails()) {
        if (!thumbnail->getChildByTag(TPImageSprite::kProgressBarTag) &&
            !thumbnail->getChildByTag(TPImageSprite::kProgressBackgroundTag))
            continue;
        const JsonObject book = thumbnail->getBookInfo();
        // The bar of a queued video stays. For the others both parts are removed, since either one
        // alone would keep blocking taps in onBookBtn().
        if (queue->isUrlInDownloadQueue(BookInfo(JsonValue(book)).video())) continue;
        thumbnail->removeChildByTag(TPImageSprite::kProgressBackgroundTag);
        thumbnail->removeChildByTag(TPImageSprite::kProgressBarTag);
        // Sets the opacity anew from what is on disk, as the download may have ended either way.
        shelf->checkIsDownload(book, thumbnail);
    }
}

// Must name the same folder as storedFolder() of the scroll layer, or a thumbnail could look
// stored while a tap downloads it again. Without a host the path is relative.
std::string BookShelfLayer::storedFolder() {
    AppHost* host = AppHost::getInstance();
    return (host ? host->getResPath() : std::string()) + kStoredFolder;
}
