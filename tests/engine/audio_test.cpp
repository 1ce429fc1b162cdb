/*
 * Plays music and effects through the SimpleAudioEngine singleton and checks the state it reports
 * back, such as path, position and playing state. Playing time advances with step(), where 60
 * steps make one second, so positions and the one-second life of an effect can be worked out
 * beforehand. The player is shared by all callers, so the fixture ends it after each test and
 * gives each test its own resource folder.
 */
#include "engine/audio/simple_audio_engine.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "engine/platform/file_utils.h"
#include "tests/engine/engine_fixture.h"

namespace engine::test {
namespace {

namespace fs = std::filesystem;
using State = SimpleAudioEngine::EffectState;

// Resources in a folder of their own; the player only needs the files to exist.
class AudioTest : public EngineTest {
protected:
    // The process id keeps test programs running side by side apart, and the counter does so for
    // tests within one process. The root ends in a slash because expected paths are built by plain
    // joining, as in root + "music/a.mp3".
    void SetUp() override {
        EngineTest::SetUp();
        static int counter = 0;
        root = (fs::temp_directory_path() /
                ("audio_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++)))
                   .string() + "/";
        fs::create_directories(root + "music");
        // The music folder has to exist by now, since ofstream does not create directories.
        for (const char* name : {"music/a.mp3", "music/b.mp3", "click.wav", "pop.wav"}) std::ofstream(root + name) << "x";
        FileUtils::getInstance()->setResourceRoot(root);
        audio = SimpleAudioEngine::getInstance();
    }
    // Undoes SetUp backwards: the player goes first, while its files and the resource root are
    // still there, and the base fixture last.
    void TearDown() override {
        SimpleAudioEngine::end();
        FileUtils::getInstance()->resetForTests();
        fs::remove_all(root);
        EngineTest::TearDown();
    }
    std::string root;
    // Not owned. It dangles after SimpleAudioEngine::end(), so a test that ends the player itself
    // has to fetch it again before using it.
    SimpleAudioEngine* audio = nullptr;
};

TEST_F(AudioTest, PausedMusicKeepsItsPositionAndResumeGoesOnFromIt) {
    audio->playBackgroundMusic("music/a.mp3", true);
    step(30);
    EXPECT_NEAR(audio->getBackgroundMusicPosition(), 0.5, 1e-5);

    // If a repeated getInstance() added a second tick, the last 30 steps would add 1 s instead of
    // 0.5 s and the final position would be about 1.5.
    SimpleAudioEngine::getInstance()->pauseBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    EXPECT_TRUE(audio->isBackgroundMusicPaused());
    EXPECT_TRUE(audio->willPlayBackgroundMusic());
    EXPECT_EQ(audio->getBackgroundMusicFile(), root + "music/a.mp3");
    step(30);
    EXPECT_NEAR(audio->getBackgroundMusicPosition(), 0.5, 1e-5);

    SimpleAudioEngine::getInstance()->resumeBackgroundMusic();
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    step(30);
    EXPECT_NEAR(audio->getBackgroundMusicPosition(), 1.0, 1e-5);  // ticked once per step, not once per getInstance
}

TEST_F(AudioTest, RewindGoesBackToTheStartAndKeepsPlayingOrPaused) {
    audio->playBackgroundMusic("music/a.mp3");
    step(30);
    audio->rewindBackgroundMusic();
    EXPECT_EQ(audio->getBackgroundMusicPosition(), 0);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());

    step(30);
    audio->pauseBackgroundMusic();
    audio->rewindBackgroundMusic();
    EXPECT_EQ(audio->getBackgroundMusicPosition(), 0);
    EXPECT_TRUE(audio->isBackgroundMusicPaused());
}

// Each play call replaces path, loop flag and position together. A relative name is resolved
// against the root, and a missing loop argument means false, even right after a looping track.
TEST_F(AudioTest, PlayingMusicRecordsItsFullPathAndLoopFlagAndStartsOver) {
    audio->playBackgroundMusic("music/a.mp3", true);
    EXPECT_EQ(audio->getBackgroundMusicFile(), root + "music/a.mp3");
    EXPECT_TRUE(audio->isBackgroundMusicLooping());
    step(30);

    // Another file by its absolute path: used as is, from the start, with its own flag.
    audio->playBackgroundMusic(root + "music/b.mp3");
    EXPECT_EQ(audio->getBackgroundMusicFile(), root + "music/b.mp3");
    EXPECT_FALSE(audio->isBackgroundMusicLooping());
    EXPECT_EQ(audio->getBackgroundMusicPosition(), 0);

    step(30);
    audio->playBackgroundMusic(root + "music/b.mp3", true);  // the same file again
    EXPECT_EQ(audio->getBackgroundMusicPosition(), 0);
    EXPECT_TRUE(audio->isBackgroundMusicLooping());
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
}

// Music without looping does not end by itself, unlike an effect: 600 steps give 10 s and it still
// plays. The tolerance is wider than for short runs, as rounding can add up over more steps.
TEST_F(AudioTest, MusicWithoutLoopingPlaysUntilStopped) {
    audio->playBackgroundMusic("music/a.mp3");
    step(600);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    EXPECT_NEAR(audio->getBackgroundMusicPosition(), 10.0, 1e-4);
}

TEST_F(AudioTest, StopGoesBackToTheStartAndReleasingLetsGoOfTheFile) {
    audio->playBackgroundMusic("music/a.mp3");
    step(30);
    // A plain stop clears the current file and the position but keeps the track loaded, so
    // getBackgroundMusicFile() is empty while getLoadedBackgroundMusic() still has the path.
    // Passing true, further down, drops that as well.
    audio->stopBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    EXPECT_FALSE(audio->willPlayBackgroundMusic());
    EXPECT_EQ(audio->getBackgroundMusicFile(), "");
    EXPECT_EQ(audio->getBackgroundMusicPosition(), 0);
    EXPECT_EQ(audio->getLoadedBackgroundMusic(), root + "music/a.mp3");

    audio->resumeBackgroundMusic();  // only a paused music resumes
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    step(30);
    EXPECT_EQ(audio->getBackgroundMusicPosition(), 0);

    audio->stopBackgroundMusic(true);
    EXPECT_EQ(audio->getLoadedBackgroundMusic(), "");
}

// Preloading during playback has three outcomes: the file already held and a missing file both
// leave the music playing, while another existing file ends it without starting the new one.
TEST_F(AudioTest, PreloadLoadsWithoutPlayingAndAnotherFileReplacesThePlayingOne) {
    audio->preloadBackgroundMusic("music/a.mp3");
    EXPECT_EQ(audio->getLoadedBackgroundMusic(), root + "music/a.mp3");
    EXPECT_FALSE(audio->willPlayBackgroundMusic());

    audio->playBackgroundMusic("music/a.mp3");
    step(30);
    audio->preloadBackgroundMusic("music/a.mp3");  // what it holds already: no change
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    EXPECT_GT(audio->getBackgroundMusicPosition(), 0);

    audio->preloadBackgroundMusic("missing.mp3");
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());

    audio->preloadBackgroundMusic("music/b.mp3");
    EXPECT_FALSE(audio->willPlayBackgroundMusic());
    EXPECT_EQ(audio->getLoadedBackgroundMusic(), root + "music/b.mp3");
}

TEST_F(AudioTest, MissingMusicStopsTheOldOneAndPlaysNothing) {
    // The names cover a missing relative file, an empty name, a folder that does exist, and a
    // missing absolute path. Music is started anew in each round so that the failed play has
    // something to stop; a failed preload would have left it playing.
    for (const std::string& name : {std::string("missing.mp3"), std::string(""), std::string("music"),
                                    root + "music/missing.mp3"}) {
        SCOPED_TRACE("name: " + name);
        audio->playBackgroundMusic("music/a.mp3", true);
        step(1);
        audio->playBackgroundMusic(name, true);
        EXPECT_FALSE(audio->isBackgroundMusicPlaying());
        EXPECT_FALSE(audio->willPlayBackgroundMusic());
        EXPECT_EQ(audio->getBackgroundMusicFile(), "");
        audio->resumeBackgroundMusic();
        step(1);
        EXPECT_FALSE(audio->isBackgroundMusicPlaying());
        EXPECT_EQ(audio->getBackgroundMusicPosition(), 0);
    }
}

TEST_F(AudioTest, VolumesAreClampedAndNaNIsIgnored) {
    // The rows run in order on one player, and the last depends on the one before it: NaN must
    // leave the 0.75 just set. Infinity is not ignored but clamped to 1.
    struct Case {
        float in, expected;
    } cases[] = {{0.25f, 0.25f}, {-0.5f, 0}, {1.5f, 1}, {std::numeric_limits<float>::infinity(), 1},
                 {0, 0},         {1, 1},     {0.75f, 0.75f}, {std::nanf(""), 0.75f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        audio->setBackgroundMusicVolume(c.in);
        EXPECT_FLOAT_EQ(audio->getBackgroundMusicVolume(), c.expected);
        audio->setEffectsVolume(c.in);
        EXPECT_FLOAT_EQ(audio->getEffectsVolume(), c.expected);
    }
}

TEST_F(AudioTest, EachEffectGetsANewIdAndRecordsWhatItPlays) {
    unsigned a = audio->playEffect("click.wav");
    unsigned b = audio->playEffect("click.wav", true, 1.5f, -0.25f, 0.5f);
    unsigned c = audio->playEffect(root + "pop.wav", false, 9, 3, -1);  // out of range: clamped
    unsigned d = audio->playEffect("pop.wav", false, std::nanf(""), std::nanf(""), std::nanf(""));
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_NE(c, d);
    EXPECT_NE(a, d);

    // What each call should have stored. Omitted arguments give pitch 1, pan 0 and gain 1, and NaN
    // falls back to the same values. For c, pitch 9 becomes 2, pan 3 becomes 1 and gain -1 becomes
    // 0.
    struct Expected {
        unsigned id;
        std::string file;
        bool loop;
        float pitch, pan, gain;
    } expected[] = {{a, root + "click.wav", false, 1, 0, 1},
                    {b, root + "click.wav", true, 1.5f, -0.25f, 0.5f},
                    {c, root + "pop.wav", false, 2, 1, 0},
                    {d, root + "pop.wav", false, 1, 0, 1}};
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.id);
        auto info = audio->getEffect(e.id);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->file, e.file);
        EXPECT_EQ(info->loop, e.loop);
        EXPECT_FLOAT_EQ(info->pitch, e.pitch);
        EXPECT_FLOAT_EQ(info->pan, e.pan);
        EXPECT_FLOAT_EQ(info->gain, e.gain);
        EXPECT_EQ(info->state, State::Playing);
    }
    // Has to be an ASSERT, as the next line indexes the list. The oldest effect comes first.
    ASSERT_EQ(audio->getPlayingEffects().size(), 4u);
    EXPECT_EQ(audio->getPlayingEffects()[0].id, a);
    EXPECT_TRUE(audio->isEffectLoaded("click.wav"));
    EXPECT_TRUE(audio->isEffectLoaded(root + "pop.wav"));
}

// The effect plays for 30 steps before the pause and 28 after it, 58/60 s or about 0.97 s, and is
// still on; two more steps reach 60/60 s and end it. The 120 paused steps alone would have ended
// it if they counted.
TEST_F(AudioTest, AnEffectWithoutLoopingEndsAfterOneSecondOfPlayingTime) {
    unsigned once = audio->playEffect("click.wav");
    unsigned looped = audio->playEffect("pop.wav", true);
    step(30);
    audio->pauseEffect(once);
    step(120);  // paused time does not count
    EXPECT_EQ(audio->getEffectState(once), State::Paused);
    EXPECT_NEAR(audio->getEffect(once)->position, 0.5, 1e-5);

    audio->resumeEffect(once);
    step(28);
    EXPECT_EQ(audio->getEffectState(once), State::Playing);
    step(2);
    EXPECT_EQ(audio->getEffectState(once), State::Stopped);
    EXPECT_FALSE(audio->getEffect(once));
    EXPECT_EQ(audio->getEffectState(looped), State::Playing);  // 3 s in and still going
    EXPECT_TRUE(audio->isEffectLoaded("click.wav"));           // finishing does not unload
}

TEST_F(AudioTest, PauseAllResumeAllAndStopAllEffects) {
    unsigned a = audio->playEffect("click.wav", true);
    unsigned b = audio->playEffect("pop.wav", true);
    unsigned c = audio->playEffect("click.wav", true);
    audio->pauseEffect(b);
    ASSERT_EQ(audio->getPlayingEffects().size(), 2u);

    audio->pauseAllEffects();
    EXPECT_TRUE(audio->getPlayingEffects().empty());
    for (unsigned id : {a, b, c}) EXPECT_EQ(audio->getEffectState(id), State::Paused);

    // Resuming all also wakes b, which had been paused by itself before: an effect paused singly
    // is not kept apart from those paused together.
    audio->resumeAllEffects();
    for (unsigned id : {a, b, c}) EXPECT_EQ(audio->getEffectState(id), State::Playing);

    audio->stopEffect(b);
    EXPECT_EQ(audio->getEffectState(b), State::Stopped);
    EXPECT_EQ(audio->getPlayingEffects().size(), 2u);
    audio->resumeEffect(b);  // a stopped effect does not come back
    EXPECT_EQ(audio->getEffectState(b), State::Stopped);

    audio->stopAllEffects();
    EXPECT_TRUE(audio->getPlayingEffects().empty());
    for (unsigned id : {a, b, c}) EXPECT_EQ(audio->getEffectState(id), State::Stopped);
    EXPECT_NE(audio->playEffect("click.wav"), c);  // ids are not reused
}

TEST_F(AudioTest, MissingEffectReturnsZeroAndRecordsNothing) {
    for (const std::string& name : {std::string("missing.wav"), std::string(""), std::string("music"),
                                    root + "missing.wav"}) {
        SCOPED_TRACE("name: " + name);
        EXPECT_EQ(audio->playEffect(name), 0u);
        audio->preloadEffect(name);
        EXPECT_FALSE(audio->isEffectLoaded(name));
    }
    EXPECT_TRUE(audio->getPlayingEffects().empty());
    // Ids that never played are ignored.
    for (unsigned id : {0u, 12345u}) {
        // An unknown id reads as Stopped, the same as a finished effect.
        audio->pauseEffect(id);
        audio->resumeEffect(id);
        audio->stopEffect(id);
        EXPECT_EQ(audio->getEffectState(id), State::Stopped);
    }
}

// c1 and c2 name the same file by relative and by absolute path. Unloading goes by the resolved
// path, so one call stops both, and pop.wav plays on.
TEST_F(AudioTest, UnloadingAnEffectStopsOnlyTheSoundsOfThatFile) {
    audio->preloadEffect("click.wav");
    EXPECT_TRUE(audio->isEffectLoaded("click.wav"));
    unsigned c1 = audio->playEffect("click.wav", true);
    unsigned c2 = audio->playEffect(root + "click.wav", true);
    unsigned p = audio->playEffect("pop.wav", true);

    audio->unloadEffect("click.wav");
    EXPECT_FALSE(audio->isEffectLoaded("click.wav"));
    EXPECT_EQ(audio->getEffectState(c1), State::Stopped);
    EXPECT_EQ(audio->getEffectState(c2), State::Stopped);
    EXPECT_EQ(audio->getEffectState(p), State::Playing);
}

TEST_F(AudioTest, ThePlayerFollowsANewDirectorAndLeavesItCleanlyOnEnd) {
    audio->playBackgroundMusic("music/a.mp3", true);
    step(30);
    Director::destroyInstance();  // the player outlives it
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());

    // The 0.5 s played under the old director is kept, and 30 steps under the new one must bring
    // it to 1.0.
    Director::getInstance()->runWithScene(Scene::create());
    SimpleAudioEngine* again = SimpleAudioEngine::getInstance();
    EXPECT_EQ(again, audio);
    step(30);
    EXPECT_NEAR(audio->getBackgroundMusicPosition(), 1.0, 1e-5);

    // The player is destroyed here: again serves only as an address to look up in the scheduler,
    // and audio is stale until it is fetched again below.
    SimpleAudioEngine::end();
    EXPECT_TRUE(Director::getInstance()->getScheduler().keysForTarget(again).empty());
    step(1);  // nothing ticks on the destroyed player
    audio = SimpleAudioEngine::getInstance();
    EXPECT_FALSE(audio->willPlayBackgroundMusic());  // a fresh instance
}

}  // namespace
}  // namespace engine::test
