#pragma once
// Drives the engine from a test, as a person and a frame clock would: steps
// frames, touches and taps in design coordinates, presses the back key,
// finds nodes and dumps the scene tree as text.
//
// Nothing here steps the clock unless it says so: after a touch, the
// handlers have run, but scene changes and scheduled work wait for the next
// stepFrames.
//
// The namespace shares its name with GoogleTest's: inside namespace engine,
// write ::testing:: for GoogleTest.
#include <string>

#include "engine/base/geometry.h"

namespace engine {
class Node;
}

namespace engine::testing {

class TestDriver {
public:
    static constexpr float kFrame = 1.0f / 60;

    // --- the clock: Director::step at 1/60 s per frame
    static void stepFrames(int frames = 1);
    // Rounded to whole frames; any positive time is at least one frame.
    static void stepSeconds(float seconds);

    // --- touches at design points (y up)
    static void touchDown(Vec2 point, int id = 0);
    static void touchMove(Vec2 point, int id = 0);
    static void touchUp(Vec2 point, int id = 0);
    static void touchCancel(Vec2 point, int id = 0);
    // Down, one frame, up at the same point (a real tap lasts a few frames,
    // and press feedback started at the down gets its first step).
    static void tap(Vec2 point, int id = 0);
    // A tap at the centre of the node's content, in world coordinates.
    // False, and no touch, for a null node or one that is not on stage.
    static bool tap(const Node* node, int id = 0);
    // Down at `from`, then `steps` moves along the straight line to `to`,
    // each after one frame, then up at `to` right after the last move.
    static void drag(Vec2 from, Vec2 to, int steps = 10, int id = 0);
    // The Android back key: press, then release.
    static void pressBack();

    // The centre of the node's content in world coordinates.
    static Vec2 centreOf(const Node* node);

    // --- finding nodes. Without a root: the running scene, or the incoming
    // scene of a running transition.
    // "a/b/c": each element an integer matches a child's tag (then, failing
    // that, its name), any other element a child's name. Empty elements are
    // skipped, so "" is the root itself.
    static Node* findByPath(const std::string& path, Node* root = nullptr);
    // The first node with this name, depth first in drawing order, root included.
    static Node* findByName(const std::string& name, Node* root = nullptr);

    // One line per node, indented two spaces per depth, children in drawing
    // order: kind, tag, name, position, anchor, size, scale, z, visible,
    // opacity, the kind's own fields, then (when there are any) the running
    // actions with their time left, the timers with the time to their next
    // fire and the event listeners. A transition lists its outgoing and its
    // incoming scene under it, marked [out] and [in]. Without a root: the
    // running scene.
    static std::string dumpTree(const Node* root = nullptr);
};

}  // namespace engine::testing
