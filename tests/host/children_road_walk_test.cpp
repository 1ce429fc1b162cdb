// The child's road walked through the desktop host, as the run command shows
// it, against the local API server: a tab, a door of its row, a book of the
// shelf downloaded with a tap and played with the next, in the host's
// simulated player, and back to the shelf when the player finishes. The
// host's log, the stored video and the frames tell what happened.
#include <stb_image.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "net/download_manager.h"
#include "tests/host/console_host.h"

namespace desktop_host {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string tap(engine::Vec2 design) { return tapLine(design) + "\n"; }

// The phone layout: tab 2 (stories) in the row above the band, the second
// door of its row (series 12) above the tabs, and the first book of the
// shelf below them.
constexpr engine::Vec2 kStoriesTab{kDesignWidth / 2 - 0.22f * 960, 47 + 130 + 80};
constexpr engine::Vec2 kSecondDoor{380, 47 + 380};
constexpr engine::Vec2 kFirstBook{120, 140};

// The colour at a design point of a frame of the window.
std::array<int, 3> rgbAt(const std::filesystem::path& png, engine::Vec2 design) {
    const WindowPixel p = windowPixel(design);
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load(png.string().c_str(), &width, &height, &channels, 3);
    if (!pixels) return {-1, -1, -1};
    const unsigned char* at = pixels + (static_cast<size_t>(p.y) * width + p.x) * 3;
    const std::array<int, 3> rgb{at[0], at[1], at[2]};
    stbi_image_free(pixels);
    return rgb;
}

TEST_F(DesktopHostTest, AChildOpensADoorDownloadsABookWatchesItAndComesBackToTheShelf) {
#ifdef TP_SANITIZE
    GTEST_SKIP() << "the JVM would load the library without the sanitizer runtime";
#endif
    const int port = freePort();
    ASSERT_GT(port, 0);
    // Without announcements: the slides would open by themselves over the kids' screen.
    ApiServerProgram server(dataHome_ / "api", port, {"--no-announcements"});
    ASSERT_TRUE(server.ready()) << "the local API server did not start";
    const std::string root = "https://127.0.0.1:" + std::to_string(port);
    const std::filesystem::path shelfShot = dataHome_ / "shelf.png", backShot = dataHome_ / "back.png",
                                script = dataHome_ / "road.txt";
    // Paced frames: the answers and the download take real time. The player
    // plays each video 4 s and steps on once (host.properties).
    // The door is tapped twice: a second tap on a page that has gone does
    // nothing, and it opens the door when the first request failed.
    writeFile(script, "wait 8\n" + tap(kStoriesTab) + "wait 1\n" + tap(kSecondDoor) + "wait 2\n" +
                          tap(kSecondDoor) + "wait 2\nshot " +
                          shelfShot.string() + "\n" + tap(kFirstBook) + "wait 6\n" + tap(kFirstBook) +
                          "wait 16\ntree\nshot " + backShot.string() + "\nquit\n");
    const HostRun run = runCommand(hostCommand(dataHome_.string(),
                                               "--headless --script '" + script.string() + "' " +
                                                   localApiOptions(root, server.ca()),
                                               "TP_RESOURCE_ROOT='" TP_RESOURCE_DIR "'") +
                                   " </dev/null 2>&1");
    SCOPED_TRACE(run.output);
    EXPECT_EQ(run.status, 0);

    // The stories tab, the door of series 12 and its books.
    EXPECT_THAT(run.output, HasSubstr("sendAnalyticsEvent(category=\"bookShelf\", action=\"selectTab\", label=\"fairyTales\", "
                                      "value=0)"));
    EXPECT_THAT(run.output, HasSubstr("sendAnalyticsEvent(category=\"series\", action=\"clicked\", label=\"series_12\", value=0)"));
    // The first book downloaded, then played from the stored file, with the next one asked for.
    const std::string video = root + "/media/videos/1201.mp4";
    const std::filesystem::path stored =
        dataHome_ / "tappolino-host" / "storage" / "cached_others" / DownloadManager::urlMd5String(video + "?v=1");
    EXPECT_TRUE(std::filesystem::exists(stored)) << stored;
    if (std::filesystem::exists(stored)) {
        EXPECT_GT(std::filesystem::file_size(stored), 0u);
    }
    EXPECT_THAT(run.output, HasSubstr("player: plays book \"1201\" (\"" + stored.string() + "\")"));
    EXPECT_THAT(run.output, HasSubstr("player: asked core getNextInfo(1)"));
    EXPECT_THAT(run.output, HasSubstr("player: closed -> JNICallBack("));
    EXPECT_THAT(run.output, Not(HasSubstr("playError")));

    // Back on the shelf of series 12, under the kids' screen.
    const size_t tree = run.output.rfind("command: scene tree:");
    ASSERT_NE(tree, std::string::npos);
    const std::string last = run.output.substr(tree);
    EXPECT_THAT(last, HasSubstr("SelectLayer"));
    EXPECT_THAT(last, HasSubstr("BookShelfLayer"));
    EXPECT_THAT(last, Not(HasSubstr("VideoPlayLayer")));

    ASSERT_EQ(pngSize(shelfShot), std::make_pair(1920, 1080));
    ASSERT_EQ(pngSize(backShot), std::make_pair(1920, 1080));
    // The shelf's first book where it was before the player: dimmed while its
    // video was not stored, at full strength now, and not the backdrop below it.
    const std::array<int, 3> book = rgbAt(backShot, kFirstBook);
    EXPECT_NE(book, rgbAt(shelfShot, kFirstBook));
    EXPECT_NE(book, (std::array<int, 3>{78, 0, 0}));
    EXPECT_NE(book, rgbAt(backShot, {120, 60}));
}

}  // namespace
}  // namespace desktop_host
