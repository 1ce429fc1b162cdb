// The parents' menu as the main scene opens it after the gate, drawn on a
// phone and a tablet window: tiles on their grid (none at row 1, column 1),
// the info tab over the window's top, the title and the close button on the
// header. Set TP_SCREENSHOT_DIR to keep the pictures.
#include "engine/render/screenshot.h"
#include "screens/parents/menu_layer.h"
#include "tests/screens/main_scene_fixture.h"
#include "tests/support/keep_screenshot.h"

namespace main_scene_test {
namespace {

struct Device {
    const char* name;
    bool tablet;
    engine::Size window;
    // Tablet | phone layout: tile centres x = W/2 + (c - 1.5) x tileStepX,
    // y = H - tileRow0Drop - r x tileStepY; tiles of tileSize (scaled).
    float tileStepX, tileRow0Drop, tileStepY;
    engine::Size tileSize;
    float titleDrop;
    engine::Size titleSize;
    float closeInset, closeDrop, closeSide;
    float infoTabX;
    engine::Size infoTabSize;
    float headerHeight;
};

void PrintTo(const Device& d, std::ostream* os) { *os << d.name; }

const Device kDevices[] = {
    {"phone", false, {960, 640}, 270, 225, 270, {105, 78.75f}, 34, {300, 60}, 5, 5, 60, 240, {100, 100}, 100},
    {"tablet", true, {2048, 1536}, 500, 570, 550, {280, 210}, 74, {600, 120}, 30, 15, 120, 380, {180, 164}, 200},
};

class MenuLayerScreenshot : public MainSceneTest, public ::testing::WithParamInterface<Device> {
protected:
    void SetUp() override {
        MainSceneTest::SetUp();
        screen_factories::testMakers().parentsMenu = nullptr;  // the real menu
        const Device& d = GetParam();
        setWindow(d.window.width, d.window.height, d.tablet);
    }
};

TEST_P(MenuLayerScreenshot, Shown) {
    const Device& d = GetParam();
    const float W = d.window.width, H = d.window.height;
    cacheBackgrounds({server.url("/pictures/stored.png")});
    storePicture(server.url("/pictures/stored.png"));
    MainLayer* layer = openMainScene();
    ASSERT_NE(layer, nullptr);
    layer->closeChecking(true, nullptr);
    TestDriver::stepSeconds(MainLayer::kSlideSeconds + 0.1f);
    engine::Node* menu = layer->getChildByTag(MainLayer::kParentsMenuTag);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(std::string(menu->kindName()), "MenuLayer");
    ASSERT_EQ(menu->getPosition(), engine::Vec2(0, 0));

    const engine::Framebuffer frame = engine::renderFrame();
    ASSERT_EQ(frame.getWidth(), static_cast<int>(W));
    test_support::keepScreenshot(frame, std::string("menu_") + d.name);
    auto at = [&](float x, float y) { return frame.getPixel(static_cast<int>(x), static_cast<int>(H - y)); };
    const engine::Color4B white{255, 255, 255, 255};

    // Points inside a picture lie near its lower left corner, clear of its label.
    // Tiles: inside each one its picture, between two of them the white layer.
    for (int tag : {1, 2, 3, 4, 5, 7, 8}) {
        const int c = (tag - 1) % 4, r = (tag - 1) / 4;
        const float x = W / 2 + (c - 1.5f) * d.tileStepX, y = H - d.tileRow0Drop - r * d.tileStepY;
        EXPECT_NE(at(x - 0.42f * d.tileSize.width, y - 0.4f * d.tileSize.height), white) << tag;
        EXPECT_EQ(at(x + d.tileSize.width / 2 + 10, y), white) << tag;
    }
    EXPECT_EQ(at(W / 2 - 0.5f * d.tileStepX, H - d.tileRow0Drop - d.tileStepY), white) << "no tile 6";
    EXPECT_EQ(at(W / 2, H - d.headerHeight - 30), white) << "below the header";

    // On the header: the title, the close button and the info tab.
    const engine::Color4B header = at(W / 2 + d.titleSize.width / 2 + 60, H - d.headerHeight + 20);
    EXPECT_NE(header, white);
    EXPECT_NE(at(W / 2 - 0.46f * d.titleSize.width, H - d.titleDrop - 0.4f * d.titleSize.height), header) << "title";
    EXPECT_EQ(at(W / 2 + d.titleSize.width / 2 + 10, H - d.titleDrop), header) << "beside the title";
    const float closeX = W - d.closeInset - d.closeSide / 2, closeY = H - d.closeDrop - d.closeSide / 2;
    EXPECT_NE(at(closeX - 0.3f * d.closeSide, closeY - 0.3f * d.closeSide), header) << "close";
    EXPECT_EQ(at(W - d.closeInset - d.closeSide - 10, closeY), header) << "beside the close button";
    const float tabBottom = H - d.infoTabSize.height + 15;
    const engine::Color4B tab = at(d.infoTabX + 0.15f * d.infoTabSize.width, tabBottom + 0.2f * d.infoTabSize.height);
    EXPECT_NE(tab, header) << "info tab";
    EXPECT_NE(tab, white) << "info tab";
    EXPECT_EQ(at(d.infoTabX - 10, tabBottom + 0.2f * d.infoTabSize.height), header) << "left of the info tab";
    EXPECT_EQ(at(d.infoTabX + 0.15f * d.infoTabSize.width, tabBottom - 8), header) << "below the info tab";
}

INSTANTIATE_TEST_SUITE_P(Devices, MenuLayerScreenshot, ::testing::ValuesIn(kDevices),
                         [](const ::testing::TestParamInfo<Device>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace main_scene_test
