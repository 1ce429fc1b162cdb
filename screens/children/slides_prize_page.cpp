/*
 * Compares the kind names of the slides' direct children as text; deeper nodes are not searched.
 */
#include "screens/children/slides_prize_page.h"

#include <string_view>

#include "engine/scene/node.h"

bool slidesHoldPrizePage(const engine::Node* slides) {
    if (!slides) return false;
    for (const engine::Node* child : slides->getChildren()) {
        if (std::string_view(child->kindName()) == kPrizePageKind) return true;
    }
    return false;
}
