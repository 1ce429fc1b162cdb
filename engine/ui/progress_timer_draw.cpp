#include "engine/render/renderer.h"
#include "engine/ui/progress_timer.h"

namespace engine {

void ProgressTimer::draw(Renderer& renderer, const AffineTransform& transform) {
    if (!sprite_ || percentage_ <= 0) return;
    // The sprite is laid over the timer's content box, whatever its own
    // position; its colour and opacity combine with the timer's.
    const Color3B& own = getColor();
    const Color3B& pic = sprite_->getColor();
    auto mul = [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a * b / 255); };
    Color4B color{mul(own.r, pic.r), mul(own.g, pic.g), mul(own.b, pic.b),
                  mul(getDisplayedOpacity(), sprite_->getOpacity())};
    // A radial sweep is drawn as the whole picture once it has begun; the
    // screens only use bars.
    renderer.drawSprite(*sprite_, transform, getBarPart(), color);
}

}  // namespace engine
