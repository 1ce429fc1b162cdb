#pragma once
// The entrance to the management of downloaded videos, behind the parents'
// menu: three levels on one screen. The five category tiles; after a tile,
// the looping carousel of that category's series; after a series (its books
// fetched into the answer cache), that series' storage room on top. The back
// button climbs one level at a time; the close button and the back key end
// the whole screen from any level. Main thread only.
#include <string>

#include "app/held_loading.h"
#include "engine/base/ref_ptr.h"
#include "engine/scene/layer.h"
#include "net/json.h"
#include "net/request_delegate.h"
#include "screens/parents/parents_frame.h"
#include "widgets/series_carousel.h"

class TrunkRoomLayer;

class TrunkSelectLayer : public ParentsFrame, public RequestDelegate {
public:
    static constexpr int kContentZ = 100;
    static constexpr int kCarouselZ = 100;
    static constexpr int kRoomZ = 500;
    static constexpr int kRoomTag = 9857;
    static constexpr int kCategoryCount = 5;
    static constexpr const char* kTitleFrame = "header_07.png";
    static constexpr const char* kTileFrame = "icon_hondanakanri_%02d.png";
    static constexpr const char* kTilePressedFrame = "icon_hondanakanri_%02d_on.png";
    static constexpr const char* kSeriesBooksTag = "seriesBooks";

    // Initialised and autoreleased.
    static TrunkSelectLayer* create();
    // Made by create(); public for the engine's create-and-initialise helper.
    TrunkSelectLayer() = default;
    ~TrunkSelectLayer() override;
    const char* kindName() const override { return "TrunkSelectLayer"; }
    bool init() override;

    // The category of a tile's tag (the children's tabs' order); 0 for none.
    static int categoryOfTile(int tag);

    void setCategoryLayout();
    void onCategoryButton(engine::Ref* sender, engine::Widget::TouchEventType type);
    void showSeries(int category);
    void onSeriesButton(engine::Ref* sender, engine::Widget::TouchEventType type);
    // The back button while a room is open or asked for.
    void onRemoveTrunkRoomButton(engine::Ref* sender, engine::Widget::TouchEventType type);
    // The back button: leaves the room when one is open or asked for, else
    // steps back with the frame's press feedback.
    void onBackButton(engine::Ref* sender, engine::Widget::TouchEventType type) override;

    void requestDidFinished(BaseRequest* request, void* data) override;
    void requestDidFailed(BaseRequest* request, void* message) override;

    // --- state
    engine::Layer* getContentLayer() const { return contentLayer.get(); }
    SeriesCarousel* getSeriesCarousel() const { return seriesScrollView.get(); }
    TrunkRoomLayer* getRoom() const;
    bool getIsSeriesShown() const { return isSeriesShown; }
    // Whether the back button is bound to onRemoveTrunkRoomButton.
    bool isBackBoundToRoom() const { return backLeavesRoom; }
    int getSelectedSeriesId() const { return selectedSeriesId; }
    const std::string& getSelectedSeriesTitle() const { return selectedSeriesTitle; }
    const JsonArray& getSeriesList() const { return seriesList; }

protected:
    void onClosePressed() override;
    void backAction() override;
    void onBackKey() override;

private:
    // Drops every request in flight with the busy indicator it showed.
    void dropRequests();
    void removeLoading();

    engine::RefPtr<engine::Layer> contentLayer;
    JsonArray seriesList;
    int selectedSeriesId = 0;
    std::string selectedSeriesTitle;
    bool isSeriesShown = false;
    engine::RefPtr<SeriesCarousel> seriesScrollView;
    bool backLeavesRoom = false;
    HeldLoading loading;
    bool leaving = false;
};
