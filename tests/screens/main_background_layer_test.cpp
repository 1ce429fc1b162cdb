// The main scene's background: the view and the loading picture, the stored
// pictures' frame animation, the mascot and the wall on the main layer, and
// the wall pulled down with the mascot; on a tablet and a phone window, with
// a plain layer standing in for the main layer.
//
// Set TP_SCREENSHOT_DIR to keep the frames the screenshot tests check.
#include "screens/children/main_background_layer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_host.h"
#include "engine/actions/actions.h"
#include "engine/audio/simple_audio_engine.h"
#include "engine/core/director.h"
#include "engine/core/gl_view.h"
#include "engine/network/http_client.h"
#include "engine/network/scripted_transport.h"
#include "engine/platform/file_utils.h"
#include "engine/render/screenshot.h"
#include "engine/scene/layer.h"
#include "engine/scene/scene.h"
#include "engine/testing/test_driver.h"
#include "engine/textures/animation_cache.h"
#include "engine/textures/sprite_frame_cache.h"
#include "engine/textures/texture_cache.h"
#include "net/download_manager.h"
#include "services/preload_manager.h"
#include "tests/support/keep_screenshot.h"

namespace {

namespace fs = std::filesystem;
using engine::Color4B;
using engine::Vec2;
using engine::network::HttpClient;
using engine::network::ScriptedTransport;
using engine::testing::TestDriver;
using Form = std::map<std::string, std::string>;

// One row per window, handed to the fixture through GetParam(). The shares are multiplied by the
// design height H in the checks, while minoAboveTop and lineHalfHeight are plain design units
// added to H, so a change to the layer's layout needs the matching number changed here for both
// rows.
struct Device {
    const char* name;
    bool tablet;
    float frameWidth, frameHeight;  // the window in pixels
    float viewY;                    // the view's lower edge, as a share of H
    float loadingY;                 // the loading picture's top in the container, as a share of H
    float minoAboveTop;
    float lineHalfHeight;           // of the packaged wall line
};
// Windows whose design width differs from the wall's, so that its scale shows.
void PrintTo(const Device& device, std::ostream* out) { *out << device.name; }

// In both rows viewY and loadingY add up to 1: the view starts at 4/7 H and the picture's top lies
// 3/7 H up in its container, which lands it on H, the window's top edge. Change one and the other
// must follow.
const Device kTablet{"tablet", true, 2560, 1600, 4.0f / 7, 3.0f / 7, 31, 20};
const Device kPhone{"phone", false, 960, 640, 0.5f, 0.5f, 24, 10};

// A picture of one colour, stored under the name the download queue gives its URL.
struct StoredPicture {
    // Both the file's name and the entry in the picture list come from this string, so a test must
    // use the same URL in store() and in image() for the picture to be found.
    std::string url;
    int width, height;
    Color4B colour;
};

// Compares channel by channel and leaves alpha out. With the default tolerance (220, 40, 40)
// matches (223, 37, 40), but a red of 224 does not.
bool near(const Color4B& a, const Color4B& b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string describe(const Color4B& c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a) + ")";
}

// A fill pixel of a placeholder texture area: inside the border, away from
// the label in the middle.
Color4B fillOf(const engine::Texture2D* texture, engine::Rect rectInPixels) {
    // The point lies 12 % in from the area's first column and row: a 100 by 50 area at (200, 0) is
    // read at (212, 6).
    const int x = static_cast<int>(rectInPixels.origin.x + rectInPixels.size.width * 0.12f);
    const int y = static_cast<int>(rectInPixels.origin.y + rectInPixels.size.height * 0.12f);
    // Four bytes a pixel, with the whole texture's width as the row length even when the area is
    // one frame of a larger sheet. The area must therefore be given in pixels of that sheet.
    const size_t at = (static_cast<size_t>(y) * texture->getPixelsWide() + x) * 4;
    const auto& p = texture->getPixels();
    return {p[at], p[at + 1], p[at + 2], p[at + 3]};
}
Color4B fillOf(const engine::Texture2D* texture) {
    return fillOf(texture, engine::Rect(0, 0, static_cast<float>(texture->getPixelsWide()),
                                        static_cast<float>(texture->getPixelsHigh())));
}

// Gives each test a whole running app window with a background layer in it. Pictures are put on
// disk with store() and handed over through showBackground(), touches go through TestDriver to the
// mascot, and the results are read from the nodes, the rendered frame, the playing effects or the
// requests the transport recorded. Engine singletons are process-wide, so SetUp builds them up and
// TearDown takes them down again for the next test.
class MainBackgroundLayerTest : public ::testing::TestWithParam<Device> {
protected:
    // A fatal failure here keeps the test body from running, but TearDown still runs, so it has to
    // cope with members that were never set.
    void SetUp() override {
        const Device& device = GetParam();
        std::string pattern = (fs::temp_directory_path() / "main-background-test-XXXXXX").string();
        // mkdtemp overwrites the six X's in the string itself, so it needs a writable buffer, and
        // afterwards the string holds the name of the folder it made.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // The closing slash matters: the paths below are joined to it by plain concatenation.
        folder = pattern + "/";
        auto* files = engine::FileUtils::getInstance();
        files->setWritablePath(folder + "writable/");
        files->setResourceRoot(TP_RESOURCE_DIR);

        // Reports go to a transport that only records them.
        transport = std::make_shared<ScriptedTransport>();
        // Set before the layer exists, so that no report can leave by another transport. The test
        // keeps its own shared pointer to read the requests back.
        HttpClient::setTransport(transport);

        auto* director = engine::Director::getInstance();
        engine::GLView* view = engine::GLView::create("main-background-test");
        const engine::Size frame(device.frameWidth, device.frameHeight);
        view->setFrameSize(frame.width, frame.height);
        director->setOpenGLView(view);
        // The app's own function picks the design size, so W and H follow it. Positions in the
        // tests are in these design units, not in window pixels; pixelAt() converts between the
        // two.
        const engine::Size design = AppHost::designResolutionFor(frame, device.tablet);
        view->setDesignResolutionSize(design.width, design.height, engine::ResolutionPolicy::EXACT_FIT);
        W = design.width;
        H = design.height;
        scene = engine::Scene::create();
        director->runWithScene(scene);
        TestDriver::stepFrames();

        // The host gets its device, picture root and storage folder before the layer is created.
        // The images folder below is built from the same storage path, which is why files written
        // by store() are found by the layer.
        host = std::make_unique<AppHost>();
        host->setTablet(device.tablet);
        host->setUiResRoot(device.tablet ? "tablet/" : "phone/");
        host->setResPath(folder + "storage/");
        images = folder + "storage/" + MainBackgroundLayer::kImageFolder;
        fs::create_directories(images);
        PreloadManager::loadGameResources(false);

        mainLayer = engine::Layer::create();
        scene->addChild(mainLayer);
        background = MainBackgroundLayer::create();
        ASSERT_NE(background, nullptr);
        mainLayer->addChild(background, 1);
        // Called after addChild because the mascot and the wall are hung on the layer's parent,
        // not on the layer itself; without a parent there would be nothing to hang them on.
        background->addMino();
        ASSERT_NE(background->getMino(), nullptr);
        ASSERT_NE(background->getWallSprite(), nullptr);
    }

    void TearDown() override {
        engine::Director::destroyInstance();
        // The client goes before its transport is unset, since its worker thread hands requests to
        // that transport.
        HttpClient::destroyInstance();
        HttpClient::setTransport(nullptr);
        // The caches are emptied between tests because textures are compared by pointer and looked
        // up by path; an entry left over could answer for a picture the next test expects to be
        // loaded or absent.
        engine::AnimationCache::destroyInstance();
        engine::SpriteFrameCache::destroyInstance();
        engine::TextureCache::destroyInstance();
        host.reset();
        engine::SimpleAudioEngine::end();
        engine::FileUtils::getInstance()->resetForTests();
        std::error_code ignored;
        // With an error code passed in, a folder that cannot be removed does not throw out of
        // TearDown.
        fs::remove_all(folder, ignored);
    }

    // Writes an opaque PNG of one colour; the colour's own alpha is not used. A failed write ends
    // this helper alone: the calling test is marked as failed but goes on.
    void store(const StoredPicture& picture) const {
        std::vector<uint8_t> pixels(static_cast<size_t>(picture.width * picture.height * 4));
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = picture.colour.r, pixels[i + 1] = picture.colour.g, pixels[i + 2] = picture.colour.b;
            pixels[i + 3] = 255;
        }
        ASSERT_TRUE(engine::writePNG(pixels, picture.width, picture.height, pathOf(picture.url)));
    }
    std::string pathOf(const std::string& url) const { return images + DownloadManager::urlMd5String(url); }
    // Asks the cache without loading, unlike uiTexture(). That lets a null result show that a file
    // never became a texture, as the broken picture's check needs.
    engine::Texture2D* textureOf(const std::string& url) const {
        return engine::TextureCache::getInstance()->getTextureForKey(pathOf(url));
    }
    // Returns the texture cached under the packaged path, so comparing pointers tells whether a
    // sprite shows that very picture. The path must be spelled as the layer spells it, root
    // included.
    engine::Texture2D* uiTexture(const std::string& name) const {
        return engine::TextureCache::getInstance()->addImage(host->getUiResRoot() + name);
    }
    // The pattern constant is a printf format taking the number n, from 1 to 5 in these tests. The
    // finished name has to fit in 63 characters.
    engine::Texture2D* pattern(int n) const {
        char name[64];
        std::snprintf(name, sizeof name, MainBackgroundLayer::kWallPattern, n);
        return uiTexture(name);
    }

    // One picture list of {"image": url} objects, as the main scene hands them on.
    static JsonArray lists(const std::vector<std::vector<std::string>>& urls) {
        // Joins ready-made JSON objects into text and parses it: {{a, b}, {c}} becomes
        // [[a,b],[c]]. The entries are inserted as they are, which lets a test slip in an object
        // without an image.
        std::string text = "[";
        for (size_t l = 0; l < urls.size(); ++l) {
            text += l ? ",[" : "[";
            for (size_t i = 0; i < urls[l].size(); ++i) text += (i ? "," : "") + urls[l][i];
            text += "]";
        }
        return JsonValue::parse(text + "]").asArray();
    }
    // The URL is not escaped, so it must hold no quote or backslash.
    static std::string image(const std::string& url) { return R"({"image": ")" + url + "\"}"; }

    // The sprite keeps its place at index 0 when stored pictures replace the packaged one, so this
    // also returns the sprite that plays the animation.
    engine::Sprite* loading() const { return background->getBackgroundSprites().at(0).get(); }
    TPFukurouSprite* mino() const { return background->getMino(); }
    engine::Sprite* wall() const { return background->getWallSprite(); }
    // The mascot's y at rest. Its anchor is at its top centre, so on a tablet its upper 31 units
    // are above the window.
    float restY() const { return H + GetParam().minoAboveTop; }
    // The wall's y at rest. Its anchor is the lower left corner, so the whole wall waits above the
    // window, 20 units up on a tablet and 10 on a phone. A pull of d puts it at H - d instead,
    // without this extra height.
    float wallRest() const { return H + GetParam().lineHalfHeight; }

    // Compares the end of the path, as the playing file may carry a resource root in front. A
    // count rather than a yes or no also catches an effect started twice.
    int minoEffectsPlaying() const {
        int count = 0;
        for (const auto& effect : engine::SimpleAudioEngine::getInstance()->getPlayingEffects())
            if (effect.file.ends_with("sound/mino.mp3")) ++count;
        return count;
    }

    // The reports sent so far (the client hands them to the transport on its
    // worker thread).
    std::vector<Form> reports(size_t expected) const {
        // Waits until the expected number has arrived or five seconds have passed, then returns
        // whatever is there, so callers must check the size themselves. With 0 it does not wait
        // and gives the requests recorded up to now.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (transport->requestCount() < expected && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::vector<Form> forms;
        for (const auto& entry : transport->requests()) {
            EXPECT_NE(entry.url.find("/impression_logs?"), std::string::npos) << entry.url;
            Form form;
            std::stringstream fields(entry.body);
            for (std::string field; std::getline(fields, field, '&');) {
                const size_t eq = field.find('=');
                // Splits "count=true" into count and true, and "coupon_code=" into coupon_code and
                // an empty value. A field without "=" becomes a name with an empty value. Values
                // are not percent-decoded, and a repeated name keeps its last value.
                form[field.substr(0, eq)] = eq == std::string::npos ? "" : field.substr(eq + 1);
            }
            forms.push_back(form);
        }
        return forms;
    }

    // The window's pixel at a design point (y up).
    Color4B pixelAt(const engine::Framebuffer& frame, float x, float y) const {
        // Scales each axis on its own and turns y over, as the frame's rows count from the top: y
        // = H - 10 is read 10 design units below the top edge. Keep y above 0 and x below W,
        // because y = 0 would give the row just past the last one.
        return frame.getPixel(static_cast<int>(x * frame.getWidth() / W),
                              static_cast<int>((H - y) * frame.getHeight() / H));
    }
    void expectColourAt(const engine::Framebuffer& frame, float x, float y, const Color4B& colour,
                        const char* what) const {
        const Color4B seen = pixelAt(frame, x, y);
        EXPECT_TRUE(near(seen, colour)) << what << " at (" << x << ", " << y << "): " << describe(seen)
                                        << " instead of " << describe(colour);
    }
    void keep(const char* state) const {
        test_support::keepFrameScreenshot(std::string("main_background_") + state + "_" + GetParam().name);
    }

    std::string folder, images;
    std::shared_ptr<ScriptedTransport> transport;
    std::unique_ptr<AppHost> host;
    // These three are plain pointers to nodes owned by the scene graph. They are valid until the
    // node is removed or TearDown destroys the director.
    engine::Scene* scene = nullptr;
    engine::Layer* mainLayer = nullptr;
    MainBackgroundLayer* background = nullptr;
    // The design size, set in SetUp from the device's window.
    float W = 0, H = 0;
};

// The three differ by far more than the tolerance of near(), so one can't pass for another.
const Color4B kRed{220, 40, 40, 255}, kBlue{40, 60, 210, 255}, kGreen{40, 190, 80, 255};

TEST_P(MainBackgroundLayerTest, InitialisationHangsTheLoadingPictureInAClippedBand) {
    const Device& device = GetParam();
    EXPECT_EQ(background->getContentSize(), engine::Size(W, H));

    engine::ScrollView* view = background->getBackgroundView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getParent(), background);
    EXPECT_FALSE(view->isIgnoreAnchorPointForPosition());
    EXPECT_EQ(view->getAnchorPoint(), Vec2(0.5f, 0));
    // The view is as high as the window but starts part-way up, so its upper part reaches past the
    // window's top; on a phone it runs from 0.5 H to 1.5 H.
    EXPECT_EQ(view->getPosition(), Vec2(W / 2, H * device.viewY));
    EXPECT_EQ(view->getViewSize(), engine::Size(W, H));
    EXPECT_TRUE(view->isClippingToBounds());
    EXPECT_FALSE(view->isBounceable());
    EXPECT_EQ(view->getDirection(), engine::ScrollView::Direction::NONE);
    EXPECT_EQ(view->getDelegate(), static_cast<engine::ScrollViewDelegate*>(background));

    auto* container = dynamic_cast<engine::LayerColor*>(view->getContainer());
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->getColor(), engine::Color3B(255, 0, 0));
    EXPECT_EQ(container->getOpacity(), 0);
    EXPECT_EQ(view->getContentSize(), engine::Size(3000, H));
    // Centres the 3000 wide container: the picture at x 1500 inside it comes out at 1500 + W / 2 -
    // 1500 = W / 2.
    EXPECT_EQ(view->getContentOffset(), Vec2(W / 2 - 1500, 0));

    ASSERT_EQ(background->getBackgroundSprites().size(), 1u);
    engine::Sprite* picture = loading();
    EXPECT_EQ(picture->getParent(), container);
    EXPECT_EQ(picture->getTag(), MainBackgroundLayer::kLoadingPictureTag);
    EXPECT_EQ(picture->getAnchorPoint(), Vec2(0.5f, 1.0f));
    EXPECT_EQ(picture->getPosition(), Vec2(1500, H * device.loadingY));
    EXPECT_EQ(picture->getTexture(), uiTexture(MainBackgroundLayer::kLoadingPicture));
    // Centred, hanging from the window's top edge.
    const Vec2 topCentre = picture->convertToWorldSpace(Vec2(picture->getContentSize().width / 2,
                                                             picture->getContentSize().height));
    EXPECT_NEAR(topCentre.x, W / 2, 0.01f);
    EXPECT_NEAR(topCentre.y, H, 0.01f);

    // It never scrolls: not under a drag, not from the kids' screen's chain.
    TestDriver::drag(Vec2(W / 2, H * 0.9f), Vec2(W / 4, H * 0.9f));
    TestDriver::stepSeconds(0.5f);
    background->moveMainShelf(-120, SCROLL_CALLBACK_MOVED);
    background->moveMainShelf(0, SCROLL_CALLBACK_BEGAN);
    EXPECT_EQ(view->getContentOffset(), Vec2(W / 2 - 1500, 0));
}

TEST_P(MainBackgroundLayerTest, AddMinoHangsTheMascotAndTheWallOnTheMainLayer) {
    const Device& device = GetParam();
    TPFukurouSprite* mascot = mino();
    EXPECT_EQ(mascot->getParent(), mainLayer);
    EXPECT_EQ(mascot->getLocalZOrder(), 400);
    EXPECT_EQ(mascot->getAnchorPoint(), Vec2(0.5f, 1.0f));
    EXPECT_EQ(mascot->getPosition(), Vec2(W - 78, restY()));
    EXPECT_EQ(mascot->getDefaultYPos(), restY());
    EXPECT_EQ(mascot->getDelegate(), static_cast<TPFukurouSpriteDelegate*>(background));

    engine::Sprite* wallSprite = wall();
    EXPECT_EQ(wallSprite->getParent(), mainLayer);
    EXPECT_EQ(wallSprite->getLocalZOrder(), 4010);
    EXPECT_EQ(wallSprite->getAnchorPoint(), Vec2(0, 0));
    EXPECT_EQ(wallSprite->getTexture(), pattern(1));
    const engine::Size size = wallSprite->getContentSize();
    // One factor for both axes, so the wall fills the window's width and keeps its proportions: a
    // picture 1000 wide in a design 2000 wide would be drawn at scale 2.
    EXPECT_FLOAT_EQ(wallSprite->getScaleX(), W / size.width);
    EXPECT_FLOAT_EQ(wallSprite->getScaleY(), W / size.width);
    // Guards the test itself: at scale 1 a wall that was never scaled would pass the two checks
    // above.
    EXPECT_NE(wallSprite->getScaleX(), 1.0f);
    EXPECT_EQ(background->getWallLineHalfHeight(), device.lineHalfHeight);
    EXPECT_EQ(wallSprite->getPosition(), Vec2(0, wallRest()));

    ASSERT_EQ(wallSprite->getChildrenCount(), 1u);
    auto* line = dynamic_cast<engine::Sprite*>(wallSprite->getChildren().at(0));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->getTexture(), uiTexture(MainBackgroundLayer::kWallLine));
    // Given in the wall's own unscaled units. As a child, the line is centred on the wall's lower
    // edge and moves and scales with it.
    EXPECT_EQ(line->getPosition(), Vec2(size.width / 2, 0));
    EXPECT_EQ(line->getAnchorPoint(), Vec2(0.5f, 0.5f));

    // The mascot comes down no further than the wall is drawn high.
    EXPECT_FLOAT_EQ(mascot->getFukurouMaxY(), size.height * W / size.width);
}

TEST_P(MainBackgroundLayerTest, StoredPicturesTakeTurnsEveryHalfSecond) {
    // The two pictures differ in width so that the scale shows which one it was taken from: W /
    // 1200 or W / 800.
    const StoredPicture first{"https://pictures.example.invalid/bg/1.png?v=3", 1200, 600, kRed};
    const StoredPicture last{"https://pictures.example.invalid/bg/4.jpg", 800, 300, kBlue};
    store(first);
    store(last);
    const std::string missing = "https://pictures.example.invalid/bg/2.png";
    const std::string broken = "https://pictures.example.invalid/bg/3.png";
    // This file exists but can't be decoded, which is a different case from the missing one: it
    // must be dropped after the attempt to load it.
    std::ofstream(pathOf(broken)) << "not a picture";
    // Something running on the loading picture before: replaced.
    loading()->runAction(engine::DelayTime::create(100));

    // Of the six entries two become frames, the first and the last; the missing file, the empty
    // URL, the object without an image and the broken file are skipped without ending the list.
    background->showBackground(lists({
        {image(first.url), image(missing), image(""), R"({"title": "no image"})", image(broken), image(last.url)},
        // A second list has no sprite to show it on.
        {image(first.url)},
    }));

    ASSERT_EQ(background->getBackgroundSprites().size(), 1u);
    engine::Sprite* sprite = loading();
    // Scaled by W over the width of the last picture loaded.
    EXPECT_FLOAT_EQ(sprite->getScaleX(), W / 800);
    // The scale is set once and not per frame, so the 1200 wide picture is drawn 1.5 W wide during
    // its turns.
    EXPECT_FLOAT_EQ(sprite->getScaleY(), W / 800);
    EXPECT_EQ(sprite->getTexture(), textureOf(last.url));
    // The 100 second delay started above would make this 2 had it not been stopped.
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 1u);
    EXPECT_EQ(textureOf(broken), nullptr);

    // Two frames, half a second each, for ever.
    const std::vector<engine::Texture2D*> order = {textureOf(first.url), textureOf(last.url)};
    TestDriver::stepFrames();
    // Even steps expect the first picture and odd ones the last, at the start of the half second
    // and in its middle. Eight steps make 4 seconds, or four full rounds, so an animation that ran
    // once would be caught.
    for (int step = 0; step < 8; ++step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(sprite->getTexture(), order[step % 2]);
        EXPECT_EQ(sprite->getContentSize(), order[step % 2]->getContentSize());
        TestDriver::stepSeconds(0.25f);
        EXPECT_EQ(sprite->getTexture(), order[step % 2]);
        TestDriver::stepSeconds(0.25f);
    }
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 1u);
}

TEST_P(MainBackgroundLayerTest, WithoutAStoredPictureTheLoadingPictureStays) {
    std::ofstream(pathOf("https://pictures.example.invalid/broken.png")) << "\x89PNG broken";
    const JsonArray cases[] = {
        lists({{image("https://pictures.example.invalid/missing.png"), image(""),
                image("https://pictures.example.invalid/broken.png")}}),
        JsonValue::parse("[[]]").asArray(),
        JsonArray(),
        JsonValue::parse(R"([{"image": "x"}, 7])").asArray(),
    };
    engine::Texture2D* packaged = uiTexture(MainBackgroundLayer::kLoadingPicture);
    auto* marker = engine::DelayTime::create(100);
    // The tag finds this one action again. Its 100 seconds outlast the four cases of 1.5 seconds
    // each, so it can't vanish by running out.
    marker->setTag(77);
    loading()->runAction(marker);
    for (const JsonArray& imageLists : cases) {
        SCOPED_TRACE(imageLists.size());
        background->showBackground(imageLists);
        // Long enough for three frames of half a second, so an animation started by mistake would
        // have changed the texture or the action count.
        TestDriver::stepSeconds(1.5f);
        EXPECT_EQ(loading()->getTexture(), packaged);
        EXPECT_EQ(loading()->getScale(), 1.0f);
        // Its actions go on.
        EXPECT_NE(loading()->getActionByTag(77), nullptr);
        EXPECT_EQ(loading()->getNumberOfRunningActions(), 1u);
    }
}

TEST_P(MainBackgroundLayerTest, TouchStartPicksAWallPatternPlaysTheEffectAndHoldsTheView) {
    // A seed for each pattern: the pull draws from the process-wide generator.
    std::map<int, unsigned> seedFor;
    // Tries seeds until each pattern number from 1 to 5 has one; emplace keeps the first seed
    // found. It relies on the layer making the same draw, rand() % 5 + 1, as the first one after
    // srand, so a change to that draw must be made here too.
    for (unsigned seed = 1; seedFor.size() < 5; ++seed) {
        srand(seed);
        seedFor.emplace(rand() % 5 + 1, seed);
    }
    std::set<engine::Texture2D*> seen;
    for (const auto& [n, seed] : seedFor) {
        SCOPED_TRACE(n);
        // The view already rests at NONE, so it is set to something else first; otherwise the
        // check after the touch would pass even if the touch changed nothing.
        background->getBackgroundView()->setDirection(engine::ScrollView::Direction::HORIZONTAL);
        engine::SimpleAudioEngine::getInstance()->stopAllEffects();

        // Seeded right before the touch, so that no other draw from the shared generator comes in
        // between.
        srand(seed);
        TestDriver::touchDown(TestDriver::centreOf(mino()));
        EXPECT_EQ(wall()->getTexture(), pattern(n));
        EXPECT_EQ(minoEffectsPlaying(), 1);
        EXPECT_EQ(background->getBackgroundView()->getDirection(), engine::ScrollView::Direction::NONE);
        seen.insert(wall()->getTexture());

        TestDriver::touchUp(TestDriver::centreOf(mino()));
        // Lets the spring back, which takes 0.7 s, finish before the next round finds the mascot's
        // centre.
        TestDriver::stepSeconds(1);
        // The pattern stays while the wall is hidden.
        EXPECT_EQ(wall()->getTexture(), pattern(n));
        EXPECT_EQ(background->getBackgroundView()->getDirection(), engine::ScrollView::Direction::NONE);
    }
    // Five different textures, so no two pattern numbers lead to the same picture.
    EXPECT_EQ(seen.size(), 5u);

    // A touch beside the mascot is not a pull.
    engine::SimpleAudioEngine::getInstance()->stopAllEffects();
    engine::Texture2D* before = wall()->getTexture();
    TestDriver::touchDown(Vec2(W / 2, H - 10));
    TestDriver::touchMove(Vec2(W / 2, H - 300));
    TestDriver::touchUp(Vec2(W / 2, H - 300));
    EXPECT_EQ(wall()->getTexture(), before);
    EXPECT_EQ(wall()->getPosition(), Vec2(0, wallRest()));
    EXPECT_EQ(minoEffectsPlaying(), 0);
}

TEST_P(MainBackgroundLayerTest, TheWallFollowsThePullAndSpringsBackOnRelease) {
    const float maxPull = mino()->getFukurouMaxY();
    const Vec2 start = TestDriver::centreOf(mino());
    TestDriver::touchDown(start);
    const float pulls[] = {120, 40, 0};
    // Down, part of the way up and back to the start: the wall follows the current distance and
    // not the furthest one. At 0 it stands at H, a little lower than its resting place.
    for (float d : pulls) {
        TestDriver::touchMove(start - Vec2(0, d));
        EXPECT_EQ(wall()->getPosition(), Vec2(0, H - d));
    }
    // The whole way: the wall's lower edge at H less its drawn height.
    TestDriver::touchMove(start - Vec2(0, maxPull + 500));
    EXPECT_EQ(wall()->getPosition(), Vec2(0, H - maxPull));
    EXPECT_EQ(mino()->getPosition().y, restY() - maxPull);
    EXPECT_TRUE(reports(0).empty());

    TestDriver::touchUp(start - Vec2(0, maxPull + 500));
    EXPECT_EQ(background->getBackgroundView()->getDirection(), engine::ScrollView::Direction::NONE);
    // An elastic spring back: past the resting y, then on it after 0.7 s.
    float highest = -1e9f;
    // At 60 frames a second 0.7 s is 42 frames, so 41 stop just short of the end, and the highest
    // y seen shows the overshoot. The two frames after the loop take the spring past its end.
    for (int frame = 0; frame < 41; ++frame) {
        TestDriver::stepFrames();
        highest = std::max(highest, wall()->getPosition().y);
        EXPECT_EQ(wall()->getPosition().x, 0);
    }
    EXPECT_GT(highest, wallRest() + 1);
    TestDriver::stepFrames(2);
    EXPECT_NEAR(wall()->getPosition().y, wallRest(), 0.01f);
    EXPECT_NEAR(mino()->getPosition().y, restY(), 0.01f);
    EXPECT_EQ(wall()->getNumberOfRunningActions(), 0u);

    const std::vector<Form> sent = reports(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].at("impression_id"), "100010");
    EXPECT_EQ(sent[0].at("book_id"), "0");
    EXPECT_EQ(sent[0].at("coupon_code"), "");
    EXPECT_EQ(sent[0].at("count"), "true");
}

TEST_P(MainBackgroundLayerTest, APullDuringTheSpringBackTakesTheWallFromThere) {
    const Vec2 start = TestDriver::centreOf(mino());
    TestDriver::drag(start, start - Vec2(0, 200), 4);
    TestDriver::stepSeconds(0.2f);
    // Makes sure the spring is still under way 0.2 s after the release; otherwise the rest would
    // test an ordinary pull.
    ASSERT_GT(wall()->getNumberOfRunningActions(), 0u);

    // Taken anew, because the mascot is in mid-spring and no longer where the first touch found
    // it.
    const Vec2 again = TestDriver::centreOf(mino());
    TestDriver::touchDown(again);
    TestDriver::touchMove(again - Vec2(0, 50));
    const float held = wall()->getPosition().y;
    // While held, the wall is at H less the mascot's distance below its resting y, wherever the
    // pull began: with the mascot 70 below rest, the wall is at H - 70 and the sum is H.
    EXPECT_NEAR(held + mino()->getDefaultYPos() - mino()->getPosition().y, H, 0.01f);
    // Held, the wall stays with the mascot.
    TestDriver::stepSeconds(1);
    EXPECT_EQ(wall()->getPosition().y, held);
    TestDriver::touchUp(again - Vec2(0, 50));
    TestDriver::stepSeconds(1);
    EXPECT_NEAR(wall()->getPosition().y, wallRest(), 0.01f);
    // One report for each of the two pulls, though the first spring back was cut short.
    EXPECT_EQ(reports(2).size(), 2u);
}

TEST_P(MainBackgroundLayerTest, TheMascotOutlivingTheLayerNoLongerCallsIt) {
    // The references keep mascot and wall usable for the checks after the layer has gone.
    engine::RefPtr<TPFukurouSprite> mascot = mino();
    engine::RefPtr<engine::Sprite> wallSprite = wall();
    background->removeFromParent();
    // Cleared because the layer may be freed by its removal; wall() and mino() go through this
    // pointer, so from here on the test uses its own references.
    background = nullptr;
    TestDriver::stepFrames();
    EXPECT_EQ(mascot->getDelegate(), nullptr);
    // Pulled and sprung back on its own; the wall stays where it was.
    const Vec2 start = TestDriver::centreOf(mascot.get());
    TestDriver::drag(start, start - Vec2(0, 80), 4);
    // Right after the release the mascot is still off its resting y, which shows that the drag did
    // reach it.
    EXPECT_FALSE(mascot->getPosition().y == mascot->getDefaultYPos());
    TestDriver::stepSeconds(1);
    // Moving the wall and sending the report are both the layer's work as delegate, so neither may
    // happen now.
    EXPECT_EQ(wallSprite->getPosition(), Vec2(0, wallRest()));
    EXPECT_TRUE(reports(0).empty());
}

// The shown background on the pixels: the picture fills the band from the
// view's lower edge to the top, clipped there; the mascot hangs at the right.
TEST_P(MainBackgroundLayerTest, ScreenshotOfTheShownBackground) {
    const Device& device = GetParam();
    const StoredPicture picture{"https://pictures.example.invalid/bg/sky.png", 1000, 900, kGreen};
    store(picture);
    background->showBackground(lists({{image(picture.url)}}));
    TestDriver::stepFrames();
    const engine::Framebuffer frame = engine::renderFrame();
    keep("shown");

    const float bandBottom = H * device.viewY;
    // Drawn W wide and 0.9 W high from the top edge: taller than the band.
    ASSERT_GT(0.9f * W, H - bandBottom);
    expectColourAt(frame, 10, H - 10, picture.colour, "picture, top left");
    expectColourAt(frame, W / 2, bandBottom + 4, picture.colour, "picture, band's lower edge");
    expectColourAt(frame, W / 2, bandBottom - 4, Color4B(0, 0, 0, 255), "below the band");
    expectColourAt(frame, W * 0.3f, 10, Color4B(0, 0, 0, 255), "window's foot");

    // The mascot: its frame's fill, below the window's top, right of the centre line.
    const engine::SpriteFrame* rest = engine::SpriteFrameCache::getInstance()->getSpriteFrameByName("mino_one_01.png");
    ASSERT_NE(rest, nullptr);
    // The expected colour is read from the frame's own area in its sheet, so the test holds no
    // fixed colour for the mascot.
    const Color4B mascotFill = fillOf(rest->getTexture(), rest->getRectInPixels());
    const engine::Size mascotSize = mino()->getContentSize();
    // The anchor is in the middle of the top edge, so the left side is half a width to the left of
    // W - 78.
    const float left = W - 78 - mascotSize.width / 2, top = restY();
    expectColourAt(frame, left + mascotSize.width * 0.12f, top - mascotSize.height * 0.5f, mascotFill,
                   "mascot, left side");
    expectColourAt(frame, left - 4, top - mascotSize.height * 0.5f, picture.colour, "left of the mascot");
    // The wall waits above the window.
    expectColourAt(frame, W * 0.1f, H - 10, picture.colour, "below the top edge");
}

// The wall pulled down with the mascot: its lower edge and line follow the
// pull; below them the background still shows.
TEST_P(MainBackgroundLayerTest, ScreenshotOfTheWallPulledDown) {
    const StoredPicture picture{"https://pictures.example.invalid/bg/sky.png", 1000, 900, kGreen};
    store(picture);
    background->showBackground(lists({{image(picture.url)}}));
    const float pull = H * 0.3f;
    const Vec2 start = TestDriver::centreOf(mino());
    TestDriver::touchDown(start);
    // Pulled in two moves; the wall's place depends on the total distance alone, so its edge ends
    // at H - pull. That holds while 0.3 H stays within the mascot's limit.
    TestDriver::touchMove(start - Vec2(0, pull / 2));
    TestDriver::touchMove(start - Vec2(0, pull));
    TestDriver::stepFrames();
    const engine::Framebuffer frame = engine::renderFrame();
    keep("wall_pulled");

    const float scale = wall()->getScale();
    // The line is a child of the wall and is drawn at the wall's scale, so its half height has to
    // be scaled before it is used as a distance on the screen.
    const float lineHalf = background->getWallLineHalfHeight() * scale;
    const float edge = H - pull;
    const Color4B wallFill = fillOf(wall()->getTexture());
    const Color4B lineFill = fillOf(uiTexture(MainBackgroundLayer::kWallLine));
    expectColourAt(frame, W * 0.1f, H - 10, wallFill, "wall, top");
    expectColourAt(frame, W * 0.1f, edge + H * 0.1f, wallFill, "wall, above its lower border");
    // Half a unit above the edge both wall and line cover the point, so the line's colour shows
    // that it is drawn over the wall.
    expectColourAt(frame, W * 0.2f, edge + 0.5f, lineFill, "line on the wall's lower edge");
    // The line reaches lineHalf below the edge; 6 units further down clears it.
    expectColourAt(frame, W * 0.1f, edge - lineHalf - 6, picture.colour, "background below the wall");
    // Over the mascot: the wall is drawn above it (z 4010 over 400).
    expectColourAt(frame, W - 78, H - 10, wallFill, "wall over the mascot");
    TestDriver::touchUp(start - Vec2(0, pull));
}

// The device's name becomes the end of the test's name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Devices, MainBackgroundLayerTest, ::testing::Values(kTablet, kPhone),
                         [](const ::testing::TestParamInfo<Device>& info) { return std::string(info.param.name); });

}  // namespace
