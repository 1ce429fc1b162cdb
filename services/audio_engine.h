#pragma once
// The app's one entry to sound: a looping background music played from a
// file, switched on and off through its volume, and twelve effects by number.
// Sits on the engine's simple audio player. Main thread only.
#include "engine/base/ref.h"

enum kEffectName {
    kEffectButton = 0,
    kEffectChildSong = 1,
    kEffectFairyTale = 2,
    kEffectIncentive = 3,
    kEffectMino = 4,
    kEffectPoston = 5,
    kEffectSeal = 6,
    kEffectTab = 7,
    kEffectTap = 8,
    kEffectTambourin = 9,
    kEffectCastanets = 10,
    kEffectClose = 11,
};

class AudioEngine : public engine::Ref {
public:
    static AudioEngine* getInstance();

    // Stops what plays, then plays the file from its start, looping. A null
    // or missing file leaves nothing playing.
    void playBGMWithFileURL(const char* path);
    void stopBackgroundMusic();
    bool isPlayingBgm();
    // Music volume 1 when on, 0 when off; the music keeps running silently.
    void onSoundButton(bool on);
    // Plays the effect's file under "sound/" once; the player's effect id, 0
    // when nothing plays (a missing file, a number with no effect).
    unsigned int playEffectWithName(kEffectName effect);

    // The resource name of an effect's file ("sound/button.mp3"); "" for a
    // number with no effect.
    static const char* effectFile(kEffectName effect);

private:
    AudioEngine() = default;
    ~AudioEngine() override;
};
