// The book shelf as drawn on a phone and a tablet window: a shelf with a
// download bar on both copies of one book, and the empty favourites shelf
// with its explanation. Set TP_SCREENSHOT_DIR to keep the pictures.
#include "engine/render/screenshot.h"
#include "tests/screens/book_shelf_fixture.h"
#include "tests/support/keep_screenshot.h"

namespace book_shelf_test {
namespace {

struct Device {
    const char* name;
    bool tablet;
    engine::Size window;
    float pitch;
    // Thumbnail size, the rows' y (upper row first on tablets), the bar's left
    // inset in the thumbnail, the bar background's size.
    engine::Size thumbnail;
    std::vector<float> rows;
    float barInset;
    engine::Size bar;
    float explanationY;
    engine::Size explanation;
    engine::Size backdrop;
};

const Device kDevices[] = {
    {"phone", false, {1136, 640}, 240, {200, 200}, {182}, 50 - 5, {100, 12}, 195, {600, 250}, {1400, 380}},
    {"tablet", true, {2048, 1536}, 390, {300, 300}, {760, 320}, 50 - 8, {200, 24}, 580, {1200, 500}, {2732, 900}},
};

class BookShelfScreenshot : public BookShelfTest, public ::testing::WithParamInterface<Device> {
protected:
    void SetUp() override {
        BookShelfTest::SetUp();
        const Device& d = GetParam();
        setWindow(d.window.width, d.window.height, d.tablet);
    }

    engine::Framebuffer render(const std::string& state) {
        const Device& d = GetParam();
        engine::Framebuffer frame = engine::renderFrame();
        EXPECT_EQ(frame.getWidth(), static_cast<int>(d.window.width));
        test_support::keepScreenshot(frame, "book_shelf_" + state + "_" + d.name);
        return frame;
    }
    engine::Color4B at(const engine::Framebuffer& frame, engine::Vec2 p) const {
        return frame.getPixel(static_cast<int>(p.x), static_cast<int>(GetParam().window.height - p.y));
    }
};

TEST_P(BookShelfScreenshot, AShelfWithABar) {
    const Device& d = GetParam();
    cacheBooks(21, plainBooks(1, d.tablet ? 9 : 4));
    ASSERT_NE(openShelf(21), nullptr);
    shelf->downloadFileWithProgress({{"URL", videoUrl(1)}, {"CURRENT", "60"}, {"TOTAL", "100"}});
    TestDriver::stepSeconds(0.3f);
    const engine::Framebuffer frame = render("bar");

    // The first book stands half a pitch in, on the (upper) row; its bar's
    // background sits 50 above its foot, inset from its left edge.
    const engine::Vec2 firstCentre(d.pitch / 2, d.rows[0]);
    const engine::Vec2 foot(firstCentre.x - d.thumbnail.width / 2, firstCentre.y - d.thumbnail.height / 2);
    const engine::Vec2 barStart(foot.x + d.barInset, foot.y + 50);
    const engine::Color4B thumbnailColour = at(frame, foot + engine::Vec2(d.thumbnail.width * 0.5f, d.thumbnail.height * 0.85f));
    // The filled part of the bar near its start, the empty part near its end.
    const engine::Color4B filled = at(frame, barStart + engine::Vec2(d.bar.width * 0.2f, 0));
    const engine::Color4B empty = at(frame, barStart + engine::Vec2(d.bar.width * 0.9f, 0));
    EXPECT_NE(filled, thumbnailColour);
    EXPECT_NE(empty, thumbnailColour);
    EXPECT_NE(filled, empty);
    // Just outside the bar: the thumbnail again.
    EXPECT_EQ(at(frame, barStart + engine::Vec2(-4, 0)), thumbnailColour);
    // The second book has no bar at the same place.
    EXPECT_EQ(at(frame, barStart + engine::Vec2(d.pitch + d.bar.width * 0.2f, 0)),
              at(frame, foot + engine::Vec2(d.pitch + d.thumbnail.width * 0.5f, d.thumbnail.height * 0.85f)));
    // Between two columns: the backdrop (its top edge lies above the rows on phones).
    const engine::Color4B gap = at(frame, {d.pitch, d.rows[0]});
    EXPECT_NE(gap, thumbnailColour);
    // Above the backdrop: nothing drawn.
    const engine::Color4B clear = at(frame, {d.pitch, d.backdrop.height + 30});
    EXPECT_NE(gap, clear);
}

TEST_P(BookShelfScreenshot, EmptyFavourites) {
    const Device& d = GetParam();
    CacheManager::getInstance()->insertData(R"({"data":{"title":"f","books":[]}})", kFavoriteListCacheIdentifier);
    ASSERT_NE(openShelf(BookShelfLayer::kFavouritesSeriesId), nullptr);
    ASSERT_EQ(shelf->getShelf(), nullptr);
    const engine::Framebuffer frame = render("favourites_empty");
    const engine::Vec2 centre(d.window.width / 2, d.explanationY);
    const engine::Color4B inside = at(frame, centre + engine::Vec2(d.explanation.width * 0.4f, 0));
    const engine::Color4B outside = at(frame, centre + engine::Vec2(d.explanation.width * 0.5f + 10, 0));
    EXPECT_NE(inside, outside);
    EXPECT_EQ(at(frame, centre + engine::Vec2(0, d.explanation.height * 0.5f + 10)), outside);
    EXPECT_EQ(at(frame, centre - engine::Vec2(0, d.explanation.height * 0.5f + 10)), outside);
    EXPECT_EQ(at(frame, centre + engine::Vec2(0, d.explanation.height * 0.4f)), inside);
}

INSTANTIATE_TEST_SUITE_P(Devices, BookShelfScreenshot, ::testing::ValuesIn(kDevices),
                         [](const ::testing::TestParamInfo<Device>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace book_shelf_test
