#include "app/app_host.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "app/build_settings.h"
#include "app/native_manager.h"
#include "engine/audio/simple_audio_engine.h"
#include "engine/base/log.h"
#include "engine/core/director.h"
#include "engine/core/gl_view.h"
#include "engine/network/http_client.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/file_utils.h"
#include "engine/scene/scene.h"
#include "engine/textures/image.h"
#include "net/download_manager.h"
#include "net/impression_ids.h"
#include "net/post_impression_request.h"
#include "screens/children/opening_layer.h"
#include "services/data_manager.h"
#include "services/tp_string.h"

namespace {

// Stands in for the device identifier until launch asks the settings or the host.
const char kDefaultUUID[] = "5f3c9a17e2b84d06";
const char kOthersFolder[] = "cached_others/";
const char kImagesFolder[] = "cached_images/";
// Probes of continuous play before it gives up looking for a stored entry.
constexpr int kMaxProbes = 101;

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

AppHost::AppHost() : uuid(kDefaultUUID) {}

AppHost::~AppHost() { engine::SimpleAudioEngine::end(); }

AppHost* AppHost::getInstance() { return dynamic_cast<AppHost*>(engine::Application::getInstance()); }

void AppHost::initGLContextAttrs() {
    engine::GLContextAttrs attrs;
    attrs.redBits = attrs.greenBits = attrs.blueBits = attrs.alphaBits = 8;
    attrs.depthBits = 24;
    attrs.stencilBits = 8;
    attrs.multisamplingCount = 0;
    engine::Application::setGLContextAttrs(attrs);
}

engine::Size AppHost::designResolutionFor(const engine::Size& window, bool tablet) {
    const float height = tablet ? 1536.0f : 640.0f;
    if (window.height <= 0) return {window.width, height};
    return {window.width * height / window.height, height};
}

bool AppHost::applicationDidFinishLaunching() {
    auto* director = engine::Director::getInstance();
    // Every HTTPS call trusts the certificates of the build setting (the
    // system's when it is empty).
    engine::network::setTrustedCertificates(buildSettings().certificateBundle);
    // Pictures whose header gives more pixels than the build allows are not decoded.
    engine::Image::setMaxPixels(buildSettings().maxPicturePixels);
    // 1. The window.
    if (!director->getOpenGLView()) {
        engine::GLView* view = engine::GLView::create("tappolino");
        director->setOpenGLView(view);
    }
    engine::GLView* view = director->getOpenGLView();

    // 2. Tablet or phone.
    tablet = NativeManager::isTablet();

    // 3. Frame loop.
    director->setDisplayStats(false);
    setAnimationInterval(1.0f / 60.0f);
    director->setProjection2D();

    // 4. Device identifier: the stored one, else the host's, stored even
    // when empty (the next launch then asks again). Settings that cannot be
    // read just now are left alone: the host's identifier serves this
    // run, and the stored one is neither replaced nor taken as missing.
    DataManager* data = DataManager::getInstance();
    const std::optional<engine::ValueDict> stored = data->readDirectory();
    std::string id = stored ? data->getStringData(*stored, "dataUUID", "") : "";
    if (id.empty()) {
        const char* hostId = NativeManager::getDeviceUUID();
        id = hostId ? hostId : "";
        if (stored) data->setStringData("dataUUID", id);
    }
    setUUID(id);

    // 5. Design resolution from the window size, stretched exactly onto it.
    const engine::Size design = designResolutionFor(view->getFrameSize(), tablet);
    view->setDesignResolutionSize(design.width, design.height, engine::ResolutionPolicy::EXACT_FIT);

    // 6. Storage root: the host's, else the writable path.
    const std::string hostRoot = NativeManager::getCacheFileRoot();
    if (!hostRoot.empty()) setResPath(hostRoot);
    if (getResPath().empty()) setResPath(engine::FileUtils::getInstance()->getWritablePath());

    // 7. Low-resolution tablets take the half-size pictures.
    if (NativeManager::isIpadNonRetina()) {
        director->setContentScaleFactor(0.5f);
        engine::FileUtils::getInstance()->setSearchPaths({"ipad_non_retina"});
    }

    // 8. Cache folders, emptied at every launch until the main scene has
    // been reached once; kept when the settings could not tell (the
    // downloads would be lost for a passing error). Failures are ignored.
    const bool reached = !stored || data->getBoolData(*stored, "appIsNotFirstLaunching", false);
    for (const char* name : {kOthersFolder, kImagesFolder}) {
        const std::string path = getResPath() + name;
        if (isFolder(path)) {
            if (!reached) {
                remove_directory(path.c_str());
                ::mkdir(path.c_str(), 0700);
            }
        } else {
            ::mkdir(path.c_str(), 0700);
            NativeManager::addSkipBackupAttributeToItemAtURL(path.c_str());
        }
    }
    // What a killed run left in the storage folders: temporary files of
    // interrupted writes (nothing of this run writes there yet), and partial
    // downloads that no queue has come back to for a long time.
    engine::removeAtomicWriteLeftovers(engine::FileUtils::getInstance()->getWritablePath());
    for (const char* name : {kOthersFolder, kImagesFolder}) {
        const std::string path = getResPath() + name;
        engine::removeAtomicWriteLeftovers(path);
        DownloadManager::removeStalePartialFiles(path);
    }

    // 9 and 10.
    setVideoErrorFlag(false);
    setUiResRoot(tablet ? "tablet/" : "phone/");

    // 11. The announcements are shown again in each run.
    data->setBoolData("dataShowInfo", false);
    data->setBoolData("dataShowAnnounceForParent", false);

    // 12. The first scene: the opening movie and the start-up data phase.
    director->runWithScene(OpeningLayer::createScene());
    return true;
}

void AppHost::applicationDidEnterBackground() {
    engine::Director::getInstance()->stopAnimation();
    auto* audio = engine::SimpleAudioEngine::getInstance();
    audio->pauseBackgroundMusic();
    audio->pauseAllEffects();
}

void AppHost::applicationWillEnterForeground() {
    engine::Director::getInstance()->startAnimation();
    auto* audio = engine::SimpleAudioEngine::getInstance();
    audio->resumeBackgroundMusic();
    audio->resumeAllEffects();
}

// ---------------------------------------------------------------- accessors

std::string AppHost::getResPath() { return resPath; }
void AppHost::setResPath(std::string path) { resPath = std::move(path); }
std::string AppHost::getBGMPath() { return bgmPath; }
void AppHost::setBGMPath(std::string path) { bgmPath = std::move(path); }
std::string AppHost::getUUID() { return uuid; }
void AppHost::setUUID(std::string value) { uuid = std::move(value); }
std::string AppHost::getUiResRoot() { return uiResRoot; }
void AppHost::setUiResRoot(std::string root) { uiResRoot = std::move(root); }
bool AppHost::getVideoErrorFlag() { return videoErrorFlag; }
void AppHost::setVideoErrorFlag(bool flag) { videoErrorFlag = flag; }
JsonArray AppHost::getPlayList() { return playList; }
void AppHost::setPlayList(JsonArray list) { playList = std::move(list); }
int AppHost::getCurrentIndex() { return currentIndex; }
void AppHost::setCurrentIndex(int index) { currentIndex = index; }
void AppHost::setPlayListAndIndex(JsonArray list, int index) {
    setPlayList(std::move(list));
    setCurrentIndex(index);
}

// ---------------------------------------------------------------- continuous play and favourites

std::string AppHost::getNextVideoInfo(int step) {
    const int size = static_cast<int>(playList.size());
    if (size == 0 || currentIndex < 0 || currentIndex >= size) return {};
    // Wide arithmetic: a step passing either end lands on the far end,
    // whatever its size.
    auto unwrapped = [&] { return static_cast<long long>(currentIndex) + step; };
    auto advance = [&] {
        const long long next = unwrapped();
        currentIndex = next < 0 ? size - 1 : (next >= size ? 0 : static_cast<int>(next));
    };
    // Stored: the file exists and the URL is not queued (a queued URL's
    // file may still be partial).
    const std::string videoFolder = getResPath() + kOthersFolder;
    DownloadManager* downloads = DownloadManager::getInstance();
    auto isStored = [&](const JsonValue& entry) {
        return downloads->isUrlDownloaded(entry["video"].asString(), videoFolder);
    };

    advance();
    for (int probes = 1; !isStored(playList[currentIndex]); ++probes) {
        const long long before = unwrapped();
        advance();
        engine::debugLog("AppHost", "%lld, %d", before, size);
        if (probes == kMaxProbes) break;
    }
    const JsonValue entry = playList[currentIndex];
    const std::string root = getResPath();
    const int bookId = entry["id"].asInt();
    char id[16];
    std::snprintf(id, sizeof id, "%d", bookId);
    const std::string info = root + kImagesFolder + DownloadManager::urlMd5String(entry["thumbnail"].asString()) +
                             "," + videoFolder + DownloadManager::urlMd5String(entry["video"].asString()) + "," + id;

    // The player steps on to this book: one impression per step.
    sendImpression(kImpressionNextBookPlayed, bookId);
    return info;
}

std::string AppHost::getAuthorDescription() {
    if (currentIndex < 0 || currentIndex >= static_cast<int>(playList.size())) return {};
    return playList[currentIndex]["author_description"].asString();
}

bool AppHost::isFavorite() {
    if (currentIndex < 0 || currentIndex >= static_cast<int>(playList.size())) return false;
    const int id = playList[currentIndex]["id"].asInt();
    const engine::ValueList favorites = DataManager::getInstance()->getArrayData("favoriteArray", {});
    return std::any_of(favorites.begin(), favorites.end(), [id](const engine::GenericValue& v) { return v.asInt() == id; });
}

int AppHost::onFavorite(bool on) {
    const int size = static_cast<int>(playList.size());
    if (currentIndex < 0 || currentIndex >= size) return 0;
    const int id = playList[currentIndex]["id"].asInt();
    DataManager* data = DataManager::getInstance();
    // Written back whole: a list that could not be read must not be
    // replaced by one built on nothing.
    const std::optional<engine::ValueDict> stored = data->readDirectory();
    if (!stored) {
        engine::debugLog("AppHost", "favourite of %d not changed: the settings could not be read just now", id);
        return size;
    }
    engine::ValueList favorites = data->getArrayData(*stored, "favoriteArray", {});
    auto matches = [id](const engine::GenericValue& v) { return v.asInt() == id; };
    if (on) {
        if (std::any_of(favorites.begin(), favorites.end(), matches)) return size;
        favorites.emplace_back(id);
    } else {
        favorites.erase(std::remove_if(favorites.begin(), favorites.end(), matches), favorites.end());
    }
    data->setArrayData("favoriteArray", favorites);
    return size;
}

// ---------------------------------------------------------------- folders

int AppHost::remove_directory(const char* path) {
    if (!path) return -1;
    DIR* folder = ::opendir(path);
    if (!folder) return -1;
    const std::size_t pathLength = std::strlen(path);
    int result = 0;
    while (result == 0) {
        const struct dirent* entry = ::readdir(folder);
        if (!entry) break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        const std::size_t length = pathLength + std::strlen(entry->d_name) + 2;
        char* child = static_cast<char*>(std::malloc(length));
        if (!child) {
            result = -1;
            break;
        }
        std::snprintf(child, length, "%s/%s", path, entry->d_name);
        struct stat info {};
        // lstat: a link is removed as a link; a link to a folder elsewhere
        // must not have that folder emptied.
        if (::lstat(child, &info) != 0) {
            result = -1;
        } else if (S_ISDIR(info.st_mode)) {
            result = remove_directory(child);
        } else {
            result = ::unlink(child);
        }
        std::free(child);
    }
    ::closedir(folder);
    if (result == 0) result = ::rmdir(path);
    return result;
}
