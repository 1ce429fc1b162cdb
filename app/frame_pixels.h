#pragma once
// The rendered frame in the pixel format of the host's window image.
#include <cstdint>

#include "engine/render/framebuffer.h"

// Writes width x height pixels as 0x00RRGGBB, rows from the top as the frame
// stores them. The frame's premultiplied colour is the picture over black,
// which is what an opaque window shows, so it is taken as it is.
void copyFrameAsRGB(const engine::Framebuffer& frame, uint32_t* out);
