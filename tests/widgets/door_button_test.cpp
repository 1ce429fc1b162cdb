// The series door: building it from a catalogue entry, its opening animation
// frame by frame at 1/60 s, the touch cover, and the masked copy's pixels.
//
// The low-resolution-tablet path (no movement, callback at once) needs the
// host activity to answer "non-retina tablet"; without a host the answer is
// always false here; tests/host/kids_widgets_host_test.cpp has that path.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_host.h"
#include "engine/core/director.h"
#include "engine/core/gl_view.h"
#include "engine/events/event_dispatcher.h"
#include "engine/events/event_listener_touch.h"
#include "engine/platform/file_utils.h"
#include "engine/render/program.h"
#include "engine/render/screenshot.h"
#include "engine/scene/layer.h"
#include "engine/scene/scene.h"
#include "engine/testing/test_driver.h"
#include "engine/textures/sprite_frame_cache.h"
#include "engine/textures/texture_cache.h"
#include "net/download_manager.h"
#include "tests/engine/pixel_canvas.h"
#include "widgets/cover_layer.h"
#include "widgets/door_button.h"
#include "widgets/mask_sprite.h"
#include "widgets/tp_image_sprite.h"

namespace {

namespace fs = std::filesystem;
using engine::Color4B;
using engine::testing::TestDriver;

constexpr float kWidth = 960, kHeight = 640;
const char kDoorUrl[] = "https://doors.example.invalid/door/7.png?v=2";

// A phone with the generated UI pictures, a storage root whose image cache
// already holds the door picture, and a running scene with a main layer
// that counts the touches reaching it.
class DoorButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "door-button-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern + "/";
        auto* files = engine::FileUtils::getInstance();
        files->setWritablePath(folder + "writable/");
        files->setResourceRoot(TP_RESOURCE_DIR);

        auto* director = engine::Director::getInstance();
        engine::GLView* view = engine::GLView::create("door-button-test");
        view->setFrameSize(kWidth, kHeight);
        director->setOpenGLView(view);
        view->setDesignResolutionSize(kWidth, kHeight, engine::ResolutionPolicy::EXACT_FIT);
        scene = engine::Scene::create();
        director->runWithScene(scene);
        TestDriver::stepFrames();

        host = std::make_unique<AppHost>();
        host->setResPath(folder + "storage/");
        host->setUiResRoot("phone/");
        const std::string images = folder + "storage/cached_images/";
        fs::create_directories(images);
        writePicture(images + DownloadManager::urlMd5String(kDoorUrl), 340, 440);

        mainLayer = engine::Layer::create();
        scene->addChild(mainLayer, 0, CoverLayer::kMainLayerName);
        // Below everything else on the main layer: hears what is not swallowed.
        auto* background = engine::Layer::create();
        mainLayer->addChild(background, -1);
        auto* listener = engine::EventListenerTouchOneByOne::create();
        listener->onTouchBegan = [this](engine::Touch*, engine::Event*) {
            ++touchesBelow;
            return true;
        };
        director->getEventDispatcher().addEventListenerWithSceneGraphPriority(listener, background);
    }

    void TearDown() override {
        engine::Director::destroyInstance();
        host.reset();
        engine::SpriteFrameCache::destroyInstance();
        engine::TextureCache::destroyInstance();
        engine::FileUtils::getInstance()->resetForTests();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    static void writePicture(const std::string& path, int width, int height) {
        std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 4));
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = 30, pixels[i + 1] = 160, pixels[i + 2] = 90, pixels[i + 3] = 255;
        }
        ASSERT_TRUE(engine::writePNG(pixels, width, height, path));
    }

    // A door on the main layer whose callback counts its calls.
    DoorButton* makeDoor() {
        const JsonObject entry = JsonObject::parse(
            std::string(R"({"series_id": 7, "series_count": 12, "access_time": 1700000000, "is_reload": true,)") +
            R"("door_tablet": "https://doors.example.invalid/big.png", "door_phone": ")" + kDoorUrl + "\"}");
        DoorButton* door = DoorButton::createDoorButton(
            [this](DoorButton* which) {
                callbacks.push_back(which);
                callbackFrames.push_back(engine::Director::getInstance()->getTotalFrames());
            },
            entry);
        if (door) {
            door->setPosition(engine::Vec2(kWidth / 2, 60));
            mainLayer->addChild(door, 10);
        }
        return door;
    }
    engine::Node* cover() const { return mainLayer->getChildByTag(DoorButton::kCoverTag); }

    std::string folder;
    std::unique_ptr<AppHost> host;
    engine::Scene* scene = nullptr;
    engine::Node* mainLayer = nullptr;
    int touchesBelow = 0;
    std::vector<DoorButton*> callbacks;
    std::vector<unsigned> callbackFrames;
};

TEST_F(DoorButtonTest, ADoorIsBuiltFromItsCatalogueEntry) {
    DoorButton* door = makeDoor();
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->getSeriesCount(), 12);
    EXPECT_EQ(door->getAccessTime(), 1700000000);
    EXPECT_TRUE(door->getReloadFlag());
    EXPECT_FALSE(door->getAnimationFlag());
    EXPECT_EQ(door->getNormalFile(), "phone/contents_door/series_back.png");
    EXPECT_EQ(door->getPressedFile(), "phone/contents_door/series_back.png");
    EXPECT_EQ(door->getDisabledFile(), "");
    EXPECT_FALSE(door->isSwallowTouches());
    EXPECT_EQ(door->getAnchorPoint(), engine::Vec2(0.5f, 0));
    EXPECT_EQ(door->getDoorUrl(), kDoorUrl);  // a phone takes "door_phone"

    const float middle = door->getContentSize().width / 2;
    EXPECT_GT(middle, 0);
    TPImageSprite* picture = door->getDoorPicture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getParent(), door);
    EXPECT_EQ(picture->getLocalZOrder(), DoorButton::kPictureZ);
    EXPECT_EQ(picture->getPosition(), engine::Vec2(middle, -20));
    EXPECT_EQ(picture->getAnchorPoint(), engine::Vec2(0.5f, 0));
    EXPECT_TRUE(picture->loaded);  // from the image cache, no request
    EXPECT_EQ(picture->getUrlString(), kDoorUrl);

    engine::Node* frame = nullptr;
    for (engine::Node* child : door->getChildren()) {
        if (child->getLocalZOrder() == DoorButton::kFrameZ) frame = child;
    }
    ASSERT_NE(frame, nullptr) << TestDriver::dumpTree(door);
    EXPECT_EQ(frame->getPosition(), engine::Vec2(middle, -30));
    EXPECT_EQ(frame->getAnchorPoint(), engine::Vec2(0.5f, 0));
}

TEST_F(DoorButtonTest, TheOpeningReportsHalfWayOnceAndClosesAtTheEndEachTime) {
    DoorButton* door = makeDoor();
    ASSERT_NE(door, nullptr);
    TPImageSprite* picture = door->getDoorPicture();

    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        door->startAnimation();
        EXPECT_TRUE(door->getAnimationFlag());
        EXPECT_EQ(picture->getOpacity(), 0);
        MaskSprite* masked = door->getMaskedDoor();
        ASSERT_NE(masked, nullptr);
        EXPECT_EQ(masked->getParent(), door);
        EXPECT_EQ(masked->getPosition(), engine::Vec2(door->getContentSize().width / 2, -20));
        EXPECT_EQ(masked->getAnchorPoint(), engine::Vec2(0.5f, 0));
        // The masked copy shows the loaded door picture, not its placeholder.
        ASSERT_NE(masked->getMaskTexture(), nullptr);
        const std::vector<uint8_t>& texels = masked->getMaskTexture()->getPixels();
        ASSERT_GE(texels.size(), 4u);
        EXPECT_EQ(std::vector<uint8_t>(texels.begin(), texels.begin() + 4), (std::vector<uint8_t>{30, 160, 90, 255}));
        ASSERT_NE(cover(), nullptr);
        EXPECT_STREQ(cover()->kindName(), "CoverLayer");
        EXPECT_EQ(cover()->getLocalZOrder(), DoorButton::kCoverZ);
        EXPECT_EQ(cover()->getContentSize(), engine::Size(kWidth, kHeight));
        const size_t startsBefore = callbacks.size();

        // Frame by frame: the callback comes on the first frame above 350,
        // the end on the first frame above 700.
        float y = masked->getPositionY();
        int frames = 0, halfwayFrame = 0;
        while (door->getMaskedDoor() && frames < 200) {
            const float before = y;
            TestDriver::stepFrames();
            ++frames;
            if (door->getMaskedDoor()) {
                y = masked->getPositionY();
                EXPECT_NEAR(y - before, 700.0f / 60, 1e-3);
                EXPECT_NEAR(door->getMaskShape()->getPositionY() - masked->getContentSize().height / 2, y + 20,
                            1e-2);
            }
            const size_t reported = callbacks.size() - startsBefore;
            if (halfwayFrame == 0 && reported == 1) {
                halfwayFrame = frames;
                EXPECT_GT(y, 350);
                EXPECT_LE(before, 350);
                EXPECT_EQ(cover(), nullptr);
            } else if (halfwayFrame == 0) {
                EXPECT_EQ(reported, 0u);
                EXPECT_NE(cover(), nullptr);
            }
            EXPECT_LE(reported, 1u);
        }
        // From -20 at 700/60 a frame: 32 frames to pass 350, 62 to pass 700.
        EXPECT_EQ(halfwayFrame, 32);
        EXPECT_EQ(frames, 62);
        EXPECT_LE(y, 700);  // the frame before the end was not above 700
        ASSERT_EQ(callbacks.size() - startsBefore, 1u);
        EXPECT_EQ(callbacks.back(), door);

        EXPECT_EQ(door->getMaskedDoor(), nullptr);
        for (engine::Node* child : door->getChildren()) EXPECT_STRNE(child->kindName(), "MaskSprite");
        EXPECT_EQ(picture->getOpacity(), 255);
        EXPECT_FALSE(door->getAnimationFlag());
        EXPECT_FALSE(door->isScheduled(DoorButton::kStepKey));
        TestDriver::stepFrames(5);
        EXPECT_EQ(callbacks.size() - startsBefore, 1u);
    }
}

TEST_F(DoorButtonTest, NoTouchGetsThroughDuringTheFirstHalf) {
    DoorButton* door = makeDoor();
    ASSERT_NE(door, nullptr);
    bool doorTouched = false;
    door->addTouchEventListener([&](engine::Ref*, engine::Widget::TouchEventType) { doorTouched = true; });
    TestDriver::tap(engine::Vec2(5, 5));
    ASSERT_EQ(touchesBelow, 1);  // the listener below hears taps without a cover
    touchesBelow = 0;

    door->startAnimation();
    TestDriver::stepFrames(2);
    const std::vector<engine::Vec2> points = {{1, 1}, {kWidth - 1, kHeight - 1}, {kWidth / 2, kHeight / 2},
                                              {kWidth - 1, 1}, TestDriver::centreOf(door)};
    for (const engine::Vec2& point : points) {
        TestDriver::tap(point);
        TestDriver::drag(point, engine::Vec2(point.x / 2, point.y / 2), 3);
    }
    EXPECT_EQ(touchesBelow, 0);
    EXPECT_FALSE(doorTouched);
    EXPECT_TRUE(callbacks.empty());

    // Once the cover has gone at half-way, touches arrive again.
    while (callbacks.empty() && door->getAnimationFlag()) TestDriver::stepFrames();
    ASSERT_EQ(callbacks.size(), 1u);
    TestDriver::tap(engine::Vec2(5, 5));
    EXPECT_EQ(touchesBelow, 1);
}

TEST_F(DoorButtonTest, AHalfWayCallbackThatDropsTheDoorsLastReferenceIsSafe) {
    // The door page parks or drops the door at half-way; here the callback
    // takes the door off the screen, and with it the last reference.
    const JsonObject entry = JsonObject::parse(std::string(R"({"series_id": 7, "door_phone": ")") + kDoorUrl + "\"}");
    int calls = 0;
    DoorButton* door = DoorButton::createDoorButton(
        [&calls](DoorButton* which) {
            ++calls;
            which->removeFromParent();
        },
        entry);
    ASSERT_NE(door, nullptr);
    mainLayer->addChild(door, 10);
    TestDriver::stepFrames();  // the autorelease pool lets go: the main layer holds the only reference
    ASSERT_EQ(door->getReferenceCount(), 1u);
    engine::WeakRef<DoorButton> weak(door);
    door->startAnimation();
    for (int frame = 0; frame < 40 && weak; ++frame) TestDriver::stepFrames();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(weak);  // gone once its step had finished
    EXPECT_EQ(cover(), nullptr);
    TestDriver::stepFrames(40);
    EXPECT_EQ(calls, 1);
}

// The masked copy at its pixels: a 4 x 4 picture through a 4 x 4 shape
// whose red channel is non-zero in its top-left quadrant only (and half
// strength in one texel there).
class MaskSpriteTest : public ::testing::Test {
protected:
    void TearDown() override { engine::Director::destroyInstance(); }

    static engine::Texture2D* texture(int w, int h, const std::vector<Color4B>& rowsTopDown) {
        std::vector<uint8_t> px;
        for (const Color4B& c : rowsTopDown) px.insert(px.end(), {c.r, c.g, c.b, c.a});  // all opaque
        return engine::Texture2D::createWithData(std::move(px), w, h);
    }
};

TEST_F(MaskSpriteTest, ThePictureShowsOnlyWhereTheShapesRedIsNonZero) {
    engine::test::PixelCanvas canvas(4, 4);
    const Color4B R{255, 0, 0, 255}, H{128, 0, 0, 255}, G{0, 255, 0, 255}, B{0, 0, 255, 255};
    engine::Sprite* shape = engine::Sprite::createWithTexture(texture(4, 4, {R, H, G, G,  //
                                                                             R, R, B, G,  //
                                                                             G, B, G, G,  //
                                                                             B, G, B, G}));
    std::vector<Color4B> colours;
    for (int i = 0; i < 16; ++i) colours.push_back(Color4B{uint8_t(10 * i), 200, uint8_t(250 - 10 * i), 255});
    engine::Sprite* source = engine::Sprite::createWithTexture(texture(4, 4, colours));
    shape->setPosition(engine::Vec2(2, 2));

    MaskSprite* masked = MaskSprite::create(source, shape);
    ASSERT_NE(masked, nullptr);
    EXPECT_EQ(masked->getSprite(), shape);
    EXPECT_EQ(masked->getMaskTexture(), source->getTexture());
    EXPECT_EQ(masked->getContentSize(), engine::Size(4, 4));
    masked->setAnchorPoint(engine::Vec2(0, 0));

    const Color4B background{0, 0, 0, 255};
    // Rows of the canvas from the top (design y 3) down.
    auto expectWindow = [&](int windowTop) {
        canvas.draw(masked, background);
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                SCOPED_TRACE(::testing::Message() << "row " << row << " column " << column);
                const Color4B seen = canvas.at(column, 3 - row);
                const int shapeRow = row - windowTop;
                const bool open = shapeRow >= 0 && shapeRow < 2 && column < 2;
                if (!open) {
                    EXPECT_EQ(seen, background);
                    continue;
                }
                const Color4B& c = colours[row * 4 + column];
                const double a = (shapeRow == 0 && column == 1) ? 128 / 255.0 : 1.0;
                EXPECT_NEAR(seen.r, c.r * a, 1.5);
                EXPECT_NEAR(seen.g, c.g * a, 1.5);
                EXPECT_NEAR(seen.b, c.b * a, 1.5);
            }
        }
    };
    expectWindow(0);

    // The door's step: the shape and the copy rise together, so the window
    // stays where it was on the screen while the picture moves up through it.
    shape->setPositionY(shape->getPositionY() + 1);
    masked->needsLayout();
    expectWindow(1);  // within the copy the window moved down one row

    // Each mask sprite keeps its own colours.
    engine::Sprite* other = engine::Sprite::createWithTexture(texture(4, 4, std::vector<Color4B>(16, B)));
    MaskSprite* second = MaskSprite::create(other, engine::Sprite::createWithTexture(shape->getTexture()));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->getProgramState(), masked->getProgramState());
    expectWindow(1);

    EXPECT_EQ(MaskSprite::create(source, nullptr), nullptr);
}

}  // namespace
