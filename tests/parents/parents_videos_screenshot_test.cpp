// The series chooser and a series' video wall with a download bar, as drawn
// on a phone and a tablet window: each placed picture where it belongs.
// Set TP_SCREENSHOT_DIR to keep the frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/render/screenshot.h"
#include "engine/testing/test_driver.h"
#include "screens/parents/parent_video_list_layer.h"
#include "screens/parents/parent_video_series_layer.h"
#include "tests/parents/parents_screen_fixture.h"
#include "tools/api-server/sample_catalogue.h"
#include "tests/support/keep_screenshot.h"

namespace {

using engine::Vec2;
using engine::testing::TestDriver;

const char kOrigin[] = "https://127.0.0.1:9";

const engine::Color4B kWhite{255, 255, 255, 255};

// Design points (y up) inside and beside the placed pictures.
struct Device {
    const char* name;
    bool tablet;
    float width;
    // Chooser: inside the first column's upper and lower buttons, between
    // them, and right of the upper one.
    Vec2 upperButton, lowerButton, betweenButtons, besideButton;
    // Wall: inside the first cell (dimmed, not stored), inside the cell of
    // the book without a thumbnail (full opacity) and a dimmed cell in its
    // row, between two cells, the filled and the empty end of the first
    // cell's bar, on and beside a divider.
    Vec2 dimmedCell, fullCell, dimmedInFullsRow, betweenCells, barFilled, barEmpty, divider, besideDivider;
};

const Device kPhone{"phone", false, 1136,
                    {85, 420}, {85, 150}, {150, 285}, {285, 420},
                    {40, 480}, {520, 480}, {280, 480}, {240, 428}, {70, 378}, {160, 378}, {568, 286}, {568, 300}};
const Device kTablet{"tablet", true, 2048,
                     {90, 965}, {90, 415}, {280, 690}, {505, 965},
                     {120, 1250}, {520, 740}, {120, 740}, {450, 1155}, {150, 1055}, {335, 1055}, {1024, 930},
                     {1024, 950}};

class ParentsVideosScreenshot : public parents_test::ParentsScreenTest,
                                public ::testing::WithParamInterface<Device> {
protected:
    void SetUp() override {
        ParentsScreenTest::SetUp();
        useWindow(GetParam().tablet, GetParam().width);
        win = engine::Director::getInstance()->getWinSize();
        const api_server::Catalogue catalogue = api_server::Catalogue::sample({});
        CacheManager::getInstance()->insertData(api_server::seriesListAnswer(catalogue, kOrigin).dump(),
                                                "seriesListCacheIdentifier");
        CacheManager::getInstance()->insertData(
            api_server::seriesBooksAnswer(catalogue, api_server::kLongParentsSeries, kOrigin).dump(),
            "seriesBooksCacheIdentifier_" + std::to_string(api_server::kLongParentsSeries));
    }

    engine::Framebuffer shoot(const std::string& state) {
        const engine::Framebuffer frame = engine::renderFrame();
        test_support::keepScreenshot(frame, "parents_" + state + "_" + GetParam().name);
        return frame;
    }
    engine::Color4B at(const engine::Framebuffer& frame, Vec2 p) const {
        return frame.getPixel(static_cast<int>(p.x), static_cast<int>(win.height - p.y));
    }

    engine::Size win;
};

TEST_P(ParentsVideosScreenshot, Chooser) {
    ParentVideoSeriesLayer* chooser = ParentVideoSeriesLayer::create();
    scene->addChild(chooser, 6000, 2671);
    TestDriver::stepFrames(2);
    const engine::Framebuffer frame = shoot("chooser");
    const Device& d = GetParam();
    EXPECT_NE(at(frame, d.upperButton), kWhite);
    EXPECT_EQ(at(frame, d.upperButton), at(frame, d.lowerButton)) << "the same picture";
    EXPECT_EQ(at(frame, d.betweenButtons), kWhite);
    EXPECT_EQ(at(frame, d.besideButton), kWhite);
    // The second column stands one pitch on.
    const float pitch = SeriesCarousel::kSpacing[d.tablet ? 0 : 1];
    EXPECT_EQ(at(frame, d.upperButton + Vec2(pitch, 0)), at(frame, d.upperButton));
    EXPECT_EQ(at(frame, d.besideButton + Vec2(pitch, 0)), kWhite);
}

TEST_P(ParentsVideosScreenshot, WallWithABar) {
    ParentVideoListLayer* list = ParentVideoListLayer::create(api_server::kLongParentsSeries, false);
    scene->addChild(list, ParentVideoListLayer::kOpenedZ);
    TestDriver::stepFrames();
    DownloadInfo info;
    info["URL"] = engine::GenericValue(list->getBooks()[0]["video"].asString());
    info["CURRENT"] = engine::GenericValue("1");
    info["TOTAL"] = engine::GenericValue("2");
    list->downloadFileWithProgress(info);
    TestDriver::stepSeconds(0.2f);
    const engine::Framebuffer frame = shoot("wall");
    const Device& d = GetParam();
    EXPECT_NE(at(frame, d.dimmedCell), kWhite);
    EXPECT_NE(at(frame, d.fullCell), kWhite);
    EXPECT_NE(at(frame, d.fullCell), at(frame, d.dimmedInFullsRow)) << "stored or not";
    EXPECT_EQ(at(frame, d.dimmedCell), at(frame, d.dimmedInFullsRow));
    EXPECT_EQ(at(frame, d.betweenCells), kWhite);
    EXPECT_NE(at(frame, d.barFilled), at(frame, d.barEmpty)) << "half filled";
    EXPECT_NE(at(frame, d.barFilled), at(frame, d.dimmedCell));
    EXPECT_NE(at(frame, d.barEmpty), at(frame, d.dimmedCell));
    EXPECT_NE(at(frame, d.divider), kWhite);
    EXPECT_EQ(at(frame, d.besideDivider), kWhite);
}

INSTANTIATE_TEST_SUITE_P(Devices, ParentsVideosScreenshot,
                         ::testing::Values(kPhone, kTablet),
                         [](const ::testing::TestParamInfo<Device>& info) { return std::string(info.param.name); });

}  // namespace
