/*
 * Drives the parents' series chooser with a sample catalogue and a scripted transport, so each
 * test decides when and in which order the answers arrive. open() slides a chooser in on a plain
 * layer that takes the menu's place, and the tests then tap series buttons. A tap online sends a
 * request, and its answer opens a list if that series is still selected and the chooser is still
 * there; a tap offline opens the cached list at once. answer() watches the answer cache to learn
 * when an answer has got through.
 */
#include "screens/parents/parent_video_series_layer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "engine/testing/test_driver.h"
#include "engine/ui/button.h"
#include "screens/parents/parent_video_list_layer.h"
#include "services/data_manager.h"
#include "tests/parents/parents_screen_fixture.h"
#include "tools/api-server/sample_catalogue.h"

namespace {

using engine::Vec2;
using engine::network::ScriptedTransport;
using engine::testing::TestDriver;

// Fills in the addresses inside the sample answers; the scripted transport replies, so no server
// has to listen there.
const char kOrigin[] = "https://127.0.0.1:9";

class ParentVideoSeriesLayerTest : public parents_test::ParentsScreenTest {
protected:
    void SetUp() override {
        ParentsScreenTest::SetUp();
        catalogue = api_server::Catalogue::sample({});
        // The chooser takes its series from this cache entry, so it has to be filled before open()
        // is called.
        CacheManager::getInstance()->insertData(api_server::seriesListAnswer(catalogue, kOrigin).dump(),
                                                "seriesListCacheIdentifier");
    }
    void TearDown() override {
        chooser.reset();
        menu.reset();
        ParentsScreenTest::TearDown();
    }

    // The chooser slid in on a stand-in for the menu.
    ParentVideoSeriesLayer* open() {
        menu = engine::Layer::create();
        scene->addChild(menu.get(), 100, 4876);
        chooser = ParentVideoSeriesLayer::create();
        chooser->openOn(menu.get(), ParentVideoSeriesLayer::kOpenedZ, 2671);
        // The slide takes kSlideSeconds; the extra 0.05 s makes sure the buttons are at rest when
        // a test taps them.
        TestDriver::stepSeconds(ParentsFrame::kSlideSeconds + 0.05f);
        return chooser.get();
    }
    // The button of a series in the carousel's first copy.
    engine::Button* button(int seriesId) const {
        // A series button carries the series id as its tag. The looping carousel holds each button
        // more than once, and the search returns the first match, or null if there is none.
        for (const auto& column : chooser->getCarousel()->getColumns())
            for (engine::Node* child : column->getChildren())
                if (child->getTag() == seriesId) return dynamic_cast<engine::Button*>(child);
        return nullptr;
    }
    // The limit of 10 seconds is real time, not stepped time. The short sleep between frames gives
    // other threads a chance to work. Running out of time returns false, so the caller has to
    // assert on the result.
    static bool stepUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            TestDriver::stepFrames();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return true;
    }
    bool requested(int seriesId) {
        return stepUntil([&] { return transport->findPending("series_id=" + std::to_string(seriesId)).has_value(); });
    }
    // Answers the series' request and steps until the answer has reached
    // the chooser: its completion stores the books in the answer cache
    // right before it tells the delegate.
    bool answer(int seriesId) {
        const std::string cacheKey = "seriesBooksCacheIdentifier_" + std::to_string(seriesId);
        // The placeholder makes the arrival visible: the wait ends when the entry is no longer
        // "{}". Without it, an entry left by an earlier pass of a loop would end the wait before
        // the new answer had come through.
        CacheManager::getInstance()->insertData("{}", cacheKey);
        const bool sent = transport->answerFirst(
            "series_id=" + std::to_string(seriesId),
            ScriptedTransport::Answer::ok(api_server::seriesBooksAnswer(catalogue, seriesId, kOrigin).dump()));
        if (!sent) ADD_FAILURE() << "no pending request of series " << seriesId;
        // If nothing was pending, the wait is skipped, so the test fails at once and not after 10
        // seconds.
        return sent && stepUntil([&] { return CacheManager::getInstance()->selectData(cacheKey) != "{}"; });
    }
    size_t seriesRequests() const {
        size_t count = 0;
        for (const auto& entry : transport->requests()) count += entry.url.find("/series/books") != std::string::npos;
        return count;
    }
    std::vector<ParentVideoListLayer*> lists() const {
        std::vector<ParentVideoListLayer*> found;
        // Opened lists are direct children of the chooser, next to its frame and carousel.
        for (engine::Node* child : chooser->getChildren())
            if (auto* list = dynamic_cast<ParentVideoListLayer*>(child)) found.push_back(list);
        return found;
    }

    api_server::Catalogue catalogue;
    engine::RefPtr<engine::Layer> menu;
    engine::RefPtr<ParentVideoSeriesLayer> chooser;
};

TEST_F(ParentVideoSeriesLayerTest, ShowsTheParentsSeriesOnTheFrame) {
    open();
    EXPECT_EQ(chooser->getSeriesList().size(), static_cast<size_t>(api_server::kParentsSeriesCount));
    ASSERT_NE(chooser->getCarousel(), nullptr);
    EXPECT_EQ(chooser->getCarousel()->getLocalZOrder(), 100);
    EXPECT_TRUE(chooser->getCarousel()->isLooping());
    ASSERT_NE(chooser->getTitle(), nullptr);
    EXPECT_EQ(chooser->getTitle()->getLocalZOrder(), 1000);
    EXPECT_EQ(chooser->getHeader()->getLocalZOrder(), 1000);
    EXPECT_EQ(chooser->getCloseButton()->getLocalZOrder(), 10000);
    EXPECT_EQ(chooser->getBackButton()->getLocalZOrder(), 10000);
    ASSERT_NE(button(51), nullptr);
    EXPECT_EQ(button(51)->getName(), catalogue.findSeries(51)->title);
    EXPECT_TRUE(engine::getShownMessageBoxes().empty());
}

TEST_F(ParentVideoSeriesLayerTest, AnEmptyCategoryShowsTheMessageAndTheFrameOnly) {
    // Replaces the category before the chooser is built; afterwards it would be too late.
    cacheParentsSeries("[]");
    open();
    EXPECT_EQ(chooser->getCarousel(), nullptr);
    ASSERT_EQ(engine::getShownMessageBoxes().size(), 1u);
    EXPECT_EQ(engine::getShownMessageBoxes()[0].text, SeriesCarousel::kNoSeriesMessage);
}

TEST_F(ParentVideoSeriesLayerTest, OnlyTheAnswerForTheSeriesStillSelectedOpensAList) {
    struct Case {
        const char* name;
        std::vector<int> answerOrder;
    };
    // Both orders matter: with 51 first an outdated answer comes before the right one, with 52
    // first it comes when the list is already open. Either way one list of series 52 must be the
    // result.
    const Case cases[] = {{"the first answer first", {51, 52}}, {"the last answer first", {52, 51}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (chooser) chooser->removeFromParent();
        if (menu) menu->removeFromParent();
        open();
        ASSERT_TRUE(TestDriver::tap(button(51)));
        // Waiting for the first request before tapping the second series makes sure both are in
        // flight together.
        ASSERT_TRUE(requested(51));
        ASSERT_TRUE(TestDriver::tap(button(52)));
        ASSERT_TRUE(requested(52));
        EXPECT_EQ(chooser->getSelectedSeriesId(), 52);
        for (int id : c.answerOrder) ASSERT_TRUE(answer(id));
        // This local hides the method open() until the end of the loop body.
        const auto open = lists();
        ASSERT_EQ(open.size(), 1u);
        EXPECT_EQ(open[0]->getSeriesId(), 52);
        // One above the chooser's close and back buttons at 10000, so the list covers them.
        EXPECT_EQ(open[0]->getLocalZOrder(), 10001);
        EXPECT_FALSE(open[0]->isOpenedDirectly());
        EXPECT_EQ(open[0]->getTitleLabel()->getString(), catalogue.findSeries(52)->title);
        EXPECT_FALSE(chooser->isShowingLoading());
    }
}

TEST_F(ParentVideoSeriesLayerTest, NoAnswerOpensAListOnceTheChooserLeaves) {
    struct Case {
        const char* name;
        std::function<void(ParentVideoSeriesLayer*)> leave;
    };
    // Both ways out slide the chooser away, but the key starts the slide directly while the button
    // plays its feedback first.
    const Case cases[] = {
        {"back key", [](ParentVideoSeriesLayer*) { TestDriver::pressBack(); }},
        {"back button", [](ParentVideoSeriesLayer* c) { TestDriver::tap(c->getBackButton()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        ASSERT_TRUE(TestDriver::tap(button(53)));
        ASSERT_TRUE(requested(53));
        EXPECT_TRUE(chooser->isShowingLoading());
        c.leave(chooser.get());
        // Two frames are much shorter than the slide, so the chooser is still on the menu when the
        // answer comes in. Leaving this way does not drop the request; its books are still cached,
        // yet no list may open.
        TestDriver::stepFrames(2);
        EXPECT_FALSE(chooser->isShowingLoading()) << "the indicator goes with the chooser";
        ASSERT_TRUE(answer(53));
        EXPECT_TRUE(lists().empty());
        TestDriver::stepSeconds(0.5f);
        EXPECT_EQ(chooser->getParent(), nullptr) << "slid out";
        // The next pass builds its own menu, so this one has to leave the scene.
        menu->removeFromParent();
    }
}

TEST_F(ParentVideoSeriesLayerTest, TheCloseButtonDropsTheRequestsInFlight) {
    open();
    ASSERT_TRUE(TestDriver::tap(button(51)));
    ASSERT_TRUE(requested(51));
    ASSERT_TRUE(TestDriver::tap(chooser->getCloseButton()));
    // Unlike going back, closing takes down the HTTP client with the request in it, and does so
    // before the menu has slid out.
    EXPECT_FALSE(engine::network::HttpClient::exists());
    EXPECT_FALSE(chooser->isShowingLoading());
    TestDriver::stepSeconds(0.5f);
    EXPECT_EQ(menu->getParent(), nullptr) << "the menu slid out";
}

TEST_F(ParentVideoSeriesLayerTest, OfflineTapsCountAndOpenTheCachedListAtOnce) {
    open();
    DownloadManager::getInstance()->setOffline();
    // Starts at 4, so that 5 shows one tap added exactly one and did not restart the count.
    DataManager::getInstance()->setIntData("dataOfflineCount", 4);
    CacheManager::getInstance()->insertData(api_server::seriesBooksAnswer(catalogue, 54, kOrigin).dump(),
                                            "seriesBooksCacheIdentifier_54");
    ASSERT_TRUE(TestDriver::tap(button(54)));
    EXPECT_EQ(DataManager::getInstance()->getIntData("dataOfflineCount", 0), 5);
    ASSERT_EQ(lists().size(), 1u);
    EXPECT_EQ(lists()[0]->getBooks().size(), static_cast<size_t>(api_server::kLongParentsSeriesBooks));
    EXPECT_EQ(seriesRequests(), 0u);
    EXPECT_FALSE(chooser->isShowingLoading());

    // Back online: the next tap resets the count, and a failure changes nothing.
    lists()[0]->removeFromParent();
    DownloadManager::getInstance()->setOnline();
    ASSERT_TRUE(TestDriver::tap(button(51)));
    // A default of -1 tells a stored 0 from a missing entry.
    EXPECT_EQ(DataManager::getInstance()->getIntData("dataOfflineCount", -1), 0);
    ASSERT_TRUE(requested(51));
    ASSERT_TRUE(transport->answerFirst("series_id=51", ScriptedTransport::Answer::ok("{}", 500)));
    // The indicator going away is the sign that the failure was handled, as a failed request
    // brings no books to wait for.
    ASSERT_TRUE(stepUntil([&] { return !chooser->isShowingLoading(); }));
    EXPECT_TRUE(lists().empty());
    EXPECT_FALSE(chooser->isShowingLoading());
    EXPECT_EQ(DataManager::getInstance()->getIntData("dataOfflineCount", -1), 0);
}

TEST_F(ParentVideoSeriesLayerTest, ADragThatStartsOnASeriesScrollsAndOpensNothing) {
    open();
    const Vec2 from = TestDriver::centreOf(button(51));
    const float before = chooser->getCarousel()->getContentOffset().x;
    // Drags 200 to the left in 10 steps. The check asks for more than 150, which leaves some room
    // for how the scroll view starts moving. The press began on a button, so a selected id of 0
    // shows the release was not taken as a tap.
    TestDriver::drag(from, from + Vec2(-200, 0), 10);
    TestDriver::stepFrames(3);
    EXPECT_LT(chooser->getCarousel()->getContentOffset().x, before - 150);
    EXPECT_EQ(seriesRequests(), 0u);
    EXPECT_EQ(chooser->getSelectedSeriesId(), 0);
}

}  // namespace
