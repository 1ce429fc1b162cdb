/*
 * Draws the colours of one texture through a shape rendered from another sprite. Initialisation
 * starts from the shape's own texture, stores both sources and attaches a program state;
 * needsLayout then swaps that texture for a fresh render of the shape. Nothing here watches the
 * shape, so whoever moves it must call needsLayout afterwards.
 */
#include "widgets/mask_sprite.h"

#include <new>

#include "engine/render/program.h"
#include "engine/render/render_texture.h"

namespace {
constexpr const char kMaskUniform[] = "mask_texture";
}  // namespace

MaskSprite* MaskSprite::create(engine::Sprite* textureSource, engine::Sprite* shape) {
    auto* sprite = new (std::nothrow) MaskSprite();
    if (sprite && sprite->initWithMaskSprite(textureSource, shape)) {
        return static_cast<MaskSprite*>(sprite->autorelease());
    }
    delete sprite;
    return nullptr;
}

MaskSprite::~MaskSprite() = default;  // the references go with their holders

engine::Sprite* MaskSprite::getSprite() { return sprite.get(); }
void MaskSprite::setSprite(engine::Sprite* shape) { sprite.reset(shape); }

engine::Texture2D* MaskSprite::getMaskTexture() { return maskTexture.get(); }

void MaskSprite::setMaskTexture(engine::Texture2D* texture) {
    maskTexture.reset(texture);
    // Keep the program's colours in step with the texture held.
    if (engine::ProgramState* state = getProgramState()) state->setTexture(kMaskUniform, texture);
}

bool MaskSprite::initWithMaskSprite(engine::Sprite* textureSource, engine::Sprite* shape) {
    // The checks run in this order so that initWithTexture gets a texture that exists.
    if (!shape || !shape->getTexture() || !initWithTexture(shape->getTexture())) return false;
    setSprite(shape);
    // A null source is accepted: creation still succeeds, but needsLayout returns early and the
    // sprite keeps the shape's own texture.
    setMaskTexture(textureSource ? textureSource->getTexture() : nullptr);

    engine::Program* program = engine::ProgramCache::getInstance()->getProgram(
        engine::ProgramCache::kAlphaMaskVertex, engine::ProgramCache::kAlphaMaskFragment);
    // A state of our own: the cached one is shared by every user of the program.
    if (engine::ProgramState* state = engine::ProgramState::create(program)) {
        // Set again because setMaskTexture ran before this state was attached and could not reach
        // it.
        state->setTexture(kMaskUniform, maskTexture.get());
        setProgramState(state);
    }
    needsLayout();
    return true;
}

void MaskSprite::needsLayout() {
    if (!sprite || !maskTexture) return;
    sprite->setFlippedY(true);
    const engine::Size size = maskTexture->getContentSize();
    // The casts drop fractions: 200.5 by 100 gives a picture of 200 by 100, and the rectangle
    // below uses the same whole numbers.
    const int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
    engine::RenderTexture* target = engine::RenderTexture::create(width, height);
    if (!target) return;
    target->begin();
    target->visitNode(sprite.get());
    target->end();
    setTexture(target->getTexture());
    const engine::Rect full(0, 0, static_cast<float>(width), static_cast<float>(height));
    // The rectangle may still be that of the shape's texture, whose size can differ from the new
    // picture's. Once it fits, later renders of the same size leave it alone.
    const engine::Rect shown = getTextureRect();
    if (shown.size.width != full.size.width || shown.size.height != full.size.height ||
        shown.origin.x != 0 || shown.origin.y != 0) {
        setTextureRect(full);
    }
}

void MaskSprite::changeObject(engine::Sprite* shape) {
    setSprite(shape);
    needsLayout();
}
