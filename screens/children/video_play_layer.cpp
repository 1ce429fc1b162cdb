#include "screens/children/video_play_layer.h"

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <limits>
#include <vector>

#include "app/app_host.h"
#include "app/build_settings.h"
#include "app/native_manager.h"
#include "engine/base/log.h"
#include "engine/core/director.h"
#include "engine/events/event_dispatcher.h"
#include "engine/events/event_listener_keyboard.h"
#include "engine/scene/scene.h"
#include "engine/scene/transition.h"
#include "net/impression_ids.h"
#include "net/post_impression_request.h"
#include "screens/children/main_layer.h"
#include "services/audio_engine.h"
#include "services/data_manager.h"

namespace {

// What the player's callbacks report; set by every startPlayVideo.
int playingBookId = 0;
int movieBannerId = 0;

// The decimal value of a book id text; 0 for a text that is no number or
// lies outside int.
int bookIdValue(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE) return 0;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return 0;
    return static_cast<int>(value);
}

// Every player layer alive, oldest first: a finish may concern one that is
// pushed but not yet running.
std::vector<VideoPlayLayer*>& livePlayers() {
    static std::vector<VideoPlayLayer*> players;
    return players;
}

VideoPlayLayer* playerOf(engine::Scene* scene) {
    if (scene == nullptr) return nullptr;
    for (engine::Node* child : scene->getChildren()) {
        if (auto* player = dynamic_cast<VideoPlayLayer*>(child)) return player;
    }
    return nullptr;
}

}  // namespace

VideoPlayLayer* VideoPlayLayer::runningPlayer() {
    if (!engine::Director::exists()) return nullptr;
    engine::Scene* running = engine::Director::getInstance()->getRunningScene();
    if (auto* transition = dynamic_cast<engine::TransitionScene*>(running)) return playerOf(transition->getInScene());
    return playerOf(running);
}

engine::Scene* VideoPlayLayer::scene(std::string videoPath, std::string bookId, std::string source,
                                     bool countFlag) {
    engine::Scene* scene = engine::Scene::create();
    auto* layer = new VideoPlayLayer();
    layer->init();
    scene->addChild(layer, 0);

    // The host's player starts before the caller pushes the scene.
    startPlayVideo(videoPath, bookId, source);
    layer->autorelease();

    const int book = bookIdValue(bookId);
    const std::string announcementSource = buildSettings().announcementLinkScheme + "://announce";
    if (source == announcementSource) {
        sendImpression(kImpressionAnnouncementBookPlayed, book, false);
    } else {
        sendImpression(kImpressionBookPlayed, book, countFlag);
    }
    return scene;
}

void VideoPlayLayer::startPlayVideo(std::string videoPath, std::string bookId, std::string source) {
    DataManager* data = DataManager::getInstance();
    playingBookId = bookIdValue(bookId);
    movieBannerId = data->getIntData("dataMovieBannerId", 0);
    const std::string bannerUrl = data->getStringData("dataMovieBannerUrl", "");
    const std::string adUrl = data->getStringData("dataMovieAdUrl", "");
    const bool movieAdActive = data->getBoolData("dataMovieActive", false);
    NativeManager::trackPage("VideoPlayerLayer");
    const bool favorite = data->getBoolData("dataFavorite", true);
    const bool announcement = data->getBoolData("dataAnnouncement", false);

    NativeManager::playVideo(videoPath.c_str(), bookId.c_str(), &onVideoFinished, source.c_str(), favorite ? 1 : 0,
                             &onPlayerImpression100015, &onPlayerImpression100016, bannerUrl.c_str(),
                             adUrl.c_str(), &onMovieBannerImpression, movieAdActive, announcement);
}

VideoPlayLayer::VideoPlayLayer() {
    auto* keyboard = engine::EventListenerKeyboard::create();
    keyboard->onKeyReleased = [this](engine::EventKeyboard::KeyCode key, engine::Event* event) {
        onKeyReleased(key, event);
    };
    engine::Director::getInstance()->getEventDispatcher().addEventListenerWithSceneGraphPriority(keyboard, this);
    livePlayers().push_back(this);
}

VideoPlayLayer::~VideoPlayLayer() {
    auto& players = livePlayers();
    players.erase(std::remove(players.begin(), players.end(), this), players.end());
}

void VideoPlayLayer::onEnter() {
    Layer::onEnter();
    if (!finishWaiting) return;
    // The scene change that brought this player in is still being applied:
    // leave it at the start of the next frame.
    engine::WeakRef<VideoPlayLayer> self(this);
    engine::Director::getInstance()->postToMainThread([self] {
        VideoPlayLayer* player = self.get();
        if (player == nullptr || !player->finishWaiting) return;
        player->finishWaiting = false;
        if (VideoPlayLayer::runningPlayer() == player) leavePlayer();
    });
}

void VideoPlayLayer::onKeyReleased(engine::EventKeyboard::KeyCode key, engine::Event*) {
    // The back key only pauses or resumes the host's player; the scene stays.
    if (key == engine::EventKeyboard::KeyCode::KEY_BACK) NativeManager::suspendResumeVideo();
}

void onVideoFinished() {
    NativeManager::trackPage("BookShelfLayer");
    VideoPlayLayer::leavePlayer();
}

void VideoPlayLayer::leavePlayer() {
    engine::Director* director = engine::Director::getInstance();
    // A restart asked in this frame wins: its opening scene replaces the player.
    if (director->isFinalChangePending()) {
        engine::debugLog("VideoPlayLayer", "end of the video: the scene change already asked stays");
        return;
    }
    if (VideoPlayLayer::runningPlayer() == nullptr) {
        // Popping now would take the screen below the player away instead.
        for (auto it = livePlayers().rbegin(); it != livePlayers().rend(); ++it) {
            if (!(*it)->isRunning()) {
                (*it)->finishWaiting = true;
                engine::debugLog("VideoPlayLayer", "end of the video before its scene runs: kept until it does");
                return;
            }
        }
        engine::debugLog("VideoPlayLayer", "end of the video with no player scene: nothing to leave");
        return;
    }
    if (director->getSceneCount() <= 1) {
        // Nothing below to return to (popping would end the app): a new main scene.
        director->replaceScene(MainLayer::createScene());
        return;
    }
    director->popScene();
    std::string music;
    if (AppHost* host = AppHost::getInstance()) music = host->getBGMPath();
    if (!music.empty()) AudioEngine::getInstance()->playBGMWithFileURL(music.c_str());
}

void onPlayerImpression100015() { sendImpression(kImpressionPlayerFirst, playingBookId, false); }

void onPlayerImpression100016() { sendImpression(kImpressionPlayerSecond, playingBookId, false); }

void onMovieBannerImpression() { sendImpression(movieBannerId, playingBookId, false); }
