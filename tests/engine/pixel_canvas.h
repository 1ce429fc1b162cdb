#pragma once
// A frame of width x height pixels showing a design area of the same size,
// for tests that check drawn pixels: design point (x, y) is the pixel x
// columns from the left and y rows from the bottom.
#include <string>

#include "engine/core/director.h"
#include "engine/core/gl_view.h"
#include "engine/render/framebuffer.h"
#include "engine/render/renderer.h"

namespace engine::test {

struct PixelCanvas {
    PixelCanvas(int width, int height)
        : frame(width, height),
          renderer(frame, Renderer::windowView(Size(static_cast<float>(width), static_cast<float>(height)),
                                               Size(static_cast<float>(width), static_cast<float>(height)),
                                               ResolutionPolicy::EXACT_FIT)) {}
    PixelCanvas(const PixelCanvas&) = delete;
    PixelCanvas& operator=(const PixelCanvas&) = delete;

    // Gives the director a window of the canvas's size, so that what sizes
    // itself by the window (scenes, layers, a fade's cover) fits the canvas.
    void becomeTheWindow(const std::string& name) const {
        GLView* view = GLView::create(name);
        view->setFrameSize(static_cast<float>(frame.getWidth()), static_cast<float>(frame.getHeight()));
        Director::getInstance()->setOpenGLView(view);
    }
    // Draws a tree over `background`.
    void draw(Node* root, const Color4B& background = {0, 0, 0, 255}) {
        renderer.clear(background);
        renderer.render(root);
    }
    // The pixel at design point (x, y) (its lower-left corner).
    Color4B at(int x, int y) const { return renderer.readPixel(Vec2(x + 0.5f, y + 0.5f)); }

    Framebuffer frame;
    Renderer renderer;
};

}  // namespace engine::test
