#pragma once
// A node that owns an off-screen picture: begin(), visit trees into it,
// end(), and the result is a texture a sprite can show.
//
// Orientation: the texture's row 0 is the BOTTOM of the rendered area
// (ordinary textures keep the top of the picture in row 0). A sprite showing
// the texture as it is therefore shows the drawing upside down; the render
// texture's own sprite (getSprite) is flipped vertically to show it upright,
// and a tree drawn flipped into it comes out upright on a plain sprite.
//
// Sizes are in points; the picture has points x the content scale factor
// pixels. The picture starts transparent and keeps what was drawn across
// begin/end pairs until it is cleared.
#include <memory>
#include <string>

#include "engine/base/ref_ptr.h"
#include "engine/render/framebuffer.h"
#include "engine/render/renderer.h"
#include "engine/scene/node.h"
#include "engine/scene/sprite.h"
#include "engine/textures/texture2d.h"

namespace engine {

class RenderTexture : public Node {
public:
    RenderTexture();
    ~RenderTexture() override;

    // Autoreleased; null when a side is under one pixel or too large
    // (Image::kMaxSide).
    static RenderTexture* create(int width, int height);
    virtual bool initWithSize(int width, int height);
    const char* kindName() const override { return "RenderTexture"; }
    std::string describeExtra() const override;

    // Starts drawing into the picture; a second begin() while drawing does
    // nothing.
    void begin();
    void beginWithClear(const Color4B& color);
    // Fills the picture with a straight colour, while drawing or not.
    void clear(const Color4B& color);
    // Draws a tree into the picture; the node's position is in this
    // picture's space (points, origin at the bottom-left). False (nothing
    // drawn) outside begin/end or for a null node.
    bool visitNode(Node* node);
    // The renderer drawing into the picture between begin and end; null
    // otherwise. For drawing with an explicit parent transform.
    Renderer* getRenderer() const { return renderer_.get(); }
    bool isDrawing() const { return renderer_ != nullptr; }
    // Ends drawing; the texture then holds the picture. Nothing happens
    // without a begin.
    void end();

    Texture2D* getTexture() const { return texture_.get(); }
    // A child sprite of the texture, flipped vertically so that it shows
    // the picture upright; anchored at its lower-left corner at (0, 0).
    Sprite* getSprite() const { return sprite_.get(); }
    int getPixelsWide() const { return framebufferWidth_; }
    int getPixelsHigh() const { return framebufferHeight_; }

    // The picture as a PNG, upright; false when it cannot be written.
    bool saveToPNG(const std::string& path) const;

private:
    RefPtr<Texture2D> texture_;
    RefPtr<Sprite> sprite_;
    Framebuffer framebuffer_;  // the picture being drawn, between begin and end
    std::unique_ptr<Renderer> renderer_;
    int framebufferWidth_ = 0, framebufferHeight_ = 0;
};

}  // namespace engine
