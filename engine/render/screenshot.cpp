/*
 * Draws the running scene or one node's tree into an in-memory frame, then turns that frame into a
 * PNG file. Each save function chains the two halves: a render function returns a Framebuffer by
 * value, and writePNG passes its pixels through alpha conversion, encoding and one atomic file
 * write. No state is kept here between calls.
 */
#include "engine/render/screenshot.h"

#include <stb_image_write.h>

#include <cmath>

#include "engine/core/director.h"
#include "engine/platform/atomic_file.h"
#include "engine/render/renderer.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"

namespace engine {

namespace {

Framebuffer windowFrame() {
    Size size = Renderer::directorFrameSize();
    return Framebuffer(static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height)));
}

// The context is the vector that writePNG hands to the encoder; appending works whether the output
// arrives in one piece or several.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

Framebuffer renderFrame() {
    Framebuffer frame = windowFrame();
    Renderer renderer(frame, Renderer::directorWindowView());
    renderer.clear({0, 0, 0, 255});
    renderer.render(Director::getInstance()->getRunningScene());
    return frame;
}

Framebuffer renderNode(Node* node) {
    Framebuffer frame = windowFrame();
    if (!node) return frame;
    Renderer renderer(frame, Renderer::directorWindowView());
    Node* parent = node->getParent();
    // Only the parent's world transform is passed, because Node::visit multiplies in the node's
    // own.
    renderer.render(node, parent ? parent->getNodeToWorldTransform() : AffineTransform());
    return frame;
}

bool writePNG(const std::vector<uint8_t>& pixels, int width, int height, const std::string& path,
              bool rowsFromBottom) {
    // The cast widens the product before it is formed, so a large picture does not overflow int. A
    // 2 by 3 picture needs exactly 24 bytes.
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * height * 4) return false;
    // PNG keeps straight alpha.
    std::vector<uint8_t> straight(pixels.size());
    size_t rowBytes = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        // Only the source row is flipped: with height 3 and rowsFromBottom, output row 0 reads
        // source row 2.
        const uint8_t* src = pixels.data() + static_cast<size_t>(rowsFromBottom ? height - 1 - y : y) * rowBytes;
        uint8_t* dst = straight.data() + static_cast<size_t>(y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            Color4B c = unpremultiply({src[x * 4], src[x * 4 + 1], src[x * 4 + 2], src[x * 4 + 3]});
            dst[x * 4] = c.r; dst[x * 4 + 1] = c.g; dst[x * 4 + 2] = c.b; dst[x * 4 + 3] = c.a;
        }
    }
    std::vector<uint8_t> png;
    if (!stbi_write_png_to_func(appendBytes, &png, width, height, 4, straight.data(), static_cast<int>(rowBytes)))
        return false;
    // The PNG is complete in memory by now, so a failed encoding never touches the old file.
    return writeFileAtomically(path, png.data(), png.size());
}

bool writePNG(const Framebuffer& frame, const std::string& path) {
    return writePNG(frame.getPixels(), frame.getWidth(), frame.getHeight(), path, false);
}

bool saveFrameAsPNG(const std::string& path) { return writePNG(renderFrame(), path); }

bool saveNodeAsPNG(Node* node, const std::string& path) { return writePNG(renderNode(node), path); }

}  // namespace engine
