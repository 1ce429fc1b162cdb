/*
 * Draws the picture shown() picks, passing the button itself along.
 */
#include "engine/ui/button.h"

namespace engine {

void Button::draw(Renderer& renderer, const AffineTransform& transform) {
    shown()->draw(renderer, transform, *this);
}

}  // namespace engine
