#pragma once
// Screenshot tests keep the frames they check only when TP_SCREENSHOT_DIR
// names a folder (made when missing), so that a run never leaves pictures
// in the working folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/render/framebuffer.h"
#include "engine/render/screenshot.h"

namespace test_support {

inline bool keepingScreenshots() {
    const char* dir = std::getenv("TP_SCREENSHOT_DIR");
    return dir && *dir;
}

// Writes `frame` as "<TP_SCREENSHOT_DIR>/<name>.png" when that is set.
inline void keepScreenshot(const engine::Framebuffer& frame, const std::string& name) {
    if (!keepingScreenshots()) return;
    const std::string dir = std::getenv("TP_SCREENSHOT_DIR");
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    const std::string path = dir + "/" + name + ".png";
    EXPECT_TRUE(engine::writePNG(frame, path)) << path;
}

// The running scene, drawn only when it is kept.
inline void keepFrameScreenshot(const std::string& name) {
    if (keepingScreenshots()) keepScreenshot(engine::renderFrame(), name);
}

}  // namespace test_support
