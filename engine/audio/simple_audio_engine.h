#pragma once
// Background music and sound effects, on a null output device: nothing is
// heard, but the player keeps the state a real one has (what plays, looping,
// volumes, paused, positions, effect ids) so that tests can read it.
//
// Main thread only. Positions advance with the director's clock: while a
// director exists, the player ticks once per Director::step with that step's
// (time-scaled) dt. A director made after the first one is picked up the next
// time the player is asked for through getInstance().
//
// File names resolve through FileUtils::fullPathForFilename (absolute paths
// are used as they are); a name that is not an existing regular file is
// "missing".
//
// The null device cannot know how long a sound is:
// - music has no end; without looping it plays until stopped;
// - an effect that does not loop plays for kNominalEffectSeconds of playing
//   time (paused time does not count) and then stops by itself; a looping one
//   plays until stopped.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace engine {

class SimpleAudioEngine {
public:
    static constexpr double kNominalEffectSeconds = 1.0;

    enum class EffectState { Stopped, Playing, Paused };

    struct EffectInfo {
        unsigned id = 0;
        std::string file;  // full path
        bool loop = false;
        float pitch = 1, pan = 0, gain = 1;
        EffectState state = EffectState::Stopped;
        double position = 0;  // seconds into the sound
    };

    static SimpleAudioEngine* getInstance();
    // Stops everything and destroys the instance; the next getInstance()
    // starts afresh.
    static void end();

    // Advances the position of playing (not paused) music and effects; called
    // on every director step. A negative or non-finite dt is ignored.
    void tick(float dt);

    // --- Background music: one player, holding one file at a time. ---
    // Loads the file without playing it. Another file replaces what the player
    // holds, stopping the music that played. A missing file changes nothing.
    void preloadBackgroundMusic(const std::string& file);
    // Plays from the start (also when the file is already playing). A missing
    // file still stops the old music, as a real player that closes the old
    // file before it fails to open the new one: afterwards nothing plays.
    void playBackgroundMusic(const std::string& file, bool loop = false);
    // Back to the start; releaseData also lets go of the loaded file.
    void stopBackgroundMusic(bool releaseData = false);
    void pauseBackgroundMusic();   // only a playing music; keeps the position
    void resumeBackgroundMusic();  // only a paused music; goes on from the position
    void rewindBackgroundMusic();  // back to the start, still playing or still paused

    bool isBackgroundMusicPlaying() const { return music_ == MusicState::Playing; }
    // Music is there to be heard: playing, or paused and waiting for resume.
    bool willPlayBackgroundMusic() const { return music_ != MusicState::Stopped; }
    bool isBackgroundMusicPaused() const { return music_ == MusicState::Paused; }
    bool isBackgroundMusicLooping() const { return musicLoop_; }
    // The full path of the music playing or paused; "" when stopped.
    std::string getBackgroundMusicFile() const { return music_ == MusicState::Stopped ? "" : musicFile_; }
    // The full path of the file the player holds (preloaded or played); "" when none.
    const std::string& getLoadedBackgroundMusic() const { return musicFile_; }
    double getBackgroundMusicPosition() const { return musicPosition_; }

    // 0..1; values outside are clamped, NaN is ignored. Default 1.
    float getBackgroundMusicVolume() const { return musicVolume_; }
    void setBackgroundMusicVolume(float volume);

    // --- Effects ---
    // A new id on each call, never 0; 0 for a missing file, with nothing
    // recorded. Pitch is clamped to 0.5..2, pan to -1..1, gain to 0..1; NaN
    // takes the default. The file stays loaded afterwards.
    unsigned playEffect(const std::string& file, bool loop = false, float pitch = 1, float pan = 0, float gain = 1);
    // Unknown or finished ids are ignored.
    void pauseEffect(unsigned id);
    void resumeEffect(unsigned id);
    void stopEffect(unsigned id);
    void pauseAllEffects();
    void resumeAllEffects();
    void stopAllEffects();
    void preloadEffect(const std::string& file);
    // Stops the effects playing the file and lets go of it.
    void unloadEffect(const std::string& file);
    bool isEffectLoaded(const std::string& file) const;

    // Playing or paused effects only; a stopped or finished effect is gone.
    std::optional<EffectInfo> getEffect(unsigned id) const;
    EffectState getEffectState(unsigned id) const;  // Stopped for any id not playing or paused
    std::vector<EffectInfo> getPlayingEffects() const;  // not the paused ones, by id

    // 0..1; values outside are clamped, NaN is ignored. Default 1. It scales
    // every effect's gain.
    float getEffectsVolume() const { return effectsVolume_; }
    void setEffectsVolume(float volume);

private:
    enum class MusicState { Stopped, Playing, Paused };

    SimpleAudioEngine() = default;
    void attachToDirector();
    static std::string resolve(const std::string& file);

    MusicState music_ = MusicState::Stopped;
    std::string musicFile_;
    bool musicLoop_ = false;
    double musicPosition_ = 0;
    float musicVolume_ = 1;

    std::map<unsigned, EffectInfo> effects_;
    std::set<std::string> loadedEffects_;
    unsigned lastEffectId_ = 0;
    float effectsVolume_ = 1;
};

}  // namespace engine
