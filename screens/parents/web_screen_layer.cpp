/*
 * Runs a web page as a full-window screen that waits below the window until its start page has
 * loaded. initWebScreen shows the indicator, starts the load and the time-out; from there either
 * finishLoadoing slides the screen in, or timeOut removes it. startLoadoing judges each address
 * the page wants to open and hands links to the derived class. All ways out set closing, which
 * turns the callbacks into refusals, and go through stopEverything and removeIndicator, both of
 * which may run repeatedly.
 */
#include "screens/parents/web_screen_layer.h"

#include "app/native_manager.h"
#include "engine/actions/actions.h"
#include "engine/base/ref_ptr.h"
#include "engine/core/director.h"
#include "engine/events/event_dispatcher.h"
#include "engine/events/event_listener_keyboard.h"
#include "engine/events/event_listener_touch.h"
#include "engine/network/http_client.h"
#include "engine/ui/message_box.h"
#include "net/base_request.h"
#include "net/web_link.h"
#include "services/audio_engine.h"

using engine::Vec2;

WebScreenLayer::WebScreenLayer() { addListeners(); }

WebScreenLayer::~WebScreenLayer() {
    // A screen that goes with its opener, before any of its own exits ran.
    removeIndicator();
    // The listeners' lambdas capture this, so they must not outlive the screen.
    if (engine::Director::exists())
        engine::Director::getInstance()->getEventDispatcher().removeEventListenersForTarget(this);
}

// Called from the constructor, so touches and the back key are bound before initWebScreen runs.
// Scene graph priority ties both listeners to this node's place in the scene.
void WebScreenLayer::addListeners() {
    if (!engine::Director::exists()) return;
    auto& dispatcher = engine::Director::getInstance()->getEventDispatcher();
    auto* touch = engine::EventListenerTouchOneByOne::create();
    touch->setSwallowTouches(true);
    touch->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return onTouchBegan(t, e); };
    touch->onTouchEnded = [this](engine::Touch* t, engine::Event* e) { onTouchEnded(t, e); };
    dispatcher.addEventListenerWithSceneGraphPriority(touch, this);

    auto* keyboard = engine::EventListenerKeyboard::create();
    keyboard->onKeyReleased = [this](engine::EventKeyboard::KeyCode key, engine::Event* e) { onKeyReleased(key, e); };
    dispatcher.addEventListenerWithSceneGraphPriority(keyboard, this);
}

bool WebScreenLayer::initWebScreen(const std::string& url) {
    if (!WebView::init()) return false;
    NativeManager::showLoading();
    // Records that one removeLoading is owed; removeIndicator pays it once, whichever exit comes
    // first.
    indicatorShown = true;
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    setAnchorPoint(Vec2(0, 0));
    setContentSize(win);
    setPosition(Vec2(0, 0));
    startUrl = url;
    // startUrl is set before the load begins because the callbacks compare addresses with it.
    loadURL(startUrl);
    setOnShouldStartLoading([this](engine::WebView* view, const std::string& u) { return startLoadoing(view, u); });
    setOnDidFinishLoading([this](engine::WebView* view, const std::string& u) { finishLoadoing(view, u); });
    // One window height down: in a window 640 high the screen waits at y = -640. finishLoadoing
    // later moves it to 0.
    setPosition(Vec2(0, -win.height));
    scheduleOnce([this](float dt) { timeOut(dt); }, kTimeOutSeconds, kTimeOutKey);
    return true;
}

// The order of the tests matters. The close signal comes before the start page tests, so a page
// can close the screen even before it has been shown, and no address is considered once closing
// has begun.
bool WebScreenLayer::startLoadoing(engine::WebView*, const std::string& url) {
    if (closing) return false;
    if (isCloseSignal(url)) {
        closeScreen(0);
        return false;
    }
    // The whole text must match: the same page with an added query counts as another address.
    if (url == startUrl) return true;
    // Until the start page has shown, nobody has tapped anything: another
    // address is the start page redirecting, which must neither report a
    // click nor reach the browser. The page then times out.
    if (!startPageShown) return false;
    return followLink(url);
}

void WebScreenLayer::finishLoadoing(engine::WebView*, const std::string& url) {
    // Only the first finish: the move is to a place, not by a distance, and a
    // later finish of the start page must not move the screen again.
    if (closing || startPageShown || url != startUrl) return;
    startPageShown = true;
    // The indicator covers the 0.5 s wait and the 0.2 s slide, so it goes 0.7 s after the page has
    // finished.
    engine::Action* show = engine::Sequence::create(engine::DelayTime::create(kShowDelaySeconds),
                                                    engine::MoveTo::create(kSlideSeconds, Vec2(0, 0)),
                                                    engine::CallFunc::create([this] { removeIndicator(); }));
    show->setTag(kShowActionTag);
    runAction(show);
    // Without this the timer would remove a page that is already on show when its 30 s are over.
    unschedule(kTimeOutKey);
    onStartPageShown();
}

void WebScreenLayer::timeOut(float) {
    // Removing itself may drop the last reference while this call runs.
    engine::RefPtr<WebScreenLayer> keep(this);
    removeIndicator();
    engine::messageBox(kTimeOutMessage, "");
    stopEverything();
    closing = true;
    // Taking the screen off the stage also brings onExit, which repeats the clean-up without
    // effect, as the indicator flag is already down.
    removeFromParent();
}

void WebScreenLayer::onExit() {
    // Set first, so that a callback raised while the load is being stopped is turned away. Nothing
    // resets it: a screen that has left the stage cannot be used again.
    closing = true;
    stopEverything();
    removeIndicator();
    WebView::onExit();
}

// Claiming the touch, together with setSwallowTouches, is what keeps it from the nodes beneath.
bool WebScreenLayer::onTouchBegan(engine::Touch*, engine::Event*) { return true; }

void WebScreenLayer::onTouchEnded(engine::Touch*, engine::Event*) {}

void WebScreenLayer::onKeyReleased(engine::EventKeyboard::KeyCode key, engine::Event*) {
    if (key != engine::EventKeyboard::KeyCode::KEY_BACK) return;
    closeScreen(kBackKeyDelaySeconds);
}

void WebScreenLayer::closeScreen(float delay) {
    if (closing) return;
    closing = true;
    // Must come before runAction below, since stopAllActions would also stop the closing slide. It
    // ends a show move still under way, too.
    stopEverything();
    removeIndicator();
    AudioEngine::getInstance()->playEffectWithName(kEffectClose);
    const float height = engine::Director::getInstance()->getWinSize().height;
    // The move is relative: a screen on show goes from 0 to one height down, one still waiting
    // below moves further down unseen.
    engine::FiniteTimeAction* slide = engine::MoveBy::create(kSlideSeconds, Vec2(0, -height));
    // The back key's delay of 0.2 s makes 0.4 s until removal; the close signal passes 0 and takes
    // 0.2 s. The cast gives both branches one pointer type.
    engine::Action* out = delay > 0 ? static_cast<engine::Action*>(engine::Sequence::create(
                                          engine::DelayTime::create(delay), slide, engine::RemoveSelf::create(true)))
                                    : engine::Sequence::create(slide, engine::RemoveSelf::create(true));
    out->setTag(kCloseActionTag);
    runAction(out);
}

void WebScreenLayer::stopEverything() {
    stopAllActions();
    unschedule(kTimeOutKey);
    stopLoading();
}

void WebScreenLayer::removeIndicator() {
    if (!indicatorShown) return;
    indicatorShown = false;
    NativeManager::removeLoading();
}

void WebScreenLayer::sendReport(const std::string& url, engine::network::HttpRequest::Type method,
                                const std::string& body) {
    auto* report = new BaseRequest();
    report->setRequestType(method);
    report->setUrl(url);
    // The size is passed along, so the body is not cut at a zero byte.
    if (!body.empty()) report->setRequestData(body.data(), body.size());
    engine::network::HttpClient::getInstance()->send(report);
    // Gives up the reference from new. No delegate was set, so the answer has no receiver here.
    report->release();
}

void WebScreenLayer::openInBrowser(const engine::ValueDict& parameters) {
    auto found = parameters.find("url");
    if (found == parameters.end()) return;
    const std::string link = found->second.asString();
    // The link comes from the page, so only what isOpenableWebLink accepts is handed to the host.
    if (link.empty() || !isOpenableWebLink(link)) return;
    NativeManager::openBrowser(link.c_str());
}

engine::ValueList WebScreenLayer::split(const std::string& text, const std::string& separators) {
    engine::ValueList pieces;
    if (separators.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    size_t start = 0;
    while (true) {
        const size_t at = text.find_first_of(separators, start);
        if (at == std::string::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, at - start));
        // When the separator is the last character, start equals the text's length; substr allows
        // that and gives a last empty piece. "a&&b" cut at "&" gives "a", "" and "b".
        start = at + 1;
    }
}

// "page?id=5&flag&x=1=2" gives id = "5" and x = "1": "flag" has one piece and is skipped, and the
// third piece of the last part is not used.
engine::ValueDict WebScreenLayer::clickParameters(const std::string& url) {
    const size_t question = url.find('?');
    const std::string query = question == std::string::npos ? url : url.substr(question + 1);
    engine::ValueDict parameters;
    for (const engine::GenericValue& part : split(query, "&")) {
        engine::ValueList pieces = split(part.asString(), "=");
        if (pieces.size() >= 2) parameters[pieces[0].asString()] = pieces[1];
    }
    return parameters;
}
