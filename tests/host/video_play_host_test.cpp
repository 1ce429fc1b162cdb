// The video player's hand-over to the host's player in a real JVM: the
// settings it reads reach the test host activity as playVideo's arguments,
// with the player's four callbacks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/native_manager.h"
#include "engine/platform/file_utils.h"
#include "screens/children/video_play_layer.h"
#include "services/data_manager.h"
#include "tests/host/test_jvm.h"

namespace {

using ::testing::ElementsAre;

// Starts a video twice through VideoPlayLayer, first with nothing stored and then with five
// settings changed, and compares the text of the calls recorded by the test host activity. The
// callbacks reach the host as integers, so the expected text prints the same function addresses in
// decimal. Taking the calls empties the record, which lets the second expectation list just the
// calls of the second start.
std::string number(HostCallback f) { return std::to_string(reinterpret_cast<std::intptr_t>(f)); }

class VideoPlayHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_test::resetHost();
        // mkdtemp writes the real name over the six X's, so it needs a writable buffer, and
        // pattern holds the folder's name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "video-play-host-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern + "/";
        engine::FileUtils::getInstance()->setWritablePath(folder);
    }
    void TearDown() override {
        host_test::resetHost();
        engine::FileUtils::getInstance()->resetForTests();
        // With an error code remove_all reports a failure there instead of throwing, so a failed
        // clean-up does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string folder;
};

// The three parameters go into the text as they are, so the caller supplies quotes and inner
// commas: urls as "", "" fills two of the twelve arguments.
std::string playVideoCall(const std::string& flags, const std::string& urls, const std::string& tail) {
    return "playVideo(\"/s/cached_others/v.mp4\", \"0042\", " + number(onVideoFinished) + ", \"bookshelf\", " +
           flags + ", " + number(onPlayerImpression100015) + ", " + number(onPlayerImpression100016) + ", " + urls +
           ", " + number(onMovieBannerImpression) + ", " + tail + ")";
}

TEST_F(VideoPlayHostTest, TheStoredSettingsAndTheFourCallbacksReachTheHostsPlayer) {
    // Nothing stored: favourite on, empty URLs, ad inactive, no announcement.
    VideoPlayLayer::startPlayVideo("/s/cached_others/v.mp4", "0042", "bookshelf");
    EXPECT_THAT(host_test::takeCalls(),
                ElementsAre("sendAnalyticsEvent(\"VideoPlayerLayer\")",
                            playVideoCall("1", "\"\", \"\"", "false, false")));

    DataManager* data = DataManager::getInstance();
    // Each value differs from what the first start showed, so a setting that is not read would
    // leave its old text: the favourite flag turns from 1 to 0.
    data->setBoolData("dataFavorite", false);
    data->setBoolData("dataAnnouncement", true);
    data->setBoolData("dataMovieActive", true);
    data->setStringData("dataMovieBannerUrl", "https://a.example/banner.png");
    data->setStringData("dataMovieAdUrl", "https://a.example/ad");
    VideoPlayLayer::startPlayVideo("/s/cached_others/v.mp4", "0042", "bookshelf");
    EXPECT_THAT(host_test::takeCalls(),
                ElementsAre("sendAnalyticsEvent(\"VideoPlayerLayer\")",
                            playVideoCall("0", "\"https://a.example/banner.png\", \"https://a.example/ad\"",
                                          "true, true")));
}

}  // namespace
