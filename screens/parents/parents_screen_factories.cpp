#include "screens/parents/parents_screen_factories.h"

#include "screens/parents/how_to_layer.h"
#include "screens/parents/others_layer.h"

namespace parents_screens {

// Each gives none until its screen exists.

engine::Node* createNewsSelect() { return nullptr; }

engine::Node* createParentVideoSeries() { return nullptr; }

engine::Node* createHowTo() { return HowToLayer::create(); }

engine::Node* createTrunkSelect() { return nullptr; }

engine::Node* createOthers() { return OthersLayer::create(); }

engine::Node* createParentVideoList(int /*seriesId*/, bool /*openedDirectly*/) { return nullptr; }

engine::Node* createPrizeWeb(const std::string& /*url*/) { return nullptr; }

}  // namespace parents_screens
