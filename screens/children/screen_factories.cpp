#include "screens/children/screen_factories.h"

#include "screens/children/announcement_layer.h"
#include "screens/children/select_layer.h"
#include "screens/parents/menu_layer.h"

namespace screen_factories {

Makers& testMakers() {
    static Makers makers;
    return makers;
}

// Until their screens exist, the other built-in factories give none.

engine::Node* createKidsScreen(const ScrollCallback& onScroll) {
    if (testMakers().kidsScreen) return testMakers().kidsScreen(onScroll);
    return SelectLayer::create({}, onScroll);
}

void moveKidsScreenToFirstView(engine::Node* kidsScreen) {
    if (!kidsScreen) return;
    if (testMakers().kidsScreenToFirstView) {
        testMakers().kidsScreenToFirstView(kidsScreen);
    } else if (auto* kids = dynamic_cast<SelectLayer*>(kidsScreen)) {
        kids->moveToFirstView();
    }
}

engine::Node* createAnnouncementSlides(const AnnouncementCallback& onClose, bool forParent) {
    if (testMakers().announcementSlides) return testMakers().announcementSlides(onClose, forParent);
    auto* slides = new AnnouncementLayer();
    if (!slides->initAnnouncementLayer(onClose, forParent)) {
        slides->release();
        return nullptr;
    }
    slides->autorelease();
    return slides;
}

engine::Node* createRecommendedApps() {
    if (testMakers().recommendedApps) return testMakers().recommendedApps();
    return nullptr;
}

engine::Node* createParentsMenu() {
    if (testMakers().parentsMenu) return testMakers().parentsMenu();
    return MenuLayer::create();
}

}  // namespace screen_factories
