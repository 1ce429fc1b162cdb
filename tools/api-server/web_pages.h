#pragma once
// The HTML pages that the API serves to the app's web views: the partner
// news feed, the recommended apps and the prize pages, plus the plain pages
// their links lead to.
#include <string>

#include "tools/api-server/sample_catalogue.h"

namespace api_server {

// Articles of one feed type; each article links to
// <origin>/news/article?id=N&url=<origin>/news/N, and the page offers the
// close link <web scheme>://pubsub/closeKindelo.
std::string feedPage(int feedType, const std::string& origin, const LinkSettings& links);
// Apps with links <origin>/apps/click?adId=N&url=<origin>/apps/N and the
// close link <web scheme>://pubsub/closeRecommendedApps.
std::string recommendedAppsPage(const std::string& origin, const LinkSettings& links);
// A prize page: a picture, a link to its terms page and one to the home page.
std::string prizePage(const std::string& digest, const std::string& origin, const LinkSettings& links);
std::string prizeTermsPage(const std::string& digest, const std::string& origin);
// A page with a title and one line of text.
std::string plainPage(const std::string& title, const std::string& text);

}  // namespace api_server
