/*
 * Calls AudioEngine and then checks the result in SimpleAudioEngine, where its music and effects
 * turn up. Each test starts with the resource root set to the packaged sounds and ends by closing
 * the player, so no track or effect is carried into the next test. Music is a single looping track
 * that a new play call replaces, while effects pile up beside it, each under its own id.
 */
#include "services/audio_engine.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/audio/simple_audio_engine.h"
#include "engine/platform/file_utils.h"

namespace {

using engine::SimpleAudioEngine;

// The packaged sounds of the build.
class AudioEngineTest : public ::testing::Test {
protected:
    void SetUp() override { engine::FileUtils::getInstance()->setResourceRoot(TP_RESOURCE_DIR); }
    void TearDown() override {
        SimpleAudioEngine::end();
        engine::FileUtils::getInstance()->resetForTests();
    }
    static SimpleAudioEngine* player() { return SimpleAudioEngine::getInstance(); }
    // The two parts are joined with no separator, so TP_RESOURCE_DIR has to end in a slash.
    static std::string music() { return std::string(TP_RESOURCE_DIR) + "sound/tap.mp3"; }
};

TEST_F(AudioEngineTest, EveryEffectPlaysItsFileOnceOverTheMusic) {
    const std::pair<kEffectName, const char*> effects[] = {
        {kEffectButton, "button.mp3"},       {kEffectChildSong, "child_song.mp3"}, {kEffectFairyTale, "fairy_tale.mp3"},
        {kEffectIncentive, "incentive.mp3"}, {kEffectMino, "mino.mp3"},            {kEffectPoston, "poston.mp3"},
        {kEffectSeal, "seal.mp3"},           {kEffectTab, "tab.mp3"},              {kEffectTap, "tap.mp3"},
        {kEffectTambourin, "tambourin.mp3"}, {kEffectCastanets, "castanets.mp3"},  {kEffectClose, "close.mp3"},
    };
    AudioEngine* audio = AudioEngine::getInstance();
    audio->playBGMWithFileURL(music().c_str());
    for (const auto& [effect, name] : effects) {
        const unsigned id = audio->playEffectWithName(effect);
        // Id 0 means that nothing was played. The checks up to the look at info are ASSERTs
        // because info is dereferenced afterwards.
        ASSERT_NE(id, 0u) << name;
        const auto info = player()->getEffect(id);
        ASSERT_TRUE(info.has_value()) << name;
        EXPECT_EQ(info->file, std::string(TP_RESOURCE_DIR) + "sound/" + name);
        EXPECT_FALSE(info->loop);
        EXPECT_EQ(info->pitch, 1.0f);
        EXPECT_EQ(info->pan, 0.0f);
        EXPECT_EQ(info->gain, 1.0f);
    }
    // No tick runs between the plays, so all twelve effects are still going: a new one neither
    // stops an earlier one nor the music.
    EXPECT_EQ(player()->getPlayingEffects().size(), 12u);
    EXPECT_TRUE(audio->isPlayingBgm());
    // Values on either side of the table, 12 and -1, play nothing and give id 0.
    EXPECT_EQ(audio->playEffectWithName(static_cast<kEffectName>(12)), 0u);
    EXPECT_EQ(audio->playEffectWithName(static_cast<kEffectName>(-1)), 0u);
}

TEST_F(AudioEngineTest, MusicLoopsAndAlwaysStartsFromItsBeginning) {
    AudioEngine* audio = AudioEngine::getInstance();
    audio->playBGMWithFileURL(music().c_str());
    EXPECT_TRUE(audio->isPlayingBgm());
    EXPECT_TRUE(player()->isBackgroundMusicLooping());
    // Moves the track on, so that position 0.0 below proves a restart and not a track that simply
    // went on.
    player()->tick(3.0f);
    audio->playBGMWithFileURL(music().c_str());
    EXPECT_EQ(player()->getBackgroundMusicPosition(), 0.0);
    EXPECT_EQ(player()->getBackgroundMusicFile(), music());

    audio->stopBackgroundMusic();
    EXPECT_FALSE(audio->isPlayingBgm());
    audio->stopBackgroundMusic();  // nothing plays: nothing happens
    EXPECT_FALSE(audio->isPlayingBgm());
}

TEST_F(AudioEngineTest, SoundOffKeepsANewTrackSilentUntilSoundOn) {
    AudioEngine* audio = AudioEngine::getInstance();
    audio->onSoundButton(false);
    audio->playBGMWithFileURL(music().c_str());
    EXPECT_TRUE(audio->isPlayingBgm());
    EXPECT_EQ(player()->getBackgroundMusicVolume(), 0.0f);
    const unsigned id = audio->playEffectWithName(kEffectClose);
    // The product of the effect's own gain and the shared effects volume is compared, so a mute by
    // either would show. Sound off silences the music only.
    EXPECT_EQ(player()->getEffect(id)->gain * player()->getEffectsVolume(), 1.0f);
    audio->onSoundButton(true);
    EXPECT_EQ(player()->getBackgroundMusicVolume(), 1.0f);
}

TEST_F(AudioEngineTest, AMissingOrNullFileLeavesNothingPlaying) {
    AudioEngine* audio = AudioEngine::getInstance();
    audio->playBGMWithFileURL(music().c_str());
    // Good music is started before each bad path, so the false below shows that the failed call
    // also stopped the old track.
    audio->playBGMWithFileURL("/no/such/file.mp3");
    EXPECT_FALSE(audio->isPlayingBgm());
    audio->playBGMWithFileURL(music().c_str());
    audio->playBGMWithFileURL(nullptr);
    EXPECT_FALSE(audio->isPlayingBgm());
}

}  // namespace
