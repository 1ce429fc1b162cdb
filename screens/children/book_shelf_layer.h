#pragma once
// The shelf of one series, or of the favourites (series id -1): the books
// from the answer cache on a looping row of thumbnails. A tap on a book whose
// video is not stored queues it, with a progress bar on every copy of its
// thumbnail; a tap on a stored one plays it after a book-opening animation,
// in the video player scene pushed over the main scene. The kids' tabs make
// the shelf and remove it at the next tab change, which canClose() refuses
// while thumbnails are still loading. Main thread only.
#include <map>
#include <string>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/events/touch.h"
#include "engine/scene/layer.h"
#include "engine/ui/scroll_view_delegate.h"
#include "net/download_manager.h"
#include "net/json.h"
#include "screens/children/screen_factories.h"
#include "widgets/tap_test.h"

class BookShelfScrollLayer;
class TPImageSprite;

class BookShelfLayer : public engine::Layer, public engine::ScrollViewDelegate, public DownloadManagerDelegate {
public:
    static constexpr int kFavouritesSeriesId = -1;
    // The tag of the book-opening animation on a thumbnail.
    static constexpr int kOpeningAnimationTag = 36341;
    // Videos for parents never show on the favourites shelf.
    static constexpr int kParentsCategory = 5;

    // Initialised and autoreleased; null when it cannot be set up.
    static BookShelfLayer* create(int seriesId, const ScrollCallback& onScroll);
    ~BookShelfLayer() override;
    const char* kindName() const override { return "BookShelfLayer"; }

    virtual bool initBookShelfLayer(int seriesId, const ScrollCallback& onScroll);
    // False while thumbnails of the shelf are still loading.
    bool canClose() const;
    int getSeriesId() const { return seriesId; }

    // A tap on a thumbnail.
    void onBookBtn(TPImageSprite* thumbnail);
    // The book-opening animation on the thumbnail, ending in playVideo().
    void playVideoAnimation(TPImageSprite* thumbnail);
    // Plays the book of the thumbnail whose animation ran.
    void playVideo();

    // The row of thumbnails; null for an empty favourites shelf.
    BookShelfScrollLayer* getShelf() const { return shelf.get(); }
    // The books shown, in order: a thumbnail's tag is its book's index here.
    const JsonArray& getShownBooks() const { return shownBooks; }

    // --- the row's scroll view
    void scrollViewDidScroll(engine::ScrollView* view) override;
    void scrollViewDragMoved(engine::ScrollView* view) override;

    // --- the download queue. Only reports about this shelf's own videos count.
    void downloadFileWithProgress(DownloadInfo info) override;
    void downloadFileDidComplete(DownloadInfo info) override;
    void downloadFileDidFailure(DownloadInfo info) override;
    void downloadListenerRegained() override;

    // The progress report's share in percent: 0 when either count is 0 or
    // is no number; byte counts are 64-bit.
    static double progressPercent(const DownloadInfo& info);

private:
    bool onTouchBegan(engine::Touch* touch);
    void onTouchMoved(engine::Touch* touch);
    void onTouchEnded(engine::Touch* touch);

    // Whether url is the video of one of this shelf's own books (both cut at
    // their first "?").
    bool isOwnVideo(const std::string& url) const;
    // Appends the stored file's name to the series' list of stored files.
    void recordStoredFile(const std::string& url);
    // Takes the bar off every thumbnail whose video is no longer queued, and
    // shows its stored state again.
    void removeStaleProgressBars();
    static std::string storedFolder();

    int seriesId = 0;
    ScrollCallback scrollCallback;
    engine::RefPtr<BookShelfScrollLayer> shelf;
    float lastOffsetX = 0;
    engine::RefPtr<TPImageSprite> openingBook;
    TouchTravel touchTravel;
    // The books the shelf came from (for the favourites, without videos
    // for parents) and the ones it shows.
    JsonArray sourceBooks;
    JsonArray shownBooks;
    // The "video" URLs of sourceBooks, each cut at its first "?".
    std::vector<std::string> ownVideos;
    // The videos this shelf queued and has not heard the end of, by URL cut
    // at its first "?": their reports may go to a listener above the shelf
    // before any bar is drawn.
    std::map<std::string, std::string> queuedVideos;
};
