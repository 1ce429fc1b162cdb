// A walk to the parents' videos in the desktop host over real JNI, against
// the local API server: the parents' tab, the gate answered from the scene
// tree, the menu, its videos tile, the series chooser, a series' list, a
// download with its bar, the video played in the host's player, back to the
// chooser and the close. The host is driven on its console, as a person at
// it would: the gate's question is read before it is answered.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/console_host.h"

namespace desktop_host {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST_F(DesktopHostTest, TheParentsVideosFromTheMenuToThePlayer) {
#ifdef TP_SANITIZE
    GTEST_SKIP() << "the JVM would load the library without the sanitizer runtime";
#endif
    const int port = freePort();
    ASSERT_GT(port, 0);
    // Videos slowly enough that the queue's checks see them downloading.
    ApiServerProgram server(dataHome_ / "api", port, {"--video-bytes-per-second", std::to_string(32 * 1024)});
    ASSERT_TRUE(server.ready()) << "the local API server did not start";
    const std::string root = "https://127.0.0.1:" + std::to_string(port);
    const std::filesystem::path log = dataHome_ / "walk.log", shot = dataHome_ / "list.png";
    ConsoleHost host(hostCommand(dataHome_.string(),
                             "--headless --set movie.seconds=1 --set player.seconds=2 --set player.next=0 " +
                                 localApiOptions(root, server.ca()),
                                 "TP_RESOURCE_ROOT='" TP_RESOURCE_DIR "'"),
                     log);
    ASSERT_TRUE(host.started());

    // The main scene, with any slides that opened by themselves closed, then
    // the parents' tab, the gate answered from its question and the menu,
    // its own first slides closed.
    ASSERT_TRUE(host.openParentsMenu()) << host.log();

    // The menu's videos tile, then the first series of the chooser and its
    // first video: queued, a bar, stored.
    const float W = kDesignWidth;
    for (const std::string& line :
         {tapLine({W / 2 + 135, 640 - 225}), std::string("wait 1"), tapLine({150, 420}), std::string("wait 2"),
          tapLine({120, 428}), std::string("wait 2.2"), std::string("tree"), "shot " + shot.string(),
          std::string("wait 7"),
          // Played: the host's player runs 2 s and hands the list back.
          tapLine({120, 428}), std::string("wait 5"), std::string("tree"),
          // Back to the chooser, then the close.
          tapLine({35, 605}), std::string("wait 1"), tapLine({W - 35, 605}), std::string("wait 1"),
          std::string("tree")})
        host.send(line);
    EXPECT_EQ(host.finish(), 0);
    const std::string out = host.log();
    SCOPED_TRACE(out);

    // The list's tree with the bar on the video's thumbnail.
    const size_t listTree = out.find("ParentVideoListLayer");
    ASSERT_NE(listTree, std::string::npos);
    EXPECT_NE(out.find("ProgressTimer", listTree), std::string::npos);
    EXPECT_THAT(out, HasSubstr("command: shot \"" + shot.string() + "\" -> written"));
    EXPECT_EQ(pngSize(shot), std::make_pair(1920, 1080));
    if (const char* dir = std::getenv("TP_SCREENSHOT_DIR")) {
        std::error_code ignored;
        std::filesystem::copy_file(shot, std::filesystem::path(dir) / "parents_videos_walk_list.png",
                                   std::filesystem::copy_options::overwrite_existing, ignored);
    }

    // The stored video, handed to the player.
    const std::filesystem::path others = dataHome_ / "tappolino-host" / "storage" / "cached_others";
    const size_t play = out.find("asked playVideo(");
    ASSERT_NE(play, std::string::npos);
    const std::string line = out.substr(play, out.find('\n', play) - play);
    EXPECT_THAT(line, HasSubstr(others.string()));
    EXPECT_THAT(line, HasSubstr("book=\"5101\""));
    EXPECT_THAT(line, HasSubstr("favorite=0"));
    EXPECT_THAT(line, HasSubstr("announcement=false"));
    const std::smatch path = [&] {
        std::smatch m;
        std::regex_search(line, m, std::regex("path=\"([^\"]+)\""));
        return m;
    }();
    ASSERT_EQ(path.size(), 2u);
    EXPECT_GT(std::filesystem::file_size(path[1].str()), 48u * 1024) << "the whole video";

    // After the player the list again, and after the close no parents' screen.
    const size_t afterPlay = out.find("command: scene tree:", play);
    ASSERT_NE(afterPlay, std::string::npos);
    EXPECT_NE(out.find("ParentVideoListLayer", afterPlay), std::string::npos);
    const size_t last = out.rfind("command: scene tree:");
    EXPECT_EQ(out.find("ParentVideoSeriesLayer", last), std::string::npos);
    EXPECT_EQ(out.find("MenuLayer", last), std::string::npos);
    for (const char* fault : {"WARNING in native method", "Exception"}) EXPECT_THAT(out, Not(HasSubstr(fault)));
}

}  // namespace
}  // namespace desktop_host
