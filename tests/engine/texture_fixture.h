#pragma once
// A running director whose resource root is a fresh temporary folder, with
// helpers that write pictures and sheets into it. The texture, sprite-frame,
// animation and font caches are emptied after each test.
#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/platform/file_utils.h"
#include "engine/textures/animation_cache.h"
#include "engine/textures/font.h"
#include "engine/textures/sprite_frame_cache.h"
#include "engine/textures/texture_cache.h"
#include "tests/engine/engine_fixture.h"

namespace engine::test {

class TextureTest : public EngineTest {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "textures-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern + "/";
        FileUtils::getInstance()->setResourceRoot(root);
        EngineTest::SetUp();
    }
    void TearDown() override {
        AnimationCache::destroyInstance();
        SpriteFrameCache::destroyInstance();
        TextureCache::destroyInstance();
        FontCache::destroyInstance();
        EngineTest::TearDown();
        FileUtils::getInstance()->resetForTests();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    // Makes the folders of a name under the root; gives its full path.
    std::string pathOf(const std::string& name) const {
        std::string path = root + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        return path;
    }
    void writeFile(const std::string& name, const std::string& bytes) const {
        std::ofstream(pathOf(name), std::ios::binary) << bytes;
    }
    // A PNG of straight (not premultiplied) RGBA pixels, rows top to bottom.
    void writePng(const std::string& name, int w, int h, const std::vector<uint8_t>& rgba) const {
        ASSERT_EQ(rgba.size(), static_cast<size_t>(w * h * 4));
        ASSERT_NE(stbi_write_png(pathOf(name).c_str(), w, h, 4, rgba.data(), w * 4), 0);
    }
    // A PNG of one opaque colour.
    void writePng(const std::string& name, int w, int h, uint8_t r = 200, uint8_t g = 100, uint8_t b = 50) const {
        std::vector<uint8_t> rgba;
        for (int i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {r, g, b, 255});
        writePng(name, w, h, rgba);
    }

    std::string root;
};

}  // namespace engine::test
