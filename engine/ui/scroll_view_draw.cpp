/*
 * Draws a scroll view's subtree, cut to the view's box when clipping is on.
 */
#include "engine/render/renderer.h"
#include "engine/ui/scroll_view.h"

namespace engine {

void ScrollView::visit(Renderer& renderer, const AffineTransform& parentTransform) {
    if (!isVisible()) return;
    if (!clipping_) {
        Layer::visit(renderer, parentTransform);
        return;
    }
    // Only what falls inside the view is drawn.
    AffineTransform world = parentTransform * getNodeToParentTransform();
    // Uses size_, the view's own box, because getContentSize() here gives the container's size.
    renderer.pushClip(world, Rect(0, 0, size_.width, size_.height));
    Layer::visit(renderer, parentTransform);
    renderer.popClip();
}

}  // namespace engine
