#pragma once
// Pictures of what the director shows, for people and tests to look at: the
// current frame, or one node's tree, drawn by the software renderer and
// written as PNG files.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/framebuffer.h"

namespace engine {

class Node;

// The running scene drawn over opaque black into a frame of the window's
// pixel size (Renderer::directorFrameSize). Black when nothing runs.
Framebuffer renderFrame();
// A node's tree where it would appear in the window (its parents'
// transforms applied, not their drawing), over transparent black, in a frame
// of the window's pixel size. Transparent for a null node.
Framebuffer renderNode(Node* node);

// False when the file cannot be written (the old file is then kept).
bool saveFrameAsPNG(const std::string& path);
bool saveNodeAsPNG(Node* node, const std::string& path);

// Premultiplied RGBA8 pixels as a PNG with straight alpha; `rowsFromBottom`
// when row 0 is the bottom of the picture. False for a size that does not
// match the pixels or a file that cannot be written.
bool writePNG(const std::vector<uint8_t>& pixels, int width, int height, const std::string& path,
              bool rowsFromBottom = false);
bool writePNG(const Framebuffer& frame, const std::string& path);

}  // namespace engine
