#pragma once
// The software rasteriser. A Renderer draws into a Framebuffer through a
// view transform that maps world points (design units, y up) to target
// pixels. Nodes draw themselves from Node::draw with the world transform the
// tree walk hands them (Node::visit).
//
// Conventions:
//   - Colours given to the renderer are straight (not premultiplied), their
//     alpha is the opacity; textures and the target are premultiplied.
//   - Blending: dst = src + dst x (1 - src alpha).
//   - A pixel is covered when its centre lies inside the shape (left and
//     bottom edges in, right and top edges out in the quad's own space), so
//     quads that share an edge never cover a pixel twice.
//   - Sampling is nearest-texel.
//   - Clips are rectangles in target pixels; nested clips intersect.
//
// Typical widget use:
//   void ScrollView::visit(Renderer& r, const AffineTransform& parent) {
//       AffineTransform world = parent * getNodeToParentTransform();
//       r.pushClip(world, Rect(0, 0, viewSize.width, viewSize.height));
//       Node::visit(r, parent);
//       r.popClip();
//   }
//   void ProgressTimer::draw(Renderer& r, const AffineTransform& world) {
//       r.drawSprite(*sprite_, world, Rect(0, 0, percentage / 100, 1));  // a bar from the left
//   }
#include <memory>
#include <optional>
#include <vector>

#include "engine/base/geometry.h"
#include "engine/base/ref.h"
#include "engine/base/ref_ptr.h"
#include "engine/core/gl_view.h"
#include "engine/render/framebuffer.h"

namespace engine {

class Node;
class Sprite;
class Texture2D;
class ProgramState;

// A rectangle of target pixels, half-open: [x0, x1) x [y0, y1).
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool isEmpty() const { return x1 <= x0 || y1 <= y0; }
    PixelRect intersect(const PixelRect& o) const;
    constexpr bool operator==(const PixelRect&) const = default;
};

// A textured parallelogram. Corners in world space: bottom-left, bottom-right
// and top-left (the fourth is br + tl - bl). Texture coordinates at the same
// corners, normalised (0..1, v = 0 at the texture's row 0); they vary
// linearly over the quad.
struct TexturedQuad {
    Vec2 bl, br, tl;
    Vec2 uvBL, uvBR, uvTL;
};

// How a texture area is laid onto a rectangle (see Renderer::drawTexture).
struct TextureDraw {
    const Texture2D* texture = nullptr;
    Rect textureRect;       // in texture pixels from row 0; empty: the whole texture
    bool rotated = false;   // the area holds the picture turned 90 degrees clockwise;
                            // textureRect.size is the picture as shown (w x h)
    bool flippedX = false;  // mirror the picture left-right within the rectangle
    bool flippedY = false;  // mirror it top-bottom
    // The part of the rectangle to draw, as fractions (0..1, y up) of its
    // width and height; the texture area is cut the same way (progress bars).
    Rect part{0, 0, 1, 1};
    Color4B color{255, 255, 255, 255};  // colour and opacity (straight)
    const ProgramState* programState = nullptr;  // null: the default program
};

class Renderer {
public:
    // Draws into `target` (kept by reference; it must outlive the renderer).
    Renderer(Framebuffer& target, const AffineTransform& view);

    // The window's view: the design area onto a frame of `frameSize` pixels,
    // design y up onto rows counted from the top. SHOW_ALL centres the
    // design area with a uniform scale.
    static AffineTransform windowView(const Size& frameSize, const Size& designSize, ResolutionPolicy policy);
    // The running director's window view (its GL view's frame and design
    // sizes; 960 x 640 design = frame without a view).
    static AffineTransform directorWindowView();
    static Size directorFrameSize();

    Framebuffer& getTarget() { return target_; }
    const Framebuffer& getTarget() const { return target_; }
    const AffineTransform& getViewTransform() const { return view_; }
    void setViewTransform(const AffineTransform& view) { view_ = view; }

    // Fills the whole target (ignoring clips) with a straight colour; on
    // the band threads.
    void clear(const Color4B& color);
    // Walks a tree: root->visit(*this, parentTransform). The walk only
    // lists what to draw (what draws into caches or other targets, such as
    // glyphs or render textures, happens during it, on this thread); the
    // list is then drawn in bands of rows on the band threads, each band
    // with its own clip. The pixels are the same for any thread count.
    // Programs' functions may run on several threads at once. Trees are
    // rendered from one thread at a time (the main thread).
    void render(Node* root, const AffineTransform& parentTransform = AffineTransform());

    // Threads that draw a rendered tree's bands, this one included (1: all
    // on the calling thread). Kept for every renderer; the default is the
    // processor's hardware threads, at most kMaxDefaultThreads.
    static constexpr int kMaxDefaultThreads = 8;
    static void setThreadCount(int threads);
    static int getThreadCount();

    // --- drawing. `transform` is the node's world transform (what draw()
    // receives); rectangles are in the node's own space.
    void fillRect(const AffineTransform& transform, const Rect& rect, const Color4B& color);
    // A texture area onto `rect`.
    void drawTexture(const AffineTransform& transform, const Rect& rect, const TextureDraw& draw);
    // A sprite's picture as it shows it (texture area, rotation, trimming
    // offset, flips, colour, displayed opacity, program state) under
    // `transform`, which need not be the sprite's own (a progress timer
    // draws its sprite with its own). `part` as in TextureDraw; `color`
    // replaces the sprite's colour and displayed opacity. A sprite without
    // a texture fills its content rectangle with its colour.
    void drawSprite(const Sprite& sprite, const AffineTransform& transform, const Rect& part = Rect(0, 0, 1, 1),
                    std::optional<Color4B> color = std::nullopt);
    // The most general form: a parallelogram in world space.
    void drawQuad(const TexturedQuad& quad, const Texture2D* texture, const Color4B& color,
                  const ProgramState* programState = nullptr);

    // --- clipping
    // Only pixels inside the world rectangle (its bounding box in pixels,
    // rounded to whole pixels) are drawn until the matching popClip.
    void pushClip(const Rect& worldRect);
    // A rectangle of a node's space under its world transform.
    void pushClip(const AffineTransform& transform, const Rect& rect);
    // An extra popClip does nothing.
    void popClip();
    size_t getClipDepth() const { return clips_.size(); }
    // The pixels that may be drawn now (the whole target without clips).
    PixelRect getClip() const;

    // --- reading back
    // The target pixel under a world point (premultiplied); transparent
    // black outside the target.
    Color4B readPixel(const Vec2& worldPoint) const;
    // Pixels written since the renderer was made (blended or copied).
    uint64_t getPixelsDrawn() const { return pixelsDrawn_; }

private:
    struct Parallelogram {  // in target pixels
        Vec2 origin, edgeS, edgeT;
    };
    // A draw listed during a walk; holds what it reads until the list is drawn.
    struct Command {
        Parallelogram shape;
        RefPtr<Ref> texture, programState;  // a Texture2D, a ProgramState
        const Texture2D* texturePointer = nullptr;
        const ProgramState* statePointer = nullptr;
        Vec2 uv0, uvS, uvT;
        Color4B color;  // premultiplied for a fill, straight for a textured draw
        enum class Kind { Fill, Texture, Clear } kind = Kind::Texture;
        PixelRect clip;
    };
    void drawList();
    void clearRows(uint32_t premultiplied, int y0, int y1);
    void runCommand(const Command& c);
    void fillParallelogram(const Parallelogram& p, const Color4B& premultiplied);
    void texParallelogram(const Parallelogram& p, const Texture2D* texture, Vec2 uv0, Vec2 uvS, Vec2 uvT,
                          const Color4B& color, const ProgramState* state);
    bool rowSpan(const Parallelogram& p, const float inv[4], float yc, int& xs, int& xe) const;
    uint32_t* pixelRow(int y) { return reinterpret_cast<uint32_t*>(target_.row(y)); }

    Framebuffer& target_;
    AffineTransform view_;
    std::vector<PixelRect> clips_;
    uint64_t pixelsDrawn_ = 0;
    int walkDepth_ = 0;  // render() calls under way; draws are listed while above 0
    std::vector<Command> list_;
};

}  // namespace engine
