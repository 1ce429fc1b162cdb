#pragma once
// A prize page of the product's web site, full-window in the web view. The
// page may lead on to other web pages inside the view; a navigation to the
// product's home page closes it. It reports nothing and opens no browser.
#include <string>

#include "screens/parents/web_screen_layer.h"

class PrizeWebLayer : public WebScreenLayer {
public:
    static constexpr int kZ = 6000;

    // Initialised and autoreleased; null when it cannot be set up.
    static PrizeWebLayer* createPrizeWebLayer(std::string url);
    const char* kindName() const override { return "PrizeWebLayer"; }

    // The scheme's creation with `url` as the page; always true.
    virtual bool initPrizeWebLayer(std::string url);
    // Whether the start page has finished loading once.
    bool isFinished() const { return isStartPageShown(); }

protected:
    bool isCloseSignal(const std::string& url) const override;
    // Loads in place, web addresses only.
    bool followLink(const std::string& url) override;
};
