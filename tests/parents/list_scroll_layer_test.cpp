/*
 * Builds walls of books with ListScrollLayer and checks how books are dealt into rows, how the
 * looping ring carries cells during drags, and which points hit a cell. A test picks the window
 * where the default will not do, calls make() to put one wall on the scene, then reads its rows,
 * offset and books or sends drags through TestDriver. Cell positions are in container coordinates,
 * so a cell's x on the window is its position plus the content offset, which starts at -500000.
 * The window must be chosen before make(), because rows, pitch and doubling depend on it.
 */
#include "screens/parents/list_scroll_layer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/testing/test_driver.h"
#include "tests/parents/parents_screen_fixture.h"

namespace {

using engine::Vec2;
using engine::testing::TestDriver;

std::string videoUrl(int id) { return "https://media.example/videos/" + std::to_string(id) + ".mp4?v=1"; }

// `count` books with ids 100, 101, ...; thumbnails empty (nothing to fetch).
JsonArray books(int count) {
    std::string list;
    for (int i = 0; i < count; ++i) {
        const int id = 100 + i;
        // The comma goes before each entry but the first, so a count of 0 gives an empty array. A
        // book's tag on the wall is its place in the list, not this id: the book with id 103 is
        // expected under tag 3.
        list += (i ? "," : "") + ("{\"id\":" + std::to_string(id) + ",\"thumbnail\":\"\",\"video\":\"" +
                                  videoUrl(id) + "\",\"everyplay\":\"sample\"}");
    }
    return JsonArray::parse("[" + list + "]");
}

class ListScrollLayerTest : public parents_test::ParentsScreenTest {
protected:
    // The wall's reference goes first, so that no layer outlives the scene and engine state which
    // the base fixture takes down.
    void TearDown() override {
        wall.reset();
        ParentsScreenTest::TearDown();
    }
    // Takes the previous wall off the scene first, so that a test looping over cases has a single
    // wall receiving touches. The fixture's reference owns the wall; the returned pointer holds
    // only until the next make() or TearDown.
    ListScrollLayer* make(const JsonArray& list) {
        if (wall) wall->removeFromParent();
        wall = ListScrollLayer::createListScrollLayer(list);
        scene->addChild(wall.get(), 900);
        return wall.get();
    }
    // Within every row: the cells one pitch apart from the left end round
    // the ring; across rows: the same column at the same x.
    static void expectRowsInStep(const ListScrollLayer& w) {
        const LoopingCarousel& ring = w.getRing();
        const int n = static_cast<int>(w.getRow(0).size());
        for (int r = 0; r < w.getRowCount(); ++r) {
            const auto& row = w.getRow(r);
            // Equal row lengths are a precondition of the indexing below. A failed ASSERT here
            // leaves this helper only, and the calling test goes on.
            ASSERT_EQ(static_cast<int>(row.size()), n);
            // Starts at 1 because the ring's two ends are not neighbours. With 15 cells and left
            // index 3, k = 12 compares cells 14 and 0 across the wrap, k = 14 compares 1 and 2,
            // and the pair 2 and 3 is left out.
            for (int k = 1; k < n; ++k) {
                const int prev = (ring.getLeftIndex() + k - 1) % n, cur = (ring.getLeftIndex() + k) % n;
                ASSERT_FLOAT_EQ(row[cur]->getPositionX() - row[prev]->getPositionX(), w.getSpacing())
                    << "row " << r << " cell " << cur;
            }
            // Compared exactly, not within a float tolerance: a column must take the very same x
            // in every row, or rounding could drift the rows apart over a long drag.
            for (int k = 0; k < n; ++k)
                ASSERT_EQ(row[k]->getPositionX(), w.getRow(0)[k]->getPositionX()) << "row " << r << " cell " << k;
        }
    }

    engine::RefPtr<ListScrollLayer> wall;
};

TEST_F(ListScrollLayerTest, LaysBooksDownTheColumnsWithFillersAndItsOwnCellCount) {
    struct Case {
        const char* name;
        bool tablet;
        int books;
        bool looping;
        // Counted after fillers and doubling: sixteen books on three rows take two fillers to make
        // 18 cells, 6 per row, and doubling gives 12.
        int cellsPerRow;
        // The tags of each row's cells.
        std::vector<std::vector<int>> tags;
    };
    const Case cases[] = {
        {"none", false, 0, false, 0, {{}, {}}},
        // Two fillers: rows (0, 3), (1, filler), (2, filler).
        {"four on a tablet", true, 4, false, 2, {{0, 3}, {1, -1}, {2, -1}}},
        // Phone pitch 240: 5 columns reach past 1136 + 100 only at 6 pitches.
        {"ten on a phone, doubled", false, 10, true, 10, {{0, 2, 4, 6, 8, 0, 2, 4, 6, 8}, {1, 3, 5, 7, 9, 1, 3, 5, 7, 9}}},
        {"fourteen on a phone", false, 14, true, 7, {{0, 2, 4, 6, 8, 10, 12}, {1, 3, 5, 7, 9, 11, 13}}},
        {"eight on a phone, standing", false, 8, false, 4, {{0, 2, 4, 6}, {1, 3, 5, 7}}},
        // Tablet pitch 400 on 2048: 6 columns reach 2248 only at 6 pitches: doubled.
        {"sixteen on a tablet", true, 16, true, 12, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useWindow(c.tablet, c.tablet ? kTabletWidth : kPhoneWidth);
        ListScrollLayer* w = make(books(c.books));
        // Index into the layer's per-device tables: 0 for tablets, 1 for phones.
        const int t = c.tablet ? 0 : 1;
        EXPECT_EQ(w->getRowCount(), c.tablet ? 3 : 2);
        EXPECT_FLOAT_EQ(w->getSpacing(), c.tablet ? 400 : 240);
        EXPECT_EQ(w->getIsLooping(), c.looping);
        // The offset starts in the middle of the 1000000 wide container, which leaves equal room
        // to drag either way.
        EXPECT_EQ(w->getContentOffset(), Vec2(-500000, 0));
        EXPECT_EQ(w->getContainer()->getContentSize().width, 1000000);
        for (int r = 0; r < w->getRowCount(); ++r) {
            const auto& row = w->getRow(r);
            ASSERT_EQ(static_cast<int>(row.size()), c.cellsPerRow) << "row " << r;
            std::vector<int> tags;
            for (const auto& cell : row) tags.push_back(cell->getTag());
            // An empty table means the tags are not spelled out for that case; its counts are
            // still checked.
            if (!c.tags.empty()) {
                EXPECT_EQ(tags, c.tags[r]) << "row " << r;
            }
            // A standing wall starts half a pitch right of the middle: 500120 on a phone, 500000 +
            // 200 + 50 = 500250 on a tablet. Looping walls are left out of this check.
            if (!row.empty() && !c.looping) {
                EXPECT_FLOAT_EQ(row[0]->getPositionX(), 500000 + 0.5f * w->getSpacing() + (c.tablet ? 50 : 0));
            }
            if (!row.empty()) {
                EXPECT_EQ(row[0]->getPositionY(), ListScrollLayer::kRowBase[t][r] + ListScrollLayer::kCellRaise[t]);
                EXPECT_EQ(row[0]->getLocalZOrder(), 100);
            }
        }
        // The book list grows with the cells, fillers and doubled copies included: ten books on a
        // phone give 20 entries.
        EXPECT_EQ(static_cast<int>(w->getBooks().size()), c.cellsPerRow * w->getRowCount());
    }
}

TEST_F(ListScrollLayerTest, FillersAndBooksWithoutThumbnailOrVideo) {
    useWindow(true, kTabletWidth);
    const std::string storedVideo = videoUrl(101);
    // The file name is the hash of the whole address, query included. The temporary stream closes
    // at the end of this statement, so the file is complete before the wall is built.
    std::ofstream(others + DownloadManager::urlMd5String(storedVideo)) << "video";
    const JsonArray list = JsonArray::parse(
        "[{\"id\":100,\"thumbnail\":null,\"video\":\"" + videoUrl(100) + "\"},"
        "{\"id\":101,\"thumbnail\":\"\",\"video\":\"" + storedVideo + "\"},"
        "{\"id\":102,\"thumbnail\":\"\",\"video\":null},"
        "{\"id\":103,\"thumbnail\":\"https://media.example/t/103.png\",\"video\":\"" + videoUrl(103) + "\"}]");
    ListScrollLayer* w = make(list);
    TPImageSprite* noThumbnail = w->getRow(0)[0].get();
    TPImageSprite* stored = w->getRow(1)[0].get();
    TPImageSprite* noVideo = w->getRow(2)[0].get();
    TPImageSprite* notStored = w->getRow(0)[1].get();
    TPImageSprite* filler = w->getRow(1)[1].get();

    // A null thumbnail differs from an empty one: it leaves the cell with the filler's tag -1 and
    // full opacity although its video is not stored, while an empty string still gets the book's
    // own tag.
    EXPECT_EQ(noThumbnail->getTag(), -1);
    EXPECT_EQ(noThumbnail->getOpacity(), 255);
    EXPECT_EQ(noThumbnail->getUrlString(), "") << "never loaded";
    // The book's data stays on the cell even without a tag, with the list index added by the wall.
    // That tells it from a filler, whose data is empty.
    EXPECT_EQ(noThumbnail->getBookInfo()["index"].asInt(), 0);
    EXPECT_EQ(stored->getOpacity(), 255);
    // A null video counts as not stored, so the cell is dimmed to 153, which is 0.6 x 255.
    EXPECT_EQ(noVideo->getOpacity(), 153);
    EXPECT_EQ(notStored->getOpacity(), 153);
    EXPECT_EQ(notStored->getTag(), 3);
    EXPECT_EQ(notStored->getUrlString(), "https://media.example/t/103.png");
    EXPECT_EQ(filler->getTag(), -1);
    EXPECT_EQ(filler->getOpacity(), 255);
    EXPECT_TRUE(filler->getBookInfo().empty());
}

TEST_F(ListScrollLayerTest, APhoneWallKeepsItsRowsInStepOverALongDrag) {
    // Enough books that the rows are laid out once, so that every move of
    // the ring shows: each step must carry the same column in both rows.
    ListScrollLayer* w = make(books(30));
    ASSERT_TRUE(w->getIsLooping());
    ASSERT_EQ(w->getRow(0).size(), 15u);
    const float y = 300;
    // Eight drags of 1060 carry the wall at least 8480 to the left, more than two laps of the ring
    // at 15 x 240 = 3600, so every column has to be moved round.
    for (int i = 0; i < 8; ++i) TestDriver::drag(Vec2(1100, y), Vec2(40, y), 20);
    TestDriver::stepSeconds(4);
    EXPECT_LT(w->getContentOffset().x, -500000 - 5000) << "it moved far";
    expectRowsInStep(*w);
    // Twice as many drags back, so that the wall passes its starting point and the ring also turns
    // the other way.
    for (int i = 0; i < 16; ++i) TestDriver::drag(Vec2(40, y), Vec2(1100, y), 20);
    TestDriver::stepSeconds(4);
    EXPECT_GT(w->getContentOffset().x, -500000 + 5000);
    expectRowsInStep(*w);
    // No gap on the window: some cell of row 0 spans each edge.
    const float off = w->getContentOffset().x;
    bool left = false, right = false;
    for (const auto& cell : w->getRow(0)) {
        const float x = cell->getPositionX() + off;
        // 120 is half the phone pitch, so a cell stands for its whole slot, not just its picture.
        // The slots are half-open, so an edge lying between two cells still belongs to one of
        // them.
        left = left || (x - 120 <= 0 && x + 120 > 0);
        right = right || (x - 120 < kPhoneWidth && x + 120 >= kPhoneWidth);
    }
    EXPECT_TRUE(left);
    EXPECT_TRUE(right);
}

TEST_F(ListScrollLayerTest, AStandingWallTakesNoTouchAndHitsCellsWhereTheyStand) {
    ListScrollLayer* w = make(books(8));
    ASSERT_FALSE(w->getIsLooping());
    TestDriver::drag(Vec2(1000, 300), Vec2(100, 300), 10);
    TestDriver::stepSeconds(1);
    EXPECT_EQ(w->getContentOffset(), Vec2(-500000, 0));

    struct Case {
        Vec2 point;
        int tag;  // -2: no cell
    };
    // Phone: cell k of row r centred at ((k + 0.5) x 240, base + 72), 200 x 200.
    const Case cases[] = {
        {{120, 428}, 0}, {{120, 140}, 1}, {{360, 428}, 2}, {{840, 140}, 7}, {{215, 520}, 0},
        {{230, 428}, -2}, {{120, 290}, -2}, {{1100, 428}, -2},
    };
    // The misses, traced: x 230 is 110 from the centre at 120 and 130 from the one at 360, beyond
    // the half width of 100; y 290 falls between the rows; x 1100 is past the last cell, which
    // ends at 840 + 100 = 940.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        // The hit test is asked directly, since it answers on a standing wall although drags are
        // ignored there.
        TPImageSprite* cell = w->onTouch(c.point);
        if (c.tag == -2) {
            EXPECT_EQ(cell, nullptr);
        } else {
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->getTag(), c.tag);
        }
    }
}

TEST_F(ListScrollLayerTest, ALoopingWallTakesTouchesOnlyInsideItsBand) {
    ListScrollLayer* w = make(books(30));
    // Raising the layer lifts its touch band too, so y 50 falls below it while y 300 stays inside.
    w->setPositionY(100);
    TestDriver::drag(Vec2(1000, 50), Vec2(100, 50), 10);
    EXPECT_EQ(w->getContentOffset(), Vec2(-500000, 0)) << "below the band";
    TestDriver::drag(Vec2(1000, 300), Vec2(900, 300), 10);
    // Read right after the release with no further frames, so the offset shows the finger's travel
    // of 100 alone.
    EXPECT_EQ(w->getContentOffset().x, -500100);
    // The hit test follows the offset and the layer's height.
    TPImageSprite* cell = w->onTouch(Vec2(120 - 100, 428 + 100));
    // Point (120, 428) hits book 0 on an unmoved phone wall; the drag carries it 100 left and the
    // layer 100 up, to (20, 528).
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->getTag(), 0);
}

}  // namespace
