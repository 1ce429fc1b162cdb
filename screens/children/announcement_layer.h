#pragma once
// The announcement slides: a ring of large slides, one page dot per
// announcement kept for the side (children or parents), a title and a close
// button. Swipes page through the ring, every slide that comes to the centre
// is reported, and a tap acts on the slide's link: the recommended apps (the
// opener decides), a series' video list, a book's video, the prize page or an
// outside page, the last three behind the parental gate. Main thread only.
//
// Use: `new AnnouncementLayer`, initAnnouncementLayer, autorelease, add to
// the opener at z 5000 with tag 4872.
#include <functional>
#include <string>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/events/event.h"
#include "engine/events/touch.h"
#include "engine/scene/layer.h"
#include "engine/scene/sprite.h"
#include "net/download_manager.h"
#include "net/json.h"
#include "net/request_delegate.h"
#include "screens/children/screen_factories.h"
#include "widgets/tap_test.h"

class CheckLayer;
class TPImageSprite;

class AnnouncementLayer : public engine::LayerColor, public DownloadManagerDelegate, public RequestDelegate {
public:
    static constexpr int kGateTag = 14123;
    static constexpr int kGateZ = 50000;
    static constexpr int kPrizePageZ = 6000;
    static constexpr int kVideoListZ = 10001;
    static constexpr int kSlideZ = 10;
    static constexpr int kChromeZ = 100;
    static constexpr int kPictureZ = 300;
    // The paging moves of the slides carry this tag, one per slide.
    static constexpr int kMoveActionTag = 4301;
    static constexpr float kMoveSeconds = 0.3f;
    static constexpr int kMinSlides = 5;
    static constexpr const char* kPictureName = "itemSprite";

    // What a tapped slide leads to, decided at the tap.
    enum class LinkKind { None, RecommendedApps, Series, Book, Outside };

    // The values a book's video is played with, taken from the slide whose
    // video steps queued it.
    struct PendingVideo {
        std::string url;
        int bookId = 0;
        int bannerId = 0;
        std::string bannerUrl;
        std::string adUrl;
        bool adActive = false;
        TPImageSprite* picture = nullptr;  // a slide's picture; the slides are held
    };

    AnnouncementLayer();
    ~AnnouncementLayer() override;
    const char* kindName() const override { return "AnnouncementLayer"; }

    // Builds the slides of the side; always true.
    virtual bool initAnnouncementLayer(const AnnouncementCallback& callback, bool forParent);

    virtual bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    virtual void onTouchMoved(engine::Touch* touch, engine::Event* event);
    virtual void onTouchEnded(engine::Touch* touch, engine::Event* event);

    void impression(int id);
    void click(int id);
    void moveContents(int direction);
    void moveEnded();
    // True when every slide's picture has settled (loaded or failed).
    bool finDlCheck() const;
    void onBackBtn(engine::Ref* sender);

    void onItemSprite(TPImageSprite* picture);
    void closeChecking(bool passed);
    void playVideo();

    void downloadFileWithProgress(DownloadInfo info) override;
    void downloadFileDidComplete(DownloadInfo info) override;
    void downloadFileDidFailure(DownloadInfo info) override;
    void downloadListenerRegained() override;
    void requestDidFinished(BaseRequest* request, void* data) override;
    void requestDidFailed(BaseRequest* request, void* message) override;

    // The series id of a link: the digits right after "bookshelf/series/",
    // the one after "<scheme>://" when there is one (0 when none follow or
    // the marker is missing).
    static int seriesIdOfLink(const std::string& link);
    // Prize digests go into the page's path: letters, digits, "-" and "_" only.
    static bool isSafePrizeDigest(const std::string& digest);
    // "<announcement scheme>://"
    static std::string linkPrefix();

    // Tests only: makers used in place of the parents' screens the slides
    // open; an empty one leaves the real factory in place.
    struct Targets {
        std::function<engine::Node*(int seriesId, bool openedDirectly)> videoList;
        std::function<engine::Node*(const std::string& url)> prizePage;
    };
    static Targets& testTargets();

    // For tests.
    const std::vector<engine::RefPtr<engine::Sprite>>& getSlides() const { return slides; }
    const std::vector<engine::RefPtr<engine::Sprite>>& getDots() const { return dots; }
    int getKeptCount() const { return keptCount; }
    float getSlideSpacing() const { return slideSpacing; }
    int getCurrentIndex() const { return currentIndex; }
    bool getCanMove() const { return canMove; }
    int getRequestedSeriesId() const { return requestedSeriesId; }
    const std::vector<PendingVideo>& getPendingVideos() const { return pendingVideos; }
    LinkKind getTappedLinkKind() const { return tappedKind; }

private:
    void setEventListener();
    void buildSlides(bool forParent);
    engine::Sprite* makeSlide(int index, const JsonObject& announcement);
    TPImageSprite* pictureOf(int slideIndex) const;
    void reportCurrentImpression();
    bool anySlideMoving() const;
    void close();
    void addGate(const std::function<void(bool passed, CheckLayer* gate)>& answer);
    void removeGate();
    void prizeChecking(bool passed, CheckLayer* gate, const std::string& digest);
    void videoSteps();
    void requestSeries(int seriesId);
    bool isVideoListOpen() const;
    // The pending video of a reported URL; null for URLs that are not ours.
    PendingVideo* pendingFor(const std::string& url);
    void dropPending(const std::string& url);
    void playPending(const PendingVideo& video);
    void settleStoredOrLost();

    AnnouncementCallback announcementCallback;
    std::vector<engine::RefPtr<engine::Sprite>> slides;
    std::vector<engine::RefPtr<engine::Sprite>> dots;
    int keptCount = 0;
    float slideSpacing = 0;
    int currentIndex = 0;
    int previousIndex = 0;
    bool canMove = true;
    TouchTravel touchTravel;
    bool touchMoved = false;
    bool closing = false;

    // The last tap.
    TPImageSprite* tappedPicture = nullptr;
    std::string linkUrl, videoUrl;
    int announcementId = 0;
    int requestedSeriesId = 0;
    JsonObject movieAd;
    LinkKind tappedKind = LinkKind::None;
    int tappedSeriesId = 0;
    int tappedBookId = 0;

    std::vector<PendingVideo> pendingVideos;
    engine::Node* videoList = nullptr;  // a child while open; compared only
    bool loadingShown = false;
};
