// The children's widgets where the host's answers matter, with the test host
// activity in a real JVM: the door and the gate on a tablet, the door and the
// kids' tabs on a low-resolution tablet (the host answers "tabletNonRetina"),
// and the mascot's analytics event when it is let go.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_host.h"
#include "app/native_manager.h"
#include "engine/audio/simple_audio_engine.h"
#include "engine/core/director.h"
#include "engine/core/gl_view.h"
#include "engine/platform/file_utils.h"
#include "engine/scene/layer.h"
#include "engine/scene/scene.h"
#include "engine/testing/test_driver.h"
#include "engine/textures/animation_cache.h"
#include "engine/textures/sprite_frame_cache.h"
#include "engine/textures/texture_cache.h"
#include "net/download_manager.h"
#include "screens/children/select_layer.h"
#include "services/cache_manager.h"
#include "services/preload_manager.h"
#include "tests/host/jvm_screen_fixture.h"
#include "tests/host/test_jvm.h"
#include "widgets/check_layer.h"
#include "widgets/door_button.h"
#include "widgets/mask_sprite.h"
#include "widgets/tp_fukurou_sprite.h"
#include "widgets/tp_image_sprite.h"

namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using engine::Vec2;
using engine::testing::TestDriver;

// Builds children's widgets in a window shaped by what the Java host answers, then checks their
// layout, pictures, animation and the calls they make back to the host. Each test begins with
// startAs, which sets the answers, reads them back through NativeManager and creates the view, the
// scene and mainLayer; widgets are made after that and added to mainLayer. Time passes only when
// TestDriver steps frames, so a check placed before a step sees what a call did at once. The entry
// below gives the door different tablet and phone addresses, so a test can tell which was taken.
const char kEntry[] =
    R"({"series_id": 7, "series_count": 2, "access_time": 5, "is_reload": false,)"
    R"("door_tablet": "https://doors.example.invalid/tablet/7.png", "door_phone": "https://doors.example.invalid/phone/7.png"})";

// A tablet window as the launch makes it from the host's answers: the tablet
// flag and UI root, and on a low-resolution tablet the half-size pictures.
class KidsWidgetsHostTest : public host_test::JvmScreenTest {
protected:
    // The base class has to run first: it creates the temporary folder and sets its path, which
    // already ends in a slash.
    void SetUp() override {
        JvmScreenTest::SetUp();
        fs::create_directories(folder + "cached_images/");
    }

    // The host says what it is; the window follows.
    void startAs(bool tablet, bool lowResolution) {
        // The answers are set before anything asks for them. The flags are then read through
        // NativeManager and not from the parameters, so the way through Java is tested too.
        host_test::setAnswer("tablet", tablet ? "true" : "false");
        host_test::setAnswer("tabletNonRetina", lowResolution ? "true" : "false");
        host->setTablet(NativeManager::isTablet());
        host->setUiResRoot(host->isTablet() ? "tablet/" : "phone/");
        auto* director = engine::Director::getInstance();
        engine::GLView* view = engine::GLView::create("kids-widgets-host");
        // The frame and the design resolution get the same size, so one window pixel is one design
        // point and the positions in the tests need no conversion.
        const engine::Size size = host->isTablet() ? engine::Size(2048, 1536) : engine::Size(1136, 640);
        view->setFrameSize(size.width, size.height);
        director->setOpenGLView(view);
        view->setDesignResolutionSize(size.width, size.height, engine::ResolutionPolicy::EXACT_FIT);
        // The search path leads the usual file names to the low-resolution pictures. It and the
        // scale factor belong to FileUtils and the Director, which the base TearDown resets and
        // destroys, so the next test starts without them.
        if (NativeManager::isIpadNonRetina()) {
            director->setContentScaleFactor(0.5f);
            engine::FileUtils::getInstance()->setSearchPaths({"ipad_non_retina"});
        }
        scene = engine::Scene::create();
        director->runWithScene(scene);
        mainLayer = engine::Layer::create();
        mainLayer->setName("MainLayer");
        scene->addChild(mainLayer);
        TestDriver::stepFrames();
    }

    DoorButton* makeDoor() {
        // Each report adds the door to the list, so its size is the number of openings reported so
        // far. The callback holds the fixture, which is still there when TearDown destroys the
        // Director.
        DoorButton* door = DoorButton::createDoorButton([this](DoorButton* d) { reports.push_back(d); },
                                                        JsonObject::parse(kEntry));
        if (door) {
            door->setPosition(Vec2(1024, 75));
            mainLayer->addChild(door);
        }
        return door;
    }
    // Looks at the door's direct children only. The kind is compared as a string, by its text, and
    // each match adds 1.
    static int maskedCopies(const DoorButton* door) {
        int count = 0;
        for (const engine::Node* child : door->getChildren()) count += std::string(child->kindName()) == "MaskSprite";
        return count;
    }

    engine::Layer* mainLayer = nullptr;
    std::vector<DoorButton*> reports;
};

TEST_F(KidsWidgetsHostTest, OnATabletTheDoorTakesItsTabletPictureAndOpensUnderTheCover) {
    startAs(true, false);
    DoorButton* door = makeDoor();
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->getDoorUrl(), "https://doors.example.invalid/tablet/7.png");
    EXPECT_EQ(door->getNormalFile(), "tablet/contents_door/series_back.png");
    const float middle = door->getContentSize().width / 2;
    EXPECT_EQ(middle, 350);  // the tablet picture, 700 wide
    EXPECT_EQ(door->getDoorPicture()->getPosition(), Vec2(middle, -20));

    door->startAnimation();
    // On an ordinary tablet the report waits for the animation, unlike the low-resolution case in
    // the next test.
    EXPECT_TRUE(reports.empty());
    EXPECT_NE(mainLayer->getChildByTag(DoorButton::kCoverTag), nullptr);
    ASSERT_NE(door->getMaskShape(), nullptr);
    EXPECT_EQ(door->getMaskShape()->getScale(), 1);
    // Stops as soon as the animation flag falls; the limit of 70 frames keeps an animation that
    // never ends from hanging the test.
    for (int frame = 0; frame < 70 && door->getAnimationFlag(); ++frame) TestDriver::stepFrames();
    EXPECT_EQ(reports.size(), 1u);
    // The masked copy serves the movement and is gone afterwards, whereas the low-resolution door
    // keeps one.
    EXPECT_EQ(maskedCopies(door), 0);
}

TEST_F(KidsWidgetsHostTest, OnALowResolutionTabletTheDoorReportsAtOnceAndKeepsOneMaskedCopy) {
    startAs(true, true);
    DoorButton* door = makeDoor();
    ASSERT_NE(door, nullptr);
    // Opening three times shows that reports add up one by one while the masked copies do not.
    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        door->startAnimation();
        // Before startAnimation returned, without a cover or a movement.
        ASSERT_EQ(reports.size(), static_cast<size_t>(opening));
        EXPECT_EQ(reports.back(), door);
        EXPECT_FALSE(door->getAnimationFlag());
        EXPECT_EQ(mainLayer->getChildByTag(DoorButton::kCoverTag), nullptr);
        ASSERT_NE(door->getMaskShape(), nullptr);
        EXPECT_EQ(door->getMaskShape()->getScale(), 3);
        ASSERT_NE(door->getMaskedDoor(), nullptr);
        // The position is noted before five frames and compared after them, so a movement that
        // started late would show as well.
        const Vec2 at = door->getMaskedDoor()->getPosition();
        TestDriver::stepFrames(5);
        EXPECT_EQ(door->getMaskedDoor()->getPosition(), at);
        // The plain picture is fully transparent; what remains to be seen of it is the masked
        // copy.
        EXPECT_EQ(door->getDoorPicture()->getOpacity(), 0);
        // Each opening replaces the copy that stayed from the one before.
        EXPECT_EQ(maskedCopies(door), 1);
    }
}

TEST_F(KidsWidgetsHostTest, OnATabletTheGateTakesTheTabletLayout) {
    startAs(true, false);
    // A fixed seed makes rand() give the same numbers on each run.
    srand(3);
    auto* gate = new CheckLayer;
    ASSERT_TRUE(gate->init([](bool, CheckLayer*) {}));
    gate->autorelease();
    mainLayer->addChild(gate, 50000, 4871);

    engine::Sprite* panel = gate->getPanel();
    ASSERT_NE(panel, nullptr);
    // The middle of the 2048 x 1536 tablet window.
    EXPECT_EQ(panel->getPosition(), Vec2(1024, 768));
    const float W = panel->getContentSize().width;
    for (int digit = 0; digit < 10; ++digit) {
        SCOPED_TRACE(digit);
        engine::Button* key = gate->getKey(digit);
        // Two rows of five keys: digit % 5 - 2 runs from -2 to 2 around the panel's middle, and
        // digit / 5 picks the row. Digit 0 sits at 0.17 of the width and y 410; digit 7 at half
        // the width and y 410 - 240 = 170.
        EXPECT_NEAR(key->getPositionX(), W * (0.5f + 0.165f * (digit % 5 - 2)), 0.01f);
        EXPECT_EQ(key->getPositionY(), 410 - 240 * (digit / 5));
        EXPECT_EQ(key->getNormalFile(), "tablet/check/prntgate_key0" + std::to_string(digit) + ".png");
    }
    EXPECT_EQ(gate->getCloseButton()->getPosition(), Vec2(1300, 1020));
    for (int place = 0; place < 2; ++place) {
        EXPECT_EQ(gate->getQuestionLabel(place)->getPositionY(), 665);
        EXPECT_EQ(gate->getQuestionLabel(place)->getFontSize(), 100);
        EXPECT_EQ(gate->getAnswerLabel(place)->getPositionY(), 665);
    }
}

TEST_F(KidsWidgetsHostTest, TheMascotLetGoReportsItsAnalyticsEvent) {
    startAs(false, false);
    PreloadManager::loadGameResources();
    TPFukurouSprite* mascot = TPFukurouSprite::create();
    ASSERT_NE(mascot, nullptr);
    mascot->setPosition(Vec2(900, 500));
    mascot->setDefaultYPos(500);
    mascot->setFukurouMaxY(200);
    mainLayer->addChild(mascot);
    const std::string event = "sendAnalyticsEvent(\"bookShelf\", \"minomushiDragged\", \"\", 0)";

    // A lifted finger and a cancelled touch both count as letting go, so both have to send the
    // event.
    for (bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled);
        // Taking the calls also empties the record. Without this, the event of the first pass
        // could satisfy the check of the second.
        host_test::takeCalls();
        // Read anew in each pass, since the mascot may have moved after the drag before.
        const Vec2 from = TestDriver::centreOf(mascot);
        TestDriver::touchDown(from);
        TestDriver::touchMove(from - Vec2(0, 80));
        // Dragging 80 points down sends nothing yet; the event belongs to the release.
        EXPECT_THAT(host_test::takeCalls(), ::testing::Not(Contains(event)));
        if (cancelled) {
            TestDriver::touchCancel(from - Vec2(0, 80));
        } else {
            TestDriver::touchUp(from - Vec2(0, 80));
        }
        EXPECT_THAT(host_test::takeCalls(), Contains(event));
        // Gives the mascot a second to settle before it is picked up again.
        TestDriver::stepSeconds(1);
    }
}

TEST_F(KidsWidgetsHostTest, OnALowResolutionTabletTheTabsShowStillPicturesAtHalfScale) {
    startAs(true, true);
    PreloadManager::loadGameResources();
    SelectLayer* kids = SelectLayer::create({}, {});
    ASSERT_NE(kids, nullptr);
    mainLayer->addChild(kids, 1000, 4873);
    // Both arrays are in tab order but count from 0, while tabs count from 1, hence tab - 1 below.
    const float scales[] = {1.0f, 1.62f, 1.65f, 1.7f, 1.7f};
    const char* stills[] = {"song", "ohanashi", "manabu", "asobu", "okiniiri"};
    for (int tab = 1; tab <= 5; ++tab) {
        SCOPED_TRACE(tab);
        auto* character = dynamic_cast<engine::Sprite*>(kids->getTab(tab)->getChildByTag(SelectLayer::kCharacterTag));
        ASSERT_NE(character, nullptr);
        EXPECT_EQ(character->getNumberOfRunningActions(), 0u);  // no animation
        ASSERT_NE(character->getTexture(), nullptr);
        // Only part of the path is compared, as a folder may stand before it. The ipad_non_retina
        // part shows that the search path set in startAs was used.
        EXPECT_NE(character->getTexture()->getPath().find(std::string("ipad_non_retina/common/animation/") +
                                                          stills[tab - 1] + ".png"),
                  std::string::npos)
            << character->getTexture()->getPath();
        // The low-resolution tablet shows half the listed scale: tab 2 has 1.62 / 2 = 0.81.
        EXPECT_FLOAT_EQ(character->getScale(), scales[tab - 1] / 2);
    }
}

}  // namespace
