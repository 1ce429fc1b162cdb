#pragma once
// The videos of one parents' series on the looping thumbnail wall: a first
// tap on a video not stored downloads it with a bar on its thumbnails, a
// tap on a stored one plays it in the host's player with the wall's books
// as the play list. Opened from the series chooser (with a back button) or
// directly by an announcement (the close button then removes only the
// list). While it exists it listens to the download queue. Main thread only.
#include <string>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/scene/label.h"
#include "net/download_manager.h"
#include "net/json.h"
#include "screens/parents/list_scroll_layer.h"
#include "screens/parents/parents_frame.h"
#include "widgets/tap_test.h"

class ParentVideoListLayer : public ParentsFrame, public DownloadManagerDelegate {
public:
    static constexpr const char* kTitleFont = "fonts/NIS_R10.ttf";
    static constexpr float kTitleFontSize[] = {90, 40};  // tablet, phone
    static constexpr float kTitleRaise[] = {12, 4};
    static constexpr int kWallZ = 900;
    static constexpr int kBarZ = 1000;
    static constexpr const char* kDividerPicture = "menu/bar.png";
    // Where its opener adds it.
    static constexpr int kOpenedZ = 10001;

    // Initialised and autoreleased; null when it cannot be set up.
    static ParentVideoListLayer* create(int seriesId, bool openedDirectly);
    ~ParentVideoListLayer() override;
    const char* kindName() const override { return "ParentVideoListLayer"; }

    virtual bool initParentVideoListLayer(int seriesId, bool openedDirectly);
    // Keeps the shown books, builds the wall and the divider bars.
    void setVideoContents(JsonArray books);
    void onItemSprite(TPImageSprite* cell);
    void playVideo(TPImageSprite* cell);

    void downloadFileWithProgress(DownloadInfo info) override;
    void downloadFileDidComplete(DownloadInfo info) override;
    void downloadFileDidFailure(DownloadInfo info) override;
    void downloadListenerRegained() override;

    bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
    void onTouchMoved(engine::Touch* touch, engine::Event* event) override;
    void onTouchEnded(engine::Touch* touch, engine::Event* event) override;
    void onCloseButton(engine::Ref* sender, engine::Widget::TouchEventType type) override;

    int getSeriesId() const { return seriesId; }
    bool isOpenedDirectly() const { return openedDirectly; }
    // The shown books, in wall order (a cell's tag is its place here).
    const JsonArray& getBooks() const { return shownBooks; }
    ListScrollLayer* getWall() const { return listLayers.empty() ? nullptr : listLayers.front().get(); }
    engine::Label* getTitleLabel() const { return titleLabel; }

    // Whether the URL is the video of one of the shown books (both cut at
    // their first "?").
    bool isOwnVideo(const std::string& url) const;

protected:
    // Close and back drop every request in flight, without a sound.
    void onClosePressed() override;
    engine::Node* findMenu() override;
    void onBackPressed() override;
    void backAction() override;
    // The back key is left to the screens below.
    void onBackKey() override {}

private:
    ParentVideoListLayer() = default;
    std::vector<TPImageSprite*> cells() const;
    // Records a stored video for this series and takes its bars off.
    void completeOwn(const std::string& url);
    // Takes the bars off the cells whose video is neither queued nor stored,
    // leaving them dimmed as not stored.
    void clearBarsOfUnqueued();

    int seriesId = 0;
    bool openedDirectly = false;
    std::vector<engine::RefPtr<ListScrollLayer>> listLayers;
    TouchTravel touch;
    JsonArray shownBooks;
    engine::Label* titleLabel = nullptr;
};
