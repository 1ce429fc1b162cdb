/*
 * Shows one feed page in the web view and reports to the API when the start page appears and when
 * a link is followed. The base screen drives it through the overridden hooks, and each request
 * address is joined from the host path, a fixed path and the default parameters.
 */
#include "screens/parents/kindelo_layer.h"

#include "app/build_settings.h"
#include "net/base_request.h"

using Type = engine::network::HttpRequest::Type;

std::string KindeloLayer::pageAddress(int feedType) {
    // Feed type 3 gives /ad/kindelo?feed_type=3& before the default parameters. The report paths
    // already end in a question mark, so they need no separator.
    return std::string(BaseRequest::hostPath()) + kPagePath + std::to_string(feedType) + "&" +
           BaseRequest::defaultParams(false);
}

bool KindeloLayer::initKindeloLayer(int feedType) { return initWebScreen(pageAddress(feedType)); }

bool KindeloLayer::isCloseSignal(const std::string& url) const {
    // The whole address must match; one with anything after the close link does not close the
    // page.
    return url == buildSettings().webPageLinkScheme + "://" + kCloseLink;
}

bool KindeloLayer::followLink(const std::string& url) {
    const engine::ValueDict parameters = clickParameters(url);
    // The report carries nothing of the link; it is sent whatever the link holds.
    sendReport(std::string(BaseRequest::hostPath()) + kClickPath + BaseRequest::defaultParams(true), Type::PUT,
               kClickBody);
    openInBrowser(parameters);
    return false;
}

void KindeloLayer::onStartPageShown() {
    sendReport(std::string(BaseRequest::hostPath()) + kImpressionPath + BaseRequest::defaultParams(true), Type::POST);
}
