/*
 * Hands out the parents' screens as plain engine nodes, so that an opener needs neither their
 * headers nor their types. Each call builds a new screen through its class's own creation
 * function, except the news chooser, which is put together here from its init method.
 */
#include "screens/parents/parents_screen_factories.h"

#include "engine/base/ref.h"
#include "screens/parents/how_to_layer.h"
#include "screens/parents/news_select_layer.h"
#include "screens/parents/others_layer.h"
#include "screens/parents/parent_video_list_layer.h"
#include "screens/parents/parent_video_series_layer.h"
#include "screens/parents/prize_web_layer.h"
#include "screens/parents/trunk_select_layer.h"

namespace parents_screens {

engine::Node* createNewsSelect() { return engine::createAutoreleased<NewsSelectLayer>(&NewsSelectLayer::init); }

engine::Node* createParentVideoSeries() { return ParentVideoSeriesLayer::create(); }

engine::Node* createHowTo() { return HowToLayer::create(); }

engine::Node* createTrunkSelect() { return TrunkSelectLayer::create(); }

engine::Node* createOthers() { return OthersLayer::create(); }

engine::Node* createParentVideoList(int seriesId, bool openedDirectly) {
    return ParentVideoListLayer::create(seriesId, openedDirectly);
}

engine::Node* createPrizeWeb(const std::string& url) { return PrizeWebLayer::createPrizeWebLayer(url); }

}  // namespace parents_screens
