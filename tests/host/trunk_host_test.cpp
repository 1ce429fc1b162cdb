// The management of stored videos with the test host activity in a real
// JVM: what the tiles report, the busy indicator of a series' books going
// at every change of level, and the two questions of the storage room
// answered as the host answers them (JNICallBackInt).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/app_host.h"
#include "engine/audio/simple_audio_engine.h"
#include "engine/core/director.h"
#include "engine/network/http_client.h"
#include "engine/network/scripted_transport.h"
#include "engine/platform/file_utils.h"
#include "engine/scene/scene.h"
#include "engine/testing/test_driver.h"
#include "engine/textures/sprite_frame_cache.h"
#include "net/cache_identifiers.h"
#include "net/download_manager.h"
#include "screens/parents/trunk_room_layer.h"
#include "screens/parents/trunk_select_layer.h"
#include "services/cache_manager.h"
#include "tests/host/jvm_screen_fixture.h"
#include "tests/host/test_jvm.h"

namespace {

namespace fs = std::filesystem;
using engine::network::HttpClient;
using engine::network::ScriptedTransport;
using engine::testing::TestDriver;
using ::testing::Contains;
using ::testing::Not;

// The series under test stands in the second category of the list below, so tapSeries has to look
// beyond the first one.
constexpr int kSeries = 34;
const char kSeriesList[] =
    R"({"data":{"categories":{"2":[{"id":21,"title":"S21","thumbnail":""}],"3":[{"id":34,"title":"S34","thumbnail":""}]}}})";
// Two books, so that the last step of the room test can use one whose address has not been queued
// before. Names under .invalid are reserved and never resolve.
const char kBooks[] =
    R"({"data":{"books":[{"id":3401,"title":"B1","video":"https://cdn.invalid/v/3401.mp4"},)"
    R"({"id":3402,"title":"B2","video":"https://cdn.invalid/v/3402.mp4"}]}})";

// The series list comes from the cache, while the books of a series are requested and answered by
// the test. That lets a test choose between leaving the request pending and opening the room.
class TrunkHostTest : public host_test::JvmScreenTest {
protected:
    void SetUp() override {
        JvmScreenTest::SetUp();
        fs::create_directories(folder + "cached_others");
        host->setUiResRoot("phone/");
        engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("phone/menu/menu.plist");
        CacheManager::getInstance()->insertData(kSeriesList, kSeriesListCacheIdentifier);
        runEmptyScene();
        // Drops what the set-up itself made the host record.
        host_test::takeCalls();
    }
    void TearDown() override {
        // The screen is released before the base class takes its own things down.
        screen.reset();
        JvmScreenTest::TearDown();
    }

    // The member keeps a reference to the screen, and the other helpers read it, so this must run
    // before them.
    TrunkSelectLayer* open() {
        screen = TrunkSelectLayer::create();
        scene->addChild(screen.get(), 200000, 2671);
        TestDriver::stepFrames();
        return screen.get();
    }
    engine::Node* tile(int tag) const { return screen->getContentLayer()->getChildByTag(tag); }
    // The assertions here leave only this helper, not the test that called it. A missing button is
    // therefore recorded as a failure while the test goes on.
    void tapSeries(int id) {
        for (const auto& column : screen->getSeriesCarousel()->getColumns()) {
            if (engine::Node* button = column->getChildByTag(id)) {
                ASSERT_TRUE(TestDriver::tap(button));
                TestDriver::stepFrames();
                return;
            }
        }
        FAIL() << "no button of series " << id;
    }
    // The callback number of the last alert the host was asked for.
    static long long alertCallback(const std::vector<std::string>& calls) {
        // Goes from the newest call to the oldest, so an earlier alert in the same record is
        // passed over. The result is 0 when no alert was asked for.
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if (it->rfind("showAlert(", 0) == 0) {
                // The callback is the last argument. For a call that ends in ", 4096)" the text
                // after the last comma and space is "4096)", and the conversion stops at the
                // bracket and gives 4096.
                const size_t comma = it->rfind(", ");
                return std::stoll(it->substr(comma + 2));
            }
        }
        return 0;
    }
    // Plays the host's part when an alert closes: it sends back the number it was given and the
    // index of the button, 0 for yes and 1 for no.
    static void press(long long callback, int button) {
        host_test::callVoid("JNICallBackInt", "(JI)V", static_cast<jlong>(callback), static_cast<jint>(button));
    }
    // Goes from the tiles to the series and on to the room. The room is expected only after the
    // books have been answered, which is why the check stands last.
    void openRoom() {
        ASSERT_TRUE(TestDriver::tap(tile(4)));
        TestDriver::stepFrames();
        tapSeries(kSeries);
        answer("/series/books?series_id=34", kBooks);
        ASSERT_NE(screen->getRoom(), nullptr);
    }

    engine::RefPtr<TrunkSelectLayer> screen;
};

TEST_F(TrunkHostTest, ATileReportsItsOwnNumber) {
    // The screen needs no cached books for this test, since the tap on the tile alone is reported.
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(TestDriver::tap(tile(4)));
    TestDriver::stepFrames();
    EXPECT_THAT(host_test::takeCalls(), Contains("sendAnalyticsEvent(\"parents\", \"clicked\", \"bookmanage_4\", 0)"));
}

// Going back while a series' books are fetched drops the request, and its
// busy indicator with it; so does the back key.
TEST_F(TrunkHostTest, TheBusyIndicatorGoesWhenTheLevelChangesUnderIt) {
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(TestDriver::tap(tile(4)));
    TestDriver::stepFrames();
    tapSeries(kSeries);
    // The request is awaited but not answered, so it is still open when the level changes.
    ASSERT_TRUE(waitFor("/series/books?series_id=34"));
    EXPECT_THAT(host_test::takeCalls(), Contains("showLoading()"));
    // First press: only the handler goes back; the second returns to the tiles.
    ASSERT_TRUE(TestDriver::tap(screen->getBackButton()));
    TestDriver::stepFrames();
    // Taking the calls here also empties the record, so the removal found after the second press
    // must come from that press.
    EXPECT_THAT(host_test::takeCalls(), Not(Contains("removeLoading()")));
    ASSERT_TRUE(TestDriver::tap(screen->getBackButton()));
    TestDriver::stepSeconds(0.2f);
    // The indicator has to go together with the level: the series are no longer shown and the
    // removal has been recorded.
    EXPECT_FALSE(screen->getIsSeriesShown());
    EXPECT_THAT(host_test::takeCalls(), Contains("removeLoading()"));

    // The same state is built again from the tiles, this time to leave it with the back key.
    ASSERT_TRUE(TestDriver::tap(tile(4)));
    TestDriver::stepFrames();
    tapSeries(kSeries);
    ASSERT_TRUE(waitFor("/series/books?series_id=34"));
    // Forgets the calls of opening the series, so the last check sees only what the key press
    // causes.
    host_test::takeCalls();
    TestDriver::pressBack();
    TestDriver::stepFrames();
    EXPECT_THAT(host_test::takeCalls(), Contains("removeLoading()"));
}

TEST_F(TrunkHostTest, TheRoomsQuestionsAreAnsweredThroughTheHost) {
    ASSERT_NE(open(), nullptr);
    openRoom();
    TrunkRoomLayer* room = screen->getRoom();
    host_test::takeCalls();

    ASSERT_TRUE(TestDriver::tap(room->findRowButton(3401, TrunkRoomLayer::kReDownloadButtonName)));
    TestDriver::stepFrames();
    auto calls = host_test::takeCalls();
    const long long again = alertCallback(calls);
    // The number given to the host is the address of a static function. The host returns it
    // unchanged with the button, and that is how the answer finds its handler.
    EXPECT_EQ(again, reinterpret_cast<std::intptr_t>(&TrunkRoomLayer::onReDownloadAlertClosed));
    // The texts are compared whole, with yes before no. This order gives the buttons their indexes
    // 0 and 1.
    EXPECT_THAT(calls, Contains(std::string("showAlert(\"動画再ダウンロード\", \"") + TrunkRoomLayer::kReDownloadMessage +
                                "\", \"はい\", \"いいえ\", " + std::to_string(again) + ")"));
    // After a no, the room must not keep the book as the one to download again. Otherwise the same
    // question could not be told apart from one already accepted.
    press(again, 1);
    EXPECT_EQ(room->getReDownloadItem(), nullptr);
    ASSERT_TRUE(TestDriver::tap(room->findRowButton(3401, TrunkRoomLayer::kReDownloadButtonName)));
    TestDriver::stepFrames();
    press(alertCallback(host_test::takeCalls()), 0);
    // After a yes, the room remembers the sprite of the chosen book and puts a touch blocker over
    // itself.
    EXPECT_EQ(room->getReDownloadItem(), room->findBookSprite(3401));
    EXPECT_NE(room->getChildByTag(TrunkRoomLayer::kTouchBlockerTag), nullptr);
    // Empties the queue so that the accepted download does not go on during the steps below.
    DownloadManager::getInstance()->removeAllQues();

    // Delete all: the question, then the book-file-names request with the indicator.
    DownloadInfo failed;
    // With the queue emptied, no transfer will report its end, so the failure of book 3401 is
    // reported by hand before the delete button is tapped.
    failed["URL"] = "https://cdn.invalid/v/3401.mp4";
    failed["retry"] = false;
    room->downloadFileDidFailure(failed);
    ASSERT_TRUE(TestDriver::tap(room->getDeleteButton()));
    TestDriver::stepFrames();
    calls = host_test::takeCalls();
    const long long all = alertCallback(calls);
    // The second question carries the address of another function, so a mix-up of the two handlers
    // would show here.
    EXPECT_EQ(all, reinterpret_cast<std::intptr_t>(&TrunkRoomLayer::onDeleteAllAlertClosed));
    press(all, 0);
    // The yes must lead to a request for the file names of series 34. It is left unanswered, and
    // the indicator is checked while it is open.
    EXPECT_TRUE(waitFor("/series/book_file_names?series_id=34"));
    EXPECT_THAT(host_test::takeCalls(), Contains("showLoading()"));

    // A late answer, once the room is gone, finds nothing to act on.
    ASSERT_TRUE(TestDriver::tap(room->findRowButton(3402, TrunkRoomLayer::kReDownloadButtonName)));
    TestDriver::stepFrames();
    // The number is read while the room is still there, because the answer is sent only after the
    // room has gone.
    const long long late = alertCallback(host_test::takeCalls());
    ASSERT_TRUE(TestDriver::tap(screen->getBackButton()));
    // Two frames are stepped before the check that the screen has let go of the room.
    TestDriver::stepFrames(2);
    EXPECT_EQ(screen->getRoom(), nullptr);
    // A yes is the telling answer here, since with a living room it would start the download.
    press(late, 0);
    TestDriver::stepFrames();
    // Book 3402 has not been accepted earlier in this test, so its address in the queue could only
    // come from the late answer.
    EXPECT_FALSE(DownloadManager::getInstance()->isUrlInDownloadQueue("https://cdn.invalid/v/3402.mp4"));
}

}  // namespace
