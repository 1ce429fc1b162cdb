#pragma once
// The scene that stands for the host's full-screen video player while it is
// up: it draws nothing, the back key toggles pause, and it leaves only when
// the host reports the end of the video.
#include <string>

#include "engine/events/event_keyboard.h"
#include "engine/scene/layer.h"

namespace engine {
class Event;
class Scene;
}  // namespace engine

class VideoPlayLayer : public engine::Layer {
public:
    // A new scene holding a new layer (left to reference counting: push it,
    // do not release it). Starts the host's player at once and reports the
    // play: impression 6000 with the count flag false for the announcement
    // source, else impression 0 with `countFlag`.
    static engine::Scene* scene(std::string videoPath, std::string bookId, std::string source, bool countFlag);

    // Hands one video to the host's player, with the movie-banner, favourite
    // and announcement settings; remembers the book and banner ids for the
    // player's callbacks. Sends no report and makes no scene.
    static void startPlayVideo(std::string videoPath, std::string bookId, std::string source);

    // The player layer of the running scene, or of the scene coming in under
    // a transition; null when neither holds one. Screens that would push a
    // player hand the next video to this one instead.
    static VideoPlayLayer* runningPlayer();

    VideoPlayLayer();
    ~VideoPlayLayer() override;
    const char* kindName() const override { return "VideoPlayLayer"; }
    void onEnter() override;

    // A finish that came while this player's scene was pushed but not yet
    // running: acted on once it runs.
    bool isFinishWaiting() const { return finishWaiting; }

private:
    friend void onVideoFinished();
    // The finish without its page report.
    static void leavePlayer();
    void onKeyReleased(engine::EventKeyboard::KeyCode key, engine::Event* event);

    bool finishWaiting = false;
};

// The plain callbacks handed to the host's player; the host calls them back
// on the main thread.
// The player closed: back to the screen below, with the music restarted (a
// new main scene when there is none below). A scene change already asked
// in this frame (the restart) is left to win. Only a player that runs (or
// comes in under a fade) is left; a finish for a player scene pushed but not
// running yet waits for it to run, and one with no player at all changes
// nothing.
void onVideoFinished();
// Impressions 100015 and 100016 for the book last handed over.
void onPlayerImpression100015();
void onPlayerImpression100016();
// The stored movie banner's id as the impression, for the book last handed over.
void onMovieBannerImpression();
