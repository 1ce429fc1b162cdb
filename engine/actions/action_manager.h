#pragma once
// Runs the actions of every node, once per frame, before node updates.
//
// Actions run in the order they were added, whatever their targets. Each
// target's actions are also indexed by the target, so that adding, finding,
// removing, pausing and resuming cost what that target has, not what every
// target has.
//
// An action stays alive until the end of the frame step that removed it, so
// that an action that stops itself, or removes its own node, returns safely:
// the frame's walk takes no references of its own. A node destroyed while one
// of its actions steps has its actions stopped by its destructor, and the
// stopped action leaves the rest of that step alone.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/actions/action.h"

namespace engine {

class Node;

class ActionManager {
public:
    ActionManager() = default;
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;
    ~ActionManager();

    void addAction(Action* action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsFromTarget(Node* target);
    void removeAllActions();
    Action* getActionByTag(int tag, const Node* target) const;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    std::vector<Action*> actionsOfTarget(const Node* target) const;

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);

    void update(float dt);

private:
    // A target's live entries, as indices into entries_ in the order added.
    // A target has a bucket while it has a live entry.
    struct Bucket {
        const Node* target = nullptr;
        std::vector<uint32_t> slots;
        bool paused = false;  // a target is paused as a whole
    };
    // One running action. A dead entry is a hole left for the walk; holes are
    // squeezed out once they are many.
    struct Entry {
        Action* action;  // retained while live; null once dead
        Node* target;
        Bucket* bucket;
        bool paused;
        bool dead;
    };

    Bucket* bucketOf(const Node* target) const;
    // Takes entries_[slot] out of its bucket (and the bucket away with its
    // last entry) and out of the walk, stops the action and lets it go.
    void kill(uint32_t slot);
    // Marks entries_[slot] dead and gives back its action, still retained.
    Action* bury(uint32_t slot);
    // Releases an action taken out, or keeps it to the end of the step.
    void letGo(Action* action);
    void compactIfSparse();

    std::vector<Entry> entries_;
    size_t holes_ = 0;
    std::unordered_map<const Node*, Bucket> buckets_;
    // How many live entries run each action: almost always one, but the same
    // action may have been run twice.
    std::unordered_map<const Action*, uint32_t> running_;
    std::vector<Action*> droppedDuringStep_;
    int updating_ = 0;
};

}  // namespace engine
