#pragma once
// The listener of a scroll view. The notifications are declared in the
// order users rely on; each does nothing unless overridden.
//
// The view holds its delegate weakly: a delegate destroyed while the view
// still scrolls (a fling running on, say) is simply not told any more.
#include "engine/base/trackable.h"

namespace engine {

class ScrollView;

class ScrollViewDelegate : public Trackable {
public:
    virtual ~ScrollViewDelegate() = default;
    // After every change of the content offset: setContentOffset, a drag, a
    // fling, an animated scroll, a zoom.
    virtual void scrollViewDidScroll(ScrollView* /*view*/) {}
    // After the zoom scale changed (following that change's did-scroll).
    virtual void scrollViewDidZoom(ScrollView* /*view*/) {}
    // A fling or an animated scroll has come to rest; also at the release of
    // a drag that moved the content when nothing is left to run.
    virtual void scrollViewScrollingFinished(ScrollView* /*view*/) {}
    // After each touch movement of a drag that moved the content, following
    // that movement's did-scroll.
    virtual void scrollViewDragMoved(ScrollView* /*view*/) {}
};

}  // namespace engine
