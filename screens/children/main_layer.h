#pragma once
// The children's main scene: background, mascot, tabs, sound button and
// the connectivity ping. It is the download queue's home node and first
// listener, ends the scroll-callback chain and answers the back key for the
// whole children's side. Main thread only.
#include <map>
#include <string>

#include "engine/base/ref_ptr.h"
#include "engine/events/event_keyboard.h"
#include "engine/scene/layer.h"
#include "engine/ui/widget.h"
#include "net/download_manager.h"
#include "net/json.h"
#include "net/request_delegate.h"
#include "screens/children/screen_factories.h"
#include "widgets/check_layer.h"

namespace engine {
class Event;
class Scene;
}  // namespace engine

class MainBackgroundLayer;

class MainLayer : public engine::Layer, public DownloadManagerDelegate, public RequestDelegate {
public:
    // Tags of the screens on this layer.
    static constexpr int kGateTag = 4871;
    static constexpr int kSlidesTag = 4872;
    static constexpr int kKidsScreenTag = 4873;
    static constexpr int kRecommendedAppsTag = 4875;
    static constexpr int kParentsMenuTag = 4876;
    // On the slides: their own gate.
    static constexpr int kSlidesGateTag = 14123;

    static constexpr int kGateZ = 50000;
    static constexpr int kSlidesZ = 5000;
    static constexpr int kKidsScreenZ = 1000;
    static constexpr int kRecommendedAppsZ = 6000;
    static constexpr int kParentsMenuZ = 200000;

    static constexpr float kStartAnimationDelay = 0.5f;
    static constexpr float kPingRetryInterval = 10.0f;
    static constexpr float kRestartDelay = 0.5f;
    static constexpr float kSlideSeconds = 0.2f;
    static constexpr int kPressesPerIdCopy = 10;

    // A new scene holding a new main layer (left to reference counting).
    static engine::Scene* createScene();
    // The main layer that was initialised last and is still alive; null
    // when there is none.
    static MainLayer* current();

    MainLayer();
    ~MainLayer() override;
    const char* kindName() const override { return "MainLayer"; }
    bool init() override;

    void loadBackgrounds();
    void showBackgrounds();
    void removeStartAnimation(float dt);

    void onButton(engine::Ref* sender, engine::Widget::TouchEventType type);
    void onSoundButton(engine::Ref* sender, engine::Widget::TouchEventType type);
    void onInfoButton(bool withSound);
    void closeAnnoucement(engine::ValueDict result);
    void showAd();
    void closeAdChecking(bool passed, CheckLayer* gate);
    void onMenuButton();
    void closeChecking(bool passed, CheckLayer* gate);
    void childDidScroll(float delta, SCROLL_CALLBACK_TYPE type);

    void downloadFileWithProgress(DownloadInfo info) override;
    void downloadFileDidComplete(DownloadInfo info) override;
    void downloadFileDidFailure(DownloadInfo info) override;
    // Looks again at every picture the kids' screen waits for: one now
    // stored, or neither stored nor queued (its completion went to another
    // listener, or the queue dropped it), no longer counts. For when this
    // layer hears the queue again after another listener held it.
    void recheckPendingPictures();
    void downloadListenerRegained() override { recheckPendingPictures(); }

    void requestPing(float dt);
    void requestDidFinished(BaseRequest* request, void* data) override;
    void requestDidFailed(BaseRequest* request, void* message) override;
    // The restart alert's answer: restarts 0.5 s later, once.
    void scheduleRestart();
    void restartApp(float dt);

    void onKeyReleased(engine::EventKeyboard::KeyCode key, engine::Event* event);

    // For tests.
    MainBackgroundLayer* getBackgroundLayer() const { return backgroundLayer.get(); }
    const JsonArray& getBackgroundImageLists() const { return backgroundImageLists; }
    int getPendingBackgroundCount() const { return pendingBackgroundCount; }
    bool isShowingBackgrounds() const { return backgroundsShown; }
    int getSoundButtonPressCount() const { return soundButtonPressCount; }
    bool getIsPingFailed() const { return isPingFailed; }

private:
    // Takes a picture the kids' screen waits for out of the count; the last
    // one shows the kids' screen.
    void pictureSettled(const std::string& storedName);
    bool isTabReleaseIgnored(const std::string& name) const;
    void runTabAction(engine::Node* tab, const std::string& name);
    // Back key over the slides.
    void onBackKeyOverSlides(engine::Node* slides);

    engine::RefPtr<MainBackgroundLayer> backgroundLayer;
    JsonArray backgroundImageLists;
    int pendingBackgroundCount = 0;
    int soundButtonPressCount = 0;
    bool isPingFailed = false;

    // Stored names of the pictures the kids' screen waits for.
    std::map<std::string, std::string> pendingPictures;  // stored name -> URL
    std::string imageFolder;
    bool backgroundsShown = false;
    // A tab's press feedback runs: further releases are ignored.
    bool tabFeedbackRunning = false;
    bool restartScheduled = false;
};

// The restart alert's answer (the host hands back the pressed button).
void onRestartAlertClosed(int button);
