#pragma once
// The recommended apps, full-window in the web view. A tap on an app is
// reported with the app's ad id and opens its page in the host's browser; the
// page closes itself through the close link of the web-page link scheme. The
// main scene's apps tab and the menu's tile open it; neither moves it.
#include <string>

#include "screens/parents/web_screen_layer.h"

class RecommendAppLayer : public WebScreenLayer {
public:
    static constexpr const char* kPagePath = "/ad/webview?";
    static constexpr const char* kCloseLink = "pubsub/closeRecommendedApps";
    static constexpr const char* kClickPath = "/ad/click/";
    static constexpr const char* kImpressionPath = "/ad/impression?";

    const char* kindName() const override { return "RecommendAppLayer"; }
    // Builds the screen and starts loading the page; always true.
    bool init() override;

    static std::string pageAddress();
    // The click report of an app: its ad id as one path segment.
    static std::string clickReportAddress(const std::string& adId);

protected:
    bool isCloseSignal(const std::string& url) const override;
    bool followLink(const std::string& url) override;
    void onStartPageShown() override;
};
