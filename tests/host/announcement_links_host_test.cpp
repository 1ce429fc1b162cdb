// The announcement slides' links with the test host activity in a real JVM,
// against the local API server: what each link kind asks of the host (the
// browser, the loading indicator, the player) and what it opens.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/host/jvm_screen_fixture.h"
#include "tests/host/test_jvm.h"
#include "tests/screens/announcement_fixture.h"
#include "tests/support/phone_screen_test.h"

namespace announcement_test {
namespace {

// Opens the announcement slides over a cache that holds one announcement, taps the slide, answers
// the gate where one comes up, and compares what followed. The evidence comes from three sides:
// the calls recorded by the Java host, the screens and answers noted by the world, and the usage
// reports. Host calls are drained from the recorder into a list that grows, so a check can be
// repeated or polled, but the list has to be cleared between cases.
class AnnouncementLinksHostTest : public host_test::JvmPhoneScreenTest {
protected:
    void SetUp() override {
        JvmPhoneScreenTest::SetUp();
        // The world is set up on the host, so the base class goes first; TearDown undoes the two
        // in reverse.
        world.setUp(*host);
        AnnouncementWorld::attachQueue(scene);
    }
    void TearDown() override {
        world.tearDown();
        JvmPhoneScreenTest::TearDown();
    }

    // The host calls that the links make, in order.
    std::vector<std::string> linkCalls() {
        // Taking the calls empties the recorder, so matches are kept in the member: a showLoading
        // seen by one check is still there, ahead of its removeLoading, at the next.
        for (const std::string& call : host_test::takeCalls()) {
            for (const char* name : {"openBrowser(", "showLoading(", "removeLoading(", "playVideo("}) {
                if (call.rfind(name, 0) == 0) calls.push_back(call);
            }
        }
        return calls;
    }
    bool called(const std::string& prefix) {
        const auto now = linkCalls();
        return std::any_of(now.begin(), now.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    }

    // Types the product as two digits, tens first: 56 taps 5 then 6, and 8 would tap 0 then 8. A
    // missing gate fails the test but returns only from this helper, so the caller runs on.
    void passGate(engine::Node* layer) {
        auto* gate = dynamic_cast<CheckLayer*>(layer->getChildByTag(AnnouncementLayer::kGateTag));
        ASSERT_NE(gate, nullptr);
        const int product = gate->getAnswerProduct();
        TestDriver::tap(gate->getKey(product / 10));
        TestDriver::tap(gate->getKey(product % 10));
        TestDriver::stepSeconds(0.2f);
    }

    AnnouncementWorld world;
    std::vector<std::string> calls;
};

TEST_F(AnnouncementLinksHostTest, EveryLinkKind) {
    const std::string origin = world.server.origin();
    const std::string P = world.server.links().announcementScheme + "://";
    enum class Then { Nothing, Browser, List, Player, Prize, Opener };
    struct Case {
        const char* what;
        int id;
        bool gate;
        Then then;
        std::string expected;  // the host call or the screen opened
        bool clickReported;
    };
    // The two refusals stop at different points: the script link still brings up the gate and
    // reports a click once it is passed, while the bad digest gets neither. An empty expected
    // string goes with kinds whose branch below does not read it.
    const Case cases[] = {
        {"recommended apps", 1, false, Then::Opener, "", false},
        {"series, opened directly", 2, true, Then::List, "list 51 direct", true},
        {"series by url while android_url is a page", 8, true, Then::List, "list 52 direct", true},
        {"book", 3, false, Then::Player, "", false},
        {"prize", 5, true, Then::Prize, "prize " + origin + "/prizes/a1b2c3d4", false},
        {"outside page", 4, true, Then::Browser, "openBrowser(\"" + origin + "/pages/outside?from=android\")", true},
        {"script link refused", 6, true, Then::Nothing, "", true},
        {"digest that is no path part refused", 7, false, Then::Nothing, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.server.clearCalls();
        world.answers.clear();
        world.opened.clear();
        calls.clear();
        // Drops calls left over from the previous case's clean-up, which would otherwise count as
        // this link's.
        host_test::takeCalls();
        world.server.editCatalogue(
            [&](api_server::Catalogue& cat) { cat = api_server::Catalogue::sample(world.server.links()); });
        world.cacheOnly({c.id});
        AnnouncementLayer* layer = world.open(scene, c.id != 5);
        // Holds a reference because the opener link takes the layer out of its parent, and the
        // layer is still asked about afterwards.
        engine::RefPtr<AnnouncementLayer> watch(layer);
        AnnouncementWorld::tapSlide(layer, 0);
        EXPECT_EQ(layer->getChildByTag(AnnouncementLayer::kGateTag) != nullptr, c.gate);
        if (c.gate) passGate(layer);

        switch (c.then) {
        case Then::Opener:
            ASSERT_EQ(world.answers.size(), 1u);
            EXPECT_EQ(world.answers[0]["type"].asInt(), 0);
            EXPECT_EQ(watch->getParent(), nullptr);
            break;
        case Then::List:
            ASSERT_TRUE(AnnouncementWorld::stepUntil([&] { return !world.opened.empty(); }));
            EXPECT_EQ(world.opened, (std::vector<std::string>{c.expected}));
            EXPECT_EQ(linkCalls(), (std::vector<std::string>{"showLoading()", "removeLoading()"}));
            break;
        // The braces keep the two strings local; without them the later case labels would jump
        // past their initialisation, which C++ rejects.
        case Then::Player: {
            ASSERT_TRUE(AnnouncementWorld::stepUntil([&] { return called("playVideo("); }, std::chrono::seconds(30)));
            // The stored file is named by the hash of the absolute URL, so the catalogue's value
            // is resolved against the origin before it is hashed.
            const std::string video =
                api_server::absoluteUrl(world.server.catalogue().announcements.at(0).videoUrl, origin);
            const std::string play = linkCalls().back();
            EXPECT_EQ(play.rfind("playVideo(\"" + world.others + DownloadManager::urlMd5String(video) + "\", \"1101\", ", 0),
                      0u)
                << play;
            EXPECT_THAT(play, ::testing::HasSubstr(", \"" + P + "announce\", 0, "));
            EXPECT_THAT(play, ::testing::HasSubstr("\"" + origin + "/media/banners/7003.png\""));
            EXPECT_THAT(play, ::testing::EndsWith(", true, true)"));
            break;
        }
        case Then::Prize:
            EXPECT_EQ(world.opened, (std::vector<std::string>{c.expected}));
            break;
        case Then::Browser:
            EXPECT_EQ(linkCalls(), (std::vector<std::string>{c.expected}));
            break;
        case Then::Nothing:
            break;
        }
        if (c.then != Then::Browser) EXPECT_FALSE(called("openBrowser(")) << c.what;
        if (c.then != Then::List && c.then != Then::Opener) EXPECT_TRUE(world.opened.size() <= 1);
        if (c.then == Then::Nothing) {
            EXPECT_TRUE(world.opened.empty());
            EXPECT_TRUE(linkCalls().empty());
        }
        // Every tap is reported, but a prize's; a click only after a gate passed.
        if (c.then != Then::Prize) {
            const std::string tap = std::to_string(300000 + c.id);
            // A timeout is not checked here: the expectation that follows then fails and prints
            // the reports that did arrive.
            AnnouncementWorld::stepUntil([&] {
                const auto ids = world.usageReports();
                return std::find(ids.begin(), ids.end(), tap) != ids.end();
            }, std::chrono::seconds(5));
            EXPECT_THAT(world.usageReports(), ::testing::Contains(tap));
        }
        if (c.clickReported) {
            EXPECT_EQ(world.reported("click", 1), (std::vector<int>{c.id}));
        } else {
            // With no click due there is no event to wait for, so the predicate never holds and
            // the zero bound ends the wait.
            AnnouncementWorld::stepUntil([] { return false; }, std::chrono::seconds(0));
            EXPECT_TRUE(world.reportedNow("click").empty());
        }
        if (watch->getParent()) watch->removeFromParent();
        TestDriver::stepFrames();
        // A screen pushed by this case would stay on the director's stack; popping it lets the
        // next case open its slides over the fixture's scene again.
        if (engine::Director::getInstance()->getSceneCount() > 1) {
            TestDriver::stepSeconds(1.2f);
            engine::Director::getInstance()->popScene();
        }
        TestDriver::stepFrames(2);
    }
}

TEST_F(AnnouncementLinksHostTest, TheIndicatorGoesWithTheSlides) {
    world.cacheOnly({2});
    test_support::ServerFaults stall;
    // Holds the series answer back for 1.5 s, so the request is still pending when the layer is
    // removed and the indicator can only go because the slides went.
    stall.stallBeforeMs = 1500;
    world.server.setFaults(stall, "/api/v2/series/books");
    AnnouncementLayer* layer = world.open(scene, true);
    AnnouncementWorld::tapSlide(layer, 0);
    passGate(layer);
    ASSERT_EQ(linkCalls(), (std::vector<std::string>{"showLoading()"}));
    layer->removeFromParent();
    TestDriver::stepFrames();
    // The list still starts with the showLoading checked above, since the calls add up within a
    // test.
    EXPECT_EQ(linkCalls(), (std::vector<std::string>{"showLoading()", "removeLoading()"}));
}

}  // namespace
}  // namespace announcement_test
