// A walk through the real app in the desktop host against the local API
// server program, driven from the console as a person would: the main
// scene's menu tab, the parental gate (its question read from the scene
// tree), the parents' menu, the news chooser, a feed that loads below the
// window and slides in with its impression report, an article followed from
// the console, and the recommended apps with an app followed the same way.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "engine/base/geometry.h"
#include "screens/parents/parents_frame.h"
#include "tests/host/desktop_host_fixture.h"

namespace desktop_host {
namespace {

using ::testing::HasSubstr;

// The host's window and the phone's design size in it.
constexpr float kWindowHeight = 1080;
constexpr float kDesignHeight = 640;
constexpr float kDesignWidth = 1920 * kDesignHeight / kWindowHeight;

// One node line of the scene tree.
struct TreeNode {
    int depth = 0;
    std::string kind, text;
    int tag = -1;
    engine::Vec2 pos, anchor, scale{1, 1};
    engine::Size size;
};

// Two numbers after `key` in `line`, as in "pos=(1.5,2)" or "size=(3x4)".
bool pairAfter(const std::string& line, const std::string& key, float& a, float& b) {
    const size_t at = line.find(" " + key + "=(");
    if (at == std::string::npos) return false;
    const char* p = line.c_str() + at + key.size() + 3;
    char* end = nullptr;
    a = std::strtof(p, &end);
    if (end == p || (*end != ',' && *end != 'x')) return false;
    b = std::strtof(end + 1, nullptr);
    return true;
}

// The node lines of a scene tree block (plain string work: the lines are long).
std::vector<TreeNode> parseTree(const std::string& block) {
    std::vector<TreeNode> nodes;
    std::istringstream in(block);
    for (std::string l; std::getline(in, l);) {
        const size_t indent = l.find_first_not_of(' ');
        if (indent == std::string::npos) continue;
        const size_t kindEnd = l.find(" tag=", indent);
        if (kindEnd == std::string::npos) continue;
        TreeNode n;
        n.depth = static_cast<int>(indent) / 2;
        n.kind = l.substr(indent, kindEnd - indent);
        n.tag = std::atoi(l.c_str() + kindEnd + 5);
        float w = 0, h = 0;
        if (!pairAfter(l, "pos", n.pos.x, n.pos.y) || !pairAfter(l, "anchor", n.anchor.x, n.anchor.y) ||
            !pairAfter(l, "size", w, h) || !pairAfter(l, "scale", n.scale.x, n.scale.y))
            continue;
        n.size = engine::Size(w, h);
        const size_t text = l.find(" text=\"");
        if (text != std::string::npos) {
            const size_t close = l.find('"', text + 7);
            if (close != std::string::npos) n.text = l.substr(text + 7, close - text - 7);
        }
        nodes.push_back(n);
    }
    return nodes;
}

// The host started with its console on a pipe and its log in a file.
class ConsoleHost {
public:
    ConsoleHost(const std::string& command, const std::filesystem::path& log) : log_(log) {
        pipe_ = popen((command + " > '" + log.string() + "' 2>&1").c_str(), "w");
    }
    ~ConsoleHost() { finish(); }
    bool started() const { return pipe_ != nullptr; }

    void send(const std::string& line) {
        if (!pipe_) return;
        std::fputs((line + "\n").c_str(), pipe_);
        std::fflush(pipe_);
    }
    std::string log() const { return readFile(log_); }
    // Waits, within a generous bound, until the log from `from` on holds `text`;
    // the position after it, or npos.
    size_t waitFor(const std::string& text, size_t from = 0) const {
        for (int i = 0; i < 1200; ++i) {
            const std::string now = log();
            const size_t at = now.find(text, from);
            if (at != std::string::npos) return at + text.size();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::string::npos;
    }
    // The scene tree as the host prints it now.
    std::vector<TreeNode> tree() {
        const size_t from = log().size();
        send("tree");
        send("banner");  // its answer marks the end of the tree
        const size_t start = waitFor("command: scene tree:", from);
        const size_t end = waitFor("command: no video plays", from);
        if (start == std::string::npos || end == std::string::npos) return {};
        return parseTree(log().substr(start, end - start));
    }
    // A tap at a design point (y up), in the window's pixels (y down).
    void tapAt(engine::Vec2 p) {
        const float k = kWindowHeight / kDesignHeight;
        char line[64];
        std::snprintf(line, sizeof line, "tap %.0f %.0f", p.x * k, (kDesignHeight - p.y) * k);
        send(line);
    }
    int finish() {
        if (!pipe_) return status_;
        send("quit");
        const int status = pclose(pipe_);
        pipe_ = nullptr;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }

private:
    std::filesystem::path log_;
    FILE* pipe_ = nullptr;
    int status_ = -1;
};

const TreeNode* findKind(const std::vector<TreeNode>& nodes, const std::string& kind) {
    for (const auto& n : nodes)
        if (n.kind == kind) return &n;
    return nullptr;
}

// The centre of each key of the gate in design points, and the gate's product.
struct Gate {
    engine::Vec2 keys[10];
    int product = 0;
    bool found = false;
};

Gate readGate(const std::vector<TreeNode>& nodes) {
    Gate gate;
    size_t at = 0;
    while (at < nodes.size() && nodes[at].kind != "CheckLayer") ++at;
    if (at + 1 >= nodes.size()) return gate;
    const TreeNode& panel = nodes[at + 1];  // the gate's panel sprite, on a layer at (0, 0)
    const engine::Vec2 origin(panel.pos.x - panel.anchor.x * panel.size.width * panel.scale.x,
                              panel.pos.y - panel.anchor.y * panel.size.height * panel.scale.y);
    std::vector<int> numbers;
    for (size_t i = at + 2; i < nodes.size() && nodes[i].depth > panel.depth; ++i) {
        const TreeNode& n = nodes[i];
        if (n.depth != panel.depth + 1) continue;
        if (n.kind == "Button" && n.tag >= 0 && n.tag <= 9) {
            const engine::Vec2 centre(n.pos.x + (0.5f - n.anchor.x) * n.size.width * n.scale.x,
                                      n.pos.y + (0.5f - n.anchor.y) * n.size.height * n.scale.y);
            gate.keys[n.tag] = {origin.x + centre.x * panel.scale.x, origin.y + centre.y * panel.scale.y};
        } else if (n.kind == "Label" && !n.text.empty() && std::isdigit(static_cast<unsigned char>(n.text[0]))) {
            numbers.push_back(std::stoi(n.text));
        }
    }
    if (numbers.size() >= 2) {
        gate.product = numbers[0] * numbers[1];
        gate.found = true;
    }
    return gate;
}

TEST_F(DesktopHostTest, NewsAndRecommendedAppsWalk) {
#ifdef TP_SANITIZE
    GTEST_SKIP() << "the JVM would load the library without the sanitizer runtime";
#endif
    const int port = freePort();
    ApiServerProgram server(dataHome_ / "api", port);
    ASSERT_TRUE(server.ready());
    const std::string root = "https://127.0.0.1:" + std::to_string(port);
    ConsoleHost host(hostCommand(dataHome_.string(), "--headless --seconds 120 " + localApiOptions(root, server.ca()),
                                 "TP_RESOURCE_ROOT='" TP_RESOURCE_DIR "'"),
                     dataHome_ / "host.log");
    ASSERT_TRUE(host.started());
    auto requests = [&] { return readFile(dataHome_ / "api" / "requests.log"); };
    SCOPED_TRACE(host.log());

    // The main scene, then its menu tab: the gate.
    ASSERT_NE(host.waitFor("removeStartLoadingAnimation() -> removed"), std::string::npos);
    host.send("link とじる");
    EXPECT_NE(host.waitFor("command: link \"とじる\" -> no web page is shown"), std::string::npos);
    host.tapAt({30, 540});
    Gate gate;
    for (int i = 0; i < 40 && !gate.found; ++i) gate = readGate(host.tree());
    ASSERT_TRUE(gate.found) << host.log();
    host.tapAt(gate.keys[gate.product / 10]);
    host.tapAt(gate.keys[gate.product % 10]);

    const engine::Size win(kDesignWidth, kDesignHeight);
    auto waitForKind = [&](const std::string& kind, bool present) {
        for (int i = 0; i < 60; ++i) {
            if ((findKind(host.tree(), kind) != nullptr) == present) return true;
        }
        return false;
    };
    ASSERT_TRUE(waitForKind("MenuLayer", true)) << host.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // its slide in

    // Tile 1: the news chooser; its first category: the living feed.
    host.tapAt(ParentsFrame::tilePosition(false, win, 0, 0));
    ASSERT_TRUE(waitForKind("NewsSelectLayer", true)) << host.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    size_t mark = host.log().size();
    host.tapAt(ParentsFrame::tilePosition(false, win, 0, 0));
    size_t shown = host.waitFor("asked showLoading() -> busy indicator shown", mark);
    ASSERT_NE(shown, std::string::npos);
    ASSERT_NE(host.waitFor("asked removeLoading() -> busy indicator removed", shown), std::string::npos);
    const std::vector<TreeNode> withFeed = host.tree();
    const TreeNode* feed = findKind(withFeed, "KindeloLayer");
    ASSERT_NE(feed, nullptr);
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
    ASSERT_TRUE(waitForKind("KindeloLayer", false));
    host.send("back");
    ASSERT_TRUE(waitForKind("NewsSelectLayer", false));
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
    ASSERT_TRUE(waitForKind("RecommendAppLayer", false));

    EXPECT_EQ(host.finish(), 0);
    EXPECT_THAT(host.log(), Not(HasSubstr("読込がタイムアウトしました")));
}

}  // namespace
}  // namespace desktop_host
