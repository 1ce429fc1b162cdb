/*
 * Opens the recommended apps page in the web screen and reports its use to the server. The first
 * showing of the page sends an impression; a followed link sends a click report, goes to the
 * browser and returns false, so the view itself stays on the page.
 */
#include "screens/parents/recommend_app_layer.h"

#include "app/build_settings.h"
#include "net/base_request.h"

using Type = engine::network::HttpRequest::Type;

std::string RecommendAppLayer::pageAddress() {
    return std::string(BaseRequest::hostPath()) + kPagePath + BaseRequest::defaultParams(false);
}

std::string RecommendAppLayer::clickReportAddress(const std::string& adId) {
    // Encoded, an id such as "12/../x" or "12?x" cannot change the report's path or query.
    return std::string(BaseRequest::hostPath()) + kClickPath + BaseRequest::encodeFormValue(adId) + "?" +
           BaseRequest::defaultParams(true);
}

bool RecommendAppLayer::init() { return initWebScreen(pageAddress()); }

bool RecommendAppLayer::isCloseSignal(const std::string& url) const {
    return url == buildSettings().webPageLinkScheme + "://" + kCloseLink;
}

bool RecommendAppLayer::followLink(const std::string& url) {
    const engine::ValueDict parameters = clickParameters(url);
    auto adId = parameters.find("adId");
    // A link without an adId is reported too, with an empty id in the path.
    sendReport(clickReportAddress(adId == parameters.end() ? std::string() : adId->second.asString()), Type::GET);
    openInBrowser(parameters);
    return false;
}

void RecommendAppLayer::onStartPageShown() {
    sendReport(std::string(BaseRequest::hostPath()) + kImpressionPath + BaseRequest::defaultParams(true), Type::POST);
}
