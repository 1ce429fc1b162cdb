#pragma once
// The parents' video series chooser: the series of the parents' category on
// the looping series carousel; a tap fetches the series' books (offline:
// takes what the answer cache holds) and opens the series' video list on
// top. The menu opens it from its videos tile. Main thread only.
#include "app/held_loading.h"
#include "engine/base/ref_ptr.h"
#include "net/json.h"
#include "net/request_delegate.h"
#include "screens/parents/parents_frame.h"
#include "widgets/series_carousel.h"

class ParentVideoListLayer;

class ParentVideoSeriesLayer : public ParentsFrame, public RequestDelegate {
public:
    static constexpr int kCarouselZ = 100;
    static constexpr const char* kRequestTag = "seriesBooks";
    static constexpr const char* kTitleFrame = "header_03.png";
    // Where the menu adds it.
    static constexpr int kOpenedZ = 6000;

    // Initialised and autoreleased.
    static ParentVideoSeriesLayer* create();
    // Made by create(); public for the engine's create-and-initialise helper.
    ParentVideoSeriesLayer() = default;
    ~ParentVideoSeriesLayer() override;
    const char* kindName() const override { return "ParentVideoSeriesLayer"; }

    bool init() override;
    // The carousel from the cached catalogue, or the no-series message.
    void showSeries();
    void onSeriesButton(engine::Ref* sender, engine::Widget::TouchEventType type);

    // Only the answer for the series still selected opens its list, and
    // only while no list is open and the chooser stays; any other answer
    // only takes the busy indicator away.
    void requestDidFinished(BaseRequest* request, void* data) override;
    void requestDidFailed(BaseRequest* request, void* message) override;

    const JsonArray& getSeriesList() const { return seriesList; }
    int getSelectedSeriesId() const { return selectedSeriesId; }
    SeriesCarousel* getCarousel() const { return carousel.get(); }
    // The list open on top, or null.
    ParentVideoListLayer* getOpenList() const;
    // Whether the host's busy indicator is up for a request of this chooser.
    bool isShowingLoading() const { return loading.shown(); }

protected:
    // Close: the close sound, and every request in flight is dropped.
    void onClosePressed() override;
    // Back: from the press on, no answer opens a list.
    void onBackPressed() override;
    void onBackKey() override;

private:
    void openList();
    // The busy indicator goes with the chooser, whichever way it leaves.
    void leave();
    void removeLoading();

    JsonArray seriesList;
    int selectedSeriesId = 0;
    engine::RefPtr<SeriesCarousel> carousel;
    HeldLoading loading;
    bool leaving = false;
};
