#pragma once
// The partner news feed of one category, full-window in the web view. A tap
// on an article is reported to the API and opens the article in the host's
// browser; the page closes itself through the close link of the web-page
// link scheme.
#include <string>

#include "screens/parents/web_screen_layer.h"

class KindeloLayer : public WebScreenLayer {
public:
    // The chooser adds the feed with this tag; its back key waits while one is there.
    static constexpr int kTag = 9998;
    static constexpr int kZ = 6000;
    static constexpr const char* kPagePath = "/ad/kindelo?feed_type=";
    static constexpr const char* kCloseLink = "pubsub/closeKindelo";
    static constexpr const char* kClickPath = "/ad/feed/click/1?";
    static constexpr const char* kClickBody = "title=feed";
    static constexpr const char* kImpressionPath = "/ad/feed/impression?";

    const char* kindName() const override { return "KindeloLayer"; }

    // Builds the screen and starts loading the feed of `feedType`; always true.
    virtual bool initKindeloLayer(int feedType);

    // The feed page of a category, under the API root with the html query.
    static std::string pageAddress(int feedType);

protected:
    bool isCloseSignal(const std::string& url) const override;
    // An article: the click report, then the browser for a plain web address.
    bool followLink(const std::string& url) override;
    void onStartPageShown() override;
};
