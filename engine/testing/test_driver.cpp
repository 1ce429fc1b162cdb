/*
 * Drives the running game from tests: it steps the director by kFrame at a time, sends touches and
 * the back key straight to the event dispatcher, finds nodes and prints the tree as text. Input is
 * dispatched at once, and frames pass only where a method steps them. Searches without a root
 * start at defaultRoot(), which looks past a transition to its incoming scene, while dumpTree()
 * starts at the running scene itself and so shows the transition with both scenes.
 */
#include "engine/testing/test_driver.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/actions/action.h"
#include "engine/core/director.h"
#include "engine/events/event_dispatcher.h"
#include "engine/events/event_listener_touch.h"
#include "engine/scene/node.h"
#include "engine/scene/transition.h"

namespace engine::testing {

namespace {

EventDispatcher& dispatcher() { return Director::getInstance()->getEventDispatcher(); }

Node* defaultRoot() {
    Scene* running = Director::getInstance()->getRunningScene();
    // A transition holds its two scenes as members, not as children, so a search starting from it
    // would not reach them. With no running scene the cast gives null and null is returned.
    if (auto* transition = dynamic_cast<TransitionScene*>(running)) return transition->getInScene();
    return running;
}

// Up to three decimals, without trailing zeros.
std::string num(float v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(v));
    std::string s = buf;
    // Without a point, as for infinity, there is nothing to trim. "1.500" becomes "1.5", and
    // "2.000" becomes "2." and then "2".
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // A tiny negative such as -0.0001 prints as "-0.000" and is trimmed to "-0"; dropping the sign
    // keeps dumps the same for values that round to zero.
    return s == "-0" ? "0" : s;
}

std::string seconds(float s) { return s < 0 ? "forever" : num(s) + "s"; }

// Writes one node without a line break. The actions, timers and listeners parts appear only when
// the node has some, so a plain node stays short.
void describeNode(const Node* node, std::string& out) {
    out += node->kindName();
    out += " tag=" + std::to_string(node->getTag());
    out += " name=\"" + node->getName() + "\"";
    out += " pos=(" + num(node->getPositionX()) + "," + num(node->getPositionY()) + ")";
    out += " anchor=(" + num(node->getAnchorPoint().x) + "," + num(node->getAnchorPoint().y) + ")";
    out += " size=(" + num(node->getContentSize().width) + "x" + num(node->getContentSize().height) + ")";
    out += " scale=(" + num(node->getScaleX()) + "," + num(node->getScaleY()) + ")";
    out += " z=" + std::to_string(node->getLocalZOrder());
    out += std::string(" visible=") + (node->isVisible() ? "1" : "0");
    out += " opacity=" + std::to_string(node->getOpacity());
    std::string extra = node->describeExtra();
    if (!extra.empty()) out += " " + extra;

    Director* director = Director::getInstance();
    auto actions = director->getActionManager().actionsOfTarget(node);
    if (!actions.empty()) {
        out += " actions=[";
        for (size_t i = 0; i < actions.size(); ++i) {
            if (i) out += ", ";
            out += actions[i]->describe() + "(" + seconds(actions[i]->timeLeft()) + ")";
        }
        out += "]";
    }
    void* target = const_cast<Node*>(node);
    auto keys = director->getScheduler().keysForTarget(target);
    if (!keys.empty()) {
        out += " timers=[";
        for (size_t i = 0; i < keys.size(); ++i) {
            if (i) out += ", ";
            float next = director->getScheduler().timeUntilNextFire(keys[i], target);
            // A negative time is printed as "?" and not as a number.
            out += keys[i] + "(" + (next < 0 ? std::string("?") : num(next) + "s") + ")";
        }
        out += "]";
    }
    auto listeners = director->getEventDispatcher().getListenersForTarget(node);
    if (!listeners.empty()) {
        out += " listeners=[";
        for (size_t i = 0; i < listeners.size(); ++i) {
            if (i) out += ", ";
            EventListener* l = listeners[i];
            // The type check makes the downcast below valid. Listeners of other types are all
            // printed as "keyboard".
            if (l->getType() == EventListener::Type::TOUCH_ONE_BY_ONE) {
                out += "touch";
                if (static_cast<EventListenerTouchOneByOne*>(l)->isSwallowTouches()) out += " swallow";
            } else {
                out += "keyboard";
            }
            if (!l->isEnabled()) out += " disabled";
        }
        out += "]";
    }
}

void dumpNode(const Node* node, int depth, const char* mark, std::string& out) {
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += mark;
    describeNode(node, out);
    out += '\n';
    for (const Node* child : node->getChildren()) dumpNode(child, depth + 1, "", out);
    // The scenes of a transition are not in getChildren(), so they are added here, marked and
    // indented like children.
    if (auto* transition = dynamic_cast<const TransitionScene*>(node)) {
        if (const Scene* s = transition->getOutScene()) dumpNode(s, depth + 1, "[out] ", out);
        if (const Scene* s = transition->getInScene()) dumpNode(s, depth + 1, "[in] ", out);
    }
}

// Depth first, the node before its children: of several nodes with the same name, the first in
// drawing order down the tree wins.
Node* findNamed(Node* node, const std::string& name) {
    if (node->getName() == name) return node;
    for (Node* child : node->getChildren())
        if (Node* found = findNamed(child, name)) return found;
    return nullptr;
}

}  // namespace

// --- the clock

void TestDriver::stepFrames(int frames) {
    for (int i = 0; i < frames; ++i) Director::getInstance()->step(kFrame);
}

void TestDriver::stepSeconds(float seconds) {
    // Written as a negation so that NaN is refused along with zero and negative times.
    if (!(seconds > 0)) return;
    long frames = std::lround(static_cast<double>(seconds) / kFrame);
    // A time shorter than half a frame rounds to 0 but still steps one frame, so a positive wait
    // always moves the clock.
    stepFrames(static_cast<int>(std::max(1L, frames)));
}

// --- touches

void TestDriver::touchDown(Vec2 point, int id) { dispatcher().dispatchTouchBegan(id, point); }
void TestDriver::touchMove(Vec2 point, int id) { dispatcher().dispatchTouchMoved(id, point); }
void TestDriver::touchUp(Vec2 point, int id) { dispatcher().dispatchTouchEnded(id, point); }
void TestDriver::touchCancel(Vec2 point, int id) { dispatcher().dispatchTouchCancelled(id, point); }

// One frame passes while the finger is down and none after it lifts, so timers or actions started
// by the release advance only when the caller steps again.
void TestDriver::tap(Vec2 point, int id) {
    touchDown(point, id);
    stepFrames(1);
    touchUp(point, id);
}

// True means that the touches were sent, not that this node received them: another listener may
// have taken them.
bool TestDriver::tap(const Node* node, int id) {
    if (!node || !node->isRunning()) return false;
    tap(centreOf(node), id);
    return true;
}

void TestDriver::drag(Vec2 from, Vec2 to, int steps, int id) {
    steps = std::max(1, steps);
    touchDown(from, id);
    for (int i = 1; i <= steps; ++i) {
        stepFrames(1);
        float t = static_cast<float>(i) / static_cast<float>(steps);
        // Interpolates from the start each time, so rounding does not add up. From (0,0) to
        // (100,0) in 4 steps, the moves go to x = 25, 50, 75 and 100, each after a frame, and the
        // release follows at 100 without another one.
        touchMove(from + (to - from) * t, id);
    }
    touchUp(to, id);
}

void TestDriver::pressBack() {
    dispatcher().dispatchKeyPressed(EventKeyboard::KeyCode::KEY_BACK);
    dispatcher().dispatchKeyReleased(EventKeyboard::KeyCode::KEY_BACK);
}

Vec2 TestDriver::centreOf(const Node* node) {
    if (!node) return {};
    const Size& size = node->getContentSize();
    // Going through the world transform accounts for the node's own position and scale and those
    // of its parents.
    return node->convertToWorldSpace({size.width / 2, size.height / 2});
}

// --- finding

Node* TestDriver::findByPath(const std::string& path, Node* root) {
    Node* node = root ? root : defaultRoot();
    size_t start = 0;
    // After the last element start is path.size() + 1, which ends the loop; a failed lookup ends
    // it early with null.
    while (node && start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string element = path.substr(start, end - start);
        start = end + 1;
        // Empty elements are skipped, so "/a//b" means the same as "a/b", and an empty path gives
        // the root itself.
        if (element.empty()) continue;
        int tag = 0;
        auto [rest, err] = std::from_chars(element.data(), element.data() + element.size(), tag);
        Node* next = nullptr;
        // Only an element that is a number from end to end is tried as a tag: "12" looks for tag
        // 12 and then for the name "12", while "12a" is only a name.
        if (err == std::errc() && rest == element.data() + element.size()) next = node->getChildByTag(tag);
        node = next ? next : node->getChildByName(element);
    }
    return node;
}

Node* TestDriver::findByName(const std::string& name, Node* root) {
    // The root itself can match here, whereas findByPath() looks for its first element among the
    // root's children.
    Node* node = root ? root : defaultRoot();
    return node ? findNamed(node, name) : nullptr;
}

std::string TestDriver::dumpTree(const Node* root) {
    if (!root) root = Director::getInstance()->getRunningScene();
    std::string out;
    if (root) dumpNode(root, 0, "", out);
    return out;
}

}  // namespace engine::testing
