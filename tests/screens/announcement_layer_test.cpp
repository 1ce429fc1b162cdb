// The announcement slides against the local API server: which slides each
// side keeps, their places and dots, swipes and quick swipes, impressions,
// closing, the links that need no host, the queue's listener stack and the
// faults of the book video steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/scene/scene.h"
#include "screens/children/screen_factories.h"
#include "screens/children/video_play_layer.h"
#include "services/data_manager.h"
#include "tests/screens/announcement_fixture.h"
#include "tests/support/phone_screen_test.h"

namespace announcement_test {
namespace {

class AnnouncementLayerTest : public test_support::PhoneScreenTest {
protected:
    // The order matters: the world needs the host, and the queue needs the scene, both of which
    // the base makes.
    void SetUp() override {
        PhoneScreenTest::SetUp();
        world.setUp(*host);
        AnnouncementWorld::attachQueue(scene);
    }
    // Reverse of the set-up, so that services and server stop while the base's host and scene
    // still exist.
    void TearDown() override {
        world.tearDown();
        PhoneScreenTest::TearDown();
    }

    AnnouncementLayer* open(bool forParent = false) { return world.open(scene, forParent); }
    static float W() { return engine::Director::getInstance()->getWinSize().width; }
    // Where slide i stands when every slide is in its place, as an offset
    // from the centre in slide spacings.
    static void expectOffsets(AnnouncementLayer* layer, const std::vector<int>& offsets) {
        // Stops this helper alone on a wrong count, which keeps the loop from indexing past the
        // slides; the calling test goes on.
        ASSERT_EQ(layer->getSlides().size(), offsets.size());
        for (size_t i = 0; i < offsets.size(); ++i) {
            EXPECT_FLOAT_EQ(layer->getSlides()[i]->getPositionX(), W() / 2 + layer->getSlideSpacing() * offsets[i])
                << "slide " << i << " current " << layer->getCurrentIndex();
        }
    }
    // A negative distance drags to the left and pages forward. The drag starts at the centre and
    // only its length decides, so the tests can choose values on either side of the swipe
    // distance.
    static void swipe(float dx) {
        const Vec2 from(W() / 2, 200);
        TestDriver::drag(from, from + Vec2(dx, 0), 4);
    }
    // Gives the index of the one lit dot, -1 for none and -2 for more than one. Once at -2 it
    // stays there, so three lit dots cannot pass for one.
    static int litDot(AnnouncementLayer* layer) {
        int lit = -1;
        for (size_t i = 0; i < layer->getDots().size(); ++i) {
            if (layer->getDots()[i]->getTexture() &&
                layer->getDots()[i]->getTexture()->getPath().find("slideinfo_no_on") != std::string::npos)
                lit = lit == -1 ? static_cast<int>(i) : -2;
        }
        return lit;
    }

    AnnouncementWorld world;
};

TEST_F(AnnouncementLayerTest, EachSideKeepsItsOwnAnnouncements) {
    struct Case {
        bool forParent;
        std::vector<int> ids;
    };
    // 4 is only for parents, 5 only for children; the others for both.
    const Case cases[] = {{false, {1, 2, 3, 5, 6, 7, 8}}, {true, {1, 2, 3, 4, 6, 7, 8}}};
    for (const Case& c : cases) {
        AnnouncementLayer* layer = open(c.forParent);
        std::vector<int> shown;
        for (size_t i = 0; i < layer->getSlides().size(); ++i)
            shown.push_back(AnnouncementWorld::pictureOf(layer, static_cast<int>(i))->getBookInfo()["id"].asInt());
        EXPECT_EQ(shown, c.ids) << c.forParent;
        EXPECT_EQ(layer->getDots().size(), c.ids.size());
        layer->removeFromParent();
    }
}

TEST_F(AnnouncementLayerTest, FewAnnouncementsFillTheRingAndEachGetsADot) {
    struct Case {
        std::vector<int> ids;
        std::vector<int> slideIds;
        std::vector<int> offsets;  // of each slide from the centre, in spacings
    };
    // The list is repeated whole until there are at least five slides: one announcement five
    // times, two three times, three or four twice. The last two slides start left of the centre,
    // which is why each row of offsets ends in -2, -1.
    const Case cases[] = {
        {{1}, {1, 1, 1, 1, 1}, {0, 1, 2, -2, -1}},
        {{1, 2}, {1, 2, 1, 2, 1, 2}, {0, 1, 2, 3, -2, -1}},
        {{1, 2, 3}, {1, 2, 3, 1, 2, 3}, {0, 1, 2, 3, -2, -1}},
        {{1, 2, 3, 5}, {1, 2, 3, 5, 1, 2, 3, 5}, {0, 1, 2, 3, 4, 5, -2, -1}},
    };
    for (const Case& c : cases) {
        world.cacheOnly(c.ids);
        AnnouncementLayer* layer = open();
        std::vector<int> shown;
        for (size_t i = 0; i < layer->getSlides().size(); ++i)
            shown.push_back(AnnouncementWorld::pictureOf(layer, static_cast<int>(i))->getBookInfo()["id"].asInt());
        EXPECT_EQ(shown, c.slideIds);
        expectOffsets(layer, c.offsets);
        // Dots count announcements, not slides: two announcements give six slides but two dots.
        EXPECT_EQ(layer->getDots().size(), c.ids.size());
        EXPECT_EQ(litDot(layer), 0);
        // The dots sit in one row, centred under the title.
        const float first = layer->getDots().front()->getPositionX(), last = layer->getDots().back()->getPositionX();
        EXPECT_FLOAT_EQ((first + last) / 2, W() / 2);
        layer->removeFromParent();
        // cacheOnly removes the other announcements from the server's catalogue itself. Without
        // the sample put back, the pass for 1 and 2 would find only 1 left.
        world.server.editCatalogue([&](api_server::Catalogue& cat) {
            cat = api_server::Catalogue::sample(world.server.links());
        });
    }
}

TEST_F(AnnouncementLayerTest, SwipesPageEachWayAndLightTheDots) {
    world.cacheOnly({1, 2, 3});  // six slides: 1 2 3 1 2 3
    AnnouncementLayer* layer = open();
    struct Step {
        float dx;
        int current;
        std::vector<int> offsets;
        int dot;
    };
    const float D = 30;  // phone swipe distance
    // On the first step each slide moves one place left, and slide 4, at -2, comes round to 3 on
    // the ring of six. The dot is the current index modulo three, so slide 5 lights dot 2.
    const Step steps[] = {
        {-100, 1, {-1, 0, 1, 2, 3, -2}, 1},
        {-100, 2, {-2, -1, 0, 1, 2, 3}, 2},
        {-100, 3, {-3, -2, -1, 0, 1, 2}, 0},  // slide 3 shows the first announcement again
        {D, 3, {}, 0},                        // exactly D is no swipe (the drag shifts the slides)
        {100, 2, {-2, -1, 0, 1, 2, 3}, 2},
        {100, 1, {-1, 0, 1, 2, 3, -2}, 1},
        {100, 0, {0, 1, 2, 3, -2, -1}, 0},
        {100, 5, {1, 2, -3, -2, -1, 0}, 2},  // from slide 0 to the last one: slides 2 and 3 jump at once
    };
    for (const Step& s : steps) {
        swipe(s.dx);
        // Lets the move finish, since places are exact and the next swipe is surely accepted only
        // after it.
        TestDriver::stepSeconds(0.5f);
        EXPECT_EQ(layer->getCurrentIndex(), s.current) << s.dx;
        EXPECT_TRUE(layer->getCanMove());
        EXPECT_EQ(litDot(layer), s.dot) << "current " << s.current;
        // No offsets means the places are not checked. After the drag of exactly D they are off by
        // the drag, and the next page brings them back to whole spacings.
        if (!s.offsets.empty()) expectOffsets(layer, s.offsets);
    }
}

// Traced by offsets: the first page gives -1, 0, 1, 2, -2; on the second, slide 4 goes round from
// -2 to 2; on the third, slide 0 does the same, which gives the row expected at the end.
TEST_F(AnnouncementLayerTest, QuickSwipesLeaveEverySlideInItsPlace) {
    world.cacheOnly({1});  // five slides
    AnnouncementLayer* layer = open();
    swipe(-100);
    TestDriver::stepSeconds(0.5f);
    ASSERT_EQ(layer->getCurrentIndex(), 1);
    // The last slide jumps on this page, so the next swipe is allowed while
    // the others still move; one of them jumps in turn on that one.
    swipe(-100);
    TestDriver::stepFrames(2);
    // Two frames in, the move is still under way but paging is open again; this is the state the
    // third swipe has to meet.
    ASSERT_TRUE(layer->getCanMove());
    swipe(-100);
    ASSERT_EQ(layer->getCurrentIndex(), 3);
    TestDriver::stepSeconds(0.5f);
    expectOffsets(layer, {2, -2, -1, 0, 1});
}

TEST_F(AnnouncementLayerTest, TheFingerIsNotFollowedWhileSlidesMove) {
    world.cacheOnly({1, 2});
    AnnouncementLayer* layer = open();
    swipe(-100);
    TestDriver::stepFrames(3);
    std::vector<float> before;
    // Taken in the middle of the move. The test steps no frame before comparing, so a difference
    // would come from the touch and not from the animation.
    for (auto& slide : layer->getSlides()) before.push_back(slide->getPositionX());
    const Vec2 at(W() / 2, 200);
    TestDriver::touchDown(at);
    TestDriver::touchMove(at + Vec2(25, 0));  // past the tap distance, short of a swipe
    for (size_t i = 0; i < before.size(); ++i) EXPECT_FLOAT_EQ(layer->getSlides()[i]->getPositionX(), before[i]);
    TestDriver::touchUp(at + Vec2(25, 0));
    TestDriver::stepSeconds(0.5f);
    // The touch must not have disturbed the running move either: all six slides end exactly one
    // page on.
    expectOffsets(layer, {-1, 0, 1, 2, 3, -2});
}

// 25 is under the swipe distance of 30 and over the tap distance, so the index stays and nothing
// opens. The final offsets are whole spacings, so a page leads to fixed places and does not add to
// the shifted ones.
TEST_F(AnnouncementLayerTest, ADragBetweenTapAndSwipeLeavesSlidesShiftedUntilTheNextPage) {
    world.cacheOnly({1, 2});
    AnnouncementLayer* layer = open();
    const Vec2 at(W() / 2, 200);
    TestDriver::drag(at, at + Vec2(25, 0), 5);
    TestDriver::stepSeconds(0.5f);
    EXPECT_GT(layer->getSlides()[0]->getPositionX(), W() / 2);
    EXPECT_EQ(layer->getCurrentIndex(), 0);
    EXPECT_TRUE(world.opened.empty());
    swipe(-100);
    TestDriver::stepSeconds(0.5f);
    expectOffsets(layer, {-1, 0, 1, 2, 3, -2});
}

// Once per arrival, not once per announcement: the centre shows 1, 2, 3, 2 and 1 in turn, so 1 and
// 2 are reported twice.
TEST_F(AnnouncementLayerTest, EverySlideThatComesToTheCentreIsReportedOnce) {
    world.cacheOnly({1, 2, 3});
    AnnouncementLayer* layer = open();
    EXPECT_EQ(world.reported("impression", 1), (std::vector<int>{1}));
    swipe(-100);
    TestDriver::stepSeconds(0.5f);
    swipe(-100);
    TestDriver::stepSeconds(0.5f);
    swipe(100);
    TestDriver::stepSeconds(0.5f);
    // A swipe while a move runs neither pages nor reports.
    swipe(100);
    swipe(100);
    TestDriver::stepSeconds(0.5f);
    // Index 0 shows that the second of the two swipes was dropped; had it paged too, the ring
    // would stand at slide 5 and announcement 3 would be reported again.
    EXPECT_EQ(layer->getCurrentIndex(), 0);
    // Reports are sent side by side: their order at the server is not theirs.
    std::vector<int> ids = world.reported("impression", 5);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{1, 1, 2, 2, 3}));
}

TEST_F(AnnouncementLayerTest, ClosingWaitsForThePicturesThenAnswersOnce) {
    test_support::ServerFaults slow;
    slow.stallBeforeMs = 1500;
    // Must be set before the slides open, since opening them starts the picture downloads that the
    // pause has to hold back.
    world.server.setFaults(slow, "/media/announcements/");
    AnnouncementLayer* layer = open();
    engine::Node* close = TestDriver::findByName("closeButton", layer);
    ASSERT_NE(close, nullptr);
    // Guards the test itself: with the pictures already there, the first tap would close the
    // slides and the message would not appear.
    ASSERT_FALSE(layer->finDlCheck());
    TestDriver::tap(close);
    TestDriver::stepSeconds(0.3f);
    ASSERT_EQ(engine::getShownMessageBoxes().size(), 1u);
    EXPECT_EQ(engine::getShownMessageBoxes()[0].text, "画像のDLが完了するまで少々お待ち下さい。");
    EXPECT_EQ(layer->getParent(), scene);
    EXPECT_TRUE(world.answers.empty());

    ASSERT_TRUE(AnnouncementWorld::stepUntil([&] { return layer->finDlCheck(); }));
    TestDriver::tap(close);
    TestDriver::stepSeconds(0.3f);
    EXPECT_EQ(scene->getChildByTag(4872), nullptr);
    ASSERT_EQ(world.answers.size(), 1u);
    // The close button answers with an empty dictionary, which sets it apart from a slide that
    // asks the opener for something.
    EXPECT_TRUE(world.answers[0].empty());
}

TEST_F(AnnouncementLayerTest, NoAnnouncementForTheSideGivesTitleAndCloseOnly) {
    struct Case {
        const char* what;
        std::string cached;
    };
    // The first case has an announcement, but one for parents only, and the slides open for a
    // child. The others have nothing to read, down to an answer that is no JSON at all.
    const Case cases[] = {
        {"none kept", R"({"data":{"announcements":[{"id":4,"show_child":false,"show_parent":true}]}})"},
        {"empty list", R"({"data":{"announcements":[]}})"},
        {"no list", R"({"data":{}})"},
        {"not json", "<html>"},
    };
    for (const Case& c : cases) {
        // Calls and answers pile up over the passes, so both are cleared for the counts below to
        // belong to this case.
        world.server.clearCalls();
        world.answers.clear();
        CacheManager::getInstance()->insertData(c.cached, "announcementCacheIdentifier");
        AnnouncementLayer* layer = open();
        EXPECT_TRUE(layer->getSlides().empty()) << c.what;
        EXPECT_TRUE(layer->getDots().empty()) << c.what;
        EXPECT_NE(TestDriver::findByName("title", layer), nullptr);
        // Swipe and tap have no slide to act on here; neither may report or answer anything, and
        // closing must still work with no picture to wait for.
        swipe(-100);
        TestDriver::tap(Vec2(W() / 2, 200));
        TestDriver::stepSeconds(0.5f);
        TestDriver::tap(TestDriver::findByName("closeButton", layer));
        TestDriver::stepSeconds(0.3f);
        EXPECT_EQ(world.answers.size(), 1u) << c.what;
        EXPECT_EQ(scene->getChildByTag(4872), nullptr) << c.what;
        EXPECT_TRUE(world.reportedNow("impression").empty()) << c.what;
    }
}

TEST_F(AnnouncementLayerTest, TheListenerBelowHearsTheQueueAgainAfterTheSlides) {
    struct Shelf : DownloadManagerDelegate {
        int regained = 0;
        void downloadListenerRegained() override { ++regained; }
    } shelf;
    DownloadManager* queue = DownloadManager::getInstance();
    // The shelf listens first, so the slides take the queue over from a listener that is already
    // there.
    queue->delegate = &shelf;
    AnnouncementLayer* layer = open();
    EXPECT_TRUE(queue->delegate == layer);
    layer->removeFromParent();
    TestDriver::stepFrames(2);
    EXPECT_TRUE(queue->delegate == &shelf);
    // Being the delegate again is not enough: the shelf must also be told, and only once, so that
    // it can catch up on what it missed.
    EXPECT_EQ(shelf.regained, 1);
    // The shelf lives on this function's stack, so the queue must let go of it before the test
    // returns.
    queue->removeDelegate(&shelf);
}

TEST_F(AnnouncementLayerTest, TheRecommendedAppsSlideAsksTheOpenerAndCloses) {
    world.cacheOnly({1});
    AnnouncementLayer* layer = open();
    // Keeps the layer alive after it leaves the scene, so that its missing parent can be read
    // below.
    engine::RefPtr<AnnouncementLayer> watch(layer);
    AnnouncementWorld::tapSlide(layer, 0);
    EXPECT_EQ(watch->getParent(), nullptr);
    ASSERT_EQ(world.answers.size(), 1u);
    EXPECT_EQ(world.answers[0]["id"].asInt(), 0);
    EXPECT_EQ(world.answers[0]["type"].asInt(), 0);
    // The report travels to the server on its own, after the slides are gone, so the test waits
    // for it.
    ASSERT_TRUE(AnnouncementWorld::stepUntil([&] { return !world.usageReports().empty(); }));
    EXPECT_EQ(world.usageReports(), (std::vector<std::string>{"300001"}));
}

// Openers may take the slides away inside their answer; the slides finish
// their own handler all the same.
TEST_F(AnnouncementLayerTest, AnOpenerMayRemoveTheSlidesInItsAnswer) {
    struct Case {
        const char* what;
        std::function<void(AnnouncementLayer*)> act;
    };
    const Case cases[] = {
        {"close button",
         [](AnnouncementLayer* layer) {
             ASSERT_TRUE(AnnouncementWorld::stepUntil([&] { return layer->finDlCheck(); }));
             TestDriver::tap(TestDriver::findByName("closeButton", layer));
             TestDriver::stepSeconds(0.3f);
         }},
        {"recommended apps", [](AnnouncementLayer* layer) { AnnouncementWorld::tapSlide(layer, 0); }},
    };
    world.cacheOnly({1});
    for (const Case& c : cases) {
        auto* layer = new AnnouncementLayer();
        int answers = 0;
        // Built by hand and not through open, since the answer needs the layer itself. It captures
        // a plain pointer: a counted reference held in the layer's own callback would keep the
        // layer alive for good.
        layer->initAnnouncementLayer(
            [&answers, layer](engine::ValueDict) {
                ++answers;
                layer->removeFromParent();
            },
            false);
        layer->autorelease();
        scene->addChild(layer, 5000, 4872);
        TestDriver::stepFrames();
        // The answer count is a local of this pass, so the callback has to run within this call,
        // as both actions make it do.
        c.act(layer);
        EXPECT_EQ(answers, 1) << c.what;
        EXPECT_EQ(scene->getChildByTag(4872), nullptr) << c.what;
    }
}

// The other slides open behind the gate; answering it right is what a parent does.
void passGate(engine::Node* parent) {
    auto* gate = dynamic_cast<CheckLayer*>(parent->getChildByTag(AnnouncementLayer::kGateTag));
    ASSERT_NE(gate, nullptr);
    const int product = gate->getAnswerProduct();
    TestDriver::tap(gate->getKey(product / 10));
    TestDriver::tap(gate->getKey(product % 10));
    TestDriver::stepSeconds(0.2f);
}

TEST_F(AnnouncementLayerTest, PrizeSlidesOpenOnlyDigestsThatStayInThePath) {
    struct Case {
        const char* what;
        std::string digest;
        bool opens;
    };
    const Case cases[] = {
        {"letters and digits", "a1b2c3d4", true},
        {"dash and underscore", "A-9_z", true},
        {"a way up", "../../api/v2?x=1#y", false},
        {"a query", "a1?b=2", false},
        {"a slash", "a/b", false},
        {"a space", "a b", false},
    };
    for (const Case& c : cases) {
        world.opened.clear();
        // Edited before cacheOnly, which copies the catalogue into the cache; a later change would
        // not reach the slides.
        world.server.editCatalogue([&](api_server::Catalogue& cat) {
            for (auto& a : cat.announcements) {
                if (a.id == 5) a.prizeDigest = c.digest;
            }
        });
        world.cacheOnly({5});
        AnnouncementLayer* layer = open();
        AnnouncementWorld::tapSlide(layer, 0);
        if (c.opens) {
            passGate(layer);
            // The digest goes into the address as it stands, so one with a slash, a dot path, a
            // query or a space could lead elsewhere than to a page under /prizes/. Such a slide
            // opens no gate.
            EXPECT_EQ(world.opened, (std::vector<std::string>{"prize " + world.server.origin() + "/prizes/" + c.digest}))
                << c.what;
            EXPECT_EQ(layer->getChildByTag(AnnouncementLayer::kGateTag), nullptr);
        } else {
            // An ordinary slide without a link: the tap is reported, nothing opens.
            EXPECT_EQ(layer->getChildByTag(AnnouncementLayer::kGateTag), nullptr) << c.what;
            EXPECT_TRUE(world.opened.empty()) << c.what;
        }
        layer->removeFromParent();
        world.server.editCatalogue(
            [&](api_server::Catalogue& cat) { cat = api_server::Catalogue::sample(world.server.links()); });
    }
}

TEST_F(AnnouncementLayerTest, ASeriesSlideOpensItsListDirectlyAndIgnoresStaleAnswers) {
    world.cacheOnly({2, 8});
    AnnouncementLayer* layer = open();
    // Series 51, then (before its answer) series 52 through the link whose
    // "android_url" is a web page.
    test_support::ServerFaults slow;
    slow.stallBeforeMs = 800;
    // The pause holds back the first series answer long enough for the second request to be made
    // before it comes.
    world.server.setFaults(slow, "/api/v2/series/books");
    AnnouncementWorld::tapSlide(layer, 0);
    passGate(layer);
    // The latest requested id is what an answer is measured against: after the second tap it is
    // 52, and the answer for 51 no longer opens a list.
    EXPECT_EQ(layer->getRequestedSeriesId(), 51);
    swipe(-100);
    TestDriver::stepSeconds(0.5f);
    AnnouncementWorld::tapSlide(layer, 1);
    EXPECT_EQ(layer->getTappedLinkKind(), AnnouncementLayer::LinkKind::Series);
    passGate(layer);
    EXPECT_EQ(layer->getRequestedSeriesId(), 52);
    ASSERT_TRUE(AnnouncementWorld::stepUntil([&] { return world.server.calls("/api/v2/series/books").size() >= 2; }));
    // Both answers come back (each after the server's pause).
    const auto bothAnswered = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    AnnouncementWorld::stepUntil([&] { return std::chrono::steady_clock::now() > bothAnswered; });
    EXPECT_EQ(world.opened, (std::vector<std::string>{"list 52 direct"}));
    std::vector<int> clicks = world.reported("click", 2);
    std::sort(clicks.begin(), clicks.end());
    // Both taps count as clicks, even though only one of them led to a list.
    EXPECT_EQ(clicks, (std::vector<int>{2, 8}));
}

// 0 stands for no id: no digits, a letter first, a number too large, or a link to something else.
// Digits end at the first other character, so 12?x=3 gives 12.
TEST(AnnouncementSeriesLink, TheIdIsTheDigitsRightAfterTheMarker) {
    const struct {
        const char* link;
        int id;
    } cases[] = {
        {"tappolino://bookshelf/series/12", 12},
        {"tappolino://bookshelf/series/12?x=3", 12},
        {"tappolino://bookshelf/series/", 0},
        {"tappolino://bookshelf/series/x12", 0},
        {"https://a.example/?go=tappolino://bookshelf/series/34", 34},  // text before the marker
        {"https://a.example/bookshelf/series/7?go=tappolino://bookshelf/series/34", 34},  // the link's own marker
        {"tappolino://bookshelf/series/007", 7},
        {"tappolino://bookshelf/series/99999999999", 0},  // past int
        {"tappolino://bookshelf/book/12", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(AnnouncementLayer::seriesIdOfLink(c.link), c.id) << c.link;
}

// --- the book video

class AnnouncementVideoTest : public AnnouncementLayerTest {
protected:
    // The address in the form the queue and the stored file name use. It is empty once cacheOnly
    // has dropped announcement 3, so tests here keep it.
    std::string bookVideo() const {
        for (const auto& a : world.server.catalogue().announcements) {
            if (a.id == 3) return api_server::absoluteUrl(a.videoUrl, world.server.origin());
        }
        return "";
    }
    // The test's own scene counts as one, so a second means a player was pushed over it.
    bool playerPushed() const { return engine::Director::getInstance()->getSceneCount() > 1; }
};

TEST_F(AnnouncementVideoTest, ABookSlideDownloadsWithABarThenPlaysItsOwnVideo) {
    world.cacheOnly({3, 2});
    AnnouncementLayer* layer = open();
    test_support::ServerFaults slow;
    // Slow enough for the bar to be seen and for another slide to be tapped before the video is
    // complete.
    slow.trickleBytesPerSecond = 200000;
    world.server.setFaults(slow, "/media/videos/");
    TPImageSprite* book = AnnouncementWorld::pictureOf(layer, 0);
    AnnouncementWorld::tapSlide(layer, 0);
    ASSERT_EQ(layer->getPendingVideos().size(), 1u);
    ASSERT_TRUE(AnnouncementWorld::stepUntil([&] { return AnnouncementWorld::hasBar(book); }));

    // Another slide tapped meanwhile (its gate closed): the pending video keeps its own values.
    swipe(-100);
    TestDriver::stepSeconds(0.5f);
    AnnouncementWorld::tapSlide(layer, 1);
    ASSERT_NE(layer->getChildByTag(AnnouncementLayer::kGateTag), nullptr);
    dynamic_cast<CheckLayer*>(layer->getChildByTag(AnnouncementLayer::kGateTag))->removeSelf();
    // The default of -1 tells a stored 0 from a missing value. With 0 in place now, the 1101 found
    // once the player is up must have been written from the pending video.
    EXPECT_EQ(DataManager::getInstance()->getIntData("dataMovieBookId", -1), 0);
    EXPECT_FALSE(AnnouncementWorld::hasBar(AnnouncementWorld::pictureOf(layer, 1)));

    ASSERT_TRUE(AnnouncementWorld::stepUntil([&] { return playerPushed(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(AnnouncementWorld::hasBar(book));
    DataManager* data = DataManager::getInstance();
    // The defaults in these four reads differ from the expected values, so a value that was never
    // stored fails the check.
    EXPECT_EQ(data->getIntData("dataMovieBookId", 0), 1101);
    EXPECT_EQ(data->getIntData("dataMovieBannerId", 0), 7003);
    EXPECT_FALSE(data->getBoolData("dataFavorite", true));
    EXPECT_TRUE(data->getBoolData("dataAnnouncement", false));
    ASSERT_TRUE(AnnouncementWorld::stepUntil([&] {
        for (const auto& id : world.usageReports()) {
            if (id == "6000") return true;
        }
        return false;
    }));
    // The ids are read first: a report that arrives between the two reads only makes the second
    // list longer, so the same index still fits both.
    const auto ids = world.usageReports(), books = world.usageReports("book_id");
    for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == "6000") {
            EXPECT_EQ(books[i], "1101");
        }
    }
}

TEST_F(AnnouncementVideoTest, OtherVideosCompletingDoNotStartTheSlidesVideo) {
    world.cacheOnly({3});
    AnnouncementLayer* layer = open();
    test_support::ServerFaults stall;
    stall.stallBeforeMs = 1500;
    // Only the slide's own video is held back, which lets the shelf's, queued later, complete
    // before it.
    world.server.setFaults(stall, "/media/videos/1101.mp4");
    AnnouncementWorld::tapSlide(layer, 0);
    // A shelf's video queued below the slides completes first.
    const std::string shelfVideo = world.server.origin() + "/media/videos/1102.mp4?v=1";
    DownloadManager::getInstance()->downloadFile(shelfVideo, world.others);
    ASSERT_TRUE(AnnouncementWorld::stepUntil(
        [&] { return DownloadManager::getInstance()->isUrlDownloaded(shelfVideo, world.others); }));
    TestDriver::stepSeconds(1.5f);
    EXPECT_FALSE(playerPushed());
    // The slide's video is still pending after the other one completed, so completion is matched
    // by address and not by order.
    EXPECT_EQ(layer->getPendingVideos().size(), 1u);
    ASSERT_TRUE(AnnouncementWorld::stepUntil([&] { return playerPushed(); }, std::chrono::seconds(30)));
}

TEST_F(AnnouncementVideoTest, AFinalFailureTakesTheBarOff) {
    world.cacheOnly({3});
    AnnouncementLayer* layer = open();
    test_support::ServerFaults cut;
    cut.cutMidBody = true;
    world.server.setFaults(cut, "/media/videos/");
    TPImageSprite* book = AnnouncementWorld::pictureOf(layer, 0);
    AnnouncementWorld::tapSlide(layer, 0);
    ASSERT_TRUE(AnnouncementWorld::stepUntil([&] { return AnnouncementWorld::hasBar(book); }));
    // Pending videos also empty when one plays, so the checks that follow are needed to show this
    // one was given up: no bar, no task left and no player.
    ASSERT_TRUE(AnnouncementWorld::stepUntil([&] { return layer->getPendingVideos().empty(); }, std::chrono::seconds(60)));
    EXPECT_FALSE(AnnouncementWorld::hasBar(book));
    EXPECT_TRUE(DownloadManager::getInstance()->getTasks().empty());
    EXPECT_FALSE(playerPushed());
    EXPECT_EQ(layer->getParent(), scene);
}

TEST_F(AnnouncementVideoTest, AVideoThatArrivedUnderAnotherListenerPlaysWhenTheSlidesHearAgain) {
    world.cacheOnly({3});
    AnnouncementLayer* layer = open();
    TPImageSprite* book = AnnouncementWorld::pictureOf(layer, 0);
    AnnouncementWorld::tapSlide(layer, 0);
    ASSERT_EQ(layer->getPendingVideos().size(), 1u);
    // A screen over the slides (the parents' video list) holds the queue
    // while the video arrives.
    struct Above : DownloadManagerDelegate {
    } above;
    DownloadManager* queue = DownloadManager::getInstance();
    // From here the completion goes to the upper listener, which ignores it, so the slides get no
    // report of their video.
    queue->delegate = &above;
    ASSERT_TRUE(AnnouncementWorld::stepUntil([&] { return queue->isUrlDownloaded(bookVideo(), world.others); }));
    EXPECT_FALSE(playerPushed());
    // Handing the queue back is what makes the slides look for videos that were stored in the
    // meantime; no new completion is sent.
    queue->removeDelegate(&above);
    TestDriver::stepFrames(2);
    EXPECT_TRUE(playerPushed());
    EXPECT_TRUE(layer->getPendingVideos().empty());
    EXPECT_FALSE(AnnouncementWorld::hasBar(book));
}

// Two book slides downloading: the one that arrives while the other's
// player is coming in pushes no second player over it (that one would be
// left with no video when the host's player closes); it stays stored for a tap.
TEST_F(AnnouncementVideoTest, AVideoArrivingWhileAPlayerComesInPushesNoSecondPlayer) {
    std::string second;
    // Adds a second book slide to the catalogue. This must come before cacheOnly, which can keep
    // only announcements it finds there.
    world.server.editCatalogue([&](api_server::Catalogue& c) {
        api_server::Announcement a;
        a.id = 9;
        a.image = "/media/announcements/3.png";
        a.url = world.server.links().announcementScheme + "://bookshelf/book/1102";
        a.bookId = 1102;
        a.videoUrl = *c.findBook(1102)->video;
        second = api_server::absoluteUrl(a.videoUrl, world.server.origin());
        c.announcements.push_back(a);
    });
    world.cacheOnly({3, 9});
    AnnouncementLayer* layer = open();
    AnnouncementWorld::tapSlide(layer, 0);
    swipe(-100);
    TestDriver::stepSeconds(0.5f);
    AnnouncementWorld::tapSlide(layer, 1);
    ASSERT_EQ(layer->getPendingVideos().size(), 2u);
    // The reports are delivered by hand.
    DownloadManager::getInstance()->removeAllQues();
    // Stores a file for each video under the name made from its address. The temporary stream
    // closes at the end of the statement, so the file is complete before the reports.
    for (const std::string& url : {bookVideo(), second})
        std::ofstream(world.others + DownloadManager::urlMd5String(url)) << "video";

    layer->downloadFileDidComplete({{"URL", bookVideo()}});
    TestDriver::stepFrames();
    ASSERT_NE(VideoPlayLayer::runningPlayer(), nullptr);
    // Sent one frame after the first player appeared, while it is still coming in.
    layer->downloadFileDidComplete({{"URL", second}});
    TestDriver::stepSeconds(1.5f);
    // The test's scene and one player. The second video is done with all the same: no longer
    // pending, its bar gone, and the first book's id left as it was.
    EXPECT_EQ(engine::Director::getInstance()->getSceneCount(), 2u);
    EXPECT_TRUE(layer->getPendingVideos().empty());
    EXPECT_FALSE(AnnouncementWorld::hasBar(AnnouncementWorld::pictureOf(layer, 1)));
    EXPECT_EQ(DataManager::getInstance()->getIntData("dataMovieBookId", 0), 1101);
}

TEST_F(AnnouncementVideoTest, AStoredVideoPlaysAtOnce) {
    world.cacheOnly({3});
    // The file must be there before the tap, and its presence under that name is enough to skip
    // the download; the test needs no playable content.
    std::ofstream(world.others + DownloadManager::urlMd5String(bookVideo())) << "video";
    AnnouncementLayer* layer = open();
    AnnouncementWorld::tapSlide(layer, 0);
    EXPECT_TRUE(layer->getPendingVideos().empty());
    TestDriver::stepFrames();
    EXPECT_TRUE(playerPushed());
}

TEST_F(AnnouncementLayerTest, TheMainScenesFactoryGivesTheSlides) {
    engine::Node* slides = screen_factories::createAnnouncementSlides([](engine::ValueDict) {}, true);
    ASSERT_NE(slides, nullptr);
    EXPECT_STREQ(slides->kindName(), "AnnouncementLayer");
    // Seven of the sample's eight: the parents' side leaves out announcement 5.
    EXPECT_EQ(dynamic_cast<AnnouncementLayer*>(slides)->getKeptCount(), 7);
}

}  // namespace
}  // namespace announcement_test
