// A book played from the shelf in a real JVM: the host's player gets the
// stored file, its back key reaches the player's pause toggle, its questions
// for the next stored book and the favourites act on the shelf's books, and
// its finish callback brings the shelf back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "engine/core/gl_view.h"
#include "engine/network/http_client.h"
#include "engine/network/scripted_transport.h"
#include "net/cache_identifiers.h"
#include "net/download_manager.h"
#include "screens/children/book_shelf_layer.h"
#include "screens/children/book_shelf_scroll_layer.h"
#include "screens/children/video_play_layer.h"
#include "services/cache_manager.h"
#include "services/data_manager.h"
#include "tests/host/jvm_screen_fixture.h"
#include "tests/host/test_jvm.h"
#include "tests/support/phone_screen_test.h"
#include "widgets/tp_image_sprite.h"

namespace {

namespace fs = std::filesystem;
using engine::testing::TestDriver;
using ::testing::Contains;
using ::testing::HasSubstr;

// Plays a book from a shelf whose data and video files are laid out in a temporary folder, then
// takes the part of the host's player. The shelf reads its books from a cache entry, and a tap on
// a thumbnail leads to a recorded playVideo call. From there the test calls the host class's
// static methods through JNI, which reach the native play list and favourites. The number passed
// to playVideo is read back from the record and handed to JNICallBack, which ends the player.
constexpr char kOrigin[] = "https://127.0.0.1:9";

// The query is part of the URL that gets hashed, so the shelf's data and the stored file's name
// must both come from this one function.
std::string video(int id) { return std::string(kOrigin) + "/v/" + std::to_string(id) + ".mp4?v=1"; }
std::string thumbnail(int id) { return std::string(kOrigin) + "/t/" + std::to_string(id) + ".png"; }

class BookShelfHostTest : public host_test::JvmPhoneScreenTest {
protected:
    void SetUp() override {
        JvmPhoneScreenTest::SetUp();
        std::string pattern = (fs::temp_directory_path() / "book-shelf-host-XXXXXX").string();
        // mkdtemp fills in the X's in place, so the folder's name is read from the pattern only
        // afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern + "/";
        fs::create_directories(folder + "writable/");
        engine::FileUtils::getInstance()->setWritablePath(folder + "writable/");
        host->setResPath(folder + "storage/");
        // The test writes its video files here with ofstream, which does not create missing
        // directories.
        fs::create_directories(folder + "storage/cached_others/");
        engine::GLView* view = engine::GLView::create("book-shelf-host");
        view->setFrameSize(960, 640);
        // Frame and design size are equal, so one design point is one window pixel and taps need
        // no scaling.
        view->setDesignResolutionSize(960, 640, engine::ResolutionPolicy::EXACT_FIT);
        engine::Director::getInstance()->setOpenGLView(view);
        // Reports go nowhere past this process.
        engine::network::HttpClient::setTransport(std::make_shared<engine::network::ScriptedTransport>());
    }
    void TearDown() override {
        // The test's own reference goes first; otherwise the layer would outlive the director
        // destroyed next.
        shelf.reset();
        engine::Director::destroyInstance();
        DownloadManager::resetForTests();
        engine::network::HttpClient::destroyInstance();
        // The transport was set for the whole process, so it is cleared here to keep it from later
        // tests.
        engine::network::HttpClient::setTransport(nullptr);
        CacheManager::resetForTests();
        JvmPhoneScreenTest::TearDown();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    std::string stored(const std::string& url) const {
        return folder + "storage/cached_others/" + DownloadManager::urlMd5String(url);
    }

    // Asks as the Java player does, through the static method, and checks for a Java exception
    // before the string is touched, since most JNI calls are not allowed while one is pending.
    static std::string getNextInfo(int step) {
        auto s = static_cast<jstring>(host_test::env()->CallStaticObjectMethod(
            host_test::hostClass(), host_test::method("getNextInfo", "(I)Ljava/lang/String;"), jint{step}));
        host_test::checkNoException();
        return host_test::takeString(s);
    }
    static bool isFavorite() {
        const jboolean b =
            host_test::env()->CallStaticBooleanMethod(host_test::hostClass(), host_test::method("isFavorite", "()Z"));
        host_test::checkNoException();
        return b;
    }
    static int onFavorite(bool on) {
        const jint n = host_test::env()->CallStaticIntMethod(
            host_test::hostClass(), host_test::method("onFavorite", "(Z)I"), on ? JNI_TRUE : JNI_FALSE);
        host_test::checkNoException();
        return n;
    }

    std::string folder;
    engine::RefPtr<BookShelfLayer> shelf;
};

TEST_F(BookShelfHostTest, TheHostsPlayerPausesStepsToTheNextStoredBookTogglesFavouritesAndFinishes) {
    std::string books;
    for (int id : {1, 2, 3}) {
        // A comma goes before each book but the first, as the list is empty only then.
        books += (books.empty() ? "" : ",") + ("{\"id\":" + std::to_string(id) + ",\"thumbnail\":\"" + thumbnail(id) +
                                               "\",\"video\":\"" + video(id) + "\",\"everyplay\":\"sample\"}");
    }
    CacheManager::getInstance()->insertData(R"({"data":{"title":"t","books":[)" + books + "]}}",
                                            seriesBooksCacheIdentifier(21));
    // Each temporary stream closes at the end of its statement, so both files are complete before
    // the shelf is created.
    for (int id : {1, 3}) std::ofstream(stored(video(id))) << "video";  // the second is not stored
    shelf = BookShelfLayer::create(21, {});
    ASSERT_TRUE(shelf);
    scene->addChild(shelf.get(), 80);
    TestDriver::stepFrames();
    // Drops the calls made while the shelf opened, so the next take starts at the tap.
    host_test::takeCalls();

    // The first book plays (no opening animation is preloaded here).
    TPImageSprite* first = shelf->getShelf()->thumbnails()[0];
    ASSERT_EQ(first->getTag(), 0);
    TestDriver::tap(TestDriver::centreOf(first));
    TestDriver::stepSeconds(1.2f);
    ASSERT_NE(VideoPlayLayer::runningPlayer(), nullptr);
    // Kept in a named vector because the iterator found next points into it and is used until the
    // end of the test, past later takes.
    const std::vector<std::string> calls = host_test::takeCalls();
    const auto play = std::find_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("playVideo(", 0) == 0; });
    ASSERT_NE(play, calls.end());
    EXPECT_THAT(*play, HasSubstr("playVideo(\"" + stored(video(1)) + "\", \"1\", "));
    EXPECT_THAT(*play, HasSubstr(", \"sample\", 1, "));  // the source and the favourite flag

    // The back key reaches the host's pause toggle, twice, and the player stays.
    TestDriver::pressBack();
    TestDriver::stepFrames();
    TestDriver::pressBack();
    TestDriver::stepFrames();
    EXPECT_EQ(host_test::takeCalls(), (std::vector<std::string>{"suspendResumeVideo()", "suspendResumeVideo()"}));
    EXPECT_NE(VideoPlayLayer::runningPlayer(), nullptr);

    // Continuous play skips the book that is not stored.
    const std::string next = getNextInfo(1);
    EXPECT_THAT(next, HasSubstr("," + stored(video(3)) + ",3"));
    // An index counted from 0, not a book id: one step from index 0 passes over index 1 and lands
    // on the third book.
    EXPECT_EQ(host->getCurrentIndex(), 2);
    EXPECT_FALSE(isFavorite());
    EXPECT_EQ(onFavorite(true), 3);  // the play list's size
    EXPECT_TRUE(isFavorite());
    const engine::ValueList favourites = DataManager::getInstance()->getArrayData("favoriteArray", {});
    ASSERT_EQ(favourites.size(), 1u);
    // The favourite is stored by book id, 3, and not by its index, 2.
    EXPECT_EQ(favourites[0].asInt(), 3);
    // From the last index the step wraps round to the first book, which was never marked, so the
    // favourite flag reads false again.
    EXPECT_THAT(getNextInfo(1), HasSubstr("," + stored(video(1)) + ",1"));
    EXPECT_FALSE(isFavorite());

    // The host's finish, through its callback entry point: back to the shelf.
    const std::regex number(R"(playVideo\("[^"]*", "1", (-?\d+),)");
    // The match refers into the recorded call's text rather than copying it, so that text must
    // outlive it.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(*play, m, number)) << *play;
    // The number is parsed as 64 bits and may be negative, which fits the Java long that the
    // callback takes.
    host_test::callVoid("JNICallBack", "(J)V", static_cast<jlong>(std::stoll(m[1])));
    TestDriver::stepFrames();
    EXPECT_EQ(engine::Director::getInstance()->getRunningScene(), scene);
    EXPECT_EQ(VideoPlayLayer::runningPlayer(), nullptr);
}

}  // namespace
