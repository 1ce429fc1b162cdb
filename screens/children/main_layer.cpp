/*
 * Builds the children's main screen and steers what opens on top of it. init puts up the fixed
 * parts, takes over the download queue and starts loading pictures. The kids' screen appears once
 * no picture is awaited, or at once when offline, and showing it also starts the first
 * connectivity ping. Tab releases pass through a short animation before they open slides or a
 * gate. A ping that succeeds after a failure leads, through an alert, back to the opening scene.
 * File-level state lets the plain alert callback find the live layer and disregard outdated
 * alerts.
 */
#include "screens/children/main_layer.h"

#include <cstdio>
#include <vector>

#include "app/app_host.h"
#include "app/native_manager.h"
#include "app/ui_layout.h"
#include "engine/actions/actions.h"
#include "engine/core/director.h"
#include "engine/events/event_dispatcher.h"
#include "engine/events/event_listener_keyboard.h"
#include "engine/network/http_client.h"
#include "engine/scene/scene.h"
#include "engine/ui/button.h"
#include "engine/ui/message_box.h"
#include "net/base_request.h"
#include "net/impression_ids.h"
#include "net/ping_request.h"
#include "net/post_impression_request.h"
#include "screens/children/main_background_layer.h"
#include "screens/children/opening_layer.h"
#include "screens/children/slides_prize_page.h"
#include "services/audio_engine.h"
#include "services/cache_manager.h"
#include "services/data_manager.h"
#include "services/preload_manager.h"
#include "widgets/tap_test.h"

using engine::Vec2;

namespace {

const char kLayerName[] = "MainLayer";
const char kSoundButtonName[] = "SoundButton";
// The three tab names are also dispatch keys: init sets them on the buttons, and
// isTabReleaseIgnored and runTabAction compare against them. A tab with a name unknown to
// isTabReleaseIgnored never reacts.
const char kInfoButtonName[] = "InfoButton";
const char kAppButtonName[] = "AppButton";
const char kMenuButtonName[] = "MenuButton";
const char kSoundOnPicture[] = "main/bgm_on.png";
const char kSoundOffPicture[] = "main/bgm_off.png";
const char kTabPicture[] = "main/tab_%02d.png";
const char kMenuTabPicture[] = "main/menu_tab.png";

// These keys address stored settings, so changing a text makes the app lose what earlier runs
// saved under it.
const char kFirstLaunchKey[] = "appIsNotFirstLaunching";
const char kSoundKey[] = "dataSound";
const char kShowInfoKey[] = "dataShowInfo";
const char kBackgroundsCache[] = "bookshelfBgCacheIdentifier";
const char kAnnouncementsCache[] = "announcementCacheIdentifier";
const char kImagesFolder[] = "cached_images/";
const char kOthersFolder[] = "cached_others/";

// kPingTag labels the request so that the answers can be told apart; kPingKey names the retry
// timer.
const char kPingTag[] = "ping";
const char kPingKey[] = "requestPing";
const char kStartAnimationKey[] = "removeStartAnimation";
const char kRestartKey[] = "restartApp";

const char kIdCopiedMessage[] =
    "ユーザーIDをクリップボードにコピーしました。お問い合わせメールの本文に貼り付け（ペースト）て送信をお願いいたしま"
    "す";
const char kMobileDataMessage[] = "モバイルデータ通信をONにしてください";
const char kRestartMessage[] = "通信状態が回復しました。アプリを再起動します。";
const char kRestartButton[] = "はい";

const engine::Color4B kBackdropColour{100, 0, 0, 200};

// Growing and shrinking take 0.05 + 0.1 = 0.15 s together, and tab releases are ignored for that
// long.
constexpr float kTabGrowScale = 1.1f;
constexpr float kTabGrowSeconds = 0.05f;
constexpr float kTabShrinkSeconds = 0.1f;
constexpr float kSoundButtonInset = 100;  // from the right edge

// Tablet and phone side by side.
struct Layout {
    // Measured from the window's bottom, while the tab row hangs from the top by tabDrop.
    float soundY;
    float tabX;     // slot 0
    float tabStep;  // from one slot to the next
    float tabDrop;  // tab row below the window top
    // The negative x values, with the anchor at the lower left corner, start the button beyond the
    // window's left edge.
    Vec2 menuTab;
};
// The order matters: layout() takes entry 0 for tablets and entry 1 for phones.
constexpr Layout kLayouts[] = {
    {50, 272, 200, 164, Vec2(-105, 1235)},  // tablet
    {28, 160, 106, 100, Vec2(-65, 490)},    // phone
};

using ui_layout::tabletLayout;

const Layout& layout() { return kLayouts[tabletLayout() ? 0 : 1]; }

using ui_layout::uiPicture;

// The folder constants end in a slash, so a stored file name can be appended directly. Without a
// host the result is just the relative folder.
std::string storageFolder(const char* folder) {
    AppHost* host = AppHost::getInstance();
    return (host ? host->getResPath() : std::string()) + folder;
}

// The main layer that was initialised last; reads null once it is gone.
engine::WeakRef<MainLayer> currentMainLayer;
// A restart alert was shown since the last restart: alerts from before a
// restart belong to a main scene that is gone and answer nothing.
bool restartAlertOpen = false;

}  // namespace

// new gives the layer one reference and addChild adds the scene's own, so the release leaves the
// scene as owner. If init fails, the release destroys the layer and the caller gets an empty
// scene.
engine::Scene* MainLayer::createScene() {
    engine::Scene* scene = engine::Scene::create();
    auto* layer = new MainLayer();
    if (layer->init()) {
        layer->setName(kLayerName);
        scene->addChild(layer);
    }
    layer->release();
    return scene;
}

MainLayer* MainLayer::current() { return currentMainLayer.get(); }

// Runs before init, so the listener and the game resources exist even when init fails; the
// destructor gives both back in either case.
MainLayer::MainLayer() {
    auto* keyboard = engine::EventListenerKeyboard::create();
    keyboard->onKeyReleased = [this](engine::EventKeyboard::KeyCode key, engine::Event* event) {
        onKeyReleased(key, event);
    };
    engine::Director::getInstance()->getEventDispatcher().addEventListenerWithSceneGraphPriority(keyboard, this);

    DataManager* data = DataManager::getInstance();
    if (!data->getBoolData(kFirstLaunchKey, false)) data->setBoolData(kFirstLaunchKey, true);
    DownloadManager::getInstance()->startCheckTasks();
    PreloadManager::loadGameResources();
    NativeManager::trackPage("BookShelfLayer");
}

MainLayer::~MainLayer() {
    // The layer can be destroyed after the director is gone, so its existence is checked before
    // the dispatcher is reached. The key listener's lambda holds a bare this and must not outlive
    // the layer.
    if (engine::Director::exists())
        engine::Director::getInstance()->getEventDispatcher().removeEventListenersForTarget(this);
    // A main layer that a newer one has replaced leaves the music to it.
    if (currentMainLayer.get() == this) {
        AudioEngine::getInstance()->stopBackgroundMusic();
        currentMainLayer.reset();
    }
    PreloadManager::unloadGameResources();
    // Wherever it stands: a screen above may hold the place now.
    DownloadManager::getInstance()->removeDelegate(this);
}

// The order of steps matters: the background layer and the queue's delegate have to be in place
// before loadBackgrounds, which may show the kids' screen before it returns. The music path is
// read after it, because loadBackgrounds may just have set it.
bool MainLayer::init() {
    if (!engine::Layer::init()) return false;
    currentMainLayer = this;
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    const Layout& L = layout();

    // Drawing order from the back: backdrop 0, background 1, kids' screen 1000, sound button 1001,
    // tabs 1099, menu tab 1101. The slides, the apps, the gate and the parents' menu use higher
    // values and cover them all.
    addChild(engine::LayerColor::create(kBackdropColour, win.width, win.height), 0);

    const char* tabNames[] = {kInfoButtonName, kAppButtonName};
    // Pictures are numbered from 1 and slots from 0. On a tablet slot 1 uses main/tab_02.png at x
    // = 272 + 200 * 1 = 472; on a phone it stands at 160 + 106 = 266.
    for (int slot = 0; slot < 2; ++slot) {
        char picture[32];
        std::snprintf(picture, sizeof picture, kTabPicture, slot + 1);
        const std::string file = uiPicture(picture);
        engine::Button* tab = engine::Button::create(file, file, "");
        tab->setAnchorPoint(Vec2(0, 0));
        tab->setPosition(Vec2(L.tabX + L.tabStep * slot, win.height - L.tabDrop));
        tab->setName(tabNames[slot]);
        // Touches that begin on a tab also reach what lies beneath it.
        tab->setSwallowTouches(false);
        tab->addTouchEventListener(
            [this](engine::Ref* sender, engine::Widget::TouchEventType type) { onButton(sender, type); });
        addChild(tab, 1099);
    }

    const std::string menuFile = uiPicture(kMenuTabPicture);
    engine::Button* menuTab = engine::Button::create(menuFile, menuFile, menuFile);
    menuTab->setAnchorPoint(Vec2(0, 0));
    menuTab->setPosition(L.menuTab);
    menuTab->setName(kMenuButtonName);
    menuTab->addTouchEventListener(
        [this](engine::Ref* sender, engine::Widget::TouchEventType type) { onButton(sender, type); });
    addChild(menuTab, 1101);

    backgroundLayer = MainBackgroundLayer::create();
    if (backgroundLayer) {
        addChild(backgroundLayer.get(), 1);
        backgroundLayer->addMino();
    }

    DownloadManager* queue = DownloadManager::getInstance();
    if (queue->getParent() != this) {
        // Leaving the old parent drops that parent's reference, which could be the last one; keep
        // holds the queue alive until addChild takes its own.
        engine::RefPtr<DownloadManager> keep(queue);
        // Its checks go on: they run wherever the queue stands.
        if (queue->getParent()) queue->removeFromParentAndCleanup(false);
        addChild(queue, 10);
    }
    queue->delegate = this;

    loadBackgrounds();

    AppHost* host = AppHost::getInstance();
    const std::string music = host ? host->getBGMPath() : std::string();
    AudioEngine* audio = AudioEngine::getInstance();
    // Music that is already playing, for instance from the main layer this one replaces, goes on
    // without starting over.
    if (!music.empty() && !audio->isPlayingBgm()) audio->playBGMWithFileURL(music.c_str());

    const bool soundOn = DataManager::getInstance()->getBoolData(kSoundKey, true);
    const std::string soundFile = uiPicture(soundOn ? kSoundOnPicture : kSoundOffPicture);
    // Applies the stored setting after playback was started, so a child who switched the sound off
    // earlier keeps that choice.
    audio->onSoundButton(soundOn);
    engine::Button* sound = engine::Button::create(soundFile, soundFile, "");
    sound->setPosition(Vec2(win.width - kSoundButtonInset, L.soundY));
    sound->setName(kSoundButtonName);
    sound->addTouchEventListener(
        [this](engine::Ref* sender, engine::Widget::TouchEventType type) { onSoundButton(sender, type); });
    addChild(sound, 1001);
    return true;
}

// --- backgrounds

void MainLayer::loadBackgrounds() {
    const JsonValue cached = JsonValue::parse(CacheManager::getInstance()->selectData(kBackgroundsCache));
    // Texts of another shape read as empty values: no music, no pictures.
    const JsonValue background = cached["data"]["backgrounds"][0];
    DownloadManager* queue = DownloadManager::getInstance();

    const JsonValue music = background["background_music"];
    const std::string musicUrl = music.isObject() ? music["data"].asString() : std::string();
    if (!musicUrl.empty()) {
        const std::string folder = storageFolder(kOthersFolder);
        // A stored track is handed to the host under its hashed file name, ready for init to play.
        // A missing one is queued but never enters pendingPictures, so the kids' screen does not
        // wait for music.
        if (queue->isUrlDownloaded(musicUrl, folder)) {
            if (AppHost* host = AppHost::getInstance())
                host->setBGMPath(folder + DownloadManager::urlMd5String(musicUrl));
        } else {
            queue->downloadFile(musicUrl, folder);
        }
    }

    const JsonValue firstList = background["background_images"][0];
    // The whole list goes in as one element, which makes backgroundImageLists a list of lists and
    // explains the nested loop below.
    if (firstList.isArray()) backgroundImageLists.push_back(firstList);
    imageFolder = storageFolder(kImagesFolder);
    for (const JsonValue& list : backgroundImageLists) {
        for (const JsonValue& picture : list.asArray()) {
            const std::string url = picture["image"].asString();
            if (url.empty() || queue->isUrlDownloaded(url, imageFolder)) continue;
            // A URL listed twice is one download and waits once.
            if (!pendingPictures.emplace(DownloadManager::urlMd5String(url), url).second) continue;
            queue->downloadFile(url, imageFolder);
        }
    }
    // What the queue refused (offline, an unusable URL) never arrives.
    recheckPendingPictures();
    // pictureSettled updates the count only when it removes something. With three pictures queued
    // and none refused, this line is what moves the count from 0 to 3.
    pendingBackgroundCount = static_cast<int>(pendingPictures.size());

    // With nothing to wait for from the start, pictureSettled never runs, so the screen has to be
    // shown here. If the recheck has just emptied the map, the screen is already up and this
    // second call returns at once.
    if (pendingPictures.empty() || queue->isOffline()) showBackgrounds();
}

void MainLayer::recheckPendingPictures() {
    DownloadManager* queue = DownloadManager::getInstance();
    // Names are gathered first because pictureSettled erases from pendingPictures, which would
    // invalidate the iterator of the running loop.
    std::vector<std::string> settled;
    for (const auto& [name, url] : pendingPictures) {
        if (queue->isUrlDownloaded(url, imageFolder) || !queue->isUrlInDownloadQueue(url)) settled.push_back(name);
    }
    for (const std::string& name : settled) pictureSettled(name);
}

void MainLayer::pictureSettled(const std::string& storedName) {
    // Other downloads, such as the music, and repeated reports for the same picture end here, so
    // the map can become empty through a real removal only.
    if (pendingPictures.erase(storedName) == 0) return;
    pendingBackgroundCount = static_cast<int>(pendingPictures.size());
    if (pendingPictures.empty()) showBackgrounds();
}

void MainLayer::downloadFileWithProgress(DownloadInfo) {}

void MainLayer::downloadFileDidComplete(DownloadInfo info) {
    const auto url = info.find("URL");
    if (url == info.end()) return;
    // Only the pictures this layer waits for count, by their stored name.
    pictureSettled(DownloadManager::urlMd5String(url->second.asString()));
}

void MainLayer::downloadFileDidFailure(DownloadInfo info) {
    const auto url = info.find("URL");
    const auto retry = info.find("retry");
    // A report without a "retry" entry counts as final; one with a true entry keeps the picture
    // waiting for the next attempt.
    if (url == info.end() || (retry != info.end() && retry->second.asBool())) return;
    // A failure with no retry after it: the kids' screen does without it.
    pictureSettled(DownloadManager::urlMd5String(url->second.asString()));
}

void MainLayer::showBackgrounds() {
    // Several paths lead here, from loadBackgrounds and from pictureSettled. The flag is set
    // before anything else, so the kids' screen, the ad report and the first ping happen once per
    // layer.
    if (backgroundsShown) return;
    backgroundsShown = true;

    engine::Node* kids = screen_factories::createKidsScreen(
        [this](float delta, SCROLL_CALLBACK_TYPE type) { childDidScroll(delta, type); });
    if (kids) addChild(kids, kKidsScreenZ, kKidsScreenTag);
    if (backgroundLayer) backgroundLayer->showBackground(backgroundImageLists);
    scheduleOnce([this](float dt) { removeStartAnimation(dt); }, kStartAnimationDelay, kStartAnimationKey);

    auto* adReport = new BaseRequest();
    adReport->setRequestType(engine::network::HttpRequest::Type::POST);
    adReport->setUrl(std::string(BaseRequest::hostPath()) + "/ad/adid?" + BaseRequest::defaultParams(true));
    // The pointer may be null, which is sent as an empty value. The text is copied into body at
    // once, since the host may refill its buffer on a later call.
    const char* adId = NativeManager::getUserAdID();
    const std::string body = "ad_id=" + BaseRequest::encodeFormValue(adId ? adId : "");
    adReport->setRequestData(body.data(), body.size());
    engine::network::HttpClient::getInstance()->send(adReport);
    adReport->release();

    sendImpression(kImpressionMainShown);
    requestPing(0);
}

void MainLayer::removeStartAnimation(float) {
    NativeManager::removeStartLoadingAnimation();
    DataManager* data = DataManager::getInstance();
    if (data->getBoolData(kShowInfoKey, false)) return;
    // Stored before the cache is examined, so a first run without announcements also uses up the
    // automatic opening. The slides open without the button sound because nobody pressed a tab.
    data->setBoolData(kShowInfoKey, true);
    const JsonValue cached = JsonValue::parse(CacheManager::getInstance()->selectData(kAnnouncementsCache));
    const JsonValue announcements = cached["data"]["announcements"];
    if (announcements.isArray() && !announcements.asArray().empty() && !getChildByTag(kSlidesTag)) onInfoButton(false);
}

// --- tabs and the sound button

bool MainLayer::isTabReleaseIgnored(const std::string& name) const {
    if (tabFeedbackRunning) return true;
    if (name == kInfoButtonName) return getChildByTag(kSlidesTag) != nullptr;
    if (name == kAppButtonName) return getChildByTag(kGateTag) || getChildByTag(kRecommendedAppsTag);
    if (name == kMenuButtonName) return getChildByTag(kGateTag) || getChildByTag(kParentsMenuTag);
    return true;
}

void MainLayer::onButton(engine::Ref* sender, engine::Widget::TouchEventType type) {
    auto* tab = dynamic_cast<engine::Button*>(sender);
    if (!tab || type != engine::Widget::TouchEventType::ENDED) return;
    const std::string name = tab->getName();
    if (isTabReleaseIgnored(name)) return;
    // Determined at the release itself, before the animation delays the action. A release that is
    // not a tap still plays the animation but opens nothing.
    const bool tapped = isTap(tab);
    tabFeedbackRunning = true;
    tab->runAction(engine::Sequence::create(engine::ScaleTo::create(kTabGrowSeconds, kTabGrowScale),
                                            engine::ScaleTo::create(kTabShrinkSeconds, 1.0f),
                                            engine::CallFunc::create([this, tab, name, tapped] {
                                                // Must be cleared before the check below, because
                                                // isTabReleaseIgnored answers true as long as the
                                                // flag is set and no tab would ever open its screen.
                                                tabFeedbackRunning = false;
                                                // The screen may have come meanwhile (the slides open by themselves).
                                                if (tapped && !isTabReleaseIgnored(name)) runTabAction(tab, name);
                                            })));
}

void MainLayer::runTabAction(engine::Node*, const std::string& name) {
    if (name == kInfoButtonName) {
        onInfoButton(true);
    } else if (name == kAppButtonName) {
        AudioEngine::getInstance()->playEffectWithName(kEffectButton);
        showAd();
    } else if (name == kMenuButtonName) {
        onMenuButton();
    }
}

void MainLayer::onSoundButton(engine::Ref*, engine::Widget::TouchEventType type) {
    if (type != engine::Widget::TouchEventType::ENDED) return;
    DataManager* data = DataManager::getInstance();
    // The state before this press; everything below applies the opposite. If the sound was on, the
    // off picture is loaded, the audio is switched off and false is stored.
    const bool on = data->getBoolData(kSoundKey, true);
    const std::string picture = uiPicture(on ? kSoundOffPicture : kSoundOnPicture);
    sendImpression(on ? kImpressionSoundOff : kImpressionSoundOn);
    AudioEngine::getInstance()->onSoundButton(!on);
    if (auto* button = dynamic_cast<engine::Button*>(getChildByName(kSoundButtonName))) {
        button->loadTextureNormal(picture);
        button->loadTexturePressed(picture);
    }
    data->setBoolData(kSoundKey, !on);

    // Presses 1 to 9 stop here; the tenth resets the count and copies the user ID. Ten being even,
    // the sound setting is then back where the series began.
    if (++soundButtonPressCount < kPressesPerIdCopy) return;
    soundButtonPressCount = 0;
    AppHost* host = AppHost::getInstance();
    // The temporary string lives until the end of this statement, so its text stays valid during
    // the call.
    NativeManager::copyString((host ? host->getUUID() : std::string()).c_str());
    engine::messageBox(kIdCopiedMessage, "");
}

// --- the screens the tabs open

void MainLayer::onInfoButton(bool withSound) {
    if (withSound) AudioEngine::getInstance()->playEffectWithName(kEffectButton);
    sendImpression(kImpressionAnnouncementsOpened);
    engine::Node* slides = screen_factories::createAnnouncementSlides(
        [this](engine::ValueDict result) { closeAnnoucement(std::move(result)); }, false);
    if (slides) addChild(slides, kSlidesZ, kSlidesTag);
}

void MainLayer::closeAnnoucement(engine::ValueDict result) {
    // An empty result is a plain close and opens nothing. Otherwise a missing "type" or type 0
    // leads to the recommended apps' gate, and any other type does nothing here.
    if (result.empty()) return;
    const auto type = result.find("type");
    if (type == result.end() || type->second.asInt() == 0) showAd();
}

namespace {

// Returns an autoreleased gate, or null if its init fails. The caller has to add it to a parent
// promptly, as nothing else keeps it alive.
CheckLayer* makeGate(const CheckLayerCallback& callback) {
    auto* gate = new CheckLayer();
    if (!gate->init(callback)) {
        gate->release();
        return nullptr;
    }
    gate->autorelease();
    return gate;
}

}  // namespace

void MainLayer::showAd() {
    sendImpression(kImpressionRecommendedAppsGate);
    if (CheckLayer* gate = makeGate([this](bool passed, CheckLayer* g) { closeAdChecking(passed, g); }))
        addChild(gate, kGateZ, kGateTag);
}

void MainLayer::closeAdChecking(bool passed, CheckLayer* gate) {
    if (!passed) return;
    // The gate may already have left this layer, for example through the back key, so it is
    // removed only while it is still a child.
    if (gate && gate->getParent() == this) removeChild(gate);
    if (engine::Node* apps = screen_factories::createRecommendedApps())
        addChild(apps, kRecommendedAppsZ, kRecommendedAppsTag);
}

void MainLayer::onMenuButton() {
    AudioEngine::getInstance()->playEffectWithName(kEffectButton);
    sendImpression(kImpressionParentsTab);
    NativeManager::trackEvent("parents", "clicked", "parents_tab", 0);
    if (CheckLayer* gate = makeGate([this](bool passed, CheckLayer* g) { closeChecking(passed, g); }))
        addChild(gate, kGateZ, kGateTag);
}

void MainLayer::closeChecking(bool passed, CheckLayer* gate) {
    if (!passed) return;
    if (gate && gate->getParent() == this) removeChild(gate);
    sendImpression(kImpressionParentsGatePassed);
    engine::Node* menu = screen_factories::createParentsMenu();
    if (!menu) return;
    const float height = engine::Director::getInstance()->getWinSize().height;
    // The menu starts one window height below its place: at a height of 640 it moves from y = -640
    // to 0 in 0.2 s. The kids' screen returns to its first view after that, and is looked up by
    // tag at that moment.
    menu->setPosition(Vec2(0, -height));
    addChild(menu, kParentsMenuZ, kParentsMenuTag);
    menu->runAction(engine::Sequence::create(
        engine::MoveBy::create(kSlideSeconds, Vec2(0, height)), engine::CallFunc::create([this] {
            screen_factories::moveKidsScreenToFirstView(getChildByTag(kKidsScreenTag));
        })));
}

void MainLayer::childDidScroll(float delta, SCROLL_CALLBACK_TYPE type) {
    if (backgroundLayer) backgroundLayer->moveMainShelf(delta, type);
}

// --- the back key

void MainLayer::onKeyReleased(engine::EventKeyboard::KeyCode key, engine::Event*) {
    if (key != engine::EventKeyboard::KeyCode::KEY_BACK) return;
    if (engine::Node* gate = getChildByTag(kGateTag)) {
        AudioEngine::getInstance()->playEffectWithName(kEffectClose);
        removeChild(gate);
        return;
    }
    if (engine::Node* slides = getChildByTag(kSlidesTag)) {
        onBackKeyOverSlides(slides);
        return;
    }
    // The recommended apps and the parents' menu answer the key themselves.
    if (getChildByTag(kRecommendedAppsTag) || getChildByTag(kParentsMenuTag)) return;
    engine::Director::getInstance()->end();
}

void MainLayer::onBackKeyOverSlides(engine::Node* slides) {
    // The slides' own gate goes alone; a prize page slides itself out.
    if (engine::Node* slidesGate = slides->getChildByTag(kSlidesGateTag)) {
        AudioEngine::getInstance()->playEffectWithName(kEffectClose);
        slides->removeChild(slidesGate);
        return;
    }
    if (slidesHoldPrizePage(slides)) return;
    AudioEngine::getInstance()->playEffectWithName(kEffectClose);
    removeChild(slides);
    // The empty result makes closeAnnoucement return at once, so leaving by the back key does not
    // lead on to the gate.
    closeAnnoucement({});
}

// --- connectivity ping and restart

void MainLayer::requestPing(float) {
    auto* ping = new PingRequest();
    ping->setDelegate(this);
    // Set before the start, because both answer handlers ignore requests that do not carry this
    // tag.
    ping->setTag(kPingTag);
    ping->startRequest();
    ping->release();
}

void MainLayer::requestDidFinished(BaseRequest* request, void*) {
    NativeManager::removeLoading();
    // A successful ping matters only after an earlier one failed; that is how a recovered
    // connection is told from one that was there all along.
    if (!request || request->getTag() != kPingTag || !isPingFailed) return;
    // Set before the alert is shown, since onRestartAlertClosed discards answers while the flag is
    // false.
    restartAlertOpen = true;
    NativeManager::showAlert("", kRestartMessage, kRestartButton, "", &onRestartAlertClosed);
}

void MainLayer::requestDidFailed(BaseRequest* request, void*) {
    NativeManager::removeLoading();
    if (!request || request->getTag() != kPingTag) return;
    // Comes before the isPingFailed check so that later failures are retried after 10 s as well,
    // while the message box appears for the first failure alone.
    schedule([this](float dt) { requestPing(dt); }, kPingRetryInterval, kPingKey);
    if (isPingFailed) return;
    engine::messageBox(kMobileDataMessage, "");
    isPingFailed = true;
}

void MainLayer::scheduleRestart() {
    // Several alerts may be answered; the first answer starts the timer and the rest stop here.
    // The flag stays set for this layer's life, and the next main layer begins with its own.
    if (restartScheduled) return;
    restartScheduled = true;
    scheduleOnce([this](float dt) { restartApp(dt); }, kRestartDelay, kRestartKey);
}

void MainLayer::restartApp(float) {
    // The order matters: clearing the flag silences answers to old alerts, and the HTTP client
    // goes before the new scene is made, because OpeningLayer starts its login request in its
    // constructor.
    restartAlertOpen = false;
    engine::network::HttpClient::destroyInstance();
    // The final change takes precedence: an opening scene about to move on to its main scene
    // checks for one pending and gives way.
    engine::Director::getInstance()->replaceSceneFinal(OpeningLayer::createScene());
}

// A plain function without a layer argument, as the alert takes a function pointer; it finds its
// target through current(). The flag is left set here, and scheduleRestart absorbs repeated
// answers.
void onRestartAlertClosed(int) {
    // Whatever the button; alerts from before a restart, and answers with no
    // main layer alive, do nothing.
    if (!restartAlertOpen) return;
    if (MainLayer* layer = MainLayer::current()) layer->scheduleRestart();
}
