#include "screens/parents/parents_screen_factories.h"

#include "engine/base/ref.h"
#include "screens/parents/news_select_layer.h"
#include "screens/parents/prize_web_layer.h"

namespace parents_screens {

// Each gives none until its screen exists.

engine::Node* createNewsSelect() { return engine::createAutoreleased<NewsSelectLayer>(&NewsSelectLayer::init); }

engine::Node* createParentVideoSeries() { return nullptr; }

engine::Node* createHowTo() { return nullptr; }

engine::Node* createTrunkSelect() { return nullptr; }

engine::Node* createOthers() { return nullptr; }

engine::Node* createParentVideoList(int /*seriesId*/, bool /*openedDirectly*/) { return nullptr; }

engine::Node* createPrizeWeb(const std::string& url) { return PrizeWebLayer::createPrizeWebLayer(url); }

}  // namespace parents_screens
