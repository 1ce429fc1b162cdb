// The news feed, the recommended apps and the prize page against the local
// API server: hidden loading and the one slide up, what each link of their
// pages does, the time-out, the back key, the host's busy indicator on every
// way out, and the touches they take from what lies beneath.
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/gl_view.h"
#include "net/base_request.h"
#include "screens/children/screen_factories.h"
#include "screens/parents/kindelo_layer.h"
#include "screens/parents/parents_screen_factories.h"
#include "screens/parents/prize_web_layer.h"
#include "screens/parents/recommend_app_layer.h"
#include "tests/host/web_screen_fixture.h"
#include "tests/support/test_https_server.h"
#include "tools/api-server/web_pages.h"

namespace web_screen_test {
namespace {

using engine::RefPtr;
using engine::Vec2;
using ::testing::ElementsAre;
using Kind = engine::WebView::LogEntry::Kind;

// Opens the three web-view screens under one opener layer and checks them in two parameterised
// suites: behaviour they share runs once per screen, and what a link does runs once per row of a
// table. A test adds a screen, steps frames until the view's log shows the page finished, then
// steps time past the slide. Results are read from the server's call record, the host calls
// gathered in takenCalls and the shown message boxes. Requests are answered later than they are
// sent, so the tests settle before they read the server's record. The address and query helpers
// are checked at the end without a server or a window.
enum class Screen { Feed, Apps, Prize };

// The names also become test name suffixes, so they must stay distinct and hold only letters,
// digits or underscores.
const char* screenName(Screen s) {
    switch (s) {
        case Screen::Feed: return "feed";
        case Screen::Apps: return "apps";
        case Screen::Prize: return "prize";
    }
    return "";
}

// GoogleTest finds this by argument-dependent lookup and prints "feed" for a parameter instead of
// its number.
void PrintTo(Screen s, std::ostream* os) { *os << screenName(s); }

// Holds what differs between the screens, such as how one is made and which paths it calls, so
// that the test bodies can stay the same for all three.
class WebScreensTest : public WebScreenTest {
protected:
    // Opens the screen as its opener would: added at z 6000, not moved.
    // `page` is the feed type for the feed, the prize digest for the prize page.
    WebScreenLayer* open(Screen s, const std::string& page = "") {
        WebScreenLayer* screen = nullptr;
        switch (s) {
            case Screen::Feed: {
                auto* feed = new KindeloLayer();
                // An empty page means feed type 2. Other text must start with a number, since
                // std::stoi throws when it finds none.
                EXPECT_TRUE(feed->initKindeloLayer(page.empty() ? 2 : std::stoi(page)));
                // Hands the creating reference to the autorelease pool; from then on the opener's
                // reference keeps the screen alive.
                feed->autorelease();
                screen = feed;
                break;
            }
            case Screen::Apps:
                // The factory returns a more general type. A failed cast gives null, which is not
                // added to the opener and is left for the caller to check.
                screen = dynamic_cast<WebScreenLayer*>(screen_factories::createRecommendedApps());
                break;
            case Screen::Prize:
                screen = PrizeWebLayer::createPrizeWebLayer(prizeUrl(page.empty() ? "abc123" : page));
                break;
        }
        if (screen) opener->addChild(screen, 6000, 2671);
        return screen;
    }
    std::string prizeUrl(const std::string& digest) const { return server.origin() + "/prizes/" + digest; }

    // Opened and slid up.
    RefPtr<WebScreenLayer> openShown(Screen s, const std::string& page = "") {
        // This reference keeps the screen readable after the opener has let it go, so tests can
        // still ask for its parent and position.
        RefPtr<WebScreenLayer> screen(open(s, page));
        EXPECT_TRUE(screen);
        // An ASSERT cannot be used in a function that returns a value, so null goes back and the
        // caller asserts on it.
        if (!screen) return screen;
        EXPECT_TRUE(stepUntil([&] { return screen->isStartPageShown(); }));
        // The start page counts as shown from its first finish, while the screen still waits below
        // the window. 0.8 s covers the 0.5 s wait and the slide.
        TestDriver::stepSeconds(0.8f);
        EXPECT_EQ(screen->getPosition(), Vec2(0, 0));
        return screen;
    }

    // The reports (every call under the API root but the two pages) after
    // the call of `sequence`.
    std::vector<api_server::ApiCall> reportsSince(uint64_t sequence) const {
        // A sequence of 0 gives the reports since the server started. Prize pages lie outside
        // /api/v2/, so the prefix check already drops them and only the feed and apps pages need
        // naming.
        std::vector<api_server::ApiCall> out;
        for (auto& call : server.callsSince(sequence)) {
            if (call.path.rfind("/api/v2/", 0) != 0) continue;
            if (call.path == "/api/v2/ad/kindelo" || call.path == "/api/v2/ad/webview") continue;
            out.push_back(call);
        }
        return out;
    }

    // Relative to the API root, because callsTo puts the root in front. The prize page sends no
    // impression, and its empty path tells callers to skip that check.
    std::string impressionPath(Screen s) const {
        switch (s) {
            case Screen::Feed: return "/ad/feed/impression";
            case Screen::Apps: return "/ad/impression";
            case Screen::Prize: return "";
        }
        return "";
    }
    // A full path, unlike impressionPath, since the server's faults are set by full path. For the
    // prize page it is the part that comes before any digest.
    std::string pagePath(Screen s) const {
        switch (s) {
            case Screen::Feed: return "/api/v2/ad/kindelo";
            case Screen::Apps: return "/api/v2/ad/webview";
            case Screen::Prize: return "/prizes/";
        }
        return "";
    }
};

TEST_F(WebScreensTest, FactoriesGiveTheScreens) {
    RefPtr<engine::Node> apps(screen_factories::createRecommendedApps());
    auto* recommended = dynamic_cast<RecommendAppLayer*>(apps.get());
    ASSERT_NE(recommended, nullptr);
    EXPECT_EQ(recommended->getStartUrl(), RecommendAppLayer::pageAddress());
    // rfind from position 0 is a prefix test: it fixes the root, the path and the first parameter,
    // and leaves the rest of the query open.
    EXPECT_EQ(recommended->getStartUrl().rfind(server.apiRoot() + "/ad/webview?platform=android", 0), 0u);

    RefPtr<engine::Node> prize(parents_screens::createPrizeWeb(prizeUrl("abc123")));
    auto* prizePage = dynamic_cast<PrizeWebLayer*>(prize.get());
    ASSERT_NE(prizePage, nullptr);
    EXPECT_EQ(prizePage->getStartUrl(), prizeUrl("abc123"));
    EXPECT_FALSE(prizePage->isFinished());

    EXPECT_EQ(KindeloLayer::pageAddress(3).rfind(server.apiRoot() + "/ad/kindelo?feed_type=3&platform=android", 0), 0u);
    EXPECT_NE(KindeloLayer::pageAddress(3).find("format=html"), std::string::npos);
}

// A class of its own because a suite has one parameter type: the screens here, the link rows in
// Links.
class EachScreen : public WebScreensTest, public ::testing::WithParamInterface<Screen> {};

// The suffix comes from screenName, so a run reads for example
// Screens/EachScreen.CoverATabletWindow/feed.
INSTANTIATE_TEST_SUITE_P(Screens, EachScreen, ::testing::Values(Screen::Feed, Screen::Apps, Screen::Prize),
                         [](const ::testing::TestParamInfo<Screen>& info) { return std::string(screenName(info.param)); });

// Loads below the window with the indicator shown; the first finish of the
// start page slides it up to (0, 0) after 0.5 s, removes the indicator after
// the slide and sends the impression; the page loading its own address again
// moves nothing and reports nothing more.
TEST_P(EachScreen, SlidesUpOnceOnTheFirstFinishOfItsStartPage) {
    const Screen s = GetParam();
    RefPtr<WebScreenLayer> screen(open(s));
    ASSERT_TRUE(screen);
    // Checked before any frame is stepped: the screen must be below the window from the start, or
    // it would be seen while it loads.
    EXPECT_EQ(screen->getPosition(), Vec2(0, -win.height));
    EXPECT_EQ(screen->getContentSize(), win);
    EXPECT_EQ(screen->getAnchorPoint(), Vec2(0, 0));
    // countHostCalls counts over everything gathered since takenCalls was last cleared, so the
    // numbers in this test are running totals, not new calls.
    EXPECT_EQ(countHostCalls("showLoading()"), 1u);

    ASSERT_TRUE(waitForFinishes(screen.get(), 1));
    EXPECT_TRUE(screen->isStartPageShown());
    // 0.4 s is still inside the 0.5 s wait. The next 0.4 s make it 0.8 s, by which time the slide
    // has ended and the indicator is gone.
    TestDriver::stepSeconds(0.4f);
    EXPECT_EQ(screen->getPosition(), Vec2(0, -win.height));  // still waiting
    EXPECT_EQ(countHostCalls("removeLoading()"), 0u);
    TestDriver::stepSeconds(0.4f);
    EXPECT_EQ(screen->getPosition(), Vec2(0, 0));
    EXPECT_EQ(countHostCalls("removeLoading()"), 1u);
    ASSERT_TRUE(settle());
    const std::string impression = impressionPath(s);
    if (!impression.empty()) {
        auto calls = callsTo(impression);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].method, "POST");
        EXPECT_EQ(calls[0].query.at("format"), "json");
    }

    const std::string self = linkOnPage(screen.get(), "このページ");
    EXPECT_EQ(self, screen->getStartUrl());
    // Taken before the reload, so that reportsSince leaves out the impression already sent.
    const uint64_t before = server.lastSequence();
    EXPECT_TRUE(screen->navigate(self));
    // waitForFinishes counts over the view's whole log, so the reload is finish number two, not
    // one.
    ASSERT_TRUE(waitForFinishes(screen.get(), 2));
    // A second slide or report would need the same 0.5 s wait first; a full second gives it time
    // to show.
    TestDriver::stepSeconds(1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(screen->getPosition(), Vec2(0, 0));
    EXPECT_EQ(countHostCalls("removeLoading()"), 1u);
    EXPECT_TRUE(reportsSince(before).empty());
    if (!impression.empty()) {
        EXPECT_EQ(callsTo(impression).size(), 1u);
    }

    // Shown, it no longer times out.
    TestDriver::stepSeconds(WebScreenLayer::kTimeOutSeconds);
    // The whole time-out passes once more with the screen shown. A timer left running after the
    // first finish would bring up the message here.
    EXPECT_TRUE(engine::getShownMessageBoxes().empty());
    EXPECT_EQ(screen->getParent(), opener.get());
}

// On a tablet window the screens cover that window: below it while loading,
// on it once shown.
TEST_P(EachScreen, CoverATabletWindow) {
    // The tablet window must be in place before the screen is opened, since its size and its place
    // below the window are checked straight after. The fixture's win still holds the phone size,
    // hence the local one.
    host->setTablet(true);
    host->setUiResRoot("tablet/");
    engine::GLView* view = engine::GLView::create("web-screens-tablet");
    view->setFrameSize(2048, 1536);
    view->setDesignResolutionSize(2048, 1536, engine::ResolutionPolicy::EXACT_FIT);
    engine::Director::getInstance()->setOpenGLView(view);
    const engine::Size tablet(2048, 1536);
    RefPtr<WebScreenLayer> screen(open(GetParam()));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->getContentSize(), tablet);
    EXPECT_EQ(screen->getPosition(), Vec2(0, -tablet.height));
    ASSERT_TRUE(waitForFinishes(screen.get(), 1));
    TestDriver::stepSeconds(0.8f);
    EXPECT_EQ(screen->getPosition(), Vec2(0, 0));
    TestDriver::pressBack();
    // The 0.2 s wait and the 0.2 s slide end at 0.4 s, so after 0.45 s the screen lies one tablet
    // height down, at y = -1536.
    TestDriver::stepSeconds(0.45f);
    EXPECT_EQ(screen->getPosition(), Vec2(0, -tablet.height));
}

// A start page that never comes: after 30 s the indicator goes, the message
// is shown and the screen is removed at once; the opener held the only
// reference.
TEST_P(EachScreen, AStalledStartPageTimesOut) {
    const Screen s = GetParam();
    test_support::ServerFaults stall;
    // 60 s is twice the screen's time-out, so the answer cannot arrive first.
    stall.stallBeforeMs = 60000;
    server.setFaults(stall, pagePath(s));
    // No reference is kept here, since one would keep the screen alive after its removal. The test
    // follows it through the opener's child count instead.
    ASSERT_NE(open(s), nullptr);
    TestDriver::stepFrames(2);

    // 29.9 s must change nothing; the 0.2 s after that cross the 30 s limit.
    TestDriver::stepSeconds(WebScreenLayer::kTimeOutSeconds - 0.1f);
    EXPECT_EQ(opener->getChildrenCount(), 1u);
    EXPECT_TRUE(engine::getShownMessageBoxes().empty());
    TestDriver::stepSeconds(0.2f);
    EXPECT_EQ(opener->getChildrenCount(), 0u);
    EXPECT_THAT(engine::getShownMessageBoxes(),
                ElementsAre(engine::ShownMessageBox{"", WebScreenLayer::kTimeOutMessage}));
    EXPECT_EQ(countHostCalls("removeLoading()"), 1u);
}

// Every way out removes the host's indicator exactly once, before or after
// the page has shown, and stops the slide up that may be running.
TEST_P(EachScreen, EveryWayOutRemovesTheIndicatorOnce) {
    const Screen s = GetParam();
    enum class When { Loading, SlidingIn, Shown };
    enum class How { BackKey, CloseSignal, OpenerGoes };
    struct Case {
        const char* name;
        When when;
        How how;
        float removedAfter;  // seconds until the screen has left its opener
    };
    // The back key takes 0.2 s of waiting and 0.2 s of sliding, so 0.45 s is enough. A close
    // signal has 0.25 s, which leaves no room for that wait. When the opener drops its children
    // the screen has left at once.
    const Case cases[] = {
        {"back key while loading", When::Loading, How::BackKey, 0.45f},
        {"back key during the slide-in", When::SlidingIn, How::BackKey, 0.45f},
        {"back key when shown", When::Shown, How::BackKey, 0.45f},
        {"close signal while loading", When::Loading, How::CloseSignal, 0.25f},
        {"close signal during the slide-in", When::SlidingIn, How::CloseSignal, 0.25f},
        {"close signal when shown", When::Shown, How::CloseSignal, 0.25f},
        {"the opener goes while loading", When::Loading, How::OpenerGoes, 0},
    };
    // The feed and the apps page each have a close link under the app's own scheme. The prize page
    // is closed by its home page address instead.
    const std::string close = s == Screen::Feed   ? closeLink(KindeloLayer::kCloseLink)
                              : s == Screen::Apps ? closeLink(RecommendAppLayer::kCloseLink)
                                                  : homePage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one server and one opener, so counts and faults left by the case before
        // must go first.
        takenCalls.clear();
        server.clearFaults();
        if (c.when == When::Loading) {
            test_support::ServerFaults stall;
            stall.stallBeforeMs = 60000;
            server.setFaults(stall, pagePath(s));
        }
        RefPtr<WebScreenLayer> screen(open(s));
        ASSERT_TRUE(screen);
        if (c.when == When::Loading) {
            TestDriver::stepFrames(2);
        } else {
            ASSERT_TRUE(waitForFinishes(screen.get(), 1));
            // 0.3 s is still inside the 0.5 s wait, so the way out meets a slide up that is due
            // but has not moved the screen. 0.8 s is past its end.
            TestDriver::stepSeconds(c.when == When::SlidingIn ? 0.3f : 0.8f);
        }
        const float y = screen->getPosition().y;
        switch (c.how) {
            case How::BackKey: TestDriver::pressBack(); break;
            // navigate returns false because the screen takes the address as a signal and the view
            // does not load it.
            case How::CloseSignal: EXPECT_FALSE(screen->navigate(close)); break;
            case How::OpenerGoes: opener->removeAllChildrenWithCleanup(true); break;
        }
        // Read before any time is stepped: the indicator goes at the start of the way out, not
        // after the slide down. For a shown page the one call came earlier, and leaving must not
        // add another.
        EXPECT_EQ(countHostCalls("removeLoading()"), 1u);
        TestDriver::stepSeconds(c.removedAfter);
        EXPECT_EQ(screen->getParent(), nullptr);
        EXPECT_LE(screen->getPosition().y, y);  // never up again on its way out
        // Long enough for a slide up that was not stopped to run and to remove the indicator a
        // second time.
        TestDriver::stepSeconds(1);
        EXPECT_EQ(countHostCalls("removeLoading()"), 1u);
        EXPECT_EQ(countHostCalls("showLoading()"), 1u);
        EXPECT_TRUE(engine::getShownMessageBoxes().empty());
        // Lets go of the test's reference, so that destroying the screen is covered by the count
        // as well.
        screen.reset();
        EXPECT_EQ(countHostCalls("removeLoading()"), 1u);
    }
}

// The back key waits 0.2 s, then the screen moves down by the window height
// in 0.2 s and is removed.
TEST_P(EachScreen, BackKeySlidesTheShownPageOutAfterAWait) {
    RefPtr<WebScreenLayer> screen = openShown(GetParam());
    ASSERT_TRUE(screen);
    TestDriver::pressBack();
    // The three steps look at 0.15 s, inside the wait; at 0.3 s, halfway down and still in the
    // opener; and at 0.45 s, after the removal.
    TestDriver::stepSeconds(0.15f);
    EXPECT_EQ(screen->getPosition(), Vec2(0, 0));
    TestDriver::stepSeconds(0.15f);
    EXPECT_LT(screen->getPosition().y, 0);
    EXPECT_EQ(screen->getParent(), opener.get());
    TestDriver::stepSeconds(0.15f);
    EXPECT_EQ(screen->getParent(), nullptr);
    EXPECT_EQ(screen->getPosition(), Vec2(0, -win.height));
}

// A start page that redirects is not a tapped link: the redirect's target is
// refused without a report or a browser, and the page times out.
TEST_P(EachScreen, ARedirectingStartPageReportsNothingAndTimesOut) {
    const Screen s = GetParam();
    // The feed and the prize page have a redirecting variant chosen by feed type or digest. The
    // apps page has no such choice, so its path gets a handler here that answers with a redirect
    // to a click address.
    if (s == Screen::Apps) {
        server.http().get("/api/v2/ad/webview", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(server.origin() + "/apps/click?adId=12&url=" + server.origin() + "/apps/12", 302);
        });
    }
    // For the apps screen this value is the prize one, which does no harm because open ignores
    // page there.
    const std::string page = s == Screen::Feed ? std::to_string(api_server::kRedirectingFeedType)
                                               : std::string(api_server::kRedirectingPrizePrefix) + "abc123";
    RefPtr<WebScreenLayer> screen(open(s, page));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(stepUntil([&] {
        for (const auto& e : screen->getLog())
            if (e.kind == Kind::Refused) return true;
        return false;
    }));
    ASSERT_TRUE(settle());
    // The source tells this refusal from that of a tapped link, which would have been reported.
    EXPECT_EQ(screen->getLog().back().source, engine::WebView::Source::Redirect);
    // Counting from 0 takes in the whole life of the server, so an impression would be found as
    // well as a click.
    EXPECT_TRUE(reportsSince(0).empty());
    EXPECT_FALSE(screen->isStartPageShown());
    TestDriver::stepSeconds(WebScreenLayer::kTimeOutSeconds);
    EXPECT_EQ(screen->getParent(), nullptr);
    EXPECT_EQ(engine::getShownMessageBoxes().size(), 1u);
    takeHostCalls();
    EXPECT_TRUE(hostCallsNamed("openBrowser").empty());
    EXPECT_EQ(countHostCalls("removeLoading()"), 1u);
}

// From the moment it is added, also while it waits below the window, every
// touch is the screen's; after its removal the screens beneath get them again.
TEST_P(EachScreen, TakesEveryTouchUntilItIsGone) {
    std::vector<std::string> heard;
    // Set up before the screen is opened, so the screen has to win the touches from something that
    // was listening first.
    listenBelowTheScreen(heard);
    RefPtr<WebScreenLayer> screen(open(GetParam()));
    ASSERT_TRUE(screen);
    // The screen is still one window height below, so neither point lies on it. It must take
    // touches wherever they fall, near the corner as well as in the middle.
    TestDriver::tap(Vec2(win.width / 2, win.height / 2));
    TestDriver::tap(Vec2(10, 10));
    EXPECT_TRUE(heard.empty());
    TestDriver::pressBack();
    TestDriver::stepSeconds(0.5f);
    ASSERT_EQ(screen->getParent(), nullptr);
    // Also shows that the listener works: without this, an empty list above could mean that
    // nothing was listening.
    TestDriver::tap(Vec2(win.width / 2, win.height / 2));
    EXPECT_FALSE(heard.empty());
}

// What a link of the shown page does: the close signal, the start page, an
// article or app (reported; the browser only for a plain web address), the
// home page and the terms page.
struct LinkCase {
    // Used as the test's name suffix, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    Screen screen;
    std::string page;  // feed type or prize digest; empty: the usual one
    // The link: a text on the page, or else one of the fixture's addresses.
    std::string linkText;
    // Names an address that is known only once the fixture runs. None means that the link is
    // looked up on the page by linkText.
    enum class Fixed { None, Close, Start, Home, HomeWithoutSlash, Terms } fixed = Fixed::None;
    // The value navigate must return: true when the view itself loads the link, false when the
    // screen deals with it or refuses it.
    bool loads = false;
    bool closes = false;
    std::string reportPath;  // the one report's decoded path; empty: no report
    std::string browser;     // the address handed to the browser, "<origin>" replaced; empty: none
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class Links : public WebScreensTest, public ::testing::WithParamInterface<LinkCase> {};

// The rows are built when the tests are registered, before a fixture has started its server. That
// is why they hold "<origin>" and Fixed values in place of real addresses.
std::vector<LinkCase> linkCases() {
    using F = LinkCase::Fixed;
    const std::string click = "/api/v2/ad/feed/click/1";
    const std::string oddFeed = std::to_string(api_server::kOddLinksFeedType);
    // As an example, feed_article is not loaded and does not close the screen: it sends one report
    // to click/1 and hands /news/201 to the browser. feed_file sends the same report, but its
    // address is no web address, so the browser gets nothing. Report paths are written decoded:
    // the id in apps_id_with_dots travels as 12%2F..%2Fx and is compared as 12/../x.
    return {
        {"feed_close", Screen::Feed, "", "", F::Close, false, true, "", ""},
        {"feed_start", Screen::Feed, "", "", F::Start, true, false, "", ""},
        {"feed_article", Screen::Feed, "", "くらしの記事 1", F::None, false, false, click, "<origin>/news/201"},
        {"feed_home", Screen::Feed, "", "", F::Home, false, false, click, ""},
        {"feed_terms", Screen::Feed, "", "", F::Terms, false, false, click, ""},
        {"feed_javascript", Screen::Feed, oddFeed, "url=javascript:alert(1)", F::None, false, false, click, ""},
        {"feed_intent", Screen::Feed, oddFeed, "url=intent://scan/#Intent;scheme=zxing;end", F::None, false, false,
         click, ""},
        {"feed_file", Screen::Feed, oddFeed, "url=file:///etc/passwd", F::None, false, false, click, ""},
        {"feed_relative", Screen::Feed, oddFeed, "url=abc", F::None, false, false, click, ""},
        {"feed_empty_url", Screen::Feed, oddFeed, "url=", F::None, false, false, click, ""},
        {"feed_no_url", Screen::Feed, oddFeed, "no url", F::None, false, false, click, ""},
        {"apps_close", Screen::Apps, "", "", F::Close, false, true, "", ""},
        {"apps_start", Screen::Apps, "", "", F::Start, true, false, "", ""},
        {"apps_app", Screen::Apps, "", "アプリ 11", F::None, false, false, "/api/v2/ad/click/11", "<origin>/apps/11"},
        {"apps_id_with_dots", Screen::Apps, "", "adId=12/../x", F::None, false, false, "/api/v2/ad/click/12/../x", ""},
        {"apps_id_with_question", Screen::Apps, "", "adId=12?x", F::None, false, false, "/api/v2/ad/click/12?x", ""},
        {"apps_no_id", Screen::Apps, "", "adId なし", F::None, false, false, "/api/v2/ad/click/", "<origin>/apps/15"},
        {"apps_home", Screen::Apps, "", "", F::Home, false, false, "/api/v2/ad/click/", ""},
        {"prize_home", Screen::Prize, "", "", F::Home, false, true, "", ""},
        {"prize_start", Screen::Prize, "", "", F::Start, true, false, "", ""},
        {"prize_terms", Screen::Prize, "", "応募規約", F::None, true, false, "", ""},
        {"prize_home_without_slash", Screen::Prize, "", "", F::HomeWithoutSlash, true, false, "", ""},
        {"prize_javascript", Screen::Prize, "", "javascript", F::None, false, false, "", ""},
        {"prize_file", Screen::Prize, "", "file", F::None, false, false, "", ""},
    };
}

INSTANTIATE_TEST_SUITE_P(EachLink, Links, ::testing::ValuesIn(linkCases()),
                         [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

TEST_P(Links, DoWhatTheirScreenSays) {
    const LinkCase& c = GetParam();
    RefPtr<WebScreenLayer> screen = openShown(c.screen, c.page);
    ASSERT_TRUE(screen);
    // The impression must have arrived before the sequence number is taken below, or it would
    // count as a report of the link.
    ASSERT_TRUE(settle());
    takenCalls.clear();
    // Clearing takenCalls drops what was gathered; this drops what the host has recorded since.
    host_test::takeCalls();

    std::string link;
    switch (c.fixed) {
        case LinkCase::Fixed::None: link = linkOnPage(screen.get(), c.linkText); break;
        case LinkCase::Fixed::Close:
            link = closeLink(c.screen == Screen::Feed ? KindeloLayer::kCloseLink : RecommendAppLayer::kCloseLink);
            break;
        case LinkCase::Fixed::Start: link = screen->getStartUrl(); break;
        case LinkCase::Fixed::Home: link = homePage(); break;
        case LinkCase::Fixed::HomeWithoutSlash: link = homePage().substr(0, homePage().size() - 1); break;
        case LinkCase::Fixed::Terms: link = buildSettings().termsPage; break;
    }
    // linkOnPage returns an empty string when the text is not found. Stopping here keeps a changed
    // page from passing as a link that does nothing.
    ASSERT_FALSE(link.empty()) << "no such link on the page";
    if (c.closes) {
        // The closing address was put together from the settings, so this checks that the page
        // really offers the same one.
        EXPECT_EQ(linkOnPage(screen.get(), c.screen == Screen::Prize ? "ホームへ" : "とじる"), link);
    }

    const uint64_t before = server.lastSequence();
    // Finishes are counted from the log, so the wait below asks for one more than there were,
    // however many pages loaded before.
    const size_t finishedBefore = [&] {
        size_t n = 0;
        for (const auto& e : screen->getLog()) n += e.kind == Kind::Finished;
        return n;
    }();
    EXPECT_EQ(screen->navigate(link), c.loads);
    // The home page sits on a loopback port where nothing listens, so no finish can be awaited.
    // That the load started is enough: without its last slash the address is no longer the close
    // signal.
    if (c.fixed == LinkCase::Fixed::HomeWithoutSlash) {
        EXPECT_EQ(screen->getLog().back().kind, Kind::Started);  // nothing answers there
        EXPECT_EQ(screen->getLog().back().url, link);
    } else if (c.loads) {
        EXPECT_TRUE(waitForFinishes(screen.get(), finishedBefore + 1));
        EXPECT_EQ(screen->getURL(), link);
    }
    ASSERT_TRUE(settle());

    const auto reports = reportsSince(before);
    if (c.reportPath.empty()) {
        // front() is evaluated only when the expectation has failed, which means that the list is
        // not empty.
        EXPECT_TRUE(reports.empty()) << reports.front().path;
    } else {
        // Stops the test unless there is exactly one report, because the lines below read the
        // first element.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].path, c.reportPath);
        EXPECT_EQ(reports[0].query.at("platform"), "android");
        EXPECT_EQ(reports[0].query.at("format"), "json");
        if (c.screen == Screen::Feed) {
            EXPECT_EQ(reports[0].method, "PUT");
            EXPECT_EQ(reports[0].body, "title=feed");
        } else {
            EXPECT_EQ(reports[0].method, "GET");
            EXPECT_EQ(reports[0].bodySize, 0u);
        }
    }

    takeHostCalls();
    std::string browser = c.browser;
    // 8 is the length of "<origin>".
    if (const size_t at = browser.find("<origin>"); at != std::string::npos) browser.replace(at, 8, server.origin());
    if (browser.empty()) {
        EXPECT_TRUE(hostCallsNamed("openBrowser").empty());
    } else {
        EXPECT_THAT(hostCallsNamed("openBrowser"), ElementsAre("openBrowser(\"" + browser + "\")"));
    }

    // Longer than the 0.25 s that a close signal needs, so a closing screen has left by now and
    // any other must still be in place.
    TestDriver::stepSeconds(0.3f);
    EXPECT_EQ(screen->getParent() == nullptr, c.closes);
    if (!c.closes) {
        EXPECT_EQ(screen->getPosition(), Vec2(0, 0));
    }
}

// The ad id is one path segment of the report, whatever it holds.
TEST(RecommendAppReport, TheAdIdIsEncodedAsOnePathSegment) {
    struct Case {
        std::string id, segment;
    };
    // A slash or a question mark left as it is would change the path or start the query early:
    // 12/../x must become 12%2F..%2Fx. The dots need no encoding.
    const Case cases[] = {
        {"12", "12"}, {"", ""}, {"12/../x", "12%2F..%2Fx"}, {"12?x", "12%3Fx"}, {"a b#c", "a%20b%23c"},
    };
    for (const Case& c : cases) {
        const std::string url = RecommendAppLayer::clickReportAddress(c.id);
        const std::string prefix = std::string(BaseRequest::hostPath()) + "/ad/click/";
        ASSERT_EQ(url.rfind(prefix, 0), 0u) << c.id;
        // A question mark in the id is sent as %3F, so the first plain one after the prefix ends
        // the segment and starts the query.
        EXPECT_EQ(url.substr(prefix.size(), url.find('?', prefix.size()) - prefix.size()), c.segment) << c.id;
        EXPECT_EQ(url.substr(url.find('?', prefix.size()) + 1), BaseRequest::defaultParams(true)) << c.id;
    }
}

TEST(WebScreenSplit, CutsAtEverySeparatorKeepingEmptyPieces) {
    struct Case {
        std::string text, separators;
        std::vector<std::string> pieces;
    };
    // The separators are a set of characters: "&=" cuts a=b&c at either one. A text with n of them
    // gives n + 1 pieces, so && gives three empty ones, and an empty text still gives one.
    const Case cases[] = {
        {"a&b&c", "&", {"a", "b", "c"}},
        {"", "&", {""}},
        {"a&", "&", {"a", ""}},
        {"&&", "&", {"", "", ""}},
        {"a=b&c", "&=", {"a", "b", "c"}},
        {"a&b", "", {"a&b"}},
        {"url=a=b", "=", {"url", "a", "b"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const auto& piece : WebScreenLayer::split(c.text, c.separators)) got.push_back(piece.asString());
        EXPECT_EQ(got, c.pieces) << "\"" << c.text << "\" at \"" << c.separators << "\"";
    }
}

TEST(WebScreenClickParameters, ReadTheLinksQueryUndecoded) {
    struct Case {
        std::string link;
        std::vector<std::pair<std::string, std::string>> parameters;
    };
    // The query starts after the first question mark, or at the start of a text without one, and
    // later question marks belong to the value. A piece without "=" is dropped, while url= keeps
    // an empty value. Of url=a=b only a remains, and of a repeated key the last value. The
    // expected pairs stand in key order, so id comes before url although the link has them the
    // other way round.
    const Case cases[] = {
        {"https://h/a?url=abc&id=1", {{"id", "1"}, {"url", "abc"}}},
        {"https://h/a?url=a=b", {{"url", "a"}}},
        {"https://h/a?url&id=2", {{"id", "2"}}},
        {"https://h/a?url=", {{"url", ""}}},
        {"url=abc", {{"url", "abc"}}},
        {"https://h/a?url=1&url=2", {{"url", "2"}}},
        {"https://h/a?url=x%26y?z", {{"url", "x%26y?z"}}},
        {"https://h/a", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& [key, value] : WebScreenLayer::clickParameters(c.link)) got.emplace_back(key, value.asString());
        EXPECT_EQ(got, c.parameters) << c.link;
    }
}

}  // namespace
}  // namespace web_screen_test
