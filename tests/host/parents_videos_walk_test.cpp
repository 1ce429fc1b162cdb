// A walk to the parents' videos in the desktop host over real JNI, against
// the local API server: the parents' tab, the gate answered from the scene
// tree, the menu, its videos tile, the series chooser, a series' list, a
// download with its bar, the video played in the host's player, back to the
// chooser and the close. The host is driven on its console, as a person at
// it would: the gate's question is read before it is answered.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/desktop_host_fixture.h"

namespace desktop_host {
namespace {

using ::testing::HasSubstr;

// The phone host's 1920 x 1080 window shows the design height of 640.
constexpr double kScale = 1080.0 / 640;
constexpr double kDesignWidth = 1920 / kScale;

// A window pixel (y down) for a design point (y up).
std::string at(double x, double y) {
    char text[64];
    std::snprintf(text, sizeof text, "%d %d", static_cast<int>(x * kScale), static_cast<int>(1080 - y * kScale));
    return text;
}

// Announcement slides that open by themselves (on the first main scene, on
// the first parents' menu) close with the button at (W x 3/4, H - 80).
const std::string kSlidesClose = at(kDesignWidth * 3 / 4, 560);

// The gate's keys stand on its 700 x 550 panel at the window's centre.
std::string gateKey(int digit) {
    const double panelX = kDesignWidth / 2 - 350, panelY = 320 - 275;
    const int row = digit / 5, column = digit % 5;
    return at(panelX + 700 * (0.5 + 0.165 * (column - 2)), panelY + 196 - 107 * row);
}

class Console {
public:
    Console(const std::string& command, const std::filesystem::path& log) : log_(log) {
        pipe_ = popen((command + " > '" + log.string() + "' 2>&1").c_str(), "w");
    }
    ~Console() { finish(); }
    bool started() const { return pipe_ != nullptr; }
    void send(const std::string& lines) {
        if (!pipe_) return;
        std::fputs(lines.c_str(), pipe_);
        std::fflush(pipe_);
    }
    // Waits for the log to hold `text` after `from`; its position, or npos.
    size_t waitFor(const std::string& text, size_t from = 0, int seconds = 60) const {
        for (int i = 0; i < seconds * 10; ++i) {
            const std::string now = readFile(log_);
            const size_t found = now.find(text, from);
            if (found != std::string::npos) return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return std::string::npos;
    }
    // A walk that went astray still ends the host.
    int finish() {
        if (!pipe_) return status_;
        send("quit\n");
        const int status = pclose(pipe_);
        pipe_ = nullptr;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }
    std::string log() const { return readFile(log_); }
    // Sends the lines and then "tree"; the scene tree they led to.
    std::string treeAfter(const std::string& lines) {
        const size_t from = log().size();
        send(lines + "tree\n");
        const size_t found = waitFor("command: scene tree:", from);
        if (found == std::string::npos) return {};
        // The tree comes as one block; let the rest of it arrive.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::string text = log().substr(found);
        const size_t next = text.find("\n[host", 1);
        return next == std::string::npos ? text : text.substr(0, next);
    }

private:
    std::filesystem::path log_;
    FILE* pipe_ = nullptr;
    int status_ = -1;
};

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
    Console host(hostCommand(dataHome_.string(),
                             "--headless --set movie.seconds=1 --set player.seconds=2 --set player.next=0 " +
                                 localApiOptions(root, server.ca()),
                             "TP_RESOURCE_ROOT='" TP_RESOURCE_DIR "'"),
                 log);
    ASSERT_TRUE(host.started());

    // The main scene, with any slides that opened by themselves closed, then
    // the parents' tab (its visible corner at the left).
    if (host.treeAfter("wait 6\n").find("AnnouncementLayer") != std::string::npos)
        host.send("tap " + kSlidesClose + "\nwait 1\n");
    const std::string gate = host.treeAfter("tap " + at(30, 540) + "\nwait 1\n");
    ASSERT_NE(gate.find("CheckLayer"), std::string::npos) << host.log();
    // The question: the gate's first two one-digit labels.
    std::vector<int> factors;
    const std::regex digit("Label [^\\n]*text=\"([4-9])\"");
    for (auto it = std::sregex_iterator(gate.begin(), gate.end(), digit); it != std::sregex_iterator() && factors.size() < 2;
         ++it)
        factors.push_back(std::stoi((*it)[1].str()));
    ASSERT_EQ(factors.size(), 2u) << gate;
    const int product = factors[0] * factors[1];
    const std::string menu = host.treeAfter("tap " + gateKey(product / 10) + "\nwait 0.3\ntap " +
                                            gateKey(product % 10) + "\nwait 1.5\n");
    ASSERT_NE(menu.find("MenuLayer"), std::string::npos) << host.log();
    if (menu.find("AnnouncementLayer") != std::string::npos) host.send("tap " + kSlidesClose + "\nwait 1\n");

    // The menu's videos tile, then the first series of the chooser and its
    // first video: queued, a bar, stored.
    host.send("tap " + at(kDesignWidth / 2 + 135, 640 - 225) + "\nwait 1\n");
    host.send("tap " + at(150, 420) + "\nwait 2\n");
    host.send("tap " + at(120, 428) + "\nwait 2.2\ntree\nshot " + shot.string() + "\nwait 7\n");
    // Played: the host's player runs 2 s and hands the list back.
    host.send("tap " + at(120, 428) + "\nwait 5\ntree\n");
    // Back to the chooser, then the close.
    host.send("tap " + at(35, 605) + "\nwait 1\ntap " + at(kDesignWidth - 35, 605) + "\nwait 1\ntree\nquit\n");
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
