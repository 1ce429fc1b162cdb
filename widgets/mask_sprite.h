#pragma once
// A sprite that shows one texture through the shape of another sprite: the
// shape is rendered into an off-screen picture, which becomes this sprite's
// own texture, and the alpha-mask program draws the colours of `maskTexture`
// where that picture's red channel is non-zero (its opacity scaled by the
// red). Moving the shape and calling needsLayout moves the window.
//
// Each mask sprite has its own program state, so that two of them alive at
// once keep their own "mask_texture". Main thread only.
#include "engine/base/ref_ptr.h"
#include "engine/scene/sprite.h"
#include "engine/textures/texture2d.h"

class MaskSprite : public engine::Sprite {
public:
    // Autoreleased; null when the shape is missing or has no texture.
    static MaskSprite* create(engine::Sprite* textureSource, engine::Sprite* shape);
    ~MaskSprite() override;

    const char* kindName() const override { return "MaskSprite"; }

    // The shape that is rendered (one reference held).
    virtual engine::Sprite* getSprite();
    virtual void setSprite(engine::Sprite* shape);
    // The texture that supplies the colours (one reference held).
    virtual engine::Texture2D* getMaskTexture();
    virtual void setMaskTexture(engine::Texture2D* texture);

    // Takes the shape's texture, the source's texture as the colours, and
    // renders the shape once.
    bool initWithMaskSprite(engine::Sprite* textureSource, engine::Sprite* shape);
    // Renders the shape again, flipped so that it comes out upright, into a
    // new picture the size of the mask texture, and shows it. Nothing happens
    // without a shape or a mask texture.
    void needsLayout();
    // Another shape, rendered at once.
    void changeObject(engine::Sprite* shape);

private:
    MaskSprite() = default;

    engine::RefPtr<engine::Sprite> sprite;
    engine::RefPtr<engine::Texture2D> maskTexture;
};
