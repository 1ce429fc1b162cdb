#pragma once
// The door page of one kids' tab: a textured band with an endless row of
// series doors, one per series of one category of the cached catalogue. A
// tap on a door opens its series: online after its books have been fetched
// (loading indicator up), offline at once from the answer cache. When the
// series is ready the row stops, the owner hears (series, true) and builds
// the shelf, and the door opens; at its half-way point the row scrolls again
// and the owner hears (series, false).
//
// A series answer opens its door only when the page has stayed in view since
// the tap (see markHidden); otherwise it only takes the loading indicator
// away and lets the doors be tapped again. Main thread only.
#include <functional>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/events/event_listener_touch.h"
#include "engine/scene/layer.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/scroll_view_delegate.h"
#include "engine/ui/widget.h"
#include "net/records/category_type.h"
#include "net/request_delegate.h"
#include "screens/children/screen_factories.h"
#include "widgets/looping_carousel.h"

class DoorButton;

using SelectSeriesCallback = std::function<void(int seriesId, bool prepared)>;

class CorporateLayer : public engine::LayerColor, public engine::ScrollViewDelegate, public RequestDelegate {
public:
    static constexpr const char* kSeriesBooksTag = "seriesBooks";
    static constexpr const char* kOfflineCountKey = "dataOfflineCount";
    static constexpr int kScrollViewZ = 100;
    static constexpr int kDoorZ = 100;
    // Where the row starts: container x 500,000 at the view's left edge.
    static constexpr float kStartOffsetX = -500000;

    // Initialised and autoreleased; null when it cannot be set up.
    static CorporateLayer* create(CATEGORY_TYPE category, const SelectSeriesCallback& onSelect,
                                  const ScrollCallback& onScroll);

    CorporateLayer() = default;
    ~CorporateLayer() override;
    const char* kindName() const override { return "CorporateLayer"; }

    virtual bool initCorporateLayer(CATEGORY_TYPE category, const SelectSeriesCallback& onSelect,
                                    const ScrollCallback& onScroll);
    void setLayout();
    void onButton(engine::Ref* sender, engine::Widget::TouchEventType type);
    void finishDoorAnimation(DoorButton* door);

    void requestDidFinished(BaseRequest* request, void* data) override;
    void requestDidFailed(BaseRequest* request, void* message) override;
    void scrollViewDidScroll(engine::ScrollView* view) override;
    void scrollViewDragMoved(engine::ScrollView* view) override;

    // The owner took the page out of view: a series answer to a tap from
    // before no longer opens its door.
    void markHidden() { ++viewGeneration; }

    // For tests and the owner.
    CATEGORY_TYPE getCategory() const { return category; }
    engine::ScrollView* getScrollView() const { return scrollView; }
    const LoopingCarousel& getCarousel() const { return ring; }
    int getDoorCount() const { return ring.getItemCount(); }
    DoorButton* getDoor(int index) const;
    DoorButton* getPendingDoor() const { return pendingDoor.get(); }

private:
    // The series is ready: stop the row, tell the owner, open the door.
    void openPendingDoor();

    CATEGORY_TYPE category = CATEGORY_TYPE_SONGS;
    SelectSeriesCallback selectSeriesCallback;
    ScrollCallback scrollCallback;
    engine::ScrollView* scrollView = nullptr;  // a child
    LoopingCarousel ring;                      // holds the doors
    engine::RefPtr<DoorButton> pendingDoor;
    unsigned viewGeneration = 0;
    // The generation in which the pending door was tapped.
    unsigned pendingGeneration = 0;
    // The generation in which the last touch on a door began.
    unsigned touchGeneration = 0;
};
