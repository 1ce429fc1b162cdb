// The management screen against the local API server: the category tiles,
// the series carousel, the storage room on top, the back button's levels and
// the back key; screenshots of the tiles and the room on a phone and a
// tablet window (set TP_SCREENSHOT_DIR to keep them).
#include "screens/parents/trunk_select_layer.h"

#include <cstdlib>

#include "engine/render/screenshot.h"
#include "net/series_books_request.h"
#include "screens/parents/parents_screen_factories.h"
#include "tests/screens/trunk_fixture.h"
#include "tests/support/keep_screenshot.h"

namespace trunk_test {
namespace {

class TrunkSelect : public TrunkTest {
protected:
    void TearDown() override {
        screen.reset();
        TrunkTest::TearDown();
    }
    TrunkSelectLayer* open() {
        engine::Node* made = parents_screens::createTrunkSelect();
        screen = dynamic_cast<TrunkSelectLayer*>(made);
        if (!screen) return nullptr;
        scene->addChild(screen.get(), 200000, 2671);
        TestDriver::stepFrames();
        return screen.get();
    }
    engine::Node* tile(int tag) const { return screen->getContentLayer()->getChildByTag(tag); }
    // The carousel's button of a series.
    engine::Node* seriesButton(int id) const {
        for (const auto& column : screen->getSeriesCarousel()->getColumns()) {
            if (engine::Node* button = column->getChildByTag(id)) return button;
        }
        return nullptr;
    }
    // Lets the HTTP client's completions run until `done`.
    bool answered(const std::function<bool()>& done) { return stepUntil(done); }
    void pressBack() {
        ASSERT_TRUE(TestDriver::tap(screen->getBackButton()));
        TestDriver::stepSeconds(0.2f);
    }
    // Opens the storage series' room: tile 4 (play), then the series.
    void openStorageRoom() {
        ASSERT_TRUE(TestDriver::tap(tile(4)));
        TestDriver::stepFrames();
        ASSERT_NE(seriesButton(kSeries), nullptr);
        ASSERT_TRUE(TestDriver::tap(seriesButton(kSeries)));
        ASSERT_TRUE(answered([&] { return screen->getRoom() != nullptr; }));
        TestDriver::stepSeconds(0.35f);
    }

    engine::RefPtr<TrunkSelectLayer> screen;
};

TEST_F(TrunkSelect, EachTileShowsItsCategorysSeries) {
    prepareStorage(false);
    ASSERT_NE(open(), nullptr);
    // The tiles follow the children's tabs: songs, stories, study, play, parents.
    const int categories[] = {0, 2, 1, 4, 3, 5};
    for (int tag = 1; tag <= 5; ++tag) {
        SCOPED_TRACE(tag);
        ASSERT_NE(tile(tag), nullptr);
        EXPECT_EQ(tile(tag)->getPosition(),
                  ParentsFrame::tilePosition(false, engine::Director::getInstance()->getWinSize(), tag == 5 ? 0 : tag - 1,
                                             tag == 5 ? 1 : 0));
        ASSERT_TRUE(TestDriver::tap(tile(tag)));
        TestDriver::stepFrames();
        ASSERT_TRUE(screen->getIsSeriesShown());
        EXPECT_EQ(tile(tag), nullptr);  // the tiles went
        std::vector<int> expected;
        for (const auto& s : server.catalogue().series) {
            if (s.category == categories[tag]) expected.push_back(s.id);
        }
        ASSERT_EQ(screen->getSeriesList().size(), expected.size());
        for (int id : expected) EXPECT_NE(seriesButton(id), nullptr) << id;
        pressBack();
        EXPECT_FALSE(screen->getIsSeriesShown());
    }
}

TEST_F(TrunkSelect, AnEmptyCategorySaysSoAndKeepsTheTiles) {
    CacheManager::getInstance()->insertData(R"({"data":{"categories":{"2":[]}}})", kSeriesListCacheIdentifier);
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(TestDriver::tap(tile(1)));
    TestDriver::stepFrames();
    EXPECT_TRUE(shownMessage(SeriesCarousel::kNoSeriesMessage));
    EXPECT_FALSE(screen->getIsSeriesShown());
    EXPECT_NE(tile(1), nullptr);
}

TEST_F(TrunkSelect, TheBackButtonClimbsOneLevelAtATime) {
    prepareStorage(false);
    ASSERT_NE(open(), nullptr);
    openStorageRoom();
    TrunkRoomLayer* room = screen->getRoom();
    EXPECT_EQ(room->getLocalZOrder(), TrunkSelectLayer::kRoomZ);
    EXPECT_EQ(room->getSeriesId(), kSeries);
    EXPECT_EQ(screen->getSelectedSeriesTitle(), server.catalogue().findSeries(kSeries)->title);
    EXPECT_TRUE(screen->isBackBoundToRoom());
    EXPECT_EQ(room->getBookSprites().size(), static_cast<size_t>(kRows));

    // Out of the room at once, without feedback: the carousel is as it was.
    ASSERT_TRUE(TestDriver::tap(screen->getBackButton()));
    TestDriver::stepFrames();
    EXPECT_EQ(screen->getRoom(), nullptr);
    EXPECT_FLOAT_EQ(screen->getBackButton()->getScale(), 1);
    EXPECT_TRUE(screen->getIsSeriesShown());
    EXPECT_FALSE(screen->isBackBoundToRoom());
    // Then the tiles, then the screen slides out.
    pressBack();
    EXPECT_FALSE(screen->getIsSeriesShown());
    EXPECT_NE(tile(1), nullptr);
    pressBack();
    TestDriver::stepSeconds(0.3f);
    EXPECT_EQ(screen->getParent(), nullptr);
}

TEST_F(TrunkSelect, TheBackKeyEndsTheWholeScreenFromTheRoom) {
    prepareStorage(false);
    ASSERT_NE(open(), nullptr);
    openStorageRoom();
    TestDriver::pressBack();
    TestDriver::stepSeconds(0.5f);
    EXPECT_EQ(screen->getParent(), nullptr);
    EXPECT_EQ(TrunkRoomLayer::getCurrentRoom(), nullptr);
}

TEST_F(TrunkSelect, ABackPressWhileTheBooksAreFetchedLeavesTheAnswerToOpenTheRoom) {
    prepareStorage(false);
    server.setFaults(test_support::ServerFaults{.stallBeforeMs = 600}, "/api/v2/series/books");
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(TestDriver::tap(tile(4)));
    TestDriver::stepFrames();
    ASSERT_TRUE(TestDriver::tap(seriesButton(kSeries)));
    TestDriver::stepFrames();
    EXPECT_TRUE(screen->isBackBoundToRoom());
    ASSERT_TRUE(TestDriver::tap(screen->getBackButton()));
    TestDriver::stepFrames();
    EXPECT_FALSE(screen->isBackBoundToRoom());
    ASSERT_TRUE(answered([&] { return screen->getRoom() != nullptr; }));
    EXPECT_TRUE(screen->isBackBoundToRoom());
}

// An answer for a series no longer selected, or once a room is open, opens nothing.
TEST_F(TrunkSelect, OnlyTheAnswerForTheSelectedSeriesOpensARoom) {
    prepareStorage(false);
    ASSERT_NE(open(), nullptr);
    openStorageRoom();
    TrunkRoomLayer* room = screen->getRoom();
    auto* other = new SeriesBooksRequest(31);
    auto* same = new SeriesBooksRequest(kSeries);
    char body[] = "{}";
    screen->requestDidFinished(other, body);
    screen->requestDidFinished(same, body);
    EXPECT_EQ(screen->getRoom(), room);
    ASSERT_TRUE(TestDriver::tap(screen->getBackButton()));
    TestDriver::stepFrames();
    screen->requestDidFinished(other, body);
    EXPECT_EQ(screen->getRoom(), nullptr);
    other->release();
    same->release();
}

struct Window {
    const char* name;
    bool tablet;
    float width;
};

class TrunkScreenshot : public TrunkSelect, public ::testing::WithParamInterface<Window> {
protected:
    void SetUp() override {
        TrunkSelect::SetUp();
        useWindow(GetParam().tablet, GetParam().width);
    }
    engine::Framebuffer frame(const std::string& state) {
        engine::Framebuffer shot = engine::renderFrame();
        test_support::keepScreenshot(shot, "trunk_" + state + "_" + GetParam().name);
        return shot;
    }
    static engine::Color4B at(const engine::Framebuffer& shot, engine::Vec2 p) {
        return shot.getPixel(static_cast<int>(p.x), shot.getHeight() - 1 - static_cast<int>(p.y));
    }
};

TEST_P(TrunkScreenshot, TilesStandOnTheGrid) {
    prepareStorage(false);
    ASSERT_NE(open(), nullptr);
    TestDriver::stepSeconds(0.3f);
    const engine::Framebuffer shot = frame("categories");
    const bool tablet = GetParam().tablet;
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    const engine::Color4B white{255, 255, 255, 255};
    for (int tag = 1; tag <= 5; ++tag) {
        SCOPED_TRACE(tag);
        const engine::Vec2 centre =
            ParentsFrame::tilePosition(tablet, win, tag == 5 ? 0 : tag - 1, tag == 5 ? 1 : 0);
        // Inside the tile, clear of its label.
        const engine::Size size = tile(tag)->getContentSize() * tile(tag)->getScale();
        EXPECT_NE(at(shot, centre - engine::Vec2(size.width * 0.4f, size.height * 0.4f)), white);
        // Half a tile step beside the centre lies between the tiles.
        EXPECT_EQ(at(shot, centre + engine::Vec2(tablet ? 250 : 135, 0)), white);
    }
    // The sixth place of the grid is empty.
    EXPECT_EQ(at(shot, ParentsFrame::tilePosition(tablet, win, 1, 1)), white);
    // The title on the header.
    const engine::Size title = screen->getTitle()->getContentSize();
    const engine::Vec2 inTitle =
        ParentsFrame::titlePosition(tablet, win) + engine::Vec2(-title.width * 0.45f, title.height * 0.35f);
    EXPECT_NE(at(shot, inTitle), at(shot, inTitle + engine::Vec2(-title.width * 0.1f, 0)));
}

TEST_P(TrunkScreenshot, TheRoomsPartsStandWhereTheyBelong) {
    prepareStorage(false);
    ASSERT_NE(open(), nullptr);
    openStorageRoom();
    const engine::Framebuffer shot = frame("room");
    const bool tablet = GetParam().tablet;
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    TrunkRoomLayer* room = screen->getRoom();
    // The delete-all button, the scroll bar and a stored book against what lies beside them.
    const engine::Vec2 deleteAt(win.width / 2 + (tablet ? 600 : 275), tablet ? 1268 : 532);
    const engine::Color4B beside = at(shot, deleteAt + engine::Vec2(tablet ? 200 : 100, 0));
    EXPECT_NE(at(shot, deleteAt), beside);
    const engine::Vec2 barAt(win.width / 2 + (tablet ? 911 : 458), (tablet ? 88 : 36) + (tablet ? 300 : 120));
    EXPECT_NE(at(shot, barAt), at(shot, barAt + engine::Vec2(tablet ? 30 : 20, 0)));
    // The rows lie under the overlay picture: the list as it draws itself.
    // The first row's book, toggle and re-download button at their places
    // in the row, each unlike the row picture just beside it.
    engine::ScrollView* list = room->getScrollView();
    const engine::Framebuffer rows = engine::renderNode(list);
    test_support::keepScreenshot(rows, std::string("trunk_room_rows_") + GetParam().name);
    engine::Node* row = room->findBookSprite(book(1))->getParent();
    const float h = row->getContentSize().height;
    struct Place {
        const char* what;
        engine::Vec2 inRow;  // a point inside the placed picture, in the row
        engine::Vec2 beside;  // a point of the bare row next to it
    };
    const Place places[] = {
        {"book", {tablet ? 120.0f : 66.0f, h * 0.2f}, {tablet ? 120.0f : 66.0f, 2}},
        {"toggle", {tablet ? 1310.0f - 80 : 655.0f - 40, tablet ? 120.0f : 63.0f},
         {tablet ? 1310.0f - 130 : 655.0f - 65, tablet ? 120.0f : 63.0f}},
        {"re-download", {tablet ? 1570.0f - 40 : 800.0f - 20, tablet ? 120.0f : 63.0f},
         {tablet ? 1570.0f - 70 : 800.0f - 35, tablet ? 120.0f : 63.0f}},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.what);
        EXPECT_NE(at(rows, row->convertToWorldSpace(p.inRow)), at(rows, row->convertToWorldSpace(p.beside)));
    }
    // The first row starts at the top of the list area.
    EXPECT_NEAR(row->convertToWorldSpace(engine::Vec2(0, h)).y, (tablet ? 88 : 36) + room->getRowAreaHeight() - (tablet ? 26 : 12), 1);
    // The frame's buttons stay above the room.
    const engine::Vec2 close = screen->getCloseButton()->convertToWorldSpace(
        engine::Vec2(screen->getCloseButton()->getContentSize().width / 2,
                     screen->getCloseButton()->getContentSize().height / 2));
    EXPECT_NE(at(shot, close), at(shot, close - engine::Vec2(tablet ? 200 : 100, 0)));
}

INSTANTIATE_TEST_SUITE_P(Windows, TrunkScreenshot,
                         ::testing::Values(Window{"phone", false, 1136}, Window{"tablet", true, 2048}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trunk_test
