// The book shelf: a book downloading with its bar on every copy of its
// thumbnail and then playing, the download reports it acts on (only its own
// videos), a final failure, the play list handed to the player, the taps it
// ignores, canClose and the favourites shelf.
#include <map>

#include "engine/scene/transition.h"
#include "net/favorite_list_request.h"
#include "screens/children/video_play_layer.h"
#include "services/preload_manager.h"
#include "tests/screens/book_shelf_fixture.h"

namespace book_shelf_test {
namespace {

DownloadInfo progress(const std::string& url, const std::string& current, const std::string& total) {
    return {{"URL", url}, {"CURRENT", current}, {"TOTAL", total}};
}
DownloadInfo completion(const std::string& url) { return {{"URL", url}}; }

// A listener that only listens: another screen on top of the shelf.
class OtherScreen : public DownloadManagerDelegate {
public:
    std::vector<std::string> heard;
    void downloadFileDidComplete(DownloadInfo info) override { heard.push_back(info["URL"].asString()); }
};

bool hasPlayerScene() { return VideoPlayLayer::runningPlayer() != nullptr; }

TEST_F(BookShelfTest, ABookDownloadsWithABarOnEveryCopyAndThenPlays) {
    PreloadManager::loadGameResources();
    // Half of each video, then a pause: the queue's checks see it under way.
    server.setFaults({.stallMidBodyMs = 1500}, "/media/videos/");
    cacheSeries(11);
    ASSERT_NE(openShelf(11), nullptr);
    const std::vector<TPImageSprite*> copies = copiesOf(1101);
    ASSERT_EQ(copies.size(), 2u);  // four books repeated for the ring of a 1136 window
    const std::string url = server.origin() + "/media/videos/1101.mp4?v=1";

    tapThumbnail(copies[0]);
    EXPECT_TRUE(DownloadManager::getInstance()->isUrlInDownloadQueue(url));
    ASSERT_TRUE(stepUntil([&] {
        for (TPImageSprite* t : copies)
            if (!(barPercent(t) > 0 && barPercent(t) < 100)) return false;
        return true;
    })) << "a bar part way on every copy";
    for (TPImageSprite* t : copiesOf(1102)) EXPECT_FALSE(hasBar(t));

    ASSERT_TRUE(stepUntil([&] { return !hasBar(copies[0]) && !hasBar(copies[1]); }));
    const std::string name = DownloadManager::urlMd5String(url);
    EXPECT_TRUE(fs::exists(others + name));
    EXPECT_EQ(recorded(11), std::vector<std::string>{name});
    for (TPImageSprite* t : copies) EXPECT_EQ(t->getOpacity(), 255);

    // The second copy plays: the opening animation, then the player scene.
    DataManager::getInstance()->setBoolData("dataFavorite", false);
    tapThumbnail(copies[1]);
    EXPECT_NE(copies[1]->getChildByTag(BookShelfLayer::kOpeningAnimationTag), nullptr);
    ASSERT_TRUE(stepUntil([] { return hasPlayerScene(); }));
    TestDriver::stepSeconds(1.2f);
    EXPECT_EQ(copies[1]->getChildByTag(BookShelfLayer::kOpeningAnimationTag), nullptr);
    EXPECT_FALSE(engine::Director::getInstance()->isInTransition());
    EXPECT_TRUE(hasPlayerScene());
    EXPECT_EQ(engine::Director::getInstance()->getSceneCount(), 2u);
    EXPECT_EQ(host->getPlayList(), shelf->getShownBooks());
    EXPECT_EQ(host->getPlayList().size(), 4u);
    EXPECT_EQ(host->getCurrentIndex(), 0);
    EXPECT_TRUE(DataManager::getInstance()->getBoolData("dataFavorite", false));
    EXPECT_FALSE(DataManager::getInstance()->getBoolData("dataAnnouncement", true));

    onVideoFinished();
    TestDriver::stepFrames();
    EXPECT_EQ(engine::Director::getInstance()->getRunningScene(), scene);
}

// Only the shelf's own videos count, told apart by the whole URL (cut at its
// first "?"), not by what it happens to contain.
TEST_F(BookShelfTest, ActsOnlyOnReportsAboutItsOwnVideos) {
    const std::string own = server.origin() + "/v/1.mp4?cover=face.png";
    const std::string plain = server.origin() + "/v/2.mp4";
    cacheBooks(21, "[{\"id\":1,\"video\":\"" + own + "\"},{\"id\":2,\"video\":\"" + plain + "\"}]");
    ASSERT_NE(openShelf(21), nullptr);
    struct Case {
        std::string url;
        int barOnBook;  // 0: none
    } cases[] = {
        {own, 1},
        {server.origin() + "/v/1.mp4?cover=other.jpg", 1},  // another query, the same video
        {plain + "?v=2", 2},
        {server.origin() + "/v/2.mp4.part", 0},
        {server.origin() + "/pictures/background.png", 0},
        {server.origin() + "/v/music.mp3", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        shelf->downloadFileWithProgress(progress(c.url, "10", "100"));
        shelf->downloadFileDidComplete(completion(c.url));
        EXPECT_EQ(recorded(21).size(), c.barOnBook ? 1u : 0u);
        DataManager::getInstance()->setDicData("series_21", {});
        for (int book : {1, 2}) {
            shelf->downloadFileWithProgress(progress(c.url, "10", "100"));
            EXPECT_EQ(hasBar(copiesOf(book)[0]), book == c.barOnBook) << book;
        }
        shelf->downloadFileDidComplete(completion(c.url));
        DataManager::getInstance()->setDicData("series_21", {});
    }
}

TEST_F(BookShelfTest, TheBarShowsTheShareOfBytesInFloatingPoint) {
    cacheBooks(21, plainBooks(1, 2));
    ASSERT_NE(openShelf(21), nullptr);
    struct Case {
        const char* current;
        const char* total;
        float percent;
    } cases[] = {
        {"50", "200", 25},
        {"1", "3", 100.0f / 3},
        {"200", "200", 0},  // a full bar is sent as 0
        {"0", "0", 0},      // a waiting download
        {"50", "0", 0},
        {"3000000000", "6000000000", 50},  // past 32 bits
        {"6000000000", "8000000000", 75},
    };
    TPImageSprite* thumbnail = copiesOf(1)[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.current) + "/" + c.total);
        shelf->downloadFileWithProgress(progress(videoUrl(1), c.current, c.total));
        TestDriver::stepSeconds(0.2f);
        EXPECT_NEAR(barPercent(thumbnail), c.percent, 0.01);
    }
}

TEST_F(BookShelfTest, RecordsACompletedDownloadOnlyUnderItsOwnSeries) {
    cacheSeries(11);
    cacheSeries(12);
    ASSERT_NE(openShelf(12), nullptr);
    const std::string ofEleven = server.origin() + "/media/videos/1101.mp4?v=1";
    const std::string ofTwelve = server.origin() + "/media/videos/1201.mp4?v=1";
    shelf->downloadFileDidComplete(completion(ofEleven));
    EXPECT_TRUE(recorded(12).empty());
    EXPECT_TRUE(recorded(11).empty());
    // Its own, twice (stored again after a delete): recorded twice.
    shelf->downloadFileDidComplete(completion(ofTwelve));
    shelf->downloadFileDidComplete(completion(ofTwelve));
    const std::string name = DownloadManager::urlMd5String(ofTwelve);
    EXPECT_EQ(recorded(12), (std::vector<std::string>{name, name}));

    // The favourites shelf records under -1.
    CacheManager::getInstance()->insertData(
        api_server::favoritesAnswer(server.catalogue(), {1101}, server.origin()).dump(), kFavoriteListCacheIdentifier);
    scene->removeChild(shelf.get());
    ASSERT_NE(openShelf(BookShelfLayer::kFavouritesSeriesId), nullptr);
    shelf->downloadFileDidComplete(completion(ofTwelve));
    shelf->downloadFileDidComplete(completion(ofEleven));
    EXPECT_EQ(recorded(-1), std::vector<std::string>{DownloadManager::urlMd5String(ofEleven)});
}

// A screen over the shelf hears the reports; when it leaves, the shelf
// checks its own downloads again.
TEST_F(BookShelfTest, AShelfBelowAnotherListenerCatchesUpWithItsOwnDownloads) {
    cacheBooks(21, plainBooks(1, 3));
    ASSERT_NE(openShelf(21), nullptr);
    for (int book : {1, 2}) shelf->downloadFileWithProgress(progress(videoUrl(book), "0", "0"));
    ASSERT_TRUE(hasBar(copiesOf(1)[0]) && hasBar(copiesOf(2)[0]));
    DownloadManager* queue = DownloadManager::getInstance();
    ASSERT_TRUE(queue->downloadFile(videoUrl(2), others));  // still under way

    {
        OtherScreen other;
        queue->delegate = &other;
        storeVideo(videoUrl(1));  // finished while the other screen listened
        TestDriver::stepFrames();
        EXPECT_EQ(queue->delegate.get(), &other);
    }
    TestDriver::stepFrames(2);
    EXPECT_EQ(queue->delegate.get(), shelf.get());
    EXPECT_FALSE(hasBar(copiesOf(1)[0]));
    EXPECT_EQ(copiesOf(1)[0]->getOpacity(), 255);
    EXPECT_EQ(recorded(21), std::vector<std::string>{DownloadManager::urlMd5String(videoUrl(1))});
    EXPECT_TRUE(hasBar(copiesOf(2)[0]));  // still queued: keeps its bar

    // A download dropped meanwhile (neither stored nor queued) loses its bar.
    queue->removeAllQues();
    {
        OtherScreen other;
        queue->delegate = &other;
    }
    TestDriver::stepFrames(2);
    EXPECT_FALSE(hasBar(copiesOf(2)[0]));
    EXPECT_EQ(copiesOf(2)[0]->getOpacity(), 153);
}

// A book tapped just before another screen took the queue: no report, no
// bar reached the shelf, yet its download is the shelf's own.
TEST_F(BookShelfTest, ABookQueuedJustBeforeAnotherListenerIsRecordedWhenTheShelfHearsAgain) {
    cacheSeries(11);
    ASSERT_NE(openShelf(11), nullptr);
    const std::string url = server.origin() + "/media/videos/1101.mp4?v=1";
    DownloadManager* queue = DownloadManager::getInstance();
    tapThumbnail(copiesOf(1101)[0]);
    ASSERT_TRUE(queue->isUrlInDownloadQueue(url));
    {
        OtherScreen other;
        queue->delegate = &other;
        ASSERT_TRUE(stepUntil([&] { return queue->isUrlDownloaded(url, others) && queue->getTasks().empty(); }));
        EXPECT_TRUE(recorded(11).empty());
    }
    TestDriver::stepFrames(2);
    EXPECT_EQ(queue->delegate.get(), shelf.get());
    EXPECT_EQ(recorded(11), std::vector<std::string>{DownloadManager::urlMd5String(url)});
    // Heard once: hearing the queue again records nothing more.
    {
        OtherScreen other;
        queue->delegate = &other;
    }
    TestDriver::stepFrames(2);
    EXPECT_EQ(recorded(11).size(), 1u);
}

TEST_F(BookShelfTest, AFinalFailureLeavesEveryBookTappable) {
    server.setFaults({.status = 500}, "/media/videos/");
    cacheSeries(11);
    ASSERT_NE(openShelf(11), nullptr);
    tapThumbnail(copiesOf(1101)[0]);
    tapThumbnail(copiesOf(1102)[0]);
    DownloadManager* queue = DownloadManager::getInstance();
    ASSERT_EQ(queue->getTasks().size(), 2u);
    ASSERT_TRUE(stepUntil([&] {
        for (int book : {1101, 1102})
            for (TPImageSprite* t : copiesOf(book))
                if (!hasBar(t)) return false;
        return true;
    }));
    // Failures with retry, until one without: the queue is emptied.
    ASSERT_TRUE(stepUntil([&] { return queue->getTasks().empty(); }, std::chrono::seconds(60)));
    for (TPImageSprite* t : shelf->getShelf()->thumbnails()) {
        EXPECT_FALSE(hasBar(t)) << t->getTag();
        EXPECT_EQ(t->getOpacity(), 153) << t->getTag();
    }
    // Tappable again: a tap queues the book anew.
    server.clearFaults();
    tapThumbnail(copiesOf(1102)[0]);
    EXPECT_TRUE(queue->isUrlInDownloadQueue(server.origin() + "/media/videos/1102.mp4?v=1"));
}

// The list and its index are handed over together when a book plays, so a
// list another screen set after the shelf was built does not take over.
TEST_F(BookShelfTest, PlayingSetsThePlayListAndItsIndexTogether) {
    cacheBooks(21, plainBooks(1, 3));
    DataManager::getInstance()->setBoolData("book_2", false);  // a parent hid the second book
    for (int book : {1, 3}) storeVideo(videoUrl(book));
    ASSERT_NE(openShelf(21), nullptr);
    ASSERT_EQ(shelf->getShownBooks().size(), 2u);
    EXPECT_EQ(host->getPlayList(), shelf->getShownBooks());

    host->setPlayList(JsonArray::parse(R"([{"id":90},{"id":91},{"id":92},{"id":93}])"));
    host->setCurrentIndex(3);
    TPImageSprite* third = copiesOf(3)[0];
    EXPECT_EQ(third->getTag(), 1);
    tapThumbnail(third);
    ASSERT_TRUE(stepUntil([] { return hasPlayerScene(); }));
    EXPECT_EQ(host->getPlayList(), shelf->getShownBooks());
    EXPECT_EQ(host->getCurrentIndex(), 1);
    EXPECT_EQ(host->getPlayList()[1]["id"].asInt(), 3);
}

// A touch is a tap while neither axis has strayed more than the tap distance
// from where it began, whatever it does afterwards.
TEST_F(BookShelfTest, ATouchThatStrayedOnEitherAxisIsNoTap) {
    for (const bool tablet : {false, true}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        setWindow(tablet ? 2048 : 1136, tablet ? 1536 : 640, tablet);
        const float distance = tablet ? 36 : 18;
        struct Case {
            engine::Vec2 away;  // where the touch goes before it comes back
            bool tap;
        } cases[] = {
            {{0, distance}, true},      {{distance, 0}, true},      {{distance, -distance}, true},
            {{0, distance + 1}, false}, {{-distance - 1, 0}, false}, {{0, -distance - 1}, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.away.x) + "," + std::to_string(c.away.y));
            cacheBooks(21, plainBooks(1, 2));  // laid out once: the row does not scroll
            ASSERT_NE(openShelf(21), nullptr);
            const engine::Vec2 at = TestDriver::centreOf(copiesOf(1)[0]);
            TestDriver::touchDown(at);
            TestDriver::stepFrames();
            TestDriver::touchMove(at + c.away);
            TestDriver::stepFrames();
            TestDriver::touchMove(at);
            TestDriver::touchUp(at);
            EXPECT_EQ(DownloadManager::getInstance()->isUrlInDownloadQueue(videoUrl(1)), c.tap);
            DownloadManager::getInstance()->removeAllQues();
            scene->removeChild(shelf.get());
            shelf.reset();
        }
    }
}

TEST_F(BookShelfTest, TapsThatChangeNothing) {
    cacheSeries(13);  // its fourth book has no video
    ASSERT_NE(openShelf(13), nullptr);
    DownloadManager* queue = DownloadManager::getInstance();
    const std::string first = server.origin() + "/media/videos/1301.mp4?v=1";

    tapThumbnail(copiesOf(1304)[0]);
    EXPECT_TRUE(queue->getTasks().empty()) << "a book without a video";

    // A second tap before the first report (queued, no bar yet) keeps the
    // partly written file and queues nothing more.
    tapThumbnail(copiesOf(1301)[0]);
    ASSERT_EQ(queue->getTasks().size(), 1u);
    tapThumbnail(copiesOf(1301)[1]);
    EXPECT_EQ(queue->getTasks().size(), 1u);
    // With a bar: nothing.
    shelf->downloadFileWithProgress(progress(first, "1", "2"));
    tapThumbnail(copiesOf(1301)[0]);
    EXPECT_EQ(queue->getTasks().size(), 1u);

    // During the opening animation every tap is ignored: one player only.
    PreloadManager::loadGameResources();
    storeVideo(server.origin() + "/media/videos/1302.mp4?v=1");
    tapThumbnail(copiesOf(1302)[0]);
    TestDriver::stepSeconds(0.5f);
    tapThumbnail(copiesOf(1302)[1]);
    EXPECT_EQ(copiesOf(1302)[1]->getChildByTag(BookShelfLayer::kOpeningAnimationTag), nullptr);
    ASSERT_TRUE(stepUntil([] { return hasPlayerScene(); }));
    TestDriver::stepSeconds(1.2f);
    EXPECT_EQ(engine::Director::getInstance()->getSceneCount(), 2u);
}

TEST_F(BookShelfTest, CannotCloseWhilePicturesLoad) {
    server.setFaults({.status = 404}, "/media/thumbnails/1301.png");  // a picture that fails still settles
    cacheSeries(13);  // one book without a thumbnail
    ASSERT_NE(openShelf(13), nullptr);
    EXPECT_FALSE(shelf->canClose());
    ASSERT_TRUE(stepUntil([&] { return shelf->canClose(); }));
    EXPECT_TRUE(shelf->getShelf()->isAllThumbnailDownloaded());
}

TEST_F(BookShelfTest, TheFavouritesShelfOnlineOfflineAndEmpty) {
    const JsonArray before = JsonArray::parse(R"([{"id":77}])");
    struct Case {
        const char* name;
        std::vector<int> favourites;
        bool offline;
        std::vector<int> shown;  // empty: the explanation, no shelf
    } cases[] = {
        // 5101 is a video for parents: never on the children's shelf.
        {"online", {1101, 5101, 2102}, false, {1101, 2102}},
        {"offline, from the cache", {1101, 5101, 2102}, true, {1101, 2102}},
        {"empty", {}, false, {}},
        {"only videos for parents", {5101}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->setPlayList(before);
        if (c.offline) {
            // What an earlier launch stored; no request now.
            CacheManager::getInstance()->insertData(
                api_server::favoritesAnswer(server.catalogue(), c.favourites, server.origin()).dump(),
                kFavoriteListCacheIdentifier);
            DownloadManager::getInstance()->setOffline();
        } else {
            engine::ValueList ids;
            for (int id : c.favourites) ids.emplace_back(id);
            DataManager::getInstance()->setArrayData("favoriteArray", ids);
            auto* request = new FavoriteListRequest();
            request->startRequest();
            request->release();
            ASSERT_TRUE(stepUntil([] { return engine::network::HttpClient::getInstance()->getPendingCount() == 0; }));
        }
        ASSERT_NE(openShelf(BookShelfLayer::kFavouritesSeriesId), nullptr);
        std::vector<int> shown;
        for (const JsonValue& book : shelf->getShownBooks()) shown.push_back(book["id"].asInt());
        if (c.favourites.size() == 1) {
            // Videos for parents only: a shelf with its placeholder.
            EXPECT_TRUE(shown.empty());
            EXPECT_NE(shelf->getShelf(), nullptr);
        } else if (c.shown.empty()) {
            EXPECT_EQ(shelf->getShelf(), nullptr);
            EXPECT_TRUE(shelf->canClose());
            EXPECT_EQ(host->getPlayList(), before);
            EXPECT_NE(TestDriver::dumpTree(shelf.get()).find("okiniiri_setsumei"), std::string::npos);
        } else {
            EXPECT_EQ(shown, c.shown);
            EXPECT_EQ(host->getPlayList(), shelf->getShownBooks());
            ASSERT_NE(shelf->getShelf(), nullptr);
            for (TPImageSprite* t : shelf->getShelf()->thumbnails())
                EXPECT_NE(t->getBookInfo()["category_id"].asInt(), 5);
        }
        scene->removeChild(shelf.get());
        shelf.reset();
        DownloadManager::getInstance()->setOnline();
    }
}

}  // namespace
}  // namespace book_shelf_test
