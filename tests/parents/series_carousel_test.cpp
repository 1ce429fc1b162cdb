/*
 * Checks a carousel of series buttons on the parents' test screen: how series are laid out in
 * two-high columns, when the columns scroll as a ring, and that no gap opens while they do. Each
 * test builds the carousel through the fixture's make, which puts it on the scene and keeps a
 * reference. The tests then read columns, offset and ring indices, mostly after simulated drags.
 * Two tests need no carousel on the scene and check the empty case and the cached catalogue.
 */
#include "widgets/series_carousel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/testing/test_driver.h"
#include "engine/ui/button.h"
#include "tests/parents/parents_screen_fixture.h"
#include "widgets/tp_image_sprite.h"

namespace {

using engine::Vec2;
using engine::testing::TestDriver;

// The window comes from the base fixture. A test that needs a given layout calls useWindow before
// make, because make passes on the window size it finds at that moment.
class SeriesCarouselTest : public parents_test::ParentsScreenTest {
protected:
    void TearDown() override {
        // The reference is dropped first, so that the fixture no longer holds the carousel when
        // the base class takes its own world down.
        carousel.reset();
        ParentsScreenTest::TearDown();
    }

    // Returns null when create gives no carousel, and then adds nothing to the scene, so tests
    // assert on the result first. A second call replaces the held reference but does not take the
    // earlier carousel off its parent.
    SeriesCarousel* make(int count) {
        carousel = SeriesCarousel::create(JsonArray::parse(seriesArray(count)),
                                          engine::Director::getInstance()->getWinSize(),
                                          [this](engine::Ref* sender, engine::Widget::TouchEventType type) {
                                              if (type == engine::Widget::TouchEventType::ENDED)
                                                  released.push_back(static_cast<engine::Node*>(sender)->getTag());
                                          });
        if (carousel) scene->addChild(carousel.get(), 100);
        return carousel.get();
    }
    // The tags of a column's buttons, upper first.
    static std::vector<int> tagsOf(engine::Node* column) {
        std::vector<int> tags;
        for (engine::Node* child : column->getChildren()) tags.push_back(child->getTag());
        return tags;
    }
    // Each column one pitch right of the one before, from the left end round the ring.
    static void expectContiguous(const SeriesCarousel& c) {
        const auto& columns = c.getColumns();
        const int n = static_cast<int>(columns.size());
        const LoopingCarousel& ring = c.getRing();
        for (int k = 1; k < n; ++k) {
            const int prev = (ring.getLeftIndex() + k - 1) % n, cur = (ring.getLeftIndex() + k) % n;
            EXPECT_FLOAT_EQ(columns[cur]->getPositionX() - columns[prev]->getPositionX(), ring.getSpacing())
                << "column " << cur;
        }
        EXPECT_EQ((ring.getRightIndex() + 1) % n, ring.getLeftIndex());
    }

    engine::RefPtr<SeriesCarousel> carousel;
    std::vector<int> released;
};

TEST_F(SeriesCarouselTest, ColumnsFitScrollOrDoubleByTheWindowWidth) {
    struct Case {
        const char* name;
        bool tablet;
        float width;
        int series;
        int columns;
        bool looping;
        // The tags of the last column, upper first.
        std::vector<int> lastColumn;
    };
    // Nine on a tablet pads to ten, so five columns; 500 x 6 is over 2048, so it scrolls, and 500
    // x 5 is below 2048 + 1000, so it is doubled to ten columns.
    const Case cases[] = {
        // Padded to four: (1, 2) and (3, empty); 500 x 3 < 2048.
        {"three on a tablet", true, 2048, 3, 2, false, {3}},
        // Four columns; 1136 is not more than 270 x 5; 270 x 4 < 1136 + 540: doubled.
        {"eight on a phone", false, 1136, 8, 8, true, {7, 8}},
        // Exactly as wide as the pitch times (c + 1): it scrolls.
        {"window of pitch x (c + 1)", false, 270 * 5, 8, 8, true, {7, 8}},
        // 270 x 12 is not below 1136 + 540: not doubled.
        {"twenty-four on a phone", false, 1136, 24, 12, true, {23, 24}},
        {"nine on a tablet", true, 2048, 9, 10, true, {9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useWindow(c.tablet, c.width);
        // The fixture still holds the previous pass's carousel here; it must leave its parent
        // before make replaces the reference. On the first pass there is none.
        if (carousel) carousel->removeFromParent();
        ASSERT_NE(make(c.series), nullptr);
        // Index into the per-device constants: 0 for tablet, 1 for phone.
        const int t = c.tablet ? 0 : 1;
        const auto& columns = carousel->getColumns();
        ASSERT_EQ(static_cast<int>(columns.size()), c.columns);
        EXPECT_EQ(carousel->isLooping(), c.looping);
        // The content is 1000000 wide and starts scrolled to its middle, leaving the same room
        // both ways. Column 0, at 500000 plus the inset, therefore appears one inset from the left
        // edge.
        EXPECT_EQ(carousel->getContentOffset(), Vec2(-500000, 0));
        EXPECT_EQ(carousel->getContainer()->getContentSize().width, 1000000);
        EXPECT_EQ(carousel->getViewSize(), engine::Director::getInstance()->getWinSize());
        for (int i = 0; i < c.columns; ++i) {
            EXPECT_FLOAT_EQ(columns[i]->getPositionX(),
                            500000 + i * SeriesCarousel::kSpacing[t] + SeriesCarousel::kColumnInset[t]);
            EXPECT_EQ(columns[i]->getPositionY(), 35);
        }
        EXPECT_EQ(tagsOf(columns.back().get()), c.lastColumn);
        EXPECT_EQ(tagsOf(columns[0].get()), (std::vector<int>{1, 2}));
        // Eight series in eight columns were doubled, so column 4 starts over with 1 and 2. The
        // parity test leaves out three series, where 3 < 4 holds through padding alone, and also
        // nine.
        if (c.series < c.columns * 2 && c.series % 2 == 0) {
            EXPECT_EQ(tagsOf(columns[c.columns / 2].get()), (std::vector<int>{1, 2})) << "the repeat";
        }

        auto* upper = dynamic_cast<engine::Button*>(columns[0]->getChildren().at(0));
        auto* lower = dynamic_cast<engine::Button*>(columns[0]->getChildren().at(1));
        ASSERT_NE(upper, nullptr);
        ASSERT_NE(lower, nullptr);
        EXPECT_EQ(upper->getName(), "S1");
        EXPECT_FALSE(upper->isSwallowTouches());
        EXPECT_EQ(upper->getNormalFile(), "icon_baseA.png");
        EXPECT_EQ(upper->getPressedFile(), "icon_baseB.png");
        EXPECT_EQ(upper->getDisabledFile(), "icon_baseB.png");
        EXPECT_EQ(upper->getPosition(), Vec2(SeriesCarousel::kSpacing[t] / 2, c.tablet ? 930 : 385));
        EXPECT_EQ(lower->getPosition(), Vec2(SeriesCarousel::kSpacing[t] / 2, c.tablet ? 380 : 115));
        EXPECT_EQ(upper->getScale(), c.tablet ? 1.0f : 0.75f);
        ASSERT_EQ(upper->getChildren().size(), 1u);
        auto* thumbnail = dynamic_cast<TPImageSprite*>(upper->getChildren().at(0));
        ASSERT_NE(thumbnail, nullptr);
        EXPECT_EQ(thumbnail->getPosition(),
                  Vec2(upper->getContentSize().width / 2, upper->getContentSize().height / 2));
    }
}

// The count of one box after both calls also shows that the refused creation adds no message
// itself.
TEST_F(SeriesCarouselTest, NoSeriesGiveNoCarousel) {
    EXPECT_EQ(make(0), nullptr);
    SeriesCarousel::showNoSeriesMessage();
    ASSERT_EQ(engine::getShownMessageBoxes().size(), 1u);
    EXPECT_EQ(engine::getShownMessageBoxes()[0].text, "ダウンロード済みの動画が存在しません。");
    EXPECT_EQ(engine::getShownMessageBoxes()[0].title, "");
}

TEST_F(SeriesCarouselTest, ReadsTheCategoryFromTheCachedCatalogue) {
    EXPECT_TRUE(SeriesCarousel::cachedSeries(5).empty()) << "no catalogue";
    // Ids count up from the second argument, so three series from 51 end with 53 at index 2.
    cacheParentsSeries(seriesArray(3, 51));
    const JsonArray series = SeriesCarousel::cachedSeries(5);
    ASSERT_EQ(series.size(), 3u);
    EXPECT_EQ(series[2]["id"].asInt(), 53);
    EXPECT_TRUE(SeriesCarousel::cachedSeries(4).empty()) << "a missing category";
}

TEST_F(SeriesCarouselTest, FeedsAtTheWindowEdgesAndStaysContiguousBothWays) {
    ASSERT_NE(make(8), nullptr);
    const float w = engine::Director::getInstance()->getWinSize().width;
    const float y = 320;
    // Each drag covers the window less 100, so six of them pass the four window widths asked for
    // below.
    for (int round = 0; round < 6; ++round) TestDriver::drag(Vec2(w - 50, y), Vec2(50, y), 20);
    TestDriver::stepSeconds(3);
    EXPECT_LT(carousel->getContentOffset().x, -500000 - 4 * w) << "the drags moved it";
    expectContiguous(*carousel);
    // No gap at either edge: some column stands across each one.
    auto coversEdges = [&] {
        bool left = false, right = false;
        const float off = carousel->getContentOffset().x;
        for (const auto& column : carousel->getColumns()) {
            const float x = column->getPositionX() + off;
            // 270 is the phone pitch. A column covers the left edge when it starts at or before it
            // and ends beyond it.
            left = left || (x <= 0 && x + 270 > 0);
            right = right || (x < w && x + 270 >= w);
        }
        return left && right;
    };
    EXPECT_TRUE(coversEdges());
    // Twelve drags back undo the first six and go about six further, which takes the offset past
    // its start on the other side.
    for (int round = 0; round < 12; ++round) TestDriver::drag(Vec2(50, y), Vec2(w - 50, y), 20);
    TestDriver::stepSeconds(3);
    expectContiguous(*carousel);
    EXPECT_GT(carousel->getContentOffset().x, -500000 + 4 * w);
    EXPECT_TRUE(coversEdges());
}

TEST_F(SeriesCarouselTest, AFittingCarouselDoesNotMove) {
    useWindow(true, 2048);
    ASSERT_NE(make(3), nullptr);
    // Offset and column position are compared separately, since a move could show in either: the
    // content scrolling, or a column being placed anew.
    const Vec2 before = carousel->getColumns()[0]->getPosition();
    TestDriver::drag(Vec2(1500, 900), Vec2(200, 900), 10);
    TestDriver::stepSeconds(1);
    EXPECT_EQ(carousel->getContentOffset(), Vec2(-500000, 0));
    EXPECT_EQ(carousel->getColumns()[0]->getPosition(), before);
}

}  // namespace
