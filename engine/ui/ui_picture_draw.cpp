/*
 * Draws a picture that is no node's child, so owner transform, colour and opacity are combined
 * here.
 */
#include "engine/render/renderer.h"
#include "engine/scene/node.h"
#include "engine/ui/ui_picture.h"

namespace engine {

void UiPicture::draw(Renderer& renderer, const AffineTransform& ownerWorld, const Node& owner) const {
    if (!sprite_ || !sprite_->isVisible()) return;
    const Color3B& own = owner.getColor();
    const Color3B& pic = sprite_->getColor();
    // The product is an int, so it cannot overflow; division rounds down: 128 and 128 give 16384 /
    // 255 = 64.
    auto mul = [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a * b / 255); };
    Color4B color{mul(own.r, pic.r), mul(own.g, pic.g), mul(own.b, pic.b),
                  mul(owner.getDisplayedOpacity(), sprite_->getOpacity())};
    renderer.drawSprite(*sprite_, ownerWorld * sprite_->getNodeToParentTransform(), Rect(0, 0, 1, 1), color);
}

}  // namespace engine
