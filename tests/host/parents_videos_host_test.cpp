// The parents' video series chooser with the test host activity in a real
// JVM: the host's busy indicator goes with the chooser however it leaves
// while its request for a series' books is pending, and the video list
// hands the stored file and the book to the host's player.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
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
#include "engine/textures/texture_cache.h"
#include "net/download_manager.h"
#include "screens/parents/parent_video_list_layer.h"
#include "screens/parents/parent_video_series_layer.h"
#include "services/cache_manager.h"
#include "tests/host/jvm_screen_fixture.h"
#include "tests/host/test_jvm.h"

namespace {

namespace fs = std::filesystem;
using engine::network::HttpClient;
using engine::network::ScriptedTransport;
using engine::testing::TestDriver;

// One category with two series. Their ids 51 and 52 are the tags by which seriesButton finds the
// buttons.
const char kSeries[] =
    R"({"data":{"categories":{"5":[{"id":51,"title":"A","thumbnail":""},{"id":52,"title":"B","thumbnail":""}]}}})";

// The series list is put into the cache before a chooser is created, so the tests script no answer
// for it. What they leave pending is the request for the books of one series.
class ParentsVideosHostTest : public host_test::JvmScreenTest {
protected:
    void SetUp() override {
        JvmScreenTest::SetUp();
        // An output file stream does not create missing directories, so the stored video of the
        // second test could not be written without this one.
        fs::create_directories(folder + "cached_others/");
        fs::create_directories(folder + "cached_images/");
        host->setUiResRoot("phone/");
        CacheManager::getInstance()->insertData(kSeries, "seriesListCacheIdentifier");
        runEmptyScene();
        ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("phone/menu/menu.plist"));
    }
    void TearDown() override {
        // The fixture's reference to the menu is released before the base class takes its own
        // things down.
        menu.reset();
        JvmScreenTest::TearDown();
    }

    // The chooser slid in on a stand-in for the menu.
    ParentVideoSeriesLayer* openChooser() {
        // The member keeps the menu alive even after a test removes it from the scene, so the
        // pointer handed to a case stays valid. The 0.3 seconds let the chooser slide in before
        // its buttons are tapped.
        menu = engine::Layer::create();
        scene->addChild(menu.get(), 100, 4876);
        ParentVideoSeriesLayer* chooser = ParentVideoSeriesLayer::create();
        chooser->openOn(menu.get(), ParentVideoSeriesLayer::kOpenedZ, 2671);
        TestDriver::stepSeconds(0.3f);
        return chooser;
    }
    // Looks through the direct children of each column and returns null when none of them has the
    // id as its tag.
    static engine::Node* seriesButton(ParentVideoSeriesLayer* chooser, int id) {
        for (const auto& column : chooser->getCarousel()->getColumns())
            for (engine::Node* child : column->getChildren())
                if (child->getTag() == id) return child;
        return nullptr;
    }
    // Compares whole recorded texts, arguments included, so a call with other arguments is not
    // counted.
    static long count(const std::vector<std::string>& calls, const std::string& call) {
        return std::count(calls.begin(), calls.end(), call);
    }

    engine::RefPtr<engine::Layer> menu;
};

TEST_F(ParentsVideosHostTest, TheIndicatorGoesWithTheChooserWhileItsRequestIsPending) {
    struct Case {
        const char* name;
        std::function<void(ParentVideoSeriesLayer*, engine::Layer*)> leave;
    };
    // The first three ways go through the chooser's own buttons or the back key. The last empties
    // the menu from outside, so the indicator must also go when none of those handlers runs.
    const Case cases[] = {
        {"back button", [](ParentVideoSeriesLayer* c, engine::Layer*) { TestDriver::tap(c->getBackButton()); }},
        {"back key", [](ParentVideoSeriesLayer*, engine::Layer*) { TestDriver::pressBack(); }},
        {"close button", [](ParentVideoSeriesLayer* c, engine::Layer*) { TestDriver::tap(c->getCloseButton()); }},
        {"the menu going", [](ParentVideoSeriesLayer*, engine::Layer* m) { m->removeAllChildren(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpClient::setTransport(transport);
        ParentVideoSeriesLayer* chooser = openChooser();
        host_test::takeCalls();
        // No answer is scripted for the books of series 51, so the request is still open when the
        // chooser is left.
        ASSERT_TRUE(TestDriver::tap(seriesButton(chooser, 51)));
        // Taking the calls empties the record, so the next count sees only what leaving the
        // chooser causes.
        EXPECT_EQ(count(host_test::takeCalls(), "showLoading()"), 1);
        c.leave(chooser, menu.get());
        // Half a second gives the closing time to run to its end before the calls are counted.
        TestDriver::stepSeconds(0.5f);
        EXPECT_EQ(count(host_test::takeCalls(), "removeLoading()"), 1);
        // Removing the menu and dropping the fixture's reference runs whatever clean-up is left.
        // The count of 0 afterwards shows that it does not remove the indicator a second time.
        menu->removeFromParent();
        menu.reset();
        TestDriver::stepFrames();
        EXPECT_EQ(count(host_test::takeCalls(), "removeLoading()"), 0) << "once only";
    }
}

TEST_F(ParentsVideosHostTest, AStoredVideoGoesToTheHostsPlayerWithItsBook) {
    const std::string video = "https://media.example/videos/5101.mp4?v=1";
    // The key ends in 51, the series id given to the list below, so the list finds this one book
    // in the cache.
    CacheManager::getInstance()->insertData(
        R"({"data":{"title":"A","books":[{"id":5101,"thumbnail":"","video":")" + video +
            R"(","everyplay":"sample"}]}})",
        "seriesBooksCacheIdentifier_51");
    // The file name comes from the same function that the download manager offers for an address,
    // with the query ?v=1 included. The temporary stream closes at the end of the statement, so
    // the file is complete before the list is created.
    std::ofstream(folder + "cached_others/" + DownloadManager::urlMd5String(video)) << "video";
    ParentVideoListLayer* list = ParentVideoListLayer::create(51, true);
    scene->addChild(list, ParentVideoListLayer::kOpenedZ);
    host_test::takeCalls();
    // The play method is called directly with the first item of the first row, which is book 5101,
    // so no tap position matters here.
    list->playVideo(list->getWall()->getRow(0)[0].get());
    const auto calls = host_test::takeCalls();
    const std::string path = folder + "cached_others/" + DownloadManager::urlMd5String(video);
    // Searching backwards from position 0 is a test for a prefix. The path and the book are
    // checked at the start and the everyplay value further on; the arguments between and after
    // them are left open.
    const bool played = std::any_of(calls.begin(), calls.end(), [&](const std::string& call) {
        return call.rfind("playVideo(\"" + path + "\", \"5101\", ", 0) == 0 &&
               call.find("\"sample\", 0, ") != std::string::npos;
    });
    EXPECT_TRUE(played) << ::testing::PrintToString(calls);
}

}  // namespace
