#pragma once
// The screens the parents' menu and the announcement slides open. Each
// factory gives the screen initialised and autoreleased, ready for its opener
// to add, or null when there is none to give (every opener handles null).
#include <string>

namespace engine {
class Node;
}

namespace parents_screens {

// Menu tiles.
engine::Node* createNewsSelect();         // tile 1
engine::Node* createParentVideoSeries();  // tile 3
engine::Node* createHowTo();              // tile 5
engine::Node* createTrunkSelect();        // tile 7
engine::Node* createOthers();             // tile 8
// Tile 2 and the main scene's apps tab share screen_factories::createRecommendedApps.

// Opened by the announcement slides.
engine::Node* createParentVideoList(int seriesId, bool openedDirectly);
engine::Node* createPrizeWeb(const std::string& url);

}  // namespace parents_screens
