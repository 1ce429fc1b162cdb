/*
 * Drives the parents' video list on a running scene whose answer cache and addresses come from a
 * local API server. Two plain layers take the places of the menu and the chooser, and open() puts
 * a list on the chooser, replacing the previous one. Some tests let the download queue run real
 * transfers, others call the list's delegate methods with hand-made reports; both then look at the
 * wall's cells, their bars and opacity, and the file names recorded for the series. The fixture's
 * references keep a list alive after it left its parent, so the tests can still ask it about that.
 */
#include "screens/parents/parent_video_list_layer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "engine/scene/transition.h"
#include "engine/testing/test_driver.h"
#include "engine/ui/progress_timer.h"
#include "net/series_books_request.h"
#include "screens/children/video_play_layer.h"
#include "services/data_manager.h"
#include "tests/parents/parents_screen_fixture.h"
#include "tests/support/local_api_settings.h"
#include "tools/api-server/api_server.h"

namespace {

using engine::Vec2;
using engine::testing::TestDriver;

// Book ids are built from the series id: times 100 plus the place in the series, so 5101 is the
// first book of series 51.
constexpr int kLong = api_server::kLongParentsSeries;

class ParentVideoListLayerTest : public parents_test::ParentsScreenTest {
protected:
    // The server has to run before its origin is read, because the cached answers and the expected
    // video addresses are both built from that origin. If the start fails, the assertion ends the
    // setup and the test body is skipped.
    void SetUp() override {
        ParentsScreenTest::SetUp();
        ASSERT_TRUE(server.start()) << server.error();
        origin = server.origin();
        test_support::useLocalApi(origin, server.caPath());
        // Fills the cache for ids 51 up to 50 plus the series count. A list opened on an id
        // outside that range, such as 99, finds nothing cached.
        for (int id = 51; id <= 50 + api_server::kParentsSeriesCount; ++id) cacheBooks(id);
        // The queue checks only while it stands on the running scene.
        scene->addChild(DownloadManager::getInstance());
        // The list needs two levels above it: back leaves it for the chooser, while close takes
        // the whole menu away.
        menu = engine::Layer::create();
        scene->addChild(menu.get(), 100, 4876);
        chooser = engine::Layer::create();
        menu->addChild(chooser.get(), 6000, 2671);
    }
    void TearDown() override {
        // The references go before the base teardown, innermost first. The server stops after that
        // teardown, so it outlasts the screens that use it, and the settings changed by
        // useLocalApi are put back last.
        list.reset();
        chooser.reset();
        menu.reset();
        ParentsScreenTest::TearDown();
        server.stop();
        test_support::restoreBuildSettings();
    }

    void cacheBooks(int seriesId) {
        // Uses the server's own catalogue and origin, so the video addresses in the cached answer
        // are the same strings that videoOf() builds.
        CacheManager::getInstance()->insertData(
            api_server::seriesBooksAnswer(server.catalogue(), seriesId, origin).dump(),
            "seriesBooksCacheIdentifier_" + std::to_string(seriesId));
    }
    // Real transfers: the local server's pictures and videos.
    static void useServer() { engine::network::HttpClient::setTransport(nullptr); }
    // Videos come slowly enough that the queue reports their progress.
    void trickleVideos() {
        // The limit of 60 KB per second is set for the video path alone; pictures are not slowed
        // down.
        server.setFaults(test_support::ServerFaults{.trickleBytesPerSecond = 60 * 1024}, "/media/videos/");
    }

    // The previous list leaves the chooser first, so one list stands there at a time. The returned
    // pointer is owned by the list member: after another open() or a reset, an earlier pointer
    // must not be used again.
    ParentVideoListLayer* open(int seriesId, bool direct = false) {
        if (list) list->removeFromParent();
        list = ParentVideoListLayer::create(seriesId, direct);
        chooser->addChild(list.get(), ParentVideoListLayer::kOpenedZ);
        TestDriver::stepFrames();
        return list.get();
    }
    std::string videoOf(int bookId) const { return origin + *server.catalogue().findBook(bookId)->video; }
    // A stored file is named by the MD5 of the whole address, query included, and has no
    // extension.
    std::string storedPath(int bookId) const { return others + DownloadManager::urlMd5String(videoOf(bookId)); }
    bool isStored(int bookId) const {
        return DownloadManager::getInstance()->isUrlDownloaded(videoOf(bookId), others);
    }
    // Reads the names from the user data of the series and keeps their order and duplicates. A
    // series without a record gives an empty list, so "nothing recorded" needs no special case.
    std::vector<std::string> recorded(int seriesId) const {
        const engine::ValueDict dict =
            DataManager::getInstance()->getDicData("series_" + std::to_string(seriesId), engine::ValueDict());
        std::vector<std::string> names;
        auto it = dict.find("seriesBookFileNameArray");
        if (it != dict.end())
            for (const auto& name : it->second.asValueList()) names.push_back(name.asString());
        return names;
    }
    // Every cell showing the video of this book.
    std::vector<TPImageSprite*> cellsOf(int bookId) const {
        // A wall that shows its books twice holds two cells with the same id, and both are
        // returned. The cells belong to the current list, so ask again after opening another one.
        std::vector<TPImageSprite*> found;
        for (TPImageSprite* cell : list->getWall()->getBooks())
            if (cell->getBookInfo()["id"].asInt() == bookId) found.push_back(cell);
        return found;
    }
    static bool hasBar(TPImageSprite* cell) {
        // Needs the bar and its background together; if one of them is missing, the cell counts as
        // having no bar.
        return cell->getChildByTag(TPImageSprite::kProgressBarTag) &&
               cell->getChildByTag(TPImageSprite::kProgressBackgroundTag);
    }
    // Returns -1 without a bar, which keeps that case apart from a bar standing at 0 percent.
    static float barPercent(TPImageSprite* cell) {
        auto* bar = dynamic_cast<engine::ProgressTimer*>(cell->getChildByTag(TPImageSprite::kProgressBarTag));
        return bar ? bar->getPercentage() : -1;
    }
    // Taps a cell where it stands on the window.
    static void tapCell(TPImageSprite* cell) { TestDriver::tap(TestDriver::centreOf(cell)); }

    // Empty counts leave their keys out of the report, while "0" puts a key in with that value.
    // Counts travel as text, so numbers past 32 bits fit.
    static DownloadInfo report(const std::string& url, const std::string& current = "",
                               const std::string& total = "") {
        DownloadInfo info;
        info["URL"] = engine::GenericValue(url);
        if (!current.empty()) info["CURRENT"] = engine::GenericValue(current);
        if (!total.empty()) info["TOTAL"] = engine::GenericValue(total);
        return info;
    }

    api_server::ApiServer server;
    std::string origin;
    engine::RefPtr<engine::Layer> menu, chooser;
    engine::RefPtr<ParentVideoListLayer> list;
};

TEST_F(ParentVideoListLayerTest, BuildsTheWallOfTheShownBooksAsThePlayList) {
    // Hidden by the storage room: neither on the wall nor in the play list.
    DataManager::getInstance()->setBoolData("book_" + std::to_string(kLong * 100 + 2), false);
    // Opened after the flag was set, because the list picks its books while it is built.
    ParentVideoListLayer* l = open(kLong);
    EXPECT_EQ(DownloadManager::getInstance()->delegate.get(), l);
    EXPECT_EQ(l->getTitleLabel()->getString(), server.catalogue().findSeries(kLong)->title);
    EXPECT_EQ(l->getTitleLabel()->getParent(), l->getHeader());
    EXPECT_EQ(l->getHeader()->getLocalZOrder(), 0);
    EXPECT_EQ(l->getCloseButton()->getLocalZOrder(), 1000);
    ASSERT_NE(l->getBackButton(), nullptr);
    EXPECT_EQ(l->getWall()->getLocalZOrder(), 900);
    const JsonArray& books = l->getBooks();
    // With book 2 hidden, index 1 holds book 3. A cell's tag is its index in this shortened list,
    // not its place in the series, so every copy of book 3 has tag 1.
    ASSERT_EQ(books.size(), static_cast<size_t>(api_server::kLongParentsSeriesBooks - 1));
    EXPECT_EQ(books[1]["id"].asInt(), kLong * 100 + 3) << "the next book moves up";
    for (TPImageSprite* cell : cellsOf(kLong * 100 + 3)) EXPECT_EQ(cell->getTag(), 1);
    EXPECT_TRUE(cellsOf(kLong * 100 + 2).empty());

    // A list with nothing cached: no title, no books.
    ParentVideoListLayer* none = open(99, true);
    EXPECT_EQ(none->getTitleLabel()->getString(), "");
    EXPECT_TRUE(none->getBooks().empty());
    EXPECT_EQ(none->getBackButton(), nullptr) << "opened directly";
}

TEST_F(ParentVideoListLayerTest, DownloadsWithBarsOnEveryCopyThenPlaysWithContinuousPlay) {
    // Tablet: sixteen books make six columns, shown twice.
    useWindow(true, kTabletWidth);
    useServer();
    trickleVideos();
    ParentVideoListLayer* l = open(kLong);
    const int first = kLong * 100 + 1, second = kLong * 100 + 2;
    ASSERT_EQ(cellsOf(first).size(), 2u);
    TPImageSprite* firstCell = cellsOf(first)[0];
    // 153 is 60 percent of 255: a cell is dimmed while its video is not stored and goes to full
    // opacity once it is.
    EXPECT_EQ(firstCell->getOpacity(), 153);

    tapCell(firstCell);
    // Two different books are tapped, so the queue should hold two tasks. The later tap on the
    // cell with a bar must neither add a third nor drop one.
    tapCell(cellsOf(second)[0]);
    ASSERT_TRUE(stepUntil([&] { return hasBar(cellsOf(first)[0]) && hasBar(cellsOf(first)[1]); }))
        << "a bar on both copies";
    // A tap on a cell with a bar changes nothing.
    tapCell(firstCell);
    EXPECT_EQ(DownloadManager::getInstance()->getTasks().size(), 2u);

    ASSERT_TRUE(stepUntil([&] { return isStored(first) && isStored(second); }));
    // The wait above goes by the files on disk; the extra time lets the completion reports reach
    // the list before the bars and the record are checked.
    TestDriver::stepSeconds(1.5f);
    for (int book : {first, second}) {
        for (TPImageSprite* cell : cellsOf(book)) {
            EXPECT_FALSE(hasBar(cell));
            EXPECT_EQ(cell->getOpacity(), 255);
        }
    }
    const std::vector<std::string> names = recorded(kLong);
    // Looks the names up instead of comparing the whole list, because two parallel downloads may
    // finish in either order.
    EXPECT_NE(std::find(names.begin(), names.end(), DownloadManager::urlMd5String(videoOf(first))), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), DownloadManager::urlMd5String(videoOf(second))), names.end());

    // Another screen's play list must not be the one the player steps through.
    host->setPlayList(JsonArray::parse("[{\"id\":1},{\"id\":2}]"));
    // Starts from index 1 and a true flag, so the values checked after the tap can only come from
    // the tap itself. Reading the flag with a default of true makes a missing entry fail too.
    host->setCurrentIndex(1);
    DataManager::getInstance()->setBoolData("dataFavorite", true);
    tapCell(firstCell);
    EXPECT_EQ(host->getPlayList(), l->getBooks());
    EXPECT_EQ(host->getCurrentIndex(), 0);
    EXPECT_FALSE(DataManager::getInstance()->getBoolData("dataFavorite", true));
    TestDriver::stepFrames();
    // One frame after the tap the fade is still the running scene; the player's own scene takes
    // its place when the fade is over, hence the 1.2 s before it is looked up.
    EXPECT_NE(dynamic_cast<engine::TransitionFade*>(engine::Director::getInstance()->getRunningScene()), nullptr);
    TestDriver::stepSeconds(1.2f);
    engine::Scene* player = engine::Director::getInstance()->getRunningScene();
    ASSERT_NE(player, nullptr);
    ASSERT_FALSE(player->getChildren().empty());
    EXPECT_NE(dynamic_cast<VideoPlayLayer*>(player->getChildren().front()), nullptr);

    // Continuous play steps on to the next stored book of this wall.
    const std::string next = host->getNextVideoInfo(1);
    // Stepping by 1 moves the index from 0 to 1, and the text returned has to name the stored file
    // of the second book.
    EXPECT_NE(next.find(storedPath(second)), std::string::npos) << next;
    EXPECT_EQ(host->getCurrentIndex(), 1);

    onVideoFinished();
    TestDriver::stepFrames(2);
    EXPECT_EQ(engine::Director::getInstance()->getRunningScene(), scene);
    EXPECT_EQ(list->getParent(), chooser.get());
}

TEST_F(ParentVideoListLayerTest, AnotherSeriesCompletionIsNotRecordedAndSurvivesTheNextFetch) {
    useServer();
    trickleVideos();
    const int book = 5101;
    ParentVideoListLayer* a = open(51);
    tapCell(cellsOf(book)[0]);
    // Leaving before the video is queued would test nothing, so the test waits for the queue to
    // hold it.
    ASSERT_TRUE(stepUntil([&] { return DownloadManager::getInstance()->isUrlInDownloadQueue(videoOf(book)); }));
    // Back to the chooser, and into another series while it downloads.
    ASSERT_TRUE(TestDriver::tap(a->getBackButton()));
    TestDriver::stepSeconds(0.3f);
    EXPECT_EQ(a->getParent(), nullptr);
    // The new list replaces the reference to the first one, so the old pointer is not used from
    // here on. The completion of book 5101 now arrives while series 52 is on show.
    open(52);
    ASSERT_TRUE(stepUntil([&] { return isStored(book); }));
    TestDriver::stepSeconds(1.5f);
    EXPECT_TRUE(recorded(52).empty());

    // The next fetch of the other series prunes only its own files.
    auto* request = new SeriesBooksRequest(52);
    request->startRequest();
    // Gives up the test's own reference, so the request must not be touched afterwards. The wait
    // goes by the client's pending count instead, and a client that no longer exists counts as
    // finished.
    request->release();
    ASSERT_TRUE(stepUntil([&] {
        return !engine::network::HttpClient::exists() ||
               engine::network::HttpClient::getInstance()->getPendingCount() == 0;
    }));
    EXPECT_TRUE(std::filesystem::exists(storedPath(book)));
}

TEST_F(ParentVideoListLayerTest, ReportsAreToldApartByTheListsOwnVideos) {
    ParentVideoListLayer* l = open(51);
    TPImageSprite* cell = cellsOf(5101)[0];
    struct Case {
        const char* name;
        std::string url, current, total;
        float percent;  // -1: no bar
    };
    const std::string own = videoOf(5101);
    // The rows share one cell and run in order. The two that expect no bar come first, before a
    // report of the list's own video creates one. 3000000000 of 6000000000 gives 50 although
    // neither count fits a signed 32-bit number, 1 of 400 gives 0.25, and equal counts give an
    // empty bar, not a full one. The row with another query shows that the part after the question
    // mark is ignored in matching.
    const Case cases[] = {
        {"another series' video", videoOf(5201), "10", "20", -1},
        {"the book's thumbnail", origin + "/media/thumbnails/5101.png", "10", "20", -1},
        {"no total yet", own, "0", "0", 0},
        {"counts past 32 bits", own, "3000000000", "6000000000", 50},
        {"a fraction of a percent", own, "1", "400", 0.25f},
        {"the same video under another query", own.substr(0, own.find('?')) + "?v=2", "3", "4", 75},
        {"complete by the counts", own, "8", "8", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        l->downloadFileWithProgress(report(c.url, c.current, c.total));
        TestDriver::stepSeconds(0.2f);
        EXPECT_FLOAT_EQ(barPercent(cell), c.percent);
    }
    // A completion of another series' video is not this list's to record.
    l->downloadFileDidComplete(report(videoOf(5201)));
    EXPECT_TRUE(recorded(51).empty());
    // The bar left by the last row is still there: equal counts did not remove it, and neither did
    // the other series' completion.
    EXPECT_TRUE(hasBar(cell));
    l->downloadFileDidComplete(report(own));
    l->downloadFileDidComplete(report(own));
    EXPECT_FALSE(hasBar(cell));
    EXPECT_EQ(cell->getOpacity(), 255);
    const std::string name = DownloadManager::urlMd5String(own);
    EXPECT_EQ(recorded(51), (std::vector<std::string>{name, name})) << "twice, as completed twice";
}

TEST_F(ParentVideoListLayerTest, AFinalFailureTakesTheBarsOffTheVideosNoLongerQueued) {
    ParentVideoListLayer* l = open(51);
    TPImageSprite* cell = cellsOf(5102)[0];
    l->downloadFileWithProgress(report(videoOf(5102), "5", "10"));
    ASSERT_TRUE(hasBar(cell));

    // With retry set the video is going to be tried again, so its bar stays.
    DownloadInfo retrying = report(videoOf(5102));
    retrying["retry"] = engine::GenericValue(true);
    l->downloadFileDidFailure(retrying);
    EXPECT_TRUE(hasBar(cell)) << "the queue tries again";

    // The failed file is not one of the list's videos. It still makes the list check its cells
    // with bars against the queue, and 5102 was never queued here because its progress was
    // reported by hand, so that bar goes.
    DownloadInfo final = report(origin + "/media/music/background_1.mp3");
    final["retry"] = engine::GenericValue(false);
    l->downloadFileDidFailure(final);
    EXPECT_FALSE(hasBar(cell));
    EXPECT_EQ(cell->getOpacity(), 153) << "still not stored";
    // Taps start it again.
    tapCell(cell);
    // Without a bar the cell takes taps again, and this one really queues the video.
    EXPECT_TRUE(DownloadManager::getInstance()->isUrlInDownloadQueue(videoOf(5102)));
}

TEST_F(ParentVideoListLayerTest, RegainingTheQueueRechecksTheCellsWithBars) {
    ParentVideoListLayer* l = open(51);
    l->downloadFileWithProgress(report(videoOf(5101), "5", "10"));
    l->downloadFileWithProgress(report(videoOf(5102), "5", "10"));
    struct Above : DownloadManagerDelegate {} above;
    // Stands for another screen that takes over the queue's reports; while it is set, the list
    // hears nothing about its own videos.
    DownloadManager::getInstance()->delegate = &above;
    // Meanwhile one was stored and the other dropped from the queue.
    std::ofstream(storedPath(5101)) << "video";
    // With the place free, the list takes it back within two frames and goes through its cells
    // with bars. 5101 is found on disk, so it is shown as stored and recorded; 5102 is neither on
    // disk nor queued, so it loses its bar and stays dimmed.
    DownloadManager::getInstance()->delegate = nullptr;
    TestDriver::stepFrames(2);
    EXPECT_FALSE(hasBar(cellsOf(5101)[0]));
    EXPECT_EQ(cellsOf(5101)[0]->getOpacity(), 255);
    EXPECT_EQ(recorded(51), (std::vector<std::string>{DownloadManager::urlMd5String(videoOf(5101))}));
    EXPECT_FALSE(hasBar(cellsOf(5102)[0]));
    EXPECT_EQ(cellsOf(5102)[0]->getOpacity(), 153);
}

TEST_F(ParentVideoListLayerTest, TheFrameButtonsByHowTheListWasOpened) {
    // From the chooser: back removes the list at once; close takes the menu out.
    ParentVideoListLayer* l = open(51);
    ASSERT_TRUE(TestDriver::tap(l->getBackButton()));
    // The list member still holds the list here, which keeps the pointer valid for the parent
    // check. Once that reference is dropped below, the queue's delegate reads null.
    TestDriver::stepSeconds(0.2f);
    EXPECT_EQ(l->getParent(), nullptr);
    EXPECT_EQ(chooser->getParent(), menu.get());
    list.reset();
    EXPECT_EQ(DownloadManager::getInstance()->delegate.get(), nullptr) << "gone with the list";

    l = open(51);
    TestDriver::pressBack();
    TestDriver::stepSeconds(0.3f);
    EXPECT_EQ(l->getParent(), chooser.get()) << "the back key is left to the screens below";

    ASSERT_TRUE(TestDriver::tap(l->getCloseButton()));
    // Long enough for the button's feedback and the slide that follows it.
    TestDriver::stepSeconds(0.5f);
    EXPECT_EQ(menu->getParent(), nullptr) << "the menu slid out";

    // Directly: the close removes only the list, at once.
    scene->addChild(menu.get(), 100, 4876);
    // The slide left the menu one window height too low. Without this reset the close button
    // tapped next would lie outside the window.
    menu->setPosition(Vec2());
    l = open(51, true);
    ASSERT_TRUE(TestDriver::tap(l->getCloseButton()));
    EXPECT_EQ(l->getParent(), nullptr);
    EXPECT_EQ(menu->getParent(), scene);
}

TEST_F(ParentVideoListLayerTest, APictureBelowSettlesWhenTheCloseDropsItsRequest) {
    // A screen below waits for its thumbnail (the request never answered).
    TPImageSprite* below = TPImageSprite::create("phone/main/ehon_icon.png");
    scene->addChild(below);
    below->loadImageWithURLString((origin + "/media/thumbnails/1101.png").c_str());
    // This test keeps the scripted transport, so the thumbnail's request stays pending until
    // something drops it.
    ASSERT_TRUE(stepUntil([&] { return transport->findPending("1101.png").has_value(); }));
    EXPECT_FALSE(below->loaded);

    ParentVideoListLayer* l = open(51, true);
    ASSERT_TRUE(TestDriver::tap(l->getCloseButton()));
    // Closing a directly opened list takes down the HTTP client with all its pending requests. The
    // picture below must still count as loaded, or its screen would go on waiting for an answer
    // that cannot come.
    EXPECT_FALSE(engine::network::HttpClient::exists());
    EXPECT_TRUE(below->loaded);
}

}  // namespace
