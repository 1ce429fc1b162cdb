/*
 * Checks what loading, unloading and uncaching do to the engine's animation, sprite frame and
 * texture caches, for two UI roots and for low-resolution tablets. Most tests call PreloadManager
 * and then compare the caches with one table of expected animations. The caches, the director, the
 * file utilities and the load count are shared by the whole process, so a test clears them at its
 * end; otherwise the next one would start from its leftovers. The resource root has to be set
 * before the first load, since the packaged files are looked up from there.
 */
#include "services/preload_manager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/app_host.h"
#include "engine/core/director.h"
#include "engine/platform/file_utils.h"
#include "engine/textures/animation_cache.h"
#include "engine/textures/sprite_frame_cache.h"
#include "engine/textures/texture_cache.h"

namespace {

using engine::AnimationCache;
using engine::SpriteFrameCache;

// One row per animation. The pattern must take exactly one int, because it is passed to snprintf
// with the frame number.
struct Expected {
    const char* key;
    const char* pattern;
    // Both the frame count and the last frame number, as numbering starts at 1.
    int frames;
    float delay;
    // Set for the animations that must be absent after a load with the low-resolution flag.
    bool king;
};

// Nine of the fourteen rows are not king rows and must exist in either mode. The close-eye and
// sleep rows use one pattern with 3 and 5 frames, so mino_sleep_01.png to mino_sleep_03.png belong
// to both.
const Expected kAnimations[] = {
    {"kingSingAnimationKey", "song_%.2d.png", 16, 0.2f, true},
    {"kingReadingAnimationKey", "ohanashi_%.2d.gif", 27, 0.2f, true},
    {"kingPlayingAnimationKey", "asobu_%.2d.gif", 5, 0.2f, true},
    {"kingStudyingAnimationKey", "manabu_%.2d.gif", 39, 0.2f, true},
    {"kingFavoriteAnimationKey", "okiniiri_%.2d.gif", 23, 0.2f, true},
    {"eggSingAnimationKey", "song_open%.2d.png", 30, 0.1f, false},
    {"eggReadingAnimationKey", "book_open%.2d.png", 30, 0.1f, false},
    {"fukurouWinkAnimationKey", "mino_one_%.2d.png", 2, 0.1f, false},
    {"fukurouDragAnimationKey", "mino_bata_%.2d.png", 5, 0.1f, false},
    {"fukurouCloseEyeAnimationKey", "mino_sleep_%.2d.png", 3, 0.2f, false},
    {"fukurouSleepAnimationKey", "mino_sleep_%.2d.png", 5, 0.4f, false},
    {"fukurouRoundAnimationKey", "mino_loop_%.2d.png", 6, 0.2f, false},
    {"fukurouFlingLeftAnimationKey", "mino_left_%.2d.png", 8, 0.1f, false},
    {"fukurouFlingRightAnimationKey", "mino_right_%.2d.png", 8, 0.1f, false},
};

// Pads the number to two digits: "song_%.2d.png" gives song_07.png for 7 and song_16.png for 16. A
// result longer than 127 characters would be cut, not written past the buffer.
std::string format(const char* pattern, int n) {
    char name[128];
    std::snprintf(name, sizeof name, pattern, n);
    return name;
}

// The frame names of an animation, in order.
std::vector<std::string> frameNames(const char* key) {
    std::vector<std::string> names;
    // An unknown key leaves the list empty, so comparing it with a table row, which has at least
    // two frames, fails without reading a null pointer.
    if (auto* animation = AnimationCache::getInstance()->getAnimation(key))
        for (const auto& frame : animation->getFrames()) names.push_back(frame->getName());
    return names;
}

std::vector<std::string> expectedNames(const Expected& e) {
    std::vector<std::string> names;
    // For the wink row, with 2 frames, this gives mino_one_01.png and mino_one_02.png.
    for (int i = 1; i <= e.frames; ++i) names.push_back(format(e.pattern, i));
    return names;
}

// The packaged sheets of the build, on a director, for a UI root.
class PreloadManagerTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        engine::FileUtils::getInstance()->setResourceRoot(TP_RESOURCE_DIR);
        // The result is ignored: the call is made so that a director exists before a test loads
        // anything.
        engine::Director::getInstance();
        host.setUiResRoot(GetParam());
    }
    void TearDown() override {
        AnimationCache::destroyInstance();
        SpriteFrameCache::destroyInstance();
        engine::TextureCache::destroyInstance();
        // The count has to go with the caches. If it stayed above zero, it would stand for sheets
        // that are no longer there.
        PreloadManager::resetForTests();
        engine::Director::destroyInstance();
        engine::FileUtils::getInstance()->resetForTests();
    }

    void expectEveryAnimation(bool lowResolutionTablet) {
        for (const Expected& e : kAnimations) {
            auto* animation = AnimationCache::getInstance()->getAnimation(e.key);
            // With the flag set, a king row must be missing, which is a stricter check than
            // skipping it.
            if (lowResolutionTablet && e.king) {
                EXPECT_EQ(animation, nullptr) << e.key;
                continue;
            }
            // Leaves this helper at the first missing animation, before the null pointer is read
            // below; the rows after it are then not checked.
            ASSERT_NE(animation, nullptr) << e.key;
            // Comparing whole lists catches a wrong order, a missing frame and an extra one at
            // once.
            EXPECT_EQ(frameNames(e.key), expectedNames(e)) << e.key;
            EXPECT_FLOAT_EQ(animation->getDelayPerUnit(), e.delay) << e.key;
            EXPECT_EQ(animation->getLoops(), 1u) << e.key;
        }
    }

    // gtest makes a new fixture for each test, so the host is never shared, and it is destroyed
    // only after TearDown has run.
    AppHost host;
};

TEST_P(PreloadManagerTest, LoadRegistersEveryAnimationWithItsFramesInOrder) {
    PreloadManager::loadGameResources(false);
    expectEveryAnimation(false);
    // The two sleepy owls share their first three frames.
    auto* closeEye = AnimationCache::getInstance()->getAnimation("fukurouCloseEyeAnimationKey");
    auto* sleep = AnimationCache::getInstance()->getAnimation("fukurouSleepAnimationKey");
    // Compares addresses, not names: two separate copies of a frame would have equal names, but
    // the animations must hold the same objects.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(closeEye->getFrames()[i].get(), sleep->getFrames()[i].get());
}

TEST_P(PreloadManagerTest, UnloadRemovesEveryAnimationAndAReloadBringsThemBack) {
    PreloadManager::loadGameResources(false);
    PreloadManager::unloadGameResources(false);
    for (const Expected& e : kAnimations) EXPECT_EQ(AnimationCache::getInstance()->getAnimation(e.key), nullptr);
    // The frames must be gone too, not only the animations built from them.
    EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameByName("mino_one_01.png"), nullptr);

    PreloadManager::loadGameResources(false);
    expectEveryAnimation(false);
    PreloadManager::loadGameResources(false);  // again: the keys are replaced, not doubled
    expectEveryAnimation(false);
}

TEST_P(PreloadManagerTest, OnlyTheUnloadOfTheLastOutstandingLoadFreesTheSheets) {
    // A restart: the new main layer loads before the old one unloads.
    PreloadManager::loadGameResources(false);
    PreloadManager::loadGameResources(false);
    // The count went to 2 with the two loads and drops to 1 here, so everything must still be in
    // place. The next unload brings it to 0 and frees the sheets.
    PreloadManager::unloadGameResources(false);
    expectEveryAnimation(false);
    EXPECT_NE(SpriteFrameCache::getInstance()->getSpriteFrameByName("mino_one_01.png"), nullptr);

    PreloadManager::unloadGameResources(false);
    EXPECT_EQ(AnimationCache::getInstance()->getAnimation("eggReadingAnimationKey"), nullptr);
    EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameByName("mino_one_01.png"), nullptr);

    // Unloads without a load are not banked against the next loads.
    PreloadManager::unloadGameResources(false);
    // The surplus unload leaves the count at 0, not -1. From -1, the two loads and one unload
    // below would end at 0 and free the sheets; from 0 they end at 1 and keep them.
    EXPECT_EQ(PreloadManager::getLoadCount(), 0);
    PreloadManager::loadGameResources(false);
    PreloadManager::loadGameResources(false);
    PreloadManager::unloadGameResources(false);
    expectEveryAnimation(false);
}

TEST_P(PreloadManagerTest, ALowResolutionTabletHasNoKingAnimationAndNeverTouchesTheirSheet) {
    PreloadManager::loadGameResources(true);
    expectEveryAnimation(true);
    // This is the first frame of kingSingAnimationKey, so finding it would mean that the king
    // sheet had been loaded.
    EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameByName("song_01.png"), nullptr);
    PreloadManager::unloadGameResources(true);

    // Loaded by another device kind before, the king sheet stays through a
    // low-resolution unload.
    PreloadManager::loadGameResources(false);
    // The flag is deliberately different from that of the load: the count returns to 0, yet only
    // the sheets that a low-resolution device uses are released.
    PreloadManager::unloadGameResources(true);
    EXPECT_NE(SpriteFrameCache::getInstance()->getSpriteFrameByName("song_01.png"), nullptr);
    EXPECT_NE(AnimationCache::getInstance()->getAnimation("kingSingAnimationKey"), nullptr);
    EXPECT_EQ(AnimationCache::getInstance()->getAnimation("eggSingAnimationKey"), nullptr);
}

TEST_P(PreloadManagerTest, TheParentsScreensFramesAreInTheMenuSheet) {
    PreloadManager::loadGameResources(false);
    std::vector<std::string> names = {"tojiru_Btn.png", "modoru_Btn.png", "header_menu.png", "header_03.png",
                                      "header_05.png",  "header_07.png",  "header_08.png",   "icon_baseA.png",
                                      "icon_baseB.png"};
    // The comma operator joins both calls into one loop body, adding the normal and the "_on"
    // picture: icon_01.png and icon_01_on.png for 1.
    for (int n = 1; n <= 8; ++n) names.push_back(format("icon_%02d.png", n)), names.push_back(format("icon_%02d_on.png", n));
    for (int n = 1; n <= 5; ++n)
        names.push_back(format("icon_hondanakanri_%02d.png", n)), names.push_back(format("icon_hondanakanri_%02d_on.png", n));
    for (int n = 1; n <= 7; ++n)
        names.push_back(format("icon_howto_%02d.png", n)), names.push_back(format("icon_howto_%02d_on.png", n));
    // This series runs from 02 to 04, so starting at 1 like the others would ask for a picture
    // that is not expected here. The list ends with 55 names.
    for (int n = 2; n <= 4; ++n)
        names.push_back(format("icon_otoiawase_%02d.png", n)), names.push_back(format("icon_otoiawase_%02d_on.png", n));
    for (const std::string& name : names)
        EXPECT_NE(SpriteFrameCache::getInstance()->getSpriteFrameByName(name), nullptr) << name;
}

// Runs each of the five TEST_P tests once per root, ten runs in all.
INSTANTIATE_TEST_SUITE_P(UiRoots, PreloadManagerTest, ::testing::Values("tablet/", "phone/"));

// Does its own setup and cleanup without the fixture, as it needs the tablet root only and changes
// the search paths and the scale factor between two loads.
TEST(PreloadManagerLowResolutionTest, TheHalfSizePicturesShowAtTheSameSizeInPoints) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setResourceRoot(TP_RESOURCE_DIR);
    AppHost host;
    host.setUiResRoot("tablet/");
    engine::Director::getInstance();

    PreloadManager::loadGameResources(false);
    // The size is copied, because the frame it comes from is released by the unload on the next
    // line.
    const engine::Size full = SpriteFrameCache::getInstance()->getSpriteFrameByName("mino_one_01.png")->getRect().size;
    PreloadManager::unloadGameResources(false);

    // Search paths and scale factor must be set before the second load, so that it finds the
    // half-size pictures and converts their sizes.
    files->setSearchPaths({"ipad_non_retina"});
    engine::Director::getInstance()->setContentScaleFactor(0.5f);
    PreloadManager::loadGameResources(true);
    auto* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName("mino_one_01.png");
    ASSERT_NE(frame, nullptr);
    // Points are pixels divided by the scale factor: a picture 100 wide becomes 50 pixels, and 50
    // / 0.5 is 100 points again.
    EXPECT_EQ(frame->getRectInPixels().size, full * 0.5f);
    EXPECT_EQ(frame->getRect().size, full);

    AnimationCache::destroyInstance();
    SpriteFrameCache::destroyInstance();
    engine::TextureCache::destroyInstance();
    PreloadManager::resetForTests();
    engine::Director::destroyInstance();
    files->resetForTests();
}

TEST(PreloadManagerUncacheTest, RemovesExactlyTheNamedFrameAndTexture) {
    engine::FileUtils::getInstance()->setResourceRoot(TP_RESOURCE_DIR);
    engine::Director::getInstance();
    auto* frames = SpriteFrameCache::getInstance();
    auto* textures = engine::TextureCache::getInstance();
    ASSERT_TRUE(frames->addSpriteFramesWithFile("common/animation/open.plist"));
    // The texture is looked up by this full path below, while a sprite frame goes by its bare
    // name.
    const std::string picture = std::string(TP_RESOURCE_DIR) + "common/animation/song.png";
    ASSERT_NE(textures->addImage(picture), nullptr);

    // The same call serves both caches: this name matches a frame, the next one a texture.
    PreloadManager::uncacheFile("book_open01.png");
    PreloadManager::uncacheFile(picture.c_str());
    PreloadManager::uncacheFile("common/animation/open.plist");  // neither a frame nor a texture key
    PreloadManager::uncacheFile(nullptr);
    EXPECT_EQ(frames->getSpriteFrameByName("book_open01.png"), nullptr);
    // A neighbour from the same sheet must survive, which also shows that passing the plist name
    // did not drop the whole sheet.
    EXPECT_NE(frames->getSpriteFrameByName("book_open02.png"), nullptr);
    EXPECT_EQ(textures->getTextureForKey(picture), nullptr);

    SpriteFrameCache::destroyInstance();
    engine::TextureCache::destroyInstance();
    engine::Director::destroyInstance();
    engine::FileUtils::getInstance()->resetForTests();
}

}  // namespace
