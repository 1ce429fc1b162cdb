/*
 * Keeps an off-screen picture in a texture and lets node trees be drawn over it. begin() copies
 * the texture's pixels into framebuffer_ and makes a Renderer on that copy; visitNode() and
 * clear() then work through it, and end() swaps the finished pixels back into the texture. A
 * non-null renderer_ is what marks drawing as under way, and begin, clear, visitNode, end and
 * saveToPNG each test it.
 */
#include "engine/render/render_texture.h"

#include <cmath>
#include <cstdio>

#include "engine/render/screenshot.h"
#include "engine/textures/image.h"

namespace engine {

RenderTexture::RenderTexture() = default;
RenderTexture::~RenderTexture() = default;

RenderTexture* RenderTexture::create(int width, int height) {
    auto* rt = new (std::nothrow) RenderTexture();
    if (rt && rt->initWithSize(width, height)) return static_cast<RenderTexture*>(rt->autorelease());
    delete rt;
    return nullptr;
}

bool RenderTexture::initWithSize(int width, int height) {
    float scale = contentScaleFactor();
    // Rounds to whole pixels, halves away from zero: 15 points at a scale of 1.5 give 22.5, so 23
    // pixels.
    long pw = std::lround(width * scale), ph = std::lround(height * scale);
    if (width <= 0 || height <= 0 || pw < 1 || ph < 1 || pw > Image::kMaxSide || ph > Image::kMaxSide) return false;
    auto* texture = new (std::nothrow) Texture2D();
    if (!texture) return false;
    texture_ = texture;
    // texture_ holds its own reference by now, so the one from new is given back.
    texture->release();
    if (!texture_->initWithSize(static_cast<int>(pw), static_cast<int>(ph))) return false;
    framebufferWidth_ = static_cast<int>(pw);
    framebufferHeight_ = static_cast<int>(ph);
    Sprite* sprite = Sprite::createWithTexture(texture_.get());
    if (!sprite) return false;
    sprite_ = sprite;
    sprite_->setAnchorPoint({0, 0});
    sprite_->setPosition(0, 0);
    sprite_->setFlippedY(true);
    addChild(sprite_.get());
    setContentSize(Size(static_cast<float>(width), static_cast<float>(height)));
    return true;
}

std::string RenderTexture::describeExtra() const {
    char buf[48];
    std::snprintf(buf, sizeof buf, "pixels=%dx%d", framebufferWidth_, framebufferHeight_);
    return buf;
}

void RenderTexture::begin() {
    if (renderer_ || !texture_) return;
    // Drawing goes to a copy, so the texture stays whole (and readable)
    // until end().
    framebuffer_.resize(framebufferWidth_, framebufferHeight_);
    framebuffer_.getMutablePixels() = texture_->getPixels();
    // Taken from the rounded pixel size, not the scale factor, so the content fills the picture
    // exactly: 23 pixels over 15 points is about 1.533.
    float s = static_cast<float>(framebufferWidth_) / std::max(1.0f, getContentSize().width);
    float t = static_cast<float>(framebufferHeight_) / std::max(1.0f, getContentSize().height);
    // y up: row 0 is the bottom of the picture.
    renderer_ = std::make_unique<Renderer>(framebuffer_, AffineTransform{s, 0, 0, t, 0, 0});
}

void RenderTexture::beginWithClear(const Color4B& color) {
    begin();
    clear(color);
}

void RenderTexture::clear(const Color4B& color) {
    if (renderer_)
        renderer_->clear(color);
    else if (texture_) {
        // Not drawing: the texture's own premultiplied pixels are overwritten directly.
        Color4B c = premultiply(color);
        auto& px = texture_->getMutablePixels();
        for (size_t i = 0; i + 3 < px.size(); i += 4) {
            px[i] = c.r; px[i + 1] = c.g; px[i + 2] = c.b; px[i + 3] = c.a;
        }
    }
}

bool RenderTexture::visitNode(Node* node) {
    if (!renderer_ || !node) return false;
    node->visit(*renderer_, AffineTransform());
    return true;
}

void RenderTexture::end() {
    if (!renderer_) return;
    // The renderer refers to framebuffer_, so it goes before the pixels are swapped out and the
    // framebuffer is replaced.
    renderer_.reset();
    texture_->getMutablePixels().swap(framebuffer_.getMutablePixels());
    framebuffer_ = Framebuffer();
}

bool RenderTexture::saveToPNG(const std::string& path) const {
    // Refused while drawing, because the texture still holds the picture from before begin().
    if (!texture_ || isDrawing()) return false;
    return writePNG(texture_->getPixels(), framebufferWidth_, framebufferHeight_, path, true);
}

}  // namespace engine
