#pragma once
// The storage room of one series: a vertically scrolling list with a row for
// each book that has a video (its thumbnail bright when the video is stored,
// dimmed when not, its title, a show/hide toggle and a re-download button),
// a scroll bar with a draggable thumb, and a button that deletes every
// stored video of the series. Hiding a book deletes its video; showing it
// again, or the re-download button, downloads it anew after the host's
// question, with a bar on the row and every other touch blocked until that
// download ends. Opened by the management screen over its series carousel,
// which keeps its header and buttons above the room. Main thread only.
#include <string>

#include "engine/base/generic_value.h"
#include "engine/base/ref_ptr.h"
#include "engine/events/event.h"
#include "engine/events/event_keyboard.h"
#include "engine/events/touch.h"
#include "engine/scene/layer.h"
#include "engine/scene/sprite.h"
#include "engine/ui/button.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/scroll_view_delegate.h"
#include "net/download_manager.h"
#include "net/json.h"
#include "net/request_delegate.h"

class TPImageSprite;

class TrunkRoomLayer : public engine::Layer,
                       public DownloadManagerDelegate,
                       public engine::ScrollViewDelegate,
                       public RequestDelegate {
public:
    // Row nodes, found by name; each carries the book's "id" as its tag.
    static constexpr const char* kBookSpriteName = "BOOK_SPRITE";
    static constexpr const char* kShowButtonName = "BTN_SHOW";
    static constexpr const char* kReDownloadButtonName = "BTN_RE_DL";
    // On a book picture while its video is downloaded again.
    static constexpr int kProgressBackgroundTag = 2;
    static constexpr int kProgressBarTag = 1;
    // The touch blocker of a re-download, a child of the room.
    static constexpr int kTouchBlockerTag = 34587;
    static constexpr int kTouchBlockerZ = 100000;
    static constexpr uint8_t kDimmedOpacity = 153;
    // Rows after the first kImmediateRows get their controls this much later.
    static constexpr int kImmediateRows = 4;
    static constexpr float kDelayedControlsSeconds = 0.3f;
    static constexpr float kProgressStepSeconds = 0.1f;
    static constexpr float kSlideSeconds = 0.2f;

    static constexpr const char* kReDownloadTitle = "動画再ダウンロード";
    static constexpr const char* kReDownloadMessage =
        "動画を再ダウンロードしますか？\n動画が正常に再生されない場合にお試しください。";
    static constexpr const char* kDeleteAllTitle = "端末から動画を消去";
    static constexpr const char* kDeleteAllMessage =
        "このシリーズの動画を端末から一括消去しますか？\n消去した動画は再度ダウンロードすることができます。";
    static constexpr const char* kYes = "はい";
    static constexpr const char* kNo = "いいえ";
    static constexpr const char* kReDownloadSucceeded = "動画の再ダウンロードに成功しました。";
    static constexpr const char* kDownloadFailed =
        "動画のダウンロードに失敗しました。通信状況の良いところでもう一度お試しください";
    static constexpr const char* kNoVideos = "視聴可能な動画がありません。";

    // Initialised and autoreleased (initialisation always succeeds).
    static TrunkRoomLayer* createTrunkRoomLayer(int seriesId, std::string title);

    TrunkRoomLayer();
    ~TrunkRoomLayer() override;
    const char* kindName() const override { return "TrunkRoomLayer"; }

    virtual bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    virtual void onTouchMoved(engine::Touch* touch, engine::Event* event);
    virtual void onTouchEnded(engine::Touch* touch, engine::Event* event);
    virtual void onKeyReleased(engine::EventKeyboard::KeyCode key, engine::Event* event);
    virtual bool initTrunkRoomLayer(int seriesId, std::string title);

    void downloadFileWithProgress(DownloadInfo info) override;
    void downloadFileDidComplete(DownloadInfo info) override;
    void downloadFileDidFailure(DownloadInfo info) override;
    // Reports of the re-downloaded video may have gone to a screen above.
    void downloadListenerRegained() override;
    void scrollViewDidScroll(engine::ScrollView* view) override;
    void requestDidFinished(BaseRequest* request, void* data) override;
    void requestDidFailed(BaseRequest* request, void* message) override;

    // The rows of the books that have a video, into the scroll view's container.
    void initContent(const JsonArray& books, engine::Node* container, engine::ScrollView* view);
    // A row's title, toggle and re-download button, beside its book picture.
    void setMoreContent(TPImageSprite* book);
    // The delayed path of setMoreContent.
    void addContent(engine::Node* sender);

    // The row buttons and the delete-all button; a released tap only.
    void onShowButton(engine::Ref* sender, engine::Widget::TouchEventType type);
    void onReDlButton(engine::Ref* sender, engine::Widget::TouchEventType type);
    void onDeleteButton(engine::Ref* sender, engine::Widget::TouchEventType type);
    // Deletes and downloads again the video of the row that holds the button.
    void startReDownload(engine::Button* button);

    // The host's answers (0 yes, 1 no) to the two questions.
    static void onReDownloadAlertClosed(int index);
    static void onDeleteAllAlertClosed(int index);

    // The room initialised last; null once it is gone.
    static TrunkRoomLayer* getCurrentRoom() { return currentRoom.get(); }
    // The row button whose press asked the re-download question; null when
    // none is pending or its room is gone.
    static engine::Button* getPendingButton();

    // --- state, for tests and the screens around
    int getSeriesId() const { return seriesId; }
    TPImageSprite* getReDownloadItem() const { return reDownloadItem.get(); }
    engine::ScrollView* getScrollView() const { return roomScrollView.get(); }
    engine::Sprite* getScrollBar() const { return scrollBar.get(); }
    engine::Sprite* getScrollThumb() const { return scrollThumb.get(); }
    engine::Button* getDeleteButton() const { return deleteButton.get(); }
    float getThumbTopY() const { return thumbTopY; }
    float getThumbBottomY() const { return thumbBottomY; }
    float getRowAreaHeight() const { return rowAreaHeight; }
    // The rows' book pictures, in list order.
    std::vector<TPImageSprite*> getBookSprites() const;
    // The row of a book id: its picture, toggle and re-download button (null until placed).
    TPImageSprite* findBookSprite(int bookId) const;
    engine::Button* findRowButton(int bookId, const char* name) const;

    // <storage root>cached_others/
    static std::string videoFolder();

private:
    static std::string videoOf(TPImageSprite* book);
    // "book_<id>"
    static std::string shownKey(int bookId);
    // The toggle's pictures: on (shown) or off (hidden).
    static void setToggleLook(engine::Button* toggle, bool shown);
    // Writes "book_<id>" and gives the row's toggle the same look.
    void storeShown(int bookId, bool shown);
    void askReDownload(engine::Button* button);
    // Whether a report is about the video being downloaded again.
    bool isReDownloadReport(const DownloadInfo& info) const;
    void showProgress(double percent);
    // Ends a re-download: the bar and the blocker go.
    void endReDownload();
    void addTouchBlocker();
    void removeTouchBlocker();
    void answerReDownload(engine::Button* button);
    void sendDeleteAll();

    engine::RefPtr<engine::Sprite> scrollBar;
    engine::RefPtr<engine::Sprite> scrollThumb;
    float thumbBottomY = 0;
    float thumbTopY = 0;
    bool isThumbDragged = false;
    int seriesId = 0;
    engine::RefPtr<engine::ScrollView> roomScrollView;
    float rowAreaHeight = 0;
    // The book picture of the row being downloaded again; gone with its row.
    engine::WeakRef<TPImageSprite> reDownloadItem;
    // The re-downloaded video, as queued.
    std::string reDownloadUrl;
    engine::ValueDict storedSettings;
    engine::RefPtr<engine::Button> deleteButton;

    static engine::WeakRef<TrunkRoomLayer> currentRoom;
    static engine::WeakRef<engine::Button> pendingButton;
    // The room whose question pendingButton answers.
    static engine::WeakRef<TrunkRoomLayer> pendingRoom;
    // The room that asked the delete-all question last.
    static engine::WeakRef<TrunkRoomLayer> deleteAllRoom;
};
