/*
 * Registers a touch listener at most once and tests whether a node can be seen.
 */
#include "engine/ui/touch_target.h"

#include "engine/core/director.h"
#include "engine/events/event_dispatcher.h"
#include "engine/scene/node.h"

namespace engine {

void registerTouchListener(EventListenerTouchOneByOne* listener, Node* node) {
    if (listener->isRegistered()) return;
    Director::getInstance()->getEventDispatcher().addEventListenerWithSceneGraphPriority(listener, node);
}

bool isShownOnStage(const Node* node) {
    if (!node->isRunning()) return false;
    // Starts at the node itself, so one hidden ancestor up to the root is enough.
    for (const Node* n = node; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}

}  // namespace engine
