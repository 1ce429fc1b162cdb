/*
 * Keeps a window's frame size, design size and the scale between them in step, recomputing the
 * scale after each accepted size change.
 */
#include "engine/core/gl_view.h"

#include <algorithm>

namespace engine {

GLView* GLView::create(const std::string& name) {
    auto* view = new GLView();
    view->name_ = name;
    view->autorelease();
    return view;
}

void GLView::setFrameSize(float width, float height) {
    frame_ = {width, height};
    if (!designSet_) design_ = frame_;
    updateScale();
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    if (width <= 0 || height <= 0) return;
    design_ = {width, height};
    designSet_ = true;
    policy_ = policy;
    updateScale();
}

void GLView::updateScale() {
    scaleX_ = frame_.width / design_.width;
    scaleY_ = frame_.height / design_.height;
    // A 1920x1080 frame over a 960x640 design gives 2 and 1.6875; SHOW_ALL uses 1.6875 for both.
    if (policy_ == ResolutionPolicy::SHOW_ALL) scaleX_ = scaleY_ = std::min(scaleX_, scaleY_);
}

}  // namespace engine
