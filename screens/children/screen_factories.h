#pragma once
// The screens the main scene opens: the kids' screen, the announcement
// slides, the recommended apps and the parents' menu. Each factory gives the
// screen ready to be added (autoreleased), or null when it cannot be set up;
// every opener handles null. Tests may put their own makers in place, so that
// a test of the main scene needs none of the screens' own servers.
#include <functional>

#include "engine/base/generic_value.h"
#include "screens/children/scroll_callback_type.h"

namespace engine {
class Node;
}

// A horizontal scroll passed up from a carousel to its parents.
using ScrollCallback = std::function<void(float delta, SCROLL_CALLBACK_TYPE type)>;
// The slides' answer to the screen that opened them: empty on close, else
// "id" and "type" of what a slide asks for.
using AnnouncementCallback = std::function<void(engine::ValueDict result)>;

namespace screen_factories {

// The kids' screen with its five category tabs (tag 4873 on the main layer).
engine::Node* createKidsScreen(const ScrollCallback& onScroll);
// Brings the kids' screen back to its first view (after the parents' menu has
// slid in over it).
void moveKidsScreenToFirstView(engine::Node* kidsScreen);
// The announcement slides, for the children or for the parents.
engine::Node* createAnnouncementSlides(const AnnouncementCallback& onClose, bool forParent);
engine::Node* createRecommendedApps();
engine::Node* createParentsMenu();

// Tests only: makers used in place of the built-in factories; an empty one
// leaves the built-in factory in place.
struct Makers {
    std::function<engine::Node*(const ScrollCallback&)> kidsScreen;
    std::function<void(engine::Node*)> kidsScreenToFirstView;
    std::function<engine::Node*(const AnnouncementCallback&, bool)> announcementSlides;
    std::function<engine::Node*()> recommendedApps;
    std::function<engine::Node*()> parentsMenu;
};
Makers& testMakers();

}  // namespace screen_factories
