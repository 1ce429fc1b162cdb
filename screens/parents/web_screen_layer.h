#pragma once
// The full-window web-view screens (news feed, recommended apps, prize page)
// share one scheme: the page loads hidden one window height below with the
// host's busy indicator shown; when the start page has finished it slides up
// and the indicator goes; a page that never finishes times out after 30 s
// with a message; the back key and the page's close signal slide it down and
// remove it. Every touch is taken from the moment it is added, so nothing
// beneath can be tapped while it waits below the window. Reports are
// fire-and-forget requests. Main thread only.
//
// A screen derives from it, calls initWebScreen with its page address and
// says what its close signal is and what a link of the page does.
#include <string>

#include "engine/base/generic_value.h"
#include "engine/events/event.h"
#include "engine/events/event_keyboard.h"
#include "engine/events/touch.h"
#include "engine/network/http_request.h"
#include "engine/ui/web_view.h"

class WebScreenLayer : public engine::WebView {
public:
    static constexpr float kTimeOutSeconds = 30;
    static constexpr float kShowDelaySeconds = 0.5f;
    static constexpr float kSlideSeconds = 0.2f;
    static constexpr float kBackKeyDelaySeconds = 0.2f;
    static constexpr const char* kTimeOutMessage = "読込がタイムアウトしました。";
    static constexpr const char* kTimeOutKey = "webScreenTimeOut";
    // Tags of the screen's own moves.
    static constexpr int kShowActionTag = 0x5109;
    static constexpr int kCloseActionTag = 0x510a;

    ~WebScreenLayer() override;
    const char* kindName() const override { return "WebScreenLayer"; }

    // The web view's should-start callback: the close signal closes the
    // screen; the start page loads; before the start page has finished once
    // anything else (a redirect of the start page) is refused silently; after
    // it, a link is the screen's to handle (followLink).
    virtual bool startLoadoing(engine::WebView* view, const std::string& url);
    // The did-finish callback: the first finish of the start page slides the
    // screen up to (0, 0), cancels the time-out and sends the screen's
    // impression; any later finish does nothing.
    virtual void finishLoadoing(engine::WebView* view, const std::string& url);
    // No start page in time: the indicator goes, the message is shown and the
    // screen is removed at once.
    virtual void timeOut(float dt);

    virtual bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    virtual void onTouchEnded(engine::Touch* touch, engine::Event* event);
    // The back key, at any time: the close sound, a short wait, the slide down.
    virtual void onKeyReleased(engine::EventKeyboard::KeyCode key, engine::Event* event);

    // Leaving the stage by any way (its opener going too) ends its work and
    // removes the indicator it still owes.
    void onExit() override;

    const std::string& getStartUrl() const { return startUrl; }
    // Whether the start page has finished loading once.
    bool isStartPageShown() const { return startPageShown; }
    bool isClosing() const { return closing; }
    // Whether this screen still owes the host a removeLoading.
    bool isIndicatorShown() const { return indicatorShown; }

    // `text` cut at every character of `separators`: the pieces in order,
    // empty ones kept, at least one; no separators give the whole text.
    static engine::ValueList split(const std::string& text, const std::string& separators);
    // The parameters of a tapped link: its query (the whole link without
    // "?") cut at "&", each part at "="; a part of two or more pieces sets
    // its first piece to its second, later keys winning; nothing decoded.
    static engine::ValueDict clickParameters(const std::string& url);

protected:
    WebScreenLayer();

    // The scheme's creation with `url` as the page; always true once the
    // view itself is set up.
    bool initWebScreen(const std::string& url);

    // Whether `url` as a whole is the screen's close signal.
    virtual bool isCloseSignal(const std::string& url) const = 0;
    // A link of the shown page other than the start page and the close
    // signal; answers should-start.
    virtual bool followLink(const std::string& url) = 0;
    // After the first finish of the start page (the impression report).
    virtual void onStartPageShown() {}

    // The close sound, then after `delay` the slide down and the removal.
    // The running moves stop first and the indicator goes. Once only.
    void closeScreen(float delay);

    // A fire-and-forget request: nobody hears its answer.
    static void sendReport(const std::string& url, engine::network::HttpRequest::Type method,
                           const std::string& body = "");
    // The value of a link's "url" parameter to the host's browser, when it is
    // a plain web address; anything else opens nothing.
    static void openInBrowser(const engine::ValueDict& parameters);

private:
    void addListeners();
    void removeIndicator();
    void stopEverything();

    std::string startUrl;
    bool startPageShown = false;
    bool closing = false;
    bool indicatorShown = false;
};
