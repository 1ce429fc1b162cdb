#pragma once
// The desktop host driven from its console as a person would drive it: its
// console on a pipe, its log in a file, the scene tree read back into nodes,
// taps at design points, the parental gate answered from the tree, and the
// way from the main scene to the parents' menu. Shared by the walks.
#include <sys/wait.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/geometry.h"
#include "tests/host/desktop_host_fixture.h"

namespace desktop_host {

// The host's phone window and the design size in it: y up in design points,
// y down in window pixels.
constexpr float kWindowWidthPixels = 1920;
constexpr float kWindowHeightPixels = 1080;
constexpr float kDesignHeight = 640;
constexpr float kDesignWidth = kWindowWidthPixels * kDesignHeight / kWindowHeightPixels;
constexpr float kPixelsPerPoint = kWindowHeightPixels / kDesignHeight;

struct WindowPixel {
    int x = 0, y = 0;
};

// The window pixel of a design point.
constexpr WindowPixel windowPixel(engine::Vec2 design) {
    return {static_cast<int>(design.x * kPixelsPerPoint + 0.5f),
            static_cast<int>((kDesignHeight - design.y) * kPixelsPerPoint + 0.5f)};
}

// Console (or script) lines for a tap and a drag between design points.
inline std::string tapLine(engine::Vec2 design) {
    const WindowPixel p = windowPixel(design);
    return "tap " + std::to_string(p.x) + " " + std::to_string(p.y);
}
inline std::string dragLine(engine::Vec2 from, engine::Vec2 to, float seconds) {
    const WindowPixel a = windowPixel(from), b = windowPixel(to);
    char time[32];
    std::snprintf(time, sizeof time, "%g", seconds);
    return "drag " + std::to_string(a.x) + " " + std::to_string(a.y) + " " + std::to_string(b.x) + " " +
           std::to_string(b.y) + " " + time;
}

// One node line of the scene tree.
struct TreeNode {
    int depth = 0;
    std::string kind, text;
    int tag = -1;
    engine::Vec2 pos, anchor, scale{1, 1};
    engine::Size size;
};

// Two numbers after `key` in `line`, as in "pos=(1.5,2)" or "size=(3x4)".
inline bool pairAfter(const std::string& line, const std::string& key, float& a, float& b) {
    const size_t at = line.find(" " + key + "=(");
    if (at == std::string::npos) return false;
    const char* p = line.c_str() + at + key.size() + 3;
    char* end = nullptr;
    a = std::strtof(p, &end);
    if (end == p || (*end != ',' && *end != 'x')) return false;
    b = std::strtof(end + 1, nullptr);
    return true;
}

// The node lines of a scene tree block (plain string work: the lines are
// long); log lines of the host in between are passed over.
inline std::vector<TreeNode> parseTree(const std::string& block) {
    std::vector<TreeNode> nodes;
    std::istringstream in(block);
    for (std::string l; std::getline(in, l);) {
        const size_t indent = l.find_first_not_of(' ');
        if (indent == std::string::npos || l.compare(indent, 6, "[host ") == 0) continue;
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

inline const TreeNode* findKind(const std::vector<TreeNode>& nodes, const std::string& kind) {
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

inline Gate readGate(const std::vector<TreeNode>& nodes) {
    Gate gate;
    size_t at = 0;
    while (at < nodes.size() && nodes[at].kind != "CheckLayer") ++at;
    if (at + 1 >= nodes.size()) return gate;
    const TreeNode& panel = nodes[at + 1];  // the gate's panel sprite, on a layer at (0, 0)
    const engine::Vec2 origin(panel.pos.x - panel.anchor.x * panel.size.width * panel.scale.x,
                              panel.pos.y - panel.anchor.y * panel.size.height * panel.scale.y);
    std::vector<int> numbers;
    bool keys[10] = {};
    for (size_t i = at + 2; i < nodes.size() && nodes[i].depth > panel.depth; ++i) {
        const TreeNode& n = nodes[i];
        if (n.depth != panel.depth + 1) continue;
        if (n.kind == "Button" && n.tag >= 0 && n.tag <= 9) {
            const engine::Vec2 centre(n.pos.x + (0.5f - n.anchor.x) * n.size.width * n.scale.x,
                                      n.pos.y + (0.5f - n.anchor.y) * n.size.height * n.scale.y);
            gate.keys[n.tag] = {origin.x + centre.x * panel.scale.x, origin.y + centre.y * panel.scale.y};
            keys[n.tag] = true;
        } else if (n.kind == "Label" && !n.text.empty() && std::isdigit(static_cast<unsigned char>(n.text[0]))) {
            numbers.push_back(std::stoi(n.text));
        }
    }
    bool allKeys = true;
    for (bool k : keys) allKeys = allKeys && k;
    if (numbers.size() >= 2 && allKeys) {
        gate.product = numbers[0] * numbers[1];
        gate.found = true;
    }
    return gate;
}

// The host started with its console on a pipe and its log in a file; quit
// and waited for when the test ends.
class ConsoleHost {
public:
    ConsoleHost(const std::string& command, const std::filesystem::path& log) : log_(log) {
        pipe_ = ::popen((command + " > '" + log.string() + "' 2>&1").c_str(), "w");
    }
    ~ConsoleHost() { finish(); }
    ConsoleHost(const ConsoleHost&) = delete;
    ConsoleHost& operator=(const ConsoleHost&) = delete;
    bool started() const { return pipe_ != nullptr; }

    void send(const std::string& line) {
        if (!pipe_) return;
        std::fputs((line + "\n").c_str(), pipe_);
        std::fflush(pipe_);
    }
    std::string log() const { return readFile(log_); }
    // Waits, within a generous bound, until the log from `from` on holds
    // `text`; the position after it, or npos.
    size_t waitFor(const std::string& text, size_t from = 0) const {
        for (int i = 0; i < 1200; ++i) {
            const std::string now = log();
            const size_t at = now.find(text, from);
            if (at != std::string::npos) return at + text.size();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::string::npos;
    }
    // The scene tree as the host prints it now; empty when it does not answer.
    std::vector<TreeNode> tree() {
        const size_t from = log().size();
        // A link nothing bears marks the end of the tree: commands run in order.
        const std::string marker = "end of tree " + std::to_string(++trees_);
        send("tree");
        send("link " + marker);
        const size_t start = waitFor("command: scene tree:", from);
        if (start == std::string::npos) return {};
        const size_t end = waitFor("command: link \"" + marker + "\"", start);
        if (end == std::string::npos) return {};
        return parseTree(log().substr(start, end - start));
    }
    // Reads the tree until a node of `kind` is there (`present`) or gone.
    bool waitForKind(const std::string& kind, bool present = true) {
        for (int i = 0; i < 60; ++i) {
            if ((findKind(tree(), kind) != nullptr) == present) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    void tapAt(engine::Vec2 design) { send(tapLine(design)); }

    // Reads the gate's question and keys from the tree and taps the answer.
    bool answerGate() {
        Gate gate;
        for (int i = 0; i < 40 && !gate.found; ++i) gate = readGate(tree());
        if (!gate.found) return false;
        tapAt(gate.keys[gate.product / 10]);
        tapAt(gate.keys[gate.product % 10]);
        return true;
    }

    // From the main scene through the gate to the parents' menu: the slides
    // that open by themselves over the first main scene and the menu's first
    // slides (an empty layer too, when there are no announcements) closed.
    bool openParentsMenu() {
        // The slides open, when they do, as the start-up animation goes.
        if (waitFor(kStartAnimationRemoved) == std::string::npos || !waitForKind("MainLayer")) return false;
        // The menu tab, again until the gate comes: the main scene takes
        // touches once it has faded in.
        bool gate = false;
        for (int i = 0; i < 40 && !gate; ++i) {
            const std::vector<TreeNode> nodes = tree();
            gate = findKind(nodes, "CheckLayer") != nullptr;
            if (gate) break;
            tapAt(findKind(nodes, "AnnouncementLayer") ? kSlidesClose : kParentsTab);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        if (!gate || !answerGate() || !waitForKind("MenuLayer")) return false;
        for (int i = 0; i < 20; ++i) {
            if (!findKind(tree(), "AnnouncementLayer")) break;
            tapAt(kSlidesClose);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        if (!waitForKind("AnnouncementLayer", false)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the menu's slide in
        return true;
    }

    int finish() {
        if (!pipe_) return status_;
        send("quit");
        const int status = ::pclose(pipe_);
        pipe_ = nullptr;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }

    // The main scene's menu tab and the close button of the slides, on phones.
    static constexpr engine::Vec2 kParentsTab{30, 540};
    static constexpr engine::Vec2 kSlidesClose{0.75f * kDesignWidth, kDesignHeight - 80};
    static constexpr const char* kStartAnimationRemoved = "asked removeStartLoadingAnimation() -> removed";

private:
    std::filesystem::path log_;
    FILE* pipe_ = nullptr;
    int status_ = -1;
    int trees_ = 0;
};

}  // namespace desktop_host
