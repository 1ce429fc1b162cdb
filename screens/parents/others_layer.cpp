#include "screens/parents/others_layer.h"

#include <cstdio>
#include <new>

#include "app/app_host.h"
#include "app/build_settings.h"
#include "app/native_manager.h"
#include "engine/base/log.h"
#include "engine/base/ref.h"
#include "net/base_request.h"
#include "net/web_link.h"
#include "services/audio_engine.h"

namespace {

constexpr const char* kMailBodyStart = "?body=";
// The body's text is written for one decoding by the host before the mail
// app's own: its line break is percent-encoded twice, its long-vowel mark
// "ー" once (a mark in the text survives a second decoding unchanged).
constexpr const char* kLineBreak = "%250D%250A";
constexpr const char* kLongVowelMark = "%e3%83%bc";
constexpr int kLeadingBreaks = 3;
constexpr int kMarks = 10;

// Text from outside the link's own (the device identifier, the address)
// encoded like its line breaks, so that it stays text after both decodings
// and cannot end the body, add a header or a recipient. Letters, digits and
// "-._~" pass unchanged.
std::string forTheMailApp(const std::string& text) {
    return BaseRequest::encodeFormValue(BaseRequest::encodeFormValue(text));
}

std::string mailAddress(const std::string& address) {
    const size_t at = address.rfind('@');
    if (at == std::string::npos) return forTheMailApp(address);
    return forTheMailApp(address.substr(0, at)) + "@" + forTheMailApp(address.substr(at + 1));
}

void openWebPage(const std::string& url) {
    // A build setting, but checked as every address for the browser is.
    if (!isOpenableWebLink(url)) {
        engine::debugLog("OthersLayer", "not a web address, not opened: %s", url.c_str());
        return;
    }
    NativeManager::openBrowser(url.c_str());
}

}  // namespace

OthersLayer* OthersLayer::create() { return engine::createAutoreleased<OthersLayer>(&OthersLayer::init); }

bool OthersLayer::init() {
    ParentsFrameStyle style;
    style.titleFrame = kTitleFrame;
    style.titleZ = kTitleZ;
    style.closeZ = kButtonZ;
    style.backZ = kButtonZ;
    if (!initFrame(style)) return false;
    const auto handler = [this](engine::Ref* sender, engine::Widget::TouchEventType type) { onButton(sender, type); };
    for (int tag : {kTermsTag, kPrivacyTag, kMailTag}) {
        char normal[40], pressed[40];
        std::snprintf(normal, sizeof normal, "icon_otoiawase_%02d.png", tag);
        std::snprintf(pressed, sizeof pressed, "icon_otoiawase_%02d_on.png", tag);
        addTile(tag - kFirstTag, 0, normal, pressed, tag, handler);
    }
    return true;
}

std::string OthersLayer::inquiryMailLink(const std::string& supportMail, const std::string& uuid) {
    std::string link = "mailto:" + mailAddress(supportMail) + kMailBodyStart;
    for (int i = 0; i < kLeadingBreaks; ++i) link += kLineBreak;
    for (int i = 0; i < kMarks; ++i) link += kLongVowelMark;
    link += kLineBreak;
    link += forTheMailApp(uuid);
    return link;
}

void OthersLayer::onButton(engine::Ref* sender, engine::Widget::TouchEventType type) {
    if (type != engine::Widget::TouchEventType::ENDED) return;
    auto* tile = dynamic_cast<engine::Node*>(sender);
    if (!tile) return;
    AudioEngine::getInstance()->playEffectWithName(kEffectButton);
    const BuildSettings& settings = buildSettings();
    switch (tile->getTag()) {
        case kTermsTag:
            openWebPage(settings.termsPage);
            break;
        case kPrivacyTag:
            openWebPage(settings.privacyPage);
            break;
        case kMailTag: {
            AppHost* host = AppHost::getInstance();
            const std::string link = inquiryMailLink(settings.supportMail, host ? host->getUUID() : std::string());
            NativeManager::openBrowser(link.c_str());
            break;
        }
        default:
            break;
    }
}

void OthersLayer::removeOthersLayer() {
    AudioEngine::getInstance()->playEffectWithName(kEffectClose);
    slideOut();
}
