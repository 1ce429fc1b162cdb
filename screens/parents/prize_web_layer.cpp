#include "screens/parents/prize_web_layer.h"

#include "app/build_settings.h"
#include "net/web_link.h"

PrizeWebLayer* PrizeWebLayer::createPrizeWebLayer(std::string url) {
    return engine::createAutoreleased(&PrizeWebLayer::initPrizeWebLayer, std::move(url));
}

bool PrizeWebLayer::initPrizeWebLayer(std::string url) { return initWebScreen(url); }

bool PrizeWebLayer::isCloseSignal(const std::string& url) const { return url == buildSettings().homePage; }

bool PrizeWebLayer::followLink(const std::string& url) {
    // The page may point anywhere; the view goes only to web pages.
    return isOpenableWebLink(url);
}
