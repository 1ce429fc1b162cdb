/*
 * Drives an AppHost through launch, backgrounding, folder clean-up and continuous play, and checks
 * the outcome through the director, the settings store and the real file system. The fixture
 * points the writable path at a new temporary folder for each test, so settings and cached files
 * of one test cannot reach the next. What a launch should react to, such as stored flags, old
 * files or build settings, has to be in place before launchWithWindow is called. A test that
 * launches twice replaces the host and destroys the director in between, since the director
 * outlives a launch.
 */
#include "app/app_host.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>

#include "app/build_settings.h"
#include "engine/audio/simple_audio_engine.h"
#include "engine/core/director.h"
#include "engine/core/gl_view.h"
#include "engine/network/http_client.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/property_list.h"
#include "engine/scene/scene.h"
#include "engine/textures/image.h"
#include "screens/children/opening_layer.h"
#include "services/data_manager.h"
#include "services/tp_string.h"
#include "tests/app/unlink_hook.h"
#include "tests/support/settings_faults.h"

namespace {

namespace fs = std::filesystem;
using engine::Director;
using engine::GenericValue;
using engine::ValueList;

// A fresh writable folder and director per test; the host answers as a
// missing host does (a phone, no UUID, no storage root).
class AppHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so it needs the string's own writable buffer, and
        // pattern then holds the real folder name. The slash added below lets tests append file
        // names directly.
        std::string pattern = (fs::temp_directory_path() / "app-host-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern + "/";
        engine::FileUtils::getInstance()->setWritablePath(folder);
        // The host is built after the writable path is set, so it never sees the folder of an
        // earlier test.
        host = std::make_unique<AppHost>();
    }
    void TearDown() override {
        // Build settings, the pixel limit and the refused path are process-wide; a test that
        // changed one would otherwise pass the change on to the next test.
        overrideBuildSettings(builtInSettings());
        engine::Image::setMaxPixels(engine::Image::kDefaultMaxPixels);
        refuseUnlinkOf("");
        // A launch leaves the opening scene's login in flight.
        engine::network::HttpClient::destroyInstance();
        host.reset();
        Director::destroyInstance();
        engine::FileUtils::getInstance()->resetForTests();
        // With an error_code, remove_all reports a failure there instead of throwing, so a
        // leftover folder cannot fail a test that has passed.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Attaches a window of the given size before launching, so that launch works with this size
    // and not with a window it makes itself. A failed ASSERT here leaves only this helper, and the
    // calling test goes on.
    void launchWithWindow(float width, float height) {
        engine::GLView* view = engine::GLView::create("tappolino");
        view->setFrameSize(width, height);
        Director::getInstance()->setOpenGLView(view);
        ASSERT_TRUE(host->applicationDidFinishLaunching());
    }
    static void touch(const std::string& path) { std::ofstream(path) << "x"; }
    static bool isEmptyFolder(const std::string& path) {
        // The order matters: is_empty throws for a missing path, so is_directory has to answer
        // false first.
        return fs::is_directory(path) && fs::is_empty(path);
    }

    std::string folder;
    std::unique_ptr<AppHost> host;
};

TEST_F(AppHostTest, ConstructionGivesTheStartingState) {
    EXPECT_EQ(AppHost::getInstance(), host.get());
    EXPECT_EQ(host->getResPath(), "");
    EXPECT_EQ(host->getBGMPath(), "");
    // regex_match has to cover the whole text, so this asks for exactly sixteen lower-case
    // hexadecimal digits. It holds only before launch, which puts the stored or the host's
    // identifier in their place.
    EXPECT_TRUE(std::regex_match(host->getUUID(), std::regex("[0-9a-f]{16}"))) << host->getUUID();
    EXPECT_EQ(host->getUiResRoot(), "");
    EXPECT_FALSE(host->getVideoErrorFlag());
    EXPECT_TRUE(host->getPlayList().empty());
    EXPECT_EQ(host->getCurrentIndex(), 0);
    EXPECT_FALSE(host->isTablet());

    host->initGLContextAttrs();
    const engine::GLContextAttrs& attrs = engine::Application::getGLContextAttrs();
    // Comparing two vectors checks all seven attributes at once: 8 bits for each colour channel
    // and alpha, 24 for depth, 8 for stencil, and no multisampling.
    EXPECT_EQ((std::vector<int>{attrs.redBits, attrs.greenBits, attrs.blueBits, attrs.alphaBits, attrs.depthBits,
                                attrs.stencilBits, attrs.multisamplingCount}),
              (std::vector<int>{8, 8, 8, 8, 24, 8, 0}));
}

TEST_F(AppHostTest, TheDesignHeightIsFixedAndTheWidthFollowsTheWindow) {
    struct Case {
        engine::Size window;
        bool tablet;
        engine::Size design;
    };
    // The design height is 1536 on a tablet and 640 on a phone, and the width is window width *
    // design height / window height. For the 2560 x 1600 tablet that is 2560 * 1536 / 1600 =
    // 2457.6; a phone window already 640 high keeps its width.
    const Case cases[] = {
        {{2048, 1536}, true, {2048, 1536}},
        {{1920, 1080}, false, {1920.0f * 640 / 1080, 640}},
        {{2560, 1600}, true, {2457.6f, 1536}},
        {{1136, 640}, false, {1136, 640}},
    };
    for (const Case& c : cases) {
        const engine::Size design = AppHost::designResolutionFor(c.window, c.tablet);
        EXPECT_FLOAT_EQ(design.width, c.design.width) << c.window.width;
        EXPECT_FLOAT_EQ(design.height, c.design.height) << c.window.width;
    }
    // A figure worked out by hand, so that this check does not share the expression used in the
    // table.
    EXPECT_NEAR(AppHost::designResolutionFor({1920, 1080}, false).width, 1137.78f, 0.01f);
}

TEST_F(AppHostTest, LaunchSetsUpTheDisplayAndTheAppWideState) {
    // These three flags start as true so that the checks below can see launch clear them.
    DataManager::getInstance()->setBoolData("dataShowInfo", true);
    DataManager::getInstance()->setBoolData("dataShowAnnounceForParent", true);
    host->setVideoErrorFlag(true);
    launchWithWindow(1920, 1080);

    Director* director = Director::getInstance();
    EXPECT_EQ(director->getOpenGLView()->getDesignResolutionSize(), engine::Size(1920.0f * 640 / 1080, 640));
    EXPECT_EQ(director->getOpenGLView()->getResolutionPolicy(), engine::ResolutionPolicy::EXACT_FIT);
    // EXACT_FIT scales each axis on its own and could distort the picture. Equal scales show that
    // the design size has the window's proportions: 1920 / 1137.78 and 1080 / 640 are both 1.6875.
    EXPECT_FLOAT_EQ(director->getOpenGLView()->getScaleX(), director->getOpenGLView()->getScaleY());
    // The expected value is the float quotient widened to double. The double 1.0 / 60 differs from
    // it by more than EXPECT_DOUBLE_EQ tolerates, so the f suffixes matter.
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0f / 60.0f);
    EXPECT_FALSE(director->isDisplayStats());
    EXPECT_TRUE(director->isProjection2D());
    // A missing host: a phone whose storage root is the writable path.
    EXPECT_FALSE(host->isTablet());
    EXPECT_EQ(host->getUiResRoot(), "phone/");
    EXPECT_EQ(host->getResPath(), folder);
    EXPECT_FALSE(host->getVideoErrorFlag());
    // The fallback passed here is true, so false can only come from a value that launch stored,
    // not from a missing key.
    EXPECT_FALSE(DataManager::getInstance()->getBoolData("dataShowInfo", true));
    EXPECT_FALSE(DataManager::getInstance()->getBoolData("dataShowAnnounceForParent", true));
    EXPECT_EQ(engine::FileUtils::getInstance()->getSearchPaths(), std::vector<std::string>{});
    EXPECT_FLOAT_EQ(director->getContentScaleFactor(), 1.0f);

    // One frame is stepped before the running scene is read. The ASSERTs then end the test before
    // a null scene or an empty child list could be dereferenced.
    director->step(1.0f / 60);
    ASSERT_NE(director->getRunningScene(), nullptr);
    // The first scene is the opening scene, run without a transition.
    const auto& children = director->getRunningScene()->getChildren();
    ASSERT_FALSE(children.empty());
    EXPECT_NE(dynamic_cast<OpeningLayer*>(children.front()), nullptr);
}

TEST_F(AppHostTest, WithoutAWindowLaunchMakesOneNamedTappolino) {
    ASSERT_TRUE(host->applicationDidFinishLaunching());
    ASSERT_NE(Director::getInstance()->getOpenGLView(), nullptr);
    EXPECT_EQ(Director::getInstance()->getOpenGLView()->getViewName(), "tappolino");
}

TEST_F(AppHostTest, LaunchGivesTheEngineThePictureBudgetOfTheBuild) {
    // The built-in budget equals the engine's own default, so a launch with it would prove
    // nothing; 4096 differs from both and shows that launch passes the setting on.
    EXPECT_EQ(builtInSettings().maxPicturePixels, engine::Image::kDefaultMaxPixels);
    BuildSettings settings = builtInSettings();
    settings.maxPicturePixels = 4096;
    overrideBuildSettings(settings);
    launchWithWindow(1136, 640);
    EXPECT_EQ(engine::Image::getMaxPixels(), 4096);
}

TEST_F(AppHostTest, TheStoredUuidWinsAndAnEmptyHostUuidIsStoredAsItIs) {
    launchWithWindow(1136, 640);
    // The missing host's identifier is the empty text; it is stored and used.
    EXPECT_EQ(host->getUUID(), "");
    // Reading the file itself shows that the key was written: at() throws for a missing key, while
    // getStringData with an empty fallback would answer the same in both cases.
    EXPECT_EQ(engine::readPropertyList(DataManager::filePath()).at("dataUUID"), GenericValue(""));

    DataManager::getInstance()->setStringData("dataUUID", "3F2504E0-4F89-11D3");
    // Prepares a second launch over the same settings folder: a new host that has not yet taken an
    // identifier, and no director left from the first launch, so the next window is attached to a
    // new one.
    host = std::make_unique<AppHost>();
    Director::destroyInstance();
    launchWithWindow(1136, 640);
    EXPECT_EQ(host->getUUID(), "3F2504E0-4F89-11D3");
    EXPECT_EQ(DataManager::getInstance()->getStringData("dataUUID", ""), "3F2504E0-4F89-11D3");
}

TEST_F(AppHostTest, CacheFoldersAreEmptiedUntilTheMainSceneHasBeenReached) {
    // Files lie both directly in each folder and two levels down, so emptying has to descend into
    // subfolders before it can remove them.
    for (const char* name : {"cached_others/", "cached_images/"}) {
        fs::create_directories(folder + name + "nested/deeper");
        touch(folder + name + "a.mp4");
        touch(folder + name + "nested/deeper/b.png");
    }
    launchWithWindow(1136, 640);
    EXPECT_TRUE(isEmptyFolder(folder + "cached_others/"));
    EXPECT_TRUE(isEmptyFolder(folder + "cached_images/"));
    // Masking with perms::all leaves the nine access bits, which must be exactly 0700: full access
    // for the owner, none for group or others.
    EXPECT_EQ(fs::status(folder + "cached_others/").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(AppHostTest, CacheFoldersKeepTheirFilesOnceTheMainSceneHasBeenReached) {
    // This stored flag is the only reason a.mp4 survives; without it the same launch empties the
    // folder, as the test before shows.
    DataManager::getInstance()->setBoolData("appIsNotFirstLaunching", true);
    fs::create_directories(folder + "cached_others/");
    touch(folder + "cached_others/a.mp4");
    launchWithWindow(1136, 640);
    EXPECT_TRUE(fs::exists(folder + "cached_others/a.mp4"));
    // A missing folder is made in both cases.
    EXPECT_TRUE(isEmptyFolder(folder + "cached_images/"));
}

// A killed run leaves temporary files of interrupted writes beside the
// settings and in both cache folders, and partial downloads of URLs that are
// never queued again; launch removes them, and nothing else.
TEST_F(AppHostTest, LaunchRemovesWhatKilledRunsLeftInTheStorageFolders) {
    DataManager::getInstance()->setBoolData("appIsNotFirstLaunching", true);
    const std::string others = folder + "cached_others/", images = folder + "cached_images/";
    fs::create_directories(others);
    fs::create_directories(images);
    const auto daysAgo = [](int days) { return fs::file_time_type::clock::now() - std::chrono::hours(24 * days); };
    // A temporary file is recognised by a leading dot and a final ".tmp-" followed by exactly six
    // letters or digits.
    const std::string gone[] = {
        folder + ".savedata.db.tmp-Ab12Cd", others + ".0cc175b9c0f1b6a831c399e269772661.png.tmp-zZ09aa",
        images + ".92eb5ffee6ae2fec3ad71c777531578f.png.tmp-QWERTY",
        // Partial files untouched for 30 days, with their validators.
        others + "old.mp4.part", others + "old.mp4.validator", images + "old.png.part",
        // A validator without its partial file.
        others + "orphan.mp4.validator"};
    // Near misses that must stay: notes.tmp-Ab12Cd lacks the leading dot, and the three .x names
    // have three characters, seven characters, or an underscore among six. The finished old.mp4
    // stays although its partial file goes.
    const std::string kept[] = {
        folder + "savedata.db", folder + ".hidden", folder + "notes.tmp-Ab12Cd", others + ".x.tmp-abc",
        others + ".x.tmp-abcdefg", others + ".x.tmp-ab_12c", others + "old.mp4", others + "recent.mp4.part",
        others + "recent.mp4.validator", others + "a.mp4"};
    for (const auto& path : gone) touch(path);
    for (const auto& path : kept) {
        // touch truncates, so a file that exists already, such as the settings holding the flag
        // set above, is left alone; reduced to "x" it would lose that flag.
        if (!fs::exists(path)) touch(path);
    }
    // Only the partial files are aged, 31 and 29 days being either side of the 30-day limit. The
    // fresh old.mp4.validator must still go, so a validator's fate follows its partial file and
    // not its own time. Ageing comes after touch, which would reset the time.
    for (const auto& path : {others + "old.mp4.part", images + "old.png.part"}) fs::last_write_time(path, daysAgo(31));
    fs::last_write_time(others + "recent.mp4.part", daysAgo(29));

    launchWithWindow(1136, 640);
    for (const auto& path : gone) EXPECT_FALSE(fs::exists(path)) << path;
    for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
}

// Settings that cannot be read at launch for a passing reason (no memory
// for the read) are not taken as missing: the stored identifier is not
// replaced and the downloads in the cache folders stay.
TEST_F(AppHostTest, ALaunchThatCannotReadTheSettingsKeepsTheIdentifierAndTheDownloads) {
    const struct {
        const char* name;
        int failingReads;
    } cases[] = {
        {"the first read fails", 1},
        {"every read fails", 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DataManager::getInstance()->setStringData("dataUUID", "3F2504E0-4F89-11D3");
        DataManager::getInstance()->setBoolData("appIsNotFirstLaunching", true);
        fs::create_directories(folder + "cached_others/");
        touch(folder + "cached_others/a.mp4");
        {
            // The failures are confined to this block, so the checks after it read the real stored
            // settings again.
            test_faults::FailingReads noMemory(test_faults::FailingReads::next(c.failingReads));
            launchWithWindow(1136, 640);
        }
        EXPECT_EQ(host->getUUID(), "");  // the missing host's, for this run
        EXPECT_EQ(DataManager::getInstance()->getStringData("dataUUID", ""), "3F2504E0-4F89-11D3");
        EXPECT_TRUE(fs::exists(folder + "cached_others/a.mp4"));
        // The next case needs a host and a director that have not been launched; the settings
        // folder is shared, and each case stores its values again.
        host = std::make_unique<AppHost>();
        Director::destroyInstance();
    }
}

TEST_F(AppHostTest, AFileThatCannotBeRemovedStopsTheEmptyingAndStays) {
    const std::string others = folder + "cached_others/";
    fs::create_directories(others);
    touch(others + "stuck.mp4");
    // others already ends in a slash, so this text holds a double slash. The hook compares paths
    // as plain text, and the single-slash spelling would not match.
    refuseUnlinkOf(others + "/stuck.mp4");  // the path as the delete builds it
    launchWithWindow(1136, 640);
    EXPECT_TRUE(fs::exists(others + "stuck.mp4"));
    // The failure ends the work on one folder only: launch goes on to cached_images, which this
    // test never created, and makes it.
    EXPECT_TRUE(isEmptyFolder(folder + "cached_images/"));
}

TEST_F(AppHostTest, RemoveDirectoryDeletesDepthFirstAndReportsTheFirstFailure) {
    const std::string top = folder + "top";
    // A directory can be removed only once it is empty, so a nested tree with files at several
    // levels succeeds only if children go before their parents.
    fs::create_directories(top + "/a/b/c");
    touch(top + "/a/b/c/file");
    touch(top + "/a/file");
    touch(top + "/file");
    EXPECT_EQ(AppHost::remove_directory(top.c_str()), 0);
    EXPECT_FALSE(fs::exists(top));

    // A link to a folder elsewhere goes; the folder it points to stays full.
    fs::create_directories(folder + "elsewhere");
    touch(folder + "elsewhere/keep");
    fs::create_directories(top);
    // Following the link would delete elsewhere/keep; the link itself has to be unlinked like a
    // file.
    fs::create_directory_symlink(folder + "elsewhere", top + "/link");
    EXPECT_EQ(AppHost::remove_directory(top.c_str()), 0);
    EXPECT_TRUE(fs::exists(folder + "elsewhere/keep"));

    // A file that cannot be removed: -1 from unlink, the folder and the file stay.
    fs::create_directories(top + "/inner");
    touch(top + "/inner/stuck");
    refuseUnlinkOf(top + "/inner/stuck");
    EXPECT_EQ(AppHost::remove_directory(top.c_str()), -1);
    EXPECT_TRUE(fs::exists(top + "/inner/stuck"));
    // Lifting the refusal here means that each -1 below comes from the argument itself and not
    // from the hook.
    refuseUnlinkOf("");

    // A missing path, a null pointer and a plain file all answer -1, and the plain file is not
    // deleted: only directories are accepted at the top level.
    EXPECT_EQ(AppHost::remove_directory((folder + "missing").c_str()), -1);
    EXPECT_EQ(AppHost::remove_directory(nullptr), -1);
    touch(folder + "plain");
    EXPECT_EQ(AppHost::remove_directory((folder + "plain").c_str()), -1);
    EXPECT_TRUE(fs::exists(folder + "plain"));
}

TEST_F(AppHostTest, BackgroundPausesMusicEffectsAndFramesWhereTheyAreAndForegroundResumes) {
    std::string music = folder + "music.mp3";
    touch(music);
    launchWithWindow(1136, 640);
    Director* director = Director::getInstance();
    auto* audio = engine::SimpleAudioEngine::getInstance();
    audio->playBackgroundMusic(music, true);
    const unsigned effect = audio->playEffect(music);
    // Music advances with the director's frames, so a step is needed to get a position above zero
    // that can be compared later.
    director->step(0.25f);
    const double position = audio->getBackgroundMusicPosition();
    EXPECT_GT(position, 0);

    host->applicationDidEnterBackground();
    EXPECT_FALSE(director->isAnimating());
    EXPECT_TRUE(audio->isBackgroundMusicPaused());
    EXPECT_EQ(audio->getEffectState(effect), engine::SimpleAudioEngine::EffectState::Paused);
    // A frame stepped while in the background must not move the music. The exact comparison of
    // doubles is intended, since nothing may be added to the position.
    director->step(0.25f);
    EXPECT_EQ(audio->getBackgroundMusicPosition(), position);

    host->applicationWillEnterForeground();
    EXPECT_TRUE(director->isAnimating());
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    EXPECT_EQ(audio->getEffectState(effect), engine::SimpleAudioEngine::EffectState::Playing);
    // No frame has run since the return, so an equal position shows that the music goes on from
    // where it stopped and does not restart.
    EXPECT_EQ(audio->getBackgroundMusicPosition(), position);
}

// ---------------------------------------------------------------- continuous play and favourites

JsonArray playList(int size) {
    JsonArray list;
    for (int i = 0; i < size; ++i) {
        JsonObject book;
        // Ids start at 40 so that they never equal an index: entry 1 has id 41, and code that
        // stored the index instead would be noticed.
        book.set("id", 40 + i);
        book.set("thumbnail", "https://cdn.example/thumbs/" + std::to_string(i) + ".png?v=2");
        book.set("video", "https://cdn.example/videos/" + std::to_string(i) + ".mp4");
        book.set("author_description", "作 " + std::to_string(i));
        list.push_back(book);
    }
    return list;
}

std::string md5(const std::string& text) { return TPString::getInstance()->MD5String(text); }

TEST_F(AppHostTest, ContinuousPlayWithoutAnEntryAnswersEmpty) {
    EXPECT_EQ(host->getNextVideoInfo(1), "");
    host->setPlayList(playList(2));
    host->setCurrentIndex(2);  // a list replaced by a shorter one
    EXPECT_EQ(host->getNextVideoInfo(1), "");
    // An index past the end is neither wrapped nor clamped: with two entries, 2 is out of range,
    // the answer is empty and the index stays 2.
    EXPECT_EQ(host->getCurrentIndex(), 2);

    // An entry without URLs or id: names without extension, id 0.
    host->setPlayList(JsonArray::parse(R"([{"id":"7"}])"));
    host->setCurrentIndex(0);
    // The answer has three fields split by commas: image path, video path and id. The id "7" is
    // text and not a number, so it counts as 0, and a missing URL is digested as empty text.
    EXPECT_EQ(host->getNextVideoInfo(1), "cached_images/" + md5("") + ",cached_others/" + md5("") + ",0");
}

TEST_F(AppHostTest, FavouritesAreStoredOnceAndRemoved) {
    host->setPlayList(playList(3));
    host->setCurrentIndex(1);
    EXPECT_FALSE(host->isFavorite());
    // The result is 3 for this list of three whether an id is added, already present, removed or
    // absent, so callers cannot read from it whether anything changed.
    EXPECT_EQ(host->onFavorite(true), 3);
    const std::string file = DataManager::filePath();
    // The inode serves as a write detector: a settings write goes to a temporary file that then
    // takes the place of the old one, which gives the path a new inode.
    struct stat first {};
    ::stat(file.c_str(), &first);
    EXPECT_EQ(host->onFavorite(true), 3);
    struct stat second {};
    ::stat(file.c_str(), &second);
    EXPECT_EQ(first.st_ino, second.st_ino);  // the second call wrote nothing
    EXPECT_EQ(DataManager::getInstance()->getArrayData("favoriteArray", {}), ValueList{41});
    EXPECT_TRUE(host->isFavorite());

    host->setCurrentIndex(2);
    host->onFavorite(true);
    // A new favourite goes to the end of the list, so the stored order is the order of adding.
    EXPECT_EQ(DataManager::getInstance()->getArrayData("favoriteArray", {}), (ValueList{41, 42}));
    host->setCurrentIndex(1);
    EXPECT_EQ(host->onFavorite(false), 3);
    EXPECT_FALSE(host->isFavorite());
    EXPECT_EQ(DataManager::getInstance()->getArrayData("favoriteArray", {}), ValueList{42});
    EXPECT_EQ(host->onFavorite(false), 3);  // not there: written back unchanged
    EXPECT_EQ(DataManager::getInstance()->getArrayData("favoriteArray", {}), ValueList{42});
}

// The list is written back whole: after a read that failed for a passing
// reason, nothing is written, and the next toggle works on the stored list.
TEST_F(AppHostTest, AFavouriteToggleWhoseReadFailsWritesNothing) {
    host->setPlayList(playList(3));
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        // Both toggles would change this list: index 2 is id 42, which is absent, and index 1 is
        // id 41, which is present. The 7 belongs to no entry of the play list and must survive; a
        // write based on the failed read would lose it.
        DataManager::getInstance()->setArrayData("favoriteArray", ValueList{7, 41});
        host->setCurrentIndex(on ? 2 : 1);
        {
            test_faults::FailingReads noMemory(test_faults::FailingReads::next(1));
            EXPECT_EQ(host->onFavorite(on), 3);
        }
        EXPECT_EQ(DataManager::getInstance()->getArrayData("favoriteArray", {}), (ValueList{7, 41}));
        // The same call with a working read: switching on gives {7, 41, 42}, switching off gives
        // {7}.
        host->onFavorite(on);
        EXPECT_EQ(DataManager::getInstance()->getArrayData("favoriteArray", {}), on ? (ValueList{7, 41, 42}) : ValueList{7});
    }
}

TEST_F(AppHostTest, WithoutAnEntryFavouritesAndAuthorAnswerEmptyAndWriteNothing) {
    // Two ways of having no current entry are covered: index 0 in an empty list, and below, index
    // 5 in a list of two.
    EXPECT_FALSE(host->isFavorite());
    EXPECT_EQ(host->onFavorite(true), 0);
    EXPECT_EQ(host->getAuthorDescription(), "");
    host->setPlayList(playList(2));
    host->setCurrentIndex(5);
    EXPECT_FALSE(host->isFavorite());
    EXPECT_EQ(host->onFavorite(true), 0);
    EXPECT_EQ(host->getAuthorDescription(), "");
    EXPECT_EQ(DataManager::getInstance()->getArrayData("favoriteArray", {}), ValueList{});
}

TEST_F(AppHostTest, TheAuthorDescriptionIsTheCurrentEntrys) {
    host->setPlayList(playList(3));
    host->setCurrentIndex(2);
    EXPECT_EQ(host->getAuthorDescription(), "作 2");
    // A description that is a number is not converted to "5"; it counts as missing and gives the
    // empty text.
    host->setPlayList(JsonArray::parse(R"([{"author_description":5}])"));
    host->setCurrentIndex(0);
    EXPECT_EQ(host->getAuthorDescription(), "");
}

TEST_F(AppHostTest, ThePlayListIsACopyBothWays) {
    JsonArray list = playList(2);
    host->setPlayList(list);
    list.push_back(JsonObject());
    JsonArray out = host->getPlayList();
    out.erase(0);
    // By now the caller's list has three entries and the fetched one has one. The host still
    // answers two, so neither change reached it.
    EXPECT_EQ(host->getPlayList().size(), 2u);
}

}  // namespace
