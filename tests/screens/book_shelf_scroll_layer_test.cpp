// The shelf's row of thumbnails: which books it lays out and how often, where
// they stand, their stored state, the hit test and the ring while the row is
// dragged and flung.
#include <algorithm>
#include <cmath>
#include <set>

#include "tests/screens/book_shelf_fixture.h"

namespace book_shelf_test {
namespace {

std::vector<int> tagsOf(const BookShelfScrollLayer* row) {
    std::vector<int> tags;
    for (const TPImageSprite* t : row->thumbnails()) tags.push_back(t->getTag());
    return tags;
}

std::vector<int> repeat(std::vector<int> once, int times) {
    std::vector<int> all;
    for (int i = 0; i < times; ++i) all.insert(all.end(), once.begin(), once.end());
    return all;
}

// The view x of a thumbnail.
float viewX(const BookShelfScrollLayer* row, const TPImageSprite* t) { return t->getPositionX() + row->getContentOffset().x; }

using BookShelfRowTest = BookShelfTest;

TEST_F(BookShelfRowTest, LaysOutTheShownBooksOnceOrRepeatedForTheRing) {
    struct Case {
        const char* name;
        bool tablet;
        float width, height;
        int books;
        std::vector<int> hidden;  // book ids set not shown
        std::vector<int> tags;
        bool looping;
    };
    const std::vector<Case> cases = {
        {"phone, no book", false, 1136, 640, 0, {}, {-1}, false},
        {"phone, two books", false, 1136, 640, 2, {}, {0, 1}, false},
        {"phone, three books", false, 1136, 640, 3, {}, repeat({0, 1, 2}, 3), true},
        {"phone, the second of four hidden", false, 1136, 640, 4, {2}, repeat({0, 1, 2}, 3), true},
        {"phone, two of four hidden", false, 1136, 640, 4, {1, 3}, {0, 1}, false},
        {"tablet, no book", true, 2048, 1536, 0, {}, {-1, -1}, false},
        {"tablet, three books", true, 2048, 1536, 3, {}, {0, 1, 2, -1}, false},
        {"tablet, nine books", true, 2048, 1536, 9, {}, repeat({0, 1, 2, 3, 4, 5, 6, 7, 8, -1}, 2), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setWindow(c.width, c.height, c.tablet);
        DataManager* data = DataManager::getInstance();
        for (int id = 1; id <= 9; ++id) data->setBoolData("book_" + std::to_string(id), true);
        for (int id : c.hidden) data->setBoolData("book_" + std::to_string(id), false);

        engine::RefPtr<BookShelfScrollLayer> row =
            BookShelfScrollLayer::createShelfScrollLayer(JsonArray::parse(plainBooks(1, c.books)));
        ASSERT_TRUE(row);
        EXPECT_EQ(tagsOf(row.get()), c.tags);
        EXPECT_EQ(row->isLooping(), c.looping);
        EXPECT_EQ(row->getDirection(), c.looping ? engine::ScrollView::Direction::HORIZONTAL
                                                 : engine::ScrollView::Direction::NONE);
        EXPECT_EQ(row->carousel().getLeftIndex(), 0);
        EXPECT_EQ(row->carousel().getRightIndex(), static_cast<int>(c.tags.size()) - 1);
        EXPECT_EQ(row->getViewSize().height, c.height * (c.tablet ? 2.0f / 3 : 0.5f));

        // The first column stands half a pitch from the view's left edge, one
        // pitch between columns; on tablets the even entry over the odd one.
        const float pitch = c.tablet ? 390 : 240;
        const auto& items = row->thumbnails();
        for (size_t j = 0; j < items.size(); ++j) {
            const size_t column = c.tablet ? j / 2 : j;
            EXPECT_FLOAT_EQ(viewX(row.get(), items[j]), pitch / 2 + pitch * static_cast<float>(column)) << j;
            EXPECT_EQ(items[j]->getPositionY(), !c.tablet ? 182 : (j % 2 == 0 ? 760 : 320)) << j;
        }
        // A shown book's tag is its place among the shown books.
        for (const TPImageSprite* t : items) {
            if (t->getTag() < 0) continue;
            const int id = const_cast<TPImageSprite*>(t)->getBookInfo()["id"].asInt();
            EXPECT_EQ(std::count(c.hidden.begin(), c.hidden.end(), id), 0) << id;
        }
    }
}

TEST_F(BookShelfRowTest, DimsEveryBookWhoseVideoIsNotStored) {
    storeVideo(videoUrl(2));
    const std::string books = "[{\"id\":1,\"video\":null},{\"id\":2,\"video\":\"" + videoUrl(2) +
                              "\"},{\"id\":3,\"video\":\"" + videoUrl(3) + "\"}]";
    engine::RefPtr<BookShelfScrollLayer> row = BookShelfScrollLayer::createShelfScrollLayer(JsonArray::parse(books));
    ASSERT_TRUE(row);
    std::map<int, uint8_t> opacity;
    for (TPImageSprite* t : row->thumbnails()) opacity[t->getBookInfo()["id"].asInt()] = t->getOpacity();
    EXPECT_EQ(opacity[1], 153);  // no video at all
    EXPECT_EQ(opacity[2], 255);  // stored
    EXPECT_EQ(opacity[3], 153);  // not yet
    // A queued video's partly written file does not count.
    ASSERT_TRUE(DownloadManager::getInstance()->downloadFile(videoUrl(2), others));
    TPImageSprite* stored = row->thumbnails()[1];
    EXPECT_TRUE(row->checkIsDownload(stored->getBookInfo(), stored));
    EXPECT_EQ(stored->getOpacity(), 153);
    EXPECT_FALSE(row->checkIsDownload(row->thumbnails()[0]->getBookInfo(), row->thumbnails()[0]));
}

TEST_F(BookShelfRowTest, FindsTheThumbnailUnderAPointAndNothingBetweenThem) {
    engine::RefPtr<BookShelfScrollLayer> row =
        BookShelfScrollLayer::createShelfScrollLayer(JsonArray::parse(plainBooks(1, 3)));
    ASSERT_TRUE(row);
    row->setPosition(0, 40);  // the hit test allows for the view's own y
    const auto& items = row->thumbnails();
    // Thumbnails are 200 points wide at a 240 pitch: centres at 120, 360, ...
    struct Case {
        engine::Vec2 point;
        TPImageSprite* found;
    } cases[] = {
        {{120, 222}, items[0]}, {{215, 222}, items[0]}, {{360, 300}, items[1]},
        {{240, 222}, nullptr},  // between the first two
        {{120, 40 + 182 + 105}, nullptr},  // above the row
    };
    for (const Case& c : cases) EXPECT_EQ(row->onTouch(c.point), c.found) << c.point.x << "," << c.point.y;
}

// Drags one way and the other, and a fast fling, over a shelf of each
// device: the ring keeps every pair of neighbouring columns one pitch apart,
// columns together, draws only the thumbnails on the window, and never adds
// or removes a thumbnail.
TEST_F(BookShelfRowTest, TheRingKeepsColumnsOnePitchApartThroughDragsAndFlings) {
    for (const bool tablet : {false, true}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        setWindow(tablet ? 2048 : 1136, tablet ? 1536 : 640, tablet);
        cacheBooks(21, plainBooks(1, tablet ? 9 : 5));
        BookShelfLayer* layer = openShelf(21);
        ASSERT_NE(layer, nullptr);
        BookShelfScrollLayer* row = layer->getShelf();
        ASSERT_TRUE(row->isLooping());
        const size_t count = row->thumbnails().size();
        const size_t children = row->getContainerLayer()->getChildrenCount();
        const float pitch = tablet ? 390 : 240;
        const float y = tablet ? 700 : 182;
        const float w = tablet ? 2048 : 1136;

        auto check = [&](const char* when) {
            SCOPED_TRACE(when);
            std::vector<float> xs;
            const auto& items = row->thumbnails();
            for (size_t j = 0; j < items.size(); ++j) {
                if (tablet && j % 2 == 1) EXPECT_EQ(items[j]->getPositionX(), items[j - 1]->getPositionX()) << j;
                if (!tablet || j % 2 == 0) xs.push_back(viewX(row, items[j]));
            }
            // Only the thumbnails on the window are drawn.
            for (const TPImageSprite* t : items) {
                const float x = viewX(row, t), half = t->getContentSize().width / 2;
                EXPECT_EQ(t->isVisible(), x + half > 0 && x - half < w) << x;
            }
            std::sort(xs.begin(), xs.end());
            for (size_t k = 1; k < xs.size(); ++k) EXPECT_NEAR(xs[k] - xs[k - 1], pitch, 0.01) << k;
            // The window is covered: a column within half a pitch of each edge.
            EXPECT_LE(xs.front(), pitch);
            EXPECT_GE(xs.back(), w - pitch);
            EXPECT_EQ(items.size(), count);
            EXPECT_EQ(row->getContainerLayer()->getChildrenCount(), children);
        };
        TestDriver::drag({w - 100, y}, {100, y}, 20);
        TestDriver::stepSeconds(0.5f);
        check("a drag to the left");
        TestDriver::drag({100, y}, {w - 100, y}, 20);
        TestDriver::drag({100, y}, {w - 100, y}, 20);
        TestDriver::stepSeconds(0.5f);
        check("two drags to the right");
        TestDriver::drag({w - 50, y}, {50, y}, 3);  // fast: a long fling follows
        TestDriver::stepSeconds(4);
        check("a fling to the left");
        EXPECT_FALSE(row->isFlinging());

        // The scroll chain: a began after each drag step, and the moves add
        // up to the whole travel.
        float moved = 0;
        bool began = false;
        for (const Scroll& s : scrolls) {
            if (s.type == SCROLL_CALLBACK_MOVED) moved += s.delta;
            began |= s.type == SCROLL_CALLBACK_BEGAN && s.delta == 0;
        }
        EXPECT_TRUE(began);
        EXPECT_NEAR(moved, row->getContentOffset().x - (w / 2 - 500000), 0.5);
        scrolls.clear();
        layer->removeFromParent();
        shelf.reset();
    }
}

}  // namespace
}  // namespace book_shelf_test
