/*
 * Keeps the books of an audio player: one music track with a state and a position, and a map of
 * numbered effects. File names go through resolve() before anything is played or preloaded, and a
 * timer on the director's scheduler calls tick() to move positions on. An effect is in effects_
 * only while playing or paused, so stopping or finishing one means erasing it. The set of loaded
 * files is separate and outlives the effects that used them.
 */
#include "engine/audio/simple_audio_engine.h"

#include <algorithm>
#include <cmath>

#include "engine/core/director.h"
#include "engine/platform/file_utils.h"

namespace engine {

namespace {

// Null until the first getInstance() and again after end(), which leaves pointers handed out
// earlier dangling.
SimpleAudioEngine* g_audio = nullptr;

// A timer rather than a plain update: the scheduler can say whether a timer
// is there, so the player can tell a new director from the one it ticks on.
const std::string kTickKey = "engine.audio.tick";

float clampOr(float value, float lo, float hi, float fallback) {
    // NaN has to be caught first, since std::clamp would hand it back unchanged. Infinities clamp
    // to the nearer bound.
    return std::isnan(value) ? fallback : std::clamp(value, lo, hi);
}

}  // namespace

SimpleAudioEngine* SimpleAudioEngine::getInstance() {
    if (!g_audio) g_audio = new SimpleAudioEngine();
    // Runs on each call, not just the first, so that a director created later gets the timer as
    // well.
    g_audio->attachToDirector();
    return g_audio;
}

void SimpleAudioEngine::end() {
    if (!g_audio) return;
    // The timer's lambda holds a raw pointer to the player, so it has to go before the delete.
    if (Director::exists()) Director::getInstance()->getScheduler().unschedule(kTickKey, g_audio);
    delete g_audio;
    g_audio = nullptr;
}

void SimpleAudioEngine::attachToDirector() {
    // Never makes a director: without one there is no clock to follow.
    if (!Director::exists()) return;
    Scheduler& scheduler = Director::getInstance()->getScheduler();
    // Without this check each getInstance() call could ask for the timer again. The key and this
    // together identify it.
    if (!scheduler.isScheduled(kTickKey, this))
        scheduler.schedule([this](float dt) { tick(dt); }, this, 0, false, kTickKey);
}

std::string SimpleAudioEngine::resolve(const std::string& file) {
    if (file.empty()) return {};
    FileUtils* files = FileUtils::getInstance();
    // An empty result stands for a missing file, and callers test for just that.
    std::string full = files->fullPathForFilename(file);
    return !full.empty() && files->isFileExist(full) ? full : std::string();
}

void SimpleAudioEngine::tick(float dt) {
    if (!std::isfinite(dt) || dt <= 0) return;
    // Music position grows without wrapping, even when looping, as no length is known.
    if (music_ == MusicState::Playing) musicPosition_ += dt;
    for (auto it = effects_.begin(); it != effects_.end();) {
        EffectInfo& e = it->second;
        if (e.state == EffectState::Playing) {
            // Pitch does not change the pace: position counts plain seconds.
            e.position += dt;
            if (e.position >= kNominalEffectSeconds) {
                if (!e.loop) {
                    // erase() returns the next entry, so the loop must skip the increment below.
                    it = effects_.erase(it);
                    continue;
                }
                // Keeps the remainder instead of restarting at 0: a looping effect that reaches
                // 2.5 goes on from 0.5.
                e.position = std::fmod(e.position, kNominalEffectSeconds);
            }
        }
        ++it;
    }
}

// --- Background music ---

void SimpleAudioEngine::preloadBackgroundMusic(const std::string& file) {
    std::string full = resolve(file);
    // Preloading the file already held returns here, so it does not interrupt that music.
    if (full.empty() || full == musicFile_) return;
    music_ = MusicState::Stopped;
    musicPosition_ = 0;
    musicFile_ = std::move(full);
}

void SimpleAudioEngine::playBackgroundMusic(const std::string& file, bool loop) {
    musicFile_ = resolve(file);
    musicPosition_ = 0;
    musicLoop_ = loop;
    // A missing file has left musicFile_ empty, so the old music is both stopped and let go of.
    music_ = musicFile_.empty() ? MusicState::Stopped : MusicState::Playing;
}

void SimpleAudioEngine::stopBackgroundMusic(bool releaseData) {
    music_ = MusicState::Stopped;
    musicPosition_ = 0;
    // Without releaseData the path stays held, but resume cannot restart it, since that needs the
    // paused state.
    if (releaseData) musicFile_.clear();
}

void SimpleAudioEngine::pauseBackgroundMusic() {
    if (music_ == MusicState::Playing) music_ = MusicState::Paused;
}

void SimpleAudioEngine::resumeBackgroundMusic() {
    if (music_ == MusicState::Paused) music_ = MusicState::Playing;
}

void SimpleAudioEngine::rewindBackgroundMusic() {
    // Stopped music is already at position 0, as each change to that state resets it.
    if (music_ != MusicState::Stopped) musicPosition_ = 0;
}

void SimpleAudioEngine::setBackgroundMusicVolume(float volume) {
    // The current volume is the fallback, so NaN leaves it as it was.
    musicVolume_ = clampOr(volume, 0, 1, musicVolume_);
}

// --- Effects ---

unsigned SimpleAudioEngine::playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) {
    std::string full = resolve(file);
    if (full.empty()) return 0;
    // Has to copy the path before it is moved into the effect below.
    loadedEffects_.insert(full);
    if (++lastEffectId_ == 0) ++lastEffectId_;  // 0 means "nothing played"
    EffectInfo e;
    e.id = lastEffectId_;
    e.file = std::move(full);
    e.loop = loop;
    // Out of range and NaN differ: a pitch of 5 becomes 2, while NaN becomes 1.
    e.pitch = clampOr(pitch, 0.5f, 2.0f, 1);
    e.pan = clampOr(pan, -1, 1, 0);
    e.gain = clampOr(gain, 0, 1, 1);
    e.state = EffectState::Playing;
    effects_[e.id] = std::move(e);
    return lastEffectId_;
}

void SimpleAudioEngine::pauseEffect(unsigned id) {
    // find() rather than operator[], which would add an entry for an unknown id.
    auto it = effects_.find(id);
    if (it != effects_.end() && it->second.state == EffectState::Playing) it->second.state = EffectState::Paused;
}

void SimpleAudioEngine::resumeEffect(unsigned id) {
    auto it = effects_.find(id);
    if (it != effects_.end() && it->second.state == EffectState::Paused) it->second.state = EffectState::Playing;
}

void SimpleAudioEngine::stopEffect(unsigned id) { effects_.erase(id); }

void SimpleAudioEngine::pauseAllEffects() {
    for (auto& [id, e] : effects_)
        if (e.state == EffectState::Playing) e.state = EffectState::Paused;
}

void SimpleAudioEngine::resumeAllEffects() {
    // Also resumes effects paused one by one through pauseEffect(), because the state does not
    // record how they were paused.
    for (auto& [id, e] : effects_)
        if (e.state == EffectState::Paused) e.state = EffectState::Playing;
}

// The id counter and the loaded files are kept, so old ids are not handed out again straight away.
void SimpleAudioEngine::stopAllEffects() { effects_.clear(); }

void SimpleAudioEngine::preloadEffect(const std::string& file) {
    std::string full = resolve(file);
    if (!full.empty()) loadedEffects_.insert(std::move(full));
}

void SimpleAudioEngine::unloadEffect(const std::string& file) {
    // No existence check: an absolute path of a file removed since it was
    // loaded must still be let go of.
    if (file.empty()) return;
    std::string full = FileUtils::getInstance()->fullPathForFilename(file);
    if (full.empty()) return;
    // Matches on the full path, the form stored by playEffect(), and removes paused effects too.
    std::erase_if(effects_, [&](const auto& entry) { return entry.second.file == full; });
    loadedEffects_.erase(full);
}

bool SimpleAudioEngine::isEffectLoaded(const std::string& file) const {
    if (file.empty()) return false;
    std::string full = FileUtils::getInstance()->fullPathForFilename(file);
    // Looks only in the loaded set, so a file deleted from disk since it was loaded still counts.
    return !full.empty() && loadedEffects_.count(full) > 0;
}

std::optional<SimpleAudioEngine::EffectInfo> SimpleAudioEngine::getEffect(unsigned id) const {
    auto it = effects_.find(id);
    if (it == effects_.end()) return std::nullopt;
    // Returns a copy, which later ticks do not advance.
    return it->second;
}

SimpleAudioEngine::EffectState SimpleAudioEngine::getEffectState(unsigned id) const {
    auto it = effects_.find(id);
    return it == effects_.end() ? EffectState::Stopped : it->second.state;
}

std::vector<SimpleAudioEngine::EffectInfo> SimpleAudioEngine::getPlayingEffects() const {
    std::vector<EffectInfo> playing;
    // The map is ordered by id, which gives the result its order.
    for (const auto& [id, e] : effects_)
        if (e.state == EffectState::Playing) playing.push_back(e);
    return playing;
}

void SimpleAudioEngine::setEffectsVolume(float volume) {
    // Stored on its own; the gain kept in each effect is not changed.
    effectsVolume_ = clampOr(volume, 0, 1, effectsVolume_);
}

}  // namespace engine
