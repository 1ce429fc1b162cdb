#pragma once
// The HTML pages that the API serves to the app's web views: the partner
// news feed, the recommended apps and the prize pages, plus the plain pages
// their links lead to.
#include <string>

#include "tools/api-server/sample_catalogue.h"

namespace api_server {

// The feed type whose page lists articles with links that must not reach
// a browser (javascript:, intent:, file:, relative, empty, missing).
constexpr int kOddLinksFeedType = 97;
// The feed type whose page redirects to a plain page.
constexpr int kRedirectingFeedType = 99;
// A prize digest with this start redirects to the prize page of the rest.
constexpr const char* kRedirectingPrizePrefix = "moved-";

// Articles of one feed type; each article links to
// <origin>/news/article?id=N&url=<origin>/news/N, and the page offers the
// close link <web scheme>://pubsub/closeKindelo and a link to `self`, its own
// address as it was asked for.
std::string feedPage(int feedType, const std::string& origin, const LinkSettings& links, const std::string& self = "");
// Apps with links <origin>/apps/click?adId=N&url=<origin>/apps/N, apps whose
// ids would change the report's path ("12/../x", "12?x"), the close link
// <web scheme>://pubsub/closeRecommendedApps and a link to `self`.
std::string recommendedAppsPage(const std::string& origin, const LinkSettings& links, const std::string& self = "");
// A prize page: a picture, a link to its terms page, one to the home page,
// one to `self` and links the view must not follow (javascript:, file:).
std::string prizePage(const std::string& digest, const std::string& origin, const LinkSettings& links,
                      const std::string& self = "");
std::string prizeTermsPage(const std::string& digest, const std::string& origin);
// A page with a title and one line of text.
std::string plainPage(const std::string& title, const std::string& text);

}  // namespace api_server
