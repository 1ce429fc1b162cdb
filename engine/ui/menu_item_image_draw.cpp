/*
 * Draws the picture shown() picks, passing the item itself along.
 */
#include "engine/ui/menu_item_image.h"

namespace engine {

void MenuItemImage::draw(Renderer& renderer, const AffineTransform& transform) {
    shown()->draw(renderer, transform, *this);
}

}  // namespace engine
