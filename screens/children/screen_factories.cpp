/*
 * Each factory first looks for a maker in the one shared Makers object and calls it with the same
 * arguments; without one it builds the real layer. The choice is made anew at each call, so a
 * maker set later takes effect from the next call on.
 */
#include "screens/children/screen_factories.h"

#include "engine/base/ref.h"
#include "screens/children/announcement_layer.h"
#include "screens/children/select_layer.h"
#include "screens/parents/menu_layer.h"
#include "screens/parents/recommend_app_layer.h"

namespace screen_factories {

// Built at first use and then kept for the whole run, so a maker stays in place until it is
// assigned empty again.
Makers& testMakers() {
    static Makers makers;
    return makers;
}

engine::Node* createKidsScreen(const ScrollCallback& onScroll) {
    if (testMakers().kidsScreen) return testMakers().kidsScreen(onScroll);
    return SelectLayer::create({}, onScroll);
}

void moveKidsScreenToFirstView(engine::Node* kidsScreen) {
    if (!kidsScreen) return;
    // A maker gets the node whatever its type; without one, a node that is no SelectLayer is left
    // alone.
    if (testMakers().kidsScreenToFirstView) {
        testMakers().kidsScreenToFirstView(kidsScreen);
    } else if (auto* kids = dynamic_cast<SelectLayer*>(kidsScreen)) {
        kids->moveToFirstView();
    }
}

engine::Node* createAnnouncementSlides(const AnnouncementCallback& onClose, bool forParent) {
    if (testMakers().announcementSlides) return testMakers().announcementSlides(onClose, forParent);
    return engine::createAutoreleased<AnnouncementLayer, const AnnouncementCallback&, bool>(
        &AnnouncementLayer::initAnnouncementLayer, onClose, forParent);
}

engine::Node* createRecommendedApps() {
    if (testMakers().recommendedApps) return testMakers().recommendedApps();
    return engine::createAutoreleased<RecommendAppLayer>(&RecommendAppLayer::init);
}

engine::Node* createParentsMenu() {
    if (testMakers().parentsMenu) return testMakers().parentsMenu();
    return MenuLayer::create();
}

}  // namespace screen_factories
