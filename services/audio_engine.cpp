/*
 * Turns effect numbers into sound files and passes playback on to the engine's simple audio
 * player. The class holds no state of its own: whether music is playing is asked of the player
 * each time.
 */
#include "services/audio_engine.h"

#include "engine/audio/simple_audio_engine.h"

namespace {

// The position is the kEffectName value, so both lists must keep the same order; kEffectClose = 11
// picks the last entry.
constexpr const char* kEffectFiles[] = {
    "sound/button.mp3", "sound/child_song.mp3", "sound/fairy_tale.mp3", "sound/incentive.mp3",
    "sound/mino.mp3",   "sound/poston.mp3",     "sound/seal.mp3",       "sound/tab.mp3",
    "sound/tap.mp3",    "sound/tambourin.mp3",  "sound/castanets.mp3",  "sound/close.mp3",
};

engine::SimpleAudioEngine* player() { return engine::SimpleAudioEngine::getInstance(); }

}  // namespace

AudioEngine* AudioEngine::getInstance() {
    static AudioEngine* instance = new AudioEngine();
    return instance;
}

AudioEngine::~AudioEngine() {
    player()->stopBackgroundMusic();
    player()->stopAllEffects();
}

const char* AudioEngine::effectFile(kEffectName effect) {
    const int index = static_cast<int>(effect);
    constexpr int count = static_cast<int>(sizeof kEffectFiles / sizeof kEffectFiles[0]);
    // The count comes from the table itself. Numbers outside it, such as -1 or 12, give "", which
    // playEffectWithName takes as nothing to play.
    return index >= 0 && index < count ? kEffectFiles[index] : "";
}

void AudioEngine::playBGMWithFileURL(const char* path) {
    if (player()->isBackgroundMusicPlaying()) player()->stopBackgroundMusic();
    player()->playBackgroundMusic(path ? path : "", true);
}

void AudioEngine::stopBackgroundMusic() {
    if (player()->isBackgroundMusicPlaying()) player()->stopBackgroundMusic();
}

bool AudioEngine::isPlayingBgm() { return player()->isBackgroundMusicPlaying(); }

void AudioEngine::onSoundButton(bool on) { player()->setBackgroundMusicVolume(on ? 1.0f : 0.0f); }

unsigned int AudioEngine::playEffectWithName(kEffectName effect) {
    const char* file = effectFile(effect);
    if (!*file) return 0;
    // Played once, at normal pitch, centred and at full gain.
    return player()->playEffect(file, false, 1.0f, 0.0f, 1.0f);
}
