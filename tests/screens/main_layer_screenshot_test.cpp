// The main scene as drawn, waiting for its pictures and shown, on a phone and
// a tablet window: the tabs and the sound button where they belong. Set
// TP_SCREENSHOT_DIR to keep the pictures.
#include <atomic>

#include "engine/render/screenshot.h"
#include "tests/screens/main_scene_fixture.h"
#include "tests/support/keep_screenshot.h"

namespace main_scene_test {
namespace {

struct Device {
    const char* name;
    bool tablet;
    engine::Size window;
    // Design points (y up) inside each placed picture.
    engine::Vec2 sound, info, apps, menu;
};

const Device kDevices[] = {
    {"phone", false, {960, 640}, {860, 28}, {210, 590}, {316, 590}, {30, 540}},
    {"tablet", true, {2048, 1536}, {1948, 50}, {362, 1454}, {562, 1454}, {50, 1335}},
};

class MainLayerScreenshot : public MainSceneTest, public ::testing::WithParamInterface<Device> {
protected:
    void SetUp() override {
        MainSceneTest::SetUp();
        // The screens as they are today, but for the kids' screen, which has
        // screenshots of its own and here stays a stand-in that draws nothing.
        auto kidsScreen = screen_factories::testMakers().kidsScreen;
        screen_factories::testMakers() = {};
        screen_factories::testMakers().kidsScreen = kidsScreen;
        const Device& d = GetParam();
        setWindow(d.window.width, d.window.height, d.tablet);
    }
    void TearDown() override {
        held = false;
        MainSceneTest::TearDown();
    }

    // Renders the frame, writes it and checks the placed pictures on it.
    void checkFrame(const std::string& state) {
        const Device& d = GetParam();
        const engine::Framebuffer frame = engine::renderFrame();
        ASSERT_EQ(frame.getWidth(), static_cast<int>(d.window.width));
        test_support::keepScreenshot(frame, "main_" + state + "_" + d.name);

        auto at = [&](engine::Vec2 p) {
            return frame.getPixel(static_cast<int>(p.x), static_cast<int>(d.window.height - p.y));
        };
        // The backdrop: dark red over black, in the middle of the window.
        const engine::Color4B backdrop = at({d.window.width / 2, d.window.height / 2});
        EXPECT_EQ(backdrop.r, 78);
        EXPECT_EQ(backdrop.g, 0);
        EXPECT_EQ(backdrop.b, 0);
        for (auto [what, point] : {std::pair{"sound", d.sound}, {"info", d.info}, {"apps", d.apps}, {"menu", d.menu}}) {
            EXPECT_NE(at(point), backdrop) << what;
        }
        // Just past each picture's edge what lies behind shows again: the
        // backdrop beside the sound button, the background band below the tabs.
        const float margin = d.tablet ? 20 : 10;
        const float soundHalf = d.tablet ? 60 : 30;
        EXPECT_EQ(at(d.sound + engine::Vec2(soundHalf + margin, 0)), backdrop);
        EXPECT_NE(at({d.menu.x, d.menu.y - (d.tablet ? 100 : 50) - margin}), at(d.menu));
        EXPECT_NE(at({d.info.x, d.info.y - (d.tablet ? 82 : 50) - margin}), at(d.info));
        EXPECT_NE(at(d.info), at(d.apps));
    }

    std::atomic<bool> held{true};
};

TEST_P(MainLayerScreenshot, WaitingForPictures) {
    server.get("/pictures/slow.png", [this](const httplib::Request&, httplib::Response& response) {
        while (held) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        response.set_content("picture", "image/png");
    });
    cacheBackgrounds({server.url("/pictures/slow.png")});
    MainLayer* layer = openMainScene();
    ASSERT_NE(layer, nullptr);
    TestDriver::stepSeconds(1);
    EXPECT_FALSE(layer->isShowingBackgrounds());
    checkFrame("waiting");
}

TEST_P(MainLayerScreenshot, Shown) {
    cacheBackgrounds({server.url("/pictures/stored.png")});
    storePicture(server.url("/pictures/stored.png"));
    MainLayer* layer = openMainScene();
    ASSERT_NE(layer, nullptr);
    TestDriver::stepSeconds(1);
    EXPECT_TRUE(layer->isShowingBackgrounds());
    checkFrame("shown");
}

INSTANTIATE_TEST_SUITE_P(Devices, MainLayerScreenshot, ::testing::ValuesIn(kDevices),
                         [](const ::testing::TestParamInfo<Device>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace main_scene_test
