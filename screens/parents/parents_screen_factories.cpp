#include "screens/parents/parents_screen_factories.h"

#include "screens/parents/trunk_select_layer.h"

namespace parents_screens {

// Each gives none until its screen exists.

engine::Node* createNewsSelect() { return nullptr; }

engine::Node* createParentVideoSeries() { return nullptr; }

engine::Node* createHowTo() { return nullptr; }

engine::Node* createTrunkSelect() { return TrunkSelectLayer::create(); }

engine::Node* createOthers() { return nullptr; }

engine::Node* createParentVideoList(int /*seriesId*/, bool /*openedDirectly*/) { return nullptr; }

engine::Node* createPrizeWeb(const std::string& /*url*/) { return nullptr; }

}  // namespace parents_screens
