#include "screens/children/screen_factories.h"

#include "engine/base/ref.h"
#include "screens/parents/menu_layer.h"
#include "screens/parents/recommend_app_layer.h"

namespace screen_factories {

Makers& testMakers() {
    static Makers makers;
    return makers;
}

// Until their screens exist, the built-in factories give none.

engine::Node* createKidsScreen(const ScrollCallback& onScroll) {
    if (testMakers().kidsScreen) return testMakers().kidsScreen(onScroll);
    return nullptr;
}

void moveKidsScreenToFirstView(engine::Node* kidsScreen) {
    if (kidsScreen && testMakers().kidsScreenToFirstView) testMakers().kidsScreenToFirstView(kidsScreen);
}

engine::Node* createAnnouncementSlides(const AnnouncementCallback& onClose, bool forParent) {
    if (testMakers().announcementSlides) return testMakers().announcementSlides(onClose, forParent);
    return nullptr;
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
