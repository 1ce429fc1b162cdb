#pragma once
// The opening scene: the yellow backdrop, the opening movie and the
// start-up data phase, until the main scene takes over.
//
// Two things must end before the main scene fades in: the host's opening
// movie and the data phase (an answered login, or after five failed
// attempts an offline start from the stored answers). A maintenance answer
// pauses the movie and has the host close the app; an offline start without
// usable stored answers is refused with a message, and the scene stays.
#include <optional>

#include "engine/scene/layer.h"
#include "net/request_delegate.h"

namespace engine {
class Scene;
}

class OpeningLayer : public engine::Layer, public RequestDelegate {
public:
    // A new scene holding a new opening layer (left to reference counting).
    // Making the layer sends the login; its initialisation starts the movie.
    static engine::Scene* createScene();

    OpeningLayer();
    ~OpeningLayer() override;

    bool init() override;
    const char* kindName() const override { return "OpeningLayer"; }

    // Sends the login: a new request with the advertising id as the device
    // name, this layer as delegate and the tag "login".
    void startDataRequest();
    // Reports the opening movie and hands it to the host, with
    // onOpeningVideoFinished as its end callback.
    void playOpenningVideo(float dt);
    // The host's movie has ended: the loading animation goes up and the
    // check for both ends runs 0.1 s later (a pending check is replaced).
    void openingVideoDidFinish();
    // With the movie and the data phase both done: stops this layer's timers
    // and fades to the main scene in 1.0 s. Otherwise nothing.
    void playDone(float dt);

    void requestDidFinished(BaseRequest* request, void* data) override;
    void requestDidFailed(BaseRequest* request, void* message) override;

    bool isDataPhaseDone() const { return isDataDone; }
    bool isMovieDone() const { return isVideoDone; }
    bool isFirstLaunchRun() const { return isFirstLaunch; }
    int getRetryCount() const { return retryCount; }
    // playDone found both done: the main scene is on its way in.
    bool isLeaving() const { return leaving; }

    // The layer that was initialised last, while it lives; null otherwise.
    static OpeningLayer* current();

    // Tests: the seed of the process-wide generator at initialisation (the
    // current time in seconds when none is given).
    static void setRandomSeedForTests(std::optional<unsigned> seed);

private:
    // The data phase has ended (an answer or an offline start).
    void dataPhaseDone();
    // Five attempts failed: the run is offline, and starts from the stored
    // answers unless they refuse it.
    void startOffline();
    void schedulePlayDone();

    bool isDataDone = false;
    bool isFirstLaunch = true;
    bool isVideoDone = false;
    int retryCount = 0;
    bool leaving = false;
};

// The host's end callback of the opening movie (called once). It acts on
// the opening layer that is alive and not yet leaving; with none, it is
// logged and ignored.
void onOpeningVideoFinished();
// The maintenance alert's button: 0 closes the app; any other does nothing.
void onMaintenanceAlertClosed(int button);
