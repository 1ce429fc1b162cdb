#include "screens/children/opening_layer.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "app/native_manager.h"
#include "engine/base/log.h"
#include "engine/base/log_limits.h"
#include "engine/base/trackable.h"
#include "engine/core/director.h"
#include "engine/scene/scene.h"
#include "engine/scene/transition.h"
#include "engine/ui/message_box.h"
#include "net/device_login_request.h"
#include "net/download_manager.h"
#include "net/impression_ids.h"
#include "net/json.h"
#include "net/post_impression_request.h"
#include "screens/children/main_layer.h"
#include "services/data_manager.h"

namespace {

const char kLogTag[] = "OpeningLayer";
const char kLoginTag[] = "login";
const char kOpeningMovie[] = "opening_android_jp.mp4";
const char kPlayDoneKey[] = "playDone";
const char kFirstLaunchKey[] = "dataIsFirstLaunchV2";
const char kOfflineCountKey[] = "dataOfflineCount";
const char kStoredAnswersKey[] = "cache";
const char kRefusalText[] = "インターネット接続の良いところで起動してください。";
const char kRefusalTitle[] = "通信エラー";
const char kMaintenanceButton[] = "OK";

const engine::Color4B kBackdropColour{255, 228, 28, 255};
// Failed logins re-sent before the run starts offline (five attempts in all).
constexpr int kMaxRetries = 4;
// Offline door openings in a row up to which an offline start is allowed.
constexpr int kMaxOfflineCount = 100;
// The pause between "both done" being possible and the check for it.
constexpr float kPlayDoneDelay = 0.1f;
constexpr float kFadeSeconds = 1.0f;

engine::WeakLink<OpeningLayer> g_current;
std::optional<unsigned> g_seedForTests;

// Whether the stored answers refuse an offline start: none stored, or too
// many offline door openings in a row. Settings that cannot be read just now
// refuse nothing: a passing failure must not lock the child out for the run.
bool storedAnswersRefuseOfflineStart() {
    DataManager* data = DataManager::getInstance();
    const std::optional<engine::ValueDict> stored = data->readDirectory();
    if (!stored) {
        engine::debugLog(kLogTag, "offline start: the settings could not be read just now; starting all the same");
        return false;
    }
    const auto answers = stored->find(kStoredAnswersKey);
    const bool noAnswers = answers == stored->end() || answers->second.asValueDict().empty();
    return noAnswers || data->getIntData(*stored, kOfflineCountKey, 0) > kMaxOfflineCount;
}

}  // namespace

engine::Scene* OpeningLayer::createScene() {
    engine::Scene* scene = engine::Scene::create();
    auto* layer = new OpeningLayer();
    if (layer->init()) scene->addChild(layer);
    layer->release();
    return scene;
}

OpeningLayer::OpeningLayer() {
    DataManager* data = DataManager::getInstance();
    isFirstLaunch = data->getBoolData(kFirstLaunchKey, true);
    if (isFirstLaunch) data->setBoolData(kFirstLaunchKey, false);
    startDataRequest();
}

OpeningLayer::~OpeningLayer() {
    if (g_current.get() == this) g_current.reset();
}

bool OpeningLayer::init() {
    if (!Layer::init()) return false;
    g_current = this;

    const engine::Size window = engine::Director::getInstance()->getWinSize();
    addChild(engine::LayerColor::create(kBackdropColour, window.width, window.height));

    // The mascot, the wall pattern and the parental gate draw from it.
    std::srand(g_seedForTests ? *g_seedForTests : static_cast<unsigned>(std::time(nullptr)));

    playOpenningVideo(0);
    return true;
}

OpeningLayer* OpeningLayer::current() { return g_current.get(); }

void OpeningLayer::setRandomSeedForTests(std::optional<unsigned> seed) { g_seedForTests = seed; }

void OpeningLayer::startDataRequest() {
    // Copied at once: the host's text buffer is refilled by the next call.
    const char* adId = NativeManager::getUserAdID();
    auto* request = new DeviceLoginRequest(adId ? adId : "");
    request->setDelegate(this);
    request->setTag(kLoginTag);
    request->startRequest();
    request->release();
}

void OpeningLayer::playOpenningVideo(float) {
    sendImpression(kImpressionOpeningMovie);
    NativeManager::playOpeningVideo(kOpeningMovie, &onOpeningVideoFinished);
}

void OpeningLayer::openingVideoDidFinish() {
    isVideoDone = true;
    NativeManager::showStartLoadingAnimation(isFirstLaunch ? 1 : 0);
    schedulePlayDone();
}

void OpeningLayer::schedulePlayDone() {
    unschedule(kPlayDoneKey);
    scheduleOnce([this](float dt) { playDone(dt); }, kPlayDoneDelay, kPlayDoneKey);
}

void OpeningLayer::playDone(float) {
    if (!isDataDone || !isVideoDone) return;
    leaving = true;
    unscheduleAllCallbacks();
    unscheduleUpdate();
    engine::Director* director = engine::Director::getInstance();
    // A restart asked in this frame brings its own opening scene.
    if (director->isFinalChangePending()) {
        engine::debugLog(kLogTag, "main scene not started: another scene takes this one's place");
        return;
    }
    director->replaceScene(engine::TransitionFade::create(kFadeSeconds, MainLayer::createScene()));
}

void OpeningLayer::requestDidFinished(BaseRequest*, void* data) {
    // Only the few members read here are parsed: the whole answer (the
    // catalogue) was parsed off the frame thread already.
    const std::string_view text = data ? static_cast<const char*>(data) : "";
    auto member = [text](const char* name) {
        const std::optional<std::string_view> slice = JsonObject::memberText(text, name);
        return slice ? JsonValue::parse(*slice) : JsonValue();
    };
    const JsonValue maintenance = member("is_maintenance");
    if (maintenance.isBool() && maintenance.asBool()) {
        NativeManager::pauseOpeningVideo();
        const std::string title = member("title").asString();
        const std::string body = member("body").asString();
        NativeManager::showMaintenanceAlert(title.c_str(), body.c_str(), kMaintenanceButton,
                                            &onMaintenanceAlertClosed);
        return;
    }
    retryCount = 0;
    // The server answers again: a run that started offline and restarted on
    // the returned connection downloads again, and its doors count online.
    DownloadManager::getInstance()->setOnline();
    dataPhaseDone();
}

void OpeningLayer::requestDidFailed(BaseRequest*, void* message) {
    engine::debugLog(kLogTag, "login failed (attempt %d): %s", retryCount + 1,
                     engine::logExcerpt(message ? static_cast<const char*>(message) : "").c_str());
    if (retryCount < kMaxRetries) {
        ++retryCount;
        startDataRequest();
        return;
    }
    startOffline();
}

void OpeningLayer::startOffline() {
    // Offline for the rest of the run, whether it starts or is refused.
    DownloadManager::getInstance()->setOffline();
    if (storedAnswersRefuseOfflineStart()) {
        engine::messageBox(kRefusalText, kRefusalTitle);
        return;
    }
    dataPhaseDone();
}

void OpeningLayer::dataPhaseDone() {
    isDataDone = true;
    if (isVideoDone) schedulePlayDone();
}

void onOpeningVideoFinished() {
    OpeningLayer* layer = OpeningLayer::current();
    if (!layer) {
        engine::debugLog(kLogTag, "end of the opening movie ignored: no opening scene is alive");
        return;
    }
    if (layer->isLeaving()) {
        engine::debugLog(kLogTag, "end of the opening movie ignored: the main scene is already on its way");
        return;
    }
    layer->openingVideoDidFinish();
}

void onMaintenanceAlertClosed(int button) {
    if (button == 0) NativeManager::finishApp();
}
