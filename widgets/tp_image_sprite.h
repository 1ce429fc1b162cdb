#pragma once
// The picture of every thumbnail, door and slide whose picture comes from the
// web API: a packaged placeholder at once, then the real picture, loaded
// from the image cache folder ("cached_images/" under the storage root) or
// fetched with a byte request and kept there for later launches. It carries
// the record of the item it shows (a book, a series or an announcement) and
// can show a download progress bar for that item's video. Main thread only.
//
// A sprite destroyed while its request is in flight never hears the answer
// (requests hold their delegate weakly). A request dropped unanswered (the
// shared HTTP client destroyed) settles its sprite as a failure does.
#include <string>
#include <vector>

#include "engine/scene/sprite.h"
#include "net/json.h"
#include "net/request_delegate.h"

namespace engine {
class Image;
}

class TPImageSprite : public engine::Sprite, public RequestDelegate {
public:
    // The progress bar's children.
    static constexpr int kProgressBackgroundTag = 98;
    static constexpr int kProgressBarTag = 99;
    static constexpr float kProgressStepSeconds = 0.1f;

    // Autoreleased. A placeholder that is missing leaves an empty sprite
    // (still a working one) rather than none.
    static TPImageSprite* create(const char* placeholderFile);
    ~TPImageSprite() override;

    const char* kindName() const override { return "TPImageSprite"; }
    std::string describeExtra() const override;

    virtual std::string getUrlString();
    virtual void setUrlString(std::string url);
    virtual JsonObject getBookInfo();
    virtual void setBookInfo(JsonObject info);
    // The stored-file name of the URL last asked for (DownloadManager::urlMd5String).
    virtual std::string urlMd5String();
    void requestDidFinished(BaseRequest* request, void* data) override;
    void requestDidFailed(BaseRequest* request, void* message) override;

    // Shows the picture of `url`: from the image cache when a picture is
    // stored there, else by a request. The same URL again, or an empty one,
    // only marks the sprite settled.
    void loadImageWithURLString(const char* url);
    // Applies a cache file: its texture replaces the placeholder's (size and
    // area shown unchanged); a file that does not decode is deleted.
    void updateImage(const char* path);

    // True once the picture was applied, the request failed, or there was
    // nothing to load.
    bool loaded = false;

    // On each sprite of the list whose record's "video" matches url (both cut
    // at their first "?"): adds the bar when missing and moves it to percent
    // (0 to 100) over 0.1 s.
    static void setProgressBar(std::string url, float percent, const std::vector<TPImageSprite*>& sprites);
    // Removes the bar from every matching sprite and makes it fully opaque.
    static void removeProgressBar(std::string url, const std::vector<TPImageSprite*>& sprites);
    // The same on one given sprite, whatever its record says.
    static void setProgressBarToAnnouncement(std::string url, float percent, TPImageSprite* sprite);
    static void removeProgressBarFromAnnouncement(std::string url, TPImageSprite* sprite);

    // Whether the record's "video" is url, both cut at their first "?".
    bool matchesVideo(const std::string& url);
    // The image test: at least 9 bytes beginning with the PNG signature, or
    // beginning with FF D8 (a JPEG start).
    static bool isImageFile(const std::string& path);
    // <storage root>cached_images/
    static std::string cacheFolder();

private:
    TPImageSprite() = default;
    // updateImage with the picture already decoded from the file's bytes
    // (off the main thread); null decodes the file here.
    void applyImage(const std::string& path, const engine::Image* decoded);
    void showProgress(float percent);
    void hideProgress();

    std::string urlString;
    JsonObject bookInfo;
    std::string loadedImagePath;
};
