/*
 * Exercises loading, navigation and address resolution of a web view. Most tests use a local HTTPS
 * server and advance the director frame by frame, because a load does its work on later frames and
 * reports through callbacks. The fixture collects those callbacks in lists, which tests wait on
 * and then compare with the view's log. Two tests swap in a scripted transport to choose when and
 * in what order answers arrive. The last test needs neither, since resolving a link is a pure
 * function of two strings.
 */
#include "engine/ui/web_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/core/director.h"
#include "engine/network/http_client.h"
#include "engine/network/scripted_transport.h"
#include "tests/engine/https_fixture.h"

using engine::Director;
using engine::RefPtr;
using engine::WebView;
using engine::network::HttpClient;
using engine::network::ScriptedTransport;
using Kind = WebView::LogEntry::Kind;

namespace {

class WebViewTest : public engine::test::HttpsTest {
protected:
    void SetUp() override {
        HttpsTest::SetUp();
        // A fatal failure in the base SetUp merely returns from that function, so without this
        // check the setup would go on with a server that may not be ready.
        if (HasFatalFailure()) return;
        server_.serveBody("/ad/feed", "<html>feed</html>", "text/html");
        server_.serveBody("/ad/article", "<html>article</html>", "text/html");
        // The query marks the address reached through the redirect, so it cannot be confused with
        // a direct load of the article.
        server_.get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/ad/article?from=moved", 302);
        });
        view_ = WebView::create();
        view_->setOnDidFinishLoading([this](WebView* view, const std::string& url) {
            EXPECT_EQ(view, view_.get());
            finished_.push_back(url);
            // The frame number is kept so that a test can show the callback did not run inside
            // loadURL.
            finishFrames_.push_back(Director::getInstance()->getTotalFrames());
        });
        view_->setOnDidFailLoading([this](WebView*, const std::string& url) { failed_.push_back(url); });
    }

    void TearDown() override {
        // The callbacks capture the fixture, so the view is let go while its lists still exist.
        view_.reset();
        // The observer belongs to the class, not to a view. Left in place, it would run in the
        // next test with references to locals that are gone.
        WebView::setObserver(nullptr);
        HttpsTest::TearDown();
    }

    std::vector<Kind> kinds() const {
        std::vector<Kind> out;
        for (const auto& e : view_->getLog()) out.push_back(e.kind);
        return out;
    }

    RefPtr<WebView> view_;
    std::vector<std::string> finished_, failed_;
    std::vector<unsigned> finishFrames_;
};

TEST_F(WebViewTest, DidFinishGetsTheAddressOnALaterFrame) {
    const std::string url = server_.url("/ad/feed");
    view_->setContentSize({960, 640});
    view_->setAnchorPoint({0, 0});
    view_->setPosition(0, -640);
    view_->loadURL(url);
    // Taken before any step, so a finish on this same frame would fail the comparison below.
    const unsigned loadFrame = Director::getInstance()->getTotalFrames();
    EXPECT_TRUE(finished_.empty());

    ASSERT_TRUE(stepUntil([&] { return !finished_.empty(); }));
    EXPECT_EQ(finished_, std::vector<std::string>{url});
    EXPECT_GT(finishFrames_[0], loadFrame);
    EXPECT_EQ(view_->getURL(), url);
    EXPECT_EQ(view_->getPageContent(), "<html>feed</html>");
    EXPECT_FALSE(view_->isLoading());
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::Started, Kind::Finished}));
    EXPECT_EQ(view_->getLog().back().status, 200);
    EXPECT_EQ(server_.requests().at(0).method, "GET");
    EXPECT_EQ(view_->getPosition().y, -640);  // still a node like any other
}

TEST_F(WebViewTest, ShouldStartRegisteredAfterLoadIsAskedAndCanStopIt) {
    const std::string url = server_.url("/ad/feed");
    std::vector<std::string> asked;
    view_->loadURL(url);
    // Set after loadURL on purpose: the question has to be asked when the load really starts, on a
    // later frame, and not inside the call.
    view_->setOnShouldStartLoading([&](WebView*, const std::string& u) {
        asked.push_back(u);
        return false;
    });
    // Nothing is expected to happen, so there is no event to wait for and a fixed number of frames
    // has to do.
    for (int i = 0; i < 20; ++i) step();

    EXPECT_EQ(asked, std::vector<std::string>{url});
    EXPECT_TRUE(finished_.empty());
    EXPECT_TRUE(failed_.empty());
    EXPECT_EQ(server_.requestCount(), 0u);
    EXPECT_EQ(view_->getURL(), "");
    // A refusal is one entry of its own: no start is logged before it and no failure after it.
    EXPECT_EQ(kinds(), std::vector<Kind>{Kind::Refused});
}

TEST_F(WebViewTest, NavigateAsksShouldStartLikeAFollowedLink) {
    std::vector<std::string> asked;
    view_->setOnShouldStartLoading([&](WebView*, const std::string& u) {
        asked.push_back(u);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; true lets the address load.
        return u.rfind("tappolino:", 0) != 0;  // the app's own links never load
    });
    view_->loadURL(server_.url("/ad/feed?feed_type=2"));
    ASSERT_TRUE(stepUntil([&] { return finished_.size() == 1; }));

    // Unlike loadURL, navigate has its answer at once: the callback has already run when it
    // returns, and a refusal leaves the current page as it was.
    EXPECT_FALSE(view_->navigate("tappolino://pubsub/closeKindelo"));
    EXPECT_EQ(asked.back(), "tappolino://pubsub/closeKindelo");
    EXPECT_EQ(view_->getURL(), server_.url("/ad/feed?feed_type=2"));

    // The last part of the page's path and its query are replaced, so /ad/feed?feed_type=2 leads
    // to /ad/article?id=5. The callback gets the full address.
    EXPECT_TRUE(view_->navigate("article?id=5"));  // relative to the page
    EXPECT_EQ(asked.back(), server_.url("/ad/article?id=5"));
    ASSERT_TRUE(stepUntil([&] { return finished_.size() == 2; }));
    EXPECT_EQ(finished_[1], server_.url("/ad/article?id=5"));
    EXPECT_EQ(view_->getPageContent(), "<html>article</html>");
    EXPECT_EQ(view_->getLog().back().source, WebView::Source::User);

    EXPECT_TRUE(view_->canGoBack());
    view_->goBack();
    ASSERT_TRUE(stepUntil([&] { return finished_.size() == 3; }));
    EXPECT_EQ(finished_[2], server_.url("/ad/feed?feed_type=2"));
    // The three questions are the first load, the refused link and the article.
    EXPECT_EQ(asked.size(), 3u);  // going back asks nothing
}

TEST_F(WebViewTest, RedirectIsANavigationOfItsOwn) {
    std::vector<std::string> asked;
    view_->setOnShouldStartLoading([&](WebView*, const std::string& u) {
        asked.push_back(u);
        return true;
    });
    view_->loadURL(server_.url("/moved"));
    ASSERT_TRUE(stepUntil([&] { return !finished_.empty(); }));
    // Both the address asked for and the redirect's target pass through the callback, while the
    // finish is reported once, for the target.
    EXPECT_EQ(asked, (std::vector<std::string>{server_.url("/moved"), server_.url("/ad/article?from=moved")}));
    EXPECT_EQ(finished_, std::vector<std::string>{server_.url("/ad/article?from=moved")});
}

TEST_F(WebViewTest, ARedirectFromHttpsToPlainHttpIsRefusedWithoutAsking) {
    server_.get("/to-plain", [](const httplib::Request&, httplib::Response& res) {
        // Nothing needs to listen at this address, because the redirect is refused before a
        // connection is tried.
        res.set_redirect("http://127.0.0.1:1/ad/article", 302);
    });
    std::vector<std::string> asked;
    view_->setOnShouldStartLoading([&](WebView*, const std::string& u) {
        asked.push_back(u);
        return true;
    });
    const std::string url = server_.url("/to-plain");
    view_->loadURL(url);
    ASSERT_TRUE(stepUntil([&] { return !failed_.empty(); }));
    EXPECT_EQ(asked, std::vector<std::string>{url});
    // The failure names the address that was loaded, and the refused target appears just in the
    // log's error text.
    EXPECT_EQ(failed_, std::vector<std::string>{url});
    EXPECT_TRUE(finished_.empty());
    ASSERT_EQ(kinds(), (std::vector<Kind>{Kind::Started, Kind::Failed}));
    EXPECT_EQ(view_->getLog().back().status, 302);
    EXPECT_EQ(view_->getLog().back().error,
              "refused a redirect from https to plain http: http://127.0.0.1:1/ad/article");
}

TEST_F(WebViewTest, FailedLoadsCallDidFail) {
    server_.setFaults("/cut", test_support::ServerFaults{.cutMidBody = true});
    server_.serveBody("/cut", std::string(10000, 'x'), "text/html");
    // A page the server does not have, a body cut short, a scheme that cannot be fetched and an
    // empty address. The last two must also fail through the callback, with the address exactly as
    // given.
    const std::string cases[] = {server_.url("/missing"), server_.url("/cut"), "tappolino://pubsub/x", ""};
    for (const std::string& url : cases) {
        SCOPED_TRACE(url);
        // Emptied each round, or the wait below would end at once on the previous failure.
        failed_.clear();
        view_->loadURL(url);
        ASSERT_TRUE(stepUntil([&] { return !failed_.empty(); }));
        EXPECT_EQ(failed_, std::vector<std::string>{url});
        EXPECT_EQ(view_->getLog().back().kind, Kind::Failed);
        EXPECT_FALSE(view_->getLog().back().error.empty());
    }
    EXPECT_TRUE(finished_.empty());
    // Entry 0 is the start of the first load and entry 1 its failure, which keeps the server's
    // status.
    EXPECT_EQ(view_->getLog()[1].status, 404);
}

TEST_F(WebViewTest, AViewGoneBeforeItsPageArrivesHearsNothing) {
    // This transport holds each request until the test answers it, which leaves time to drop the
    // view in between.
    auto scripted = std::make_shared<ScriptedTransport>();
    HttpClient::setTransport(scripted);
    int calls = 0;
    {
        RefPtr<WebView> doomed = WebView::create();
        doomed->setOnDidFinishLoading([&](WebView*, const std::string&) { ++calls; });
        doomed->setOnDidFailLoading([&](WebView*, const std::string&) { ++calls; });
        doomed->loadURL("https://api.test/page");
        // One frame hands the request to the transport, so it is under way when the view goes.
        step();
        ASSERT_EQ(scripted->requestCount(), 1u);
        EXPECT_EQ(scripted->requests()[0].tag, "WebView");
    }
    step();  // the autorelease pool lets go of it
    // The request outlives its view and still accepts an answer; what must not happen is a call
    // into the destroyed view.
    ASSERT_TRUE(scripted->answer(0, ScriptedTransport::Answer::ok("<html/>")));
    for (int i = 0; i < 3; ++i) step();
    EXPECT_EQ(calls, 0);
}

TEST_F(WebViewTest, ANewerLoadSupersedesAnOlderOne) {
    auto scripted = std::make_shared<ScriptedTransport>();
    HttpClient::setTransport(scripted);
    view_->loadURL("https://api.test/first");
    // The first request has to leave before the second load begins, or there would be no older
    // answer to ignore.
    step();
    view_->loadURL("https://api.test/second");
    step();
    ASSERT_EQ(scripted->requestCount(), 2u);
    // The newer page is answered first, so the stale answer comes last and would overwrite it if
    // the view simply took the latest arrival.
    scripted->answer(1, ScriptedTransport::Answer::ok("second"));
    scripted->answer(0, ScriptedTransport::Answer::ok("first"));
    for (int i = 0; i < 3; ++i) step();
    EXPECT_EQ(finished_, std::vector<std::string>{"https://api.test/second"});
    EXPECT_EQ(view_->getPageContent(), "second");
}

TEST_F(WebViewTest, TheObserverSeesEveryViewsPages) {
    std::vector<std::pair<Kind, std::string>> seen;
    WebView::setObserver([&](WebView*, const WebView::LogEntry& e) { seen.emplace_back(e.kind, e.url); });
    view_->loadURL(server_.url("/ad/feed"));
    ASSERT_TRUE(stepUntil([&] { return !finished_.empty(); }));
    // One page gives two entries, a start and a finish.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], std::make_pair(Kind::Finished, server_.url("/ad/feed")));
}

TEST(WebViewUrl, LinksResolveAgainstThePage) {
    // The base has a port, three folders, a query and a fragment, so each kind of link shows which
    // parts it keeps. "../ping" drops kindelo and climbs from ad to v2; climbing past the root
    // stops there. "?feed_type=3" keeps the path but loses the fragment, "#end" keeps the query
    // too, and an empty link gives the base back with its fragment.
    const std::string base = "https://h.test:8443/api/v2/ad/kindelo?feed_type=2&x=1#top";
    const std::pair<std::string, std::string> cases[] = {
        {"https://other.test/a", "https://other.test/a"},
        {"tappolino://pubsub/closeKindelo", "tappolino://pubsub/closeKindelo"},
        {"//cdn.test/p.png", "https://cdn.test/p.png"},
        {"/prizes/abc", "https://h.test:8443/prizes/abc"},
        {"webview?y=2", "https://h.test:8443/api/v2/ad/webview?y=2"},
        {"../ping", "https://h.test:8443/api/v2/ping"},
        {"./../../../../../x", "https://h.test:8443/x"},
        {"?feed_type=3", "https://h.test:8443/api/v2/ad/kindelo?feed_type=3"},
        {"#end", "https://h.test:8443/api/v2/ad/kindelo?feed_type=2&x=1#end"},
        {"", base},
    };
    for (const auto& [link, expected] : cases) {
        EXPECT_EQ(WebView::resolveURL(base, link), expected) << link;
    }
    // A base without a path has no folder to resolve against, so the slash after the host must be
    // added.
    EXPECT_EQ(WebView::resolveURL("https://h.test", "a/b"), "https://h.test/a/b");
}

}  // namespace
