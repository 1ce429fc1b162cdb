#include "widgets/tp_image_sprite.h"

#include <any>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "app/app_host.h"
#include "app/build_settings.h"
#include "engine/base/log.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/file_utils.h"
#include "engine/network/http_response.h"
#include "engine/textures/image.h"
#include "engine/textures/sprite_frame_cache.h"
#include "engine/textures/texture_cache.h"
#include "engine/ui/progress_actions.h"
#include "engine/ui/progress_timer.h"
#include "net/base_request.h"
#include "net/download_manager.h"
#include "services/tp_string.h"

namespace {

const char kImagesFolder[] = "cached_images/";
const char kBarBackground[] = "main/progress_bar_bk.png";
const char kBar[] = "main/progress_bar.png";
constexpr float kBarY = 50;
constexpr float kBarInsetTablet = 8;
constexpr float kBarInsetPhone = 5;
// Tag of the bar's running progress action, so that a new report replaces it.
constexpr int kProgressActionTag = 0x7e99;

// A plain byte request whose completion hands the answer to its delegate.
// The tag is the URL as asked for, so that the answer is stored under the
// name of what was fetched. The picture is decoded off the main thread as
// it arrives: a shelf of thumbnails landing in one frame must not decode
// them all on the frame thread.
class PictureRequest : public BaseRequest {
public:
    explicit PictureRequest(const std::string& url) {
        setUrl(TPString::getInstance()->urlEncode(url));
        setRequestType(Type::GET);
        setResponseType(kResponseTypeBinary);
        setMaxResponseBytes(buildSettings().maxPictureBytes);
        setTag(url);
        setPrepareHook(&decode);
        bindCompletion();
    }

    // Dropped unanswered (the shared client destroyed with the request in
    // flight): the sprite settles as after a failure, or a screen waiting for
    // its thumbnails to settle would wait for ever.
    ~PictureRequest() override {
        if (answered) return;
        if (RequestDelegate* sprite = getDelegate()) sprite->requestDidFailed(this, nullptr);
    }

    // The picture decoded from the answer being completed; null outside its
    // completion, or when the bytes are no picture.
    const engine::Image* decoded() const { return decoded_.get(); }

    void onHttpRequestCompleted(engine::network::HttpClient* client, engine::network::HttpResponse* response) override {
        answered = true;
        if (response) {
            if (const auto* image = std::any_cast<std::shared_ptr<engine::Image>>(&response->getPrepared())) {
                decoded_ = *image;
            }
        }
        BaseRequest::onHttpRequestCompleted(client, response);
        decoded_.reset();
    }

private:
    static std::any decode(const std::vector<char>& body) {
        auto image = std::make_shared<engine::Image>();
        if (!image->initWithImageData(reinterpret_cast<const uint8_t*>(body.data()), body.size())) return {};
        return image;
    }

    std::shared_ptr<engine::Image> decoded_;
    bool answered = false;
};

std::string beforeQuery(const std::string& url) { return url.substr(0, url.find('?')); }

bool fileExists(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

}  // namespace

TPImageSprite* TPImageSprite::create(const char* placeholderFile) {
    auto* sprite = new TPImageSprite();
    const std::string name = placeholderFile ? placeholderFile : "";
    if (name.empty() || !sprite->initWithFile(name)) {
        engine::debugLog("TPImageSprite", "placeholder missing: %s", name.c_str());
        sprite->init();
    }
    sprite->autorelease();
    return sprite;
}

TPImageSprite::~TPImageSprite() {
    if (!loadedImagePath.empty()) {
        engine::SpriteFrameCache::getInstance()->removeSpriteFrameByName(loadedImagePath);
        engine::TextureCache::getInstance()->removeTextureForKey(loadedImagePath);
    }
}

std::string TPImageSprite::describeExtra() const {
    std::string extra = Sprite::describeExtra();
    extra += std::string(extra.empty() ? "" : " ") + "url=\"" + urlString + "\" loaded=" + (loaded ? "true" : "false");
    return extra;
}

std::string TPImageSprite::getUrlString() { return urlString; }
void TPImageSprite::setUrlString(std::string url) { urlString = std::move(url); }
JsonObject TPImageSprite::getBookInfo() { return bookInfo; }
void TPImageSprite::setBookInfo(JsonObject info) { bookInfo = std::move(info); }
std::string TPImageSprite::urlMd5String() { return DownloadManager::urlMd5String(urlString); }

std::string TPImageSprite::cacheFolder() {
    AppHost* host = AppHost::getInstance();
    std::string root = host ? host->getResPath() : std::string();
    if (root.empty()) root = engine::FileUtils::getInstance()->getWritablePath();
    return root + kImagesFolder;
}

bool TPImageSprite::isImageFile(const std::string& path) {
    static const unsigned char kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    unsigned char head[9] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const auto size = static_cast<size_t>(in.gcount());
    if (size >= 2 && head[0] == 0xFF && head[1] == 0xD8) return true;
    return size >= 9 && std::memcmp(head, kPngSignature, sizeof kPngSignature) == 0;
}

void TPImageSprite::loadImageWithURLString(const char* urlText) {
    const std::string url = urlText ? urlText : "";
    if (url == urlString) {
        loaded = true;
        return;
    }
    urlString = url;
    if (url.empty()) {
        loaded = true;
        return;
    }
    loaded = false;
    const std::string path = cacheFolder() + urlMd5String();
    if (isImageFile(path)) {
        updateImage(path.c_str());
        return;
    }
    // Missing, too short or no picture: fetch it again.
    std::remove(path.c_str());
    auto* request = new PictureRequest(url);
    request->setDelegate(this);
    request->startRequest();
    request->release();
}

void TPImageSprite::requestDidFinished(BaseRequest* request, void* data) {
    const std::string fetched = request->getTag();
    const std::string path = cacheFolder() + DownloadManager::urlMd5String(fetched);
    // Another sprite of the same URL may have stored it already: then the
    // file is what shows, not this answer.
    bool stored = false;
    if (!fileExists(path) && data) {
        const auto* bytes = static_cast<const std::vector<char>*>(data);
        // Whole or not there, but not flushed: a picture cut short by a
        // power cut fails the image test or its decode and is fetched again,
        // and a shelf of thumbnails must not cost the frame a hundred fsyncs.
        stored = engine::writeFileAtomically(path, bytes->data(), bytes->size(), engine::AtomicWriteSync::RenameOnly);
    }
    // An answer for a URL this sprite no longer shows is only stored.
    if (fetched != urlString) return;
    applyImage(path, stored ? static_cast<PictureRequest*>(request)->decoded() : nullptr);
}

void TPImageSprite::requestDidFailed(BaseRequest* request, void* /*message*/) {
    const std::string fetched = request->getTag();
    const std::string path = cacheFolder() + DownloadManager::urlMd5String(fetched);
    // A picture another sprite stored meanwhile is kept; anything else goes.
    if (!isImageFile(path)) std::remove(path.c_str());
    if (fetched == urlString) loaded = true;
}

void TPImageSprite::updateImage(const char* pathText) { applyImage(pathText ? pathText : "", nullptr); }

void TPImageSprite::applyImage(const std::string& path, const engine::Image* decoded) {
    loadedImagePath = path;
    if (!path.empty() && isImageFile(path)) {
        engine::TextureCache* textures = engine::TextureCache::getInstance();
        // Cached under the key a decode of the file would take.
        engine::Texture2D* texture =
            decoded ? textures->addImage(decoded, engine::FileUtils::getInstance()->fullPathForFilename(path))
                    : textures->addImage(path);
        if (texture) {
            setTexture(texture);
        } else {
            std::remove(path.c_str());
        }
    }
    loaded = true;
}

// ---------------------------------------------------------------- progress bars

bool TPImageSprite::matchesVideo(const std::string& url) {
    const std::string video = bookInfo["video"].asString();
    return !video.empty() && beforeQuery(video) == beforeQuery(url);
}

void TPImageSprite::showProgress(float percent) {
    auto* bar = dynamic_cast<engine::ProgressTimer*>(getChildByTag(kProgressBarTag));
    if (!bar) {
        AppHost* host = AppHost::getInstance();
        const std::string root = host ? host->getUiResRoot() : std::string();
        const bool tablet = host && host->isTablet();
        engine::Sprite* background = engine::Sprite::create(root + kBarBackground);
        engine::Sprite* fill = engine::Sprite::create(root + kBar);
        bar = fill ? engine::ProgressTimer::create(fill) : nullptr;
        if (!background || !bar) {
            engine::debugLog("TPImageSprite", "progress bar pictures missing under %s", root.c_str());
            return;
        }
        const float x = (getContentSize().width - background->getContentSize().width) * 0.5f -
                        (tablet ? kBarInsetTablet : kBarInsetPhone);
        background->setAnchorPoint({0, 0.5f});
        background->setPosition(x, kBarY);
        addChild(background, 0, kProgressBackgroundTag);
        bar->setType(engine::ProgressTimer::Type::BAR);
        bar->setAnchorPoint(background->getAnchorPoint());
        bar->setPosition(background->getPosition());
        bar->setMidpoint({0, 0});
        bar->setBarChangeRate({1, 0});
        addChild(bar, 0, kProgressBarTag);
    }
    bar->stopActionByTag(kProgressActionTag);
    engine::Action* move = engine::ProgressTo::create(kProgressStepSeconds, percent);
    move->setTag(kProgressActionTag);
    bar->runAction(move);
}

void TPImageSprite::hideProgress() {
    if (getChildByTag(kProgressBackgroundTag)) removeChildByTag(kProgressBackgroundTag, true);
    if (getChildByTag(kProgressBarTag)) removeChildByTag(kProgressBarTag, true);
    setOpacity(255);
}

void TPImageSprite::setProgressBar(std::string url, float percent, const std::vector<TPImageSprite*>& sprites) {
    for (TPImageSprite* sprite : sprites) {
        if (sprite && sprite->matchesVideo(url)) sprite->showProgress(percent);
    }
}

void TPImageSprite::removeProgressBar(std::string url, const std::vector<TPImageSprite*>& sprites) {
    for (TPImageSprite* sprite : sprites) {
        if (sprite && sprite->matchesVideo(url)) sprite->hideProgress();
    }
}

void TPImageSprite::setProgressBarToAnnouncement(std::string /*url*/, float percent, TPImageSprite* sprite) {
    if (sprite) sprite->showProgress(percent);
}

void TPImageSprite::removeProgressBarFromAnnouncement(std::string /*url*/, TPImageSprite* sprite) {
    if (sprite) sprite->hideProgress();
}
