// A walk through the children's announcement slides in the desktop host
// over real JNI, against the local API server: the slides open by
// themselves on the first main scene, two swipes bring the book slide to the
// centre, and its tap downloads the video and plays it in the host's player.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/host/console_host.h"

namespace desktop_host {
namespace {

using ::testing::HasSubstr;

TEST_F(DesktopHostTest, TheChildrensSlidesLeadToAPlayedBookVideo) {
#ifdef TP_SANITIZE
    GTEST_SKIP() << "the JVM would load the library without the sanitizer runtime";
#endif
    const int port = freePort();
    ASSERT_GT(port, 0);
    ApiServerProgram server(dataHome_ / "api", port);
    ASSERT_TRUE(server.ready()) << "the local API server did not start";
    const std::string root = "https://127.0.0.1:" + std::to_string(port);
    const std::filesystem::path script = dataHome_ / "walk.txt";
    // The slides stand in the window's lower part, their centres on one row.
    // The first two slides lead to the recommended apps and a series; the
    // third is the book. Two swipes to the left bring it to the centre.
    const float row = 225;
    const std::string swipe = dragLine({770, row}, {296, row}, 0.2f) + "\n";
    writeFile(script, "wait 7\ntree\n" + swipe + "wait 1\n" + swipe + "wait 1\n" +
                          tapLine({kDesignWidth / 2, row}) + "\nwait 6\ntree\nquit\n");
    const HostRun run = runCommand(hostCommand(dataHome_.string(),
                                               "--headless --set movie.seconds=1 --set player.seconds=2 --script '" +
                                                   script.string() + "' " + localApiOptions(root, server.ca()),
                                               "TP_RESOURCE_ROOT='" TP_RESOURCE_DIR "'") +
                                   " </dev/null 2>&1");
    SCOPED_TRACE(run.output);
    EXPECT_EQ(run.status, 0);
    // The slides opened by themselves over the main scene.
    const size_t firstTree = run.output.find("command: scene tree:");
    ASSERT_NE(firstTree, std::string::npos);
    EXPECT_NE(run.output.find("AnnouncementLayer tag=4872", firstTree), std::string::npos);
    // The book slide's video, downloaded from the server and handed to the player.
    const size_t play = run.output.find("asked playVideo(");
    ASSERT_NE(play, std::string::npos);
    const std::string line = run.output.substr(play, run.output.find('\n', play) - play);
    EXPECT_THAT(line, HasSubstr("cached_others/"));
    EXPECT_THAT(line, HasSubstr("book=\"1101\""));
    EXPECT_THAT(line, HasSubstr("source=\"tappolino://announce\""));
    EXPECT_THAT(line, HasSubstr("favorite=0"));
    EXPECT_THAT(line, HasSubstr("announcement=true"));
    // The player finished and the slides are there again.
    const size_t lastTree = run.output.rfind("command: scene tree:");
    ASSERT_GT(lastTree, play);
    EXPECT_NE(run.output.find("AnnouncementLayer tag=4872", lastTree), std::string::npos);
    EXPECT_EQ(run.output.find("VideoPlayLayer", lastTree), std::string::npos);
}

}  // namespace
}  // namespace desktop_host
