// A walk through the real app in the desktop host against the local API
// server program, driven from the console as a person would: the main
// scene's menu tab, the parental gate (its question read from the scene
// tree), the parents' menu, the news chooser, a feed that loads below the
// window and slides in with its impression report, an article followed from
// the console, and the recommended apps with an app followed the same way.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "screens/parents/parents_frame.h"
#include "tests/host/console_host.h"

namespace desktop_host {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST_F(DesktopHostTest, NewsAndRecommendedAppsWalk) {
#ifdef TP_SANITIZE
    GTEST_SKIP() << "the JVM would load the library without the sanitizer runtime";
#endif
    const int port = freePort();
    // No announcements: the children's slides would open over the main scene.
    ApiServerProgram server(dataHome_ / "api", port, {"--no-announcements"});
    ASSERT_TRUE(server.ready());
    const std::string root = "https://127.0.0.1:" + std::to_string(port);
    ConsoleHost host(hostCommand(dataHome_.string(), "--headless --seconds 120 " + localApiOptions(root, server.ca()),
                                 "TP_RESOURCE_ROOT='" TP_RESOURCE_DIR "'"),
                     dataHome_ / "host.log");
    ASSERT_TRUE(host.started());
    auto requests = [&] { return readFile(dataHome_ / "api" / "requests.log"); };
    SCOPED_TRACE(host.log());

    // The main scene, then its menu tab, the gate and the parents' menu.
    ASSERT_NE(host.waitFor("removeStartLoadingAnimation() -> removed"), std::string::npos);
    host.send("link とじる");
    EXPECT_NE(host.waitFor("command: link \"とじる\" -> no web page is shown"), std::string::npos);
    ASSERT_TRUE(host.openParentsMenu()) << host.log();
    const engine::Size win(kDesignWidth, kDesignHeight);

    // Tile 1: the news chooser; its first category: the living feed.
    host.tapAt(ParentsFrame::tilePosition(false, win, 0, 0));
    ASSERT_TRUE(host.waitForKind("NewsSelectLayer", true)) << host.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    size_t mark = host.log().size();
    host.tapAt(ParentsFrame::tilePosition(false, win, 0, 0));
    size_t shown = host.waitFor("asked showLoading() -> busy indicator shown", mark);
    ASSERT_NE(shown, std::string::npos);
    ASSERT_NE(host.waitFor("asked removeLoading() -> busy indicator removed", shown), std::string::npos);
    const std::vector<TreeNode> withFeed = host.tree();
    const TreeNode* feed = findKind(withFeed, "KindeloLayer");
    ASSERT_NE(feed, nullptr) << requests();
    EXPECT_EQ(feed->pos.y, 0);  // slid in
    EXPECT_THAT(requests(), HasSubstr("GET /api/v2/ad/kindelo?feed_type=2&platform=android"));
    for (int i = 0; i < 100 && requests().find("POST /api/v2/ad/feed/impression") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_THAT(requests(), HasSubstr("POST /api/v2/ad/feed/impression?platform=android"));

    // An article from the console: the click report, and the browser.
    mark = host.log().size();
    host.send("link くらしの記事 1");
    ASSERT_NE(host.waitFor("asked openBrowser(\"" + root + "/news/201\")", mark), std::string::npos);
    for (int i = 0; i < 100 && requests().find("PUT /api/v2/ad/feed/click/1") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_THAT(requests(), HasSubstr("PUT /api/v2/ad/feed/click/1?platform=android"));

    // The back key closes the feed, then the chooser.
    host.send("back");
    ASSERT_TRUE(host.waitForKind("KindeloLayer", false));
    host.send("back");
    ASSERT_TRUE(host.waitForKind("NewsSelectLayer", false));
    const std::vector<TreeNode> menuAgain = host.tree();
    EXPECT_NE(findKind(menuAgain, "MenuLayer"), nullptr);

    // Tile 2: the recommended apps, loaded below, then slid in.
    mark = host.log().size();
    host.tapAt(ParentsFrame::tilePosition(false, win, 1, 0));
    shown = host.waitFor("asked showLoading() -> busy indicator shown", mark);
    ASSERT_NE(shown, std::string::npos);
    ASSERT_NE(host.waitFor("asked removeLoading() -> busy indicator removed", shown), std::string::npos);
    const std::vector<TreeNode> withApps = host.tree();
    const TreeNode* apps = findKind(withApps, "RecommendAppLayer");
    ASSERT_NE(apps, nullptr);
    EXPECT_EQ(apps->pos.y, 0);
    EXPECT_THAT(requests(), HasSubstr("GET /api/v2/ad/webview?platform=android"));
    for (int i = 0; i < 100 && requests().find("POST /api/v2/ad/impression") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_THAT(requests(), HasSubstr("POST /api/v2/ad/impression?platform=android"));
    mark = host.log().size();
    host.send("link アプリ 11");
    ASSERT_NE(host.waitFor("asked openBrowser(\"" + root + "/apps/11\")", mark), std::string::npos);
    for (int i = 0; i < 100 && requests().find("GET /api/v2/ad/click/11?") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_THAT(requests(), HasSubstr("GET /api/v2/ad/click/11?platform=android"));
    host.send("back");
    ASSERT_TRUE(host.waitForKind("RecommendAppLayer", false));

    EXPECT_EQ(host.finish(), 0);
    EXPECT_THAT(host.log(), Not(HasSubstr("読込がタイムアウトしました")));
}

}  // namespace
}  // namespace desktop_host
