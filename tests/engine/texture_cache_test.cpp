/*
 * Checks how image files and raw pixels become textures and how the cache shares them. Tests write
 * pictures into the fixture's temporary root and ask the cache for them by name; the name is
 * resolved to a full path, which is the key, and a repeated request gives the same pointer.
 * Decoded images bring a key of their own instead. The cache is one shared instance, so the counts
 * and key lists rely on the fixture destroying it after each test. Bad input gives nullptr and
 * leaves no entry.
 */
#include <stb_image_write.h>

#include <string>
#include <vector>

#include "engine/core/director.h"
#include "engine/textures/image.h"
#include "engine/textures/texture_cache.h"
#include "tests/engine/texture_fixture.h"

namespace engine::test {
namespace {

using TextureCacheTest = TextureTest;

// The length is passed so that exactly these eight bytes are taken. They open a PNG file, so data
// starting with them looks right until a decoder reads on.
const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

TEST_F(TextureCacheTest, BytesThatDoNotDecodeGiveNoImageAndNoTexture) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"text", "hello, this is not a picture"},
        {"png signature only", kPngSignature},
        {"png signature and junk", kPngSignature + std::string(64, '\x07')},
        {"jpeg start and junk", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(32, 'x')},
    };
    auto* cache = TextureCache::getInstance();
    // Each case takes both routes into the cache: decoded from memory, then read from a file. The
    // empty case also writes its file, so a zero-length file is covered apart from a missing one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image image;
        EXPECT_FALSE(image.initWithImageData(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()));
        EXPECT_TRUE(image.isEmpty());
        // The image object exists but is empty after the failed decode, and a usable key must not
        // be enough to get it cached.
        EXPECT_EQ(cache->addImage(&image, "remote"), nullptr);
        writeFile("bad.png", c.bytes);
        EXPECT_EQ(cache->addImage("bad.png"), nullptr);
    }
    EXPECT_EQ(cache->addImage("missing.png"), nullptr);
    EXPECT_EQ(cache->addImage(""), nullptr);
    // Counted after all the failures, so an entry left behind by a refused picture would show up
    // here.
    EXPECT_EQ(cache->getTextureCount(), 0u);
}

TEST_F(TextureCacheTest, PixelsArePremultipliedOnLoad) {
    // Straight RGBA in the file: half-transparent, opaque, fully transparent.
    writePng("alpha.png", 3, 1, {200, 100, 50, 128, 10, 20, 30, 255, 255, 255, 255, 0});
    Texture2D* texture = TextureCache::getInstance()->addImage("alpha.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->hasPremultipliedAlpha());
    // Colours are scaled by alpha / 255: 200 * 128 / 255 is 100.4, stored as 100, while 100 and 50
    // become 50 and 25. Alpha itself is kept.
    EXPECT_EQ(texture->getPixel(0, 0), (Color4B{100, 50, 25, 128}));
    EXPECT_EQ(texture->getPixel(1, 0), (Color4B{10, 20, 30, 255}));
    EXPECT_EQ(texture->getPixel(2, 0), (Color4B{0, 0, 0, 0}));
}

TEST_F(TextureCacheTest, JpegDecodesOpaqueWithRowsTopToBottom) {
    // Top half white, bottom half black: the first row read must be the white one.
    std::vector<uint8_t> rgb;
    // JPEG codes blocks of 8 by 8 pixels, so the change at row 8 falls between two blocks and
    // neither mixes white with black.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) rgb.insert(rgb.end(), 3, y < 8 ? 255 : 0);
    ASSERT_NE(stbi_write_jpg(pathOf("photo.jpg").c_str(), 8, 16, 3, rgb.data(), 95), 0);
    Texture2D* texture = TextureCache::getInstance()->addImage("photo.jpg");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getPixelsWide(), 8);
    EXPECT_EQ(texture->getPixelsHigh(), 16);
    // JPEG is lossy, so shades are compared with bounds, on rows well inside each half.
    EXPECT_GT(texture->getPixel(4, 1).r, 240);
    EXPECT_LT(texture->getPixel(4, 14).r, 15);
    EXPECT_EQ(texture->getPixel(4, 14).a, 255);
}

TEST_F(TextureCacheTest, SameFileByNameOrPathIsOneCachedTexture) {
    writePng("ui/button.png", 4, 2);
    auto* cache = TextureCache::getInstance();
    Texture2D* first = cache->addImage("ui/button.png");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache->addImage("ui/button.png"), first);
    EXPECT_EQ(cache->addImage(root + "ui/button.png"), first);
    EXPECT_EQ(cache->getTextureForKey("ui/button.png"), first);
    EXPECT_EQ(cache->getTextureForKey(root + "ui/button.png"), first);
    EXPECT_EQ(first->getPath(), root + "ui/button.png");
    EXPECT_EQ(cache->getTextureCount(), 1u);

    // A file found through a search path is another texture, under its own full path.
    FileUtils::getInstance()->setSearchPaths({"small"});
    writePng("small/ui/button.png", 2, 1);
    // The request is the same as before, but the name now resolves to the file in the search path,
    // although the one directly under the root still exists. A cache keyed by the short name would
    // give back the first texture.
    Texture2D* small = cache->addImage("ui/button.png");
    ASSERT_NE(small, nullptr);
    EXPECT_NE(small, first);
    EXPECT_EQ(small->getPath(), root + "small/ui/button.png");
}

TEST_F(TextureCacheTest, ContentSizeIsPixelsOverTheContentScale) {
    writePng("pic.png", 4, 2);
    Texture2D* texture = TextureCache::getInstance()->addImage("pic.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getContentSizeInPixels(), Size(4, 2));
    EXPECT_EQ(texture->getContentSize(), Size(4, 2));
    // The texture is already loaded, so its size has to follow the factor at the time of the call:
    // 4 / 0.5 is 8 and 2 / 0.5 is 4.
    Director::getInstance()->setContentScaleFactor(0.5f);
    EXPECT_EQ(texture->getContentSize(), Size(8, 4));
}

TEST_F(TextureCacheTest, DecodedPicturesAreCachedUnderTheirKey) {
    writePng("a.png", 2, 2);
    writePng("b.png", 3, 3);
    RefPtr<Image> a(Image::createWithImageFile("a.png"));
    RefPtr<Image> b(Image::createWithImageFile("b.png"));
    ASSERT_TRUE(a && b);
    auto* cache = TextureCache::getInstance();
    // The test writes no file at this path: for a decoded image the key is just a label, which
    // also becomes the texture's path.
    const std::string key = "/data/cached_images/0cc175b9c0f1b6a8.png";
    Texture2D* texture = cache->addImage(a.get(), key);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getPath(), key);
    // The key is taken: another picture under it gives the cached texture.
    EXPECT_EQ(cache->addImage(b.get(), key), texture);
    EXPECT_EQ(texture->getPixelsWide(), 2);
    EXPECT_EQ(cache->getTextureForKey(key), texture);
    EXPECT_EQ(cache->addImage(b.get(), ""), nullptr);

    cache->removeTextureForKey(key);
    EXPECT_EQ(cache->getTextureForKey(key), nullptr);
    // Removal frees the key, so this time the 3 wide picture is taken. The old pointer is not used
    // again, since the cache has let go of its reference.
    EXPECT_EQ(cache->addImage(b.get(), key)->getPixelsWide(), 3);
}

TEST_F(TextureCacheTest, RemovalDropsOnlyWhatItNames) {
    for (const char* name : {"a.png", "b.png", "c.png"}) writePng(name, 1, 1);
    auto* cache = TextureCache::getInstance();
    RefPtr<Texture2D> held(cache->addImage("a.png"));
    Texture2D* b = cache->addImage("b.png");
    cache->addImage("c.png");

    cache->removeUnusedTextures();  // only a.png is held outside the cache
    EXPECT_EQ(cache->getKeys(), std::vector<std::string>{root + "a.png"});

    // The earlier b was dropped as unused, so its pointer is stale and the file has to be loaded
    // again.
    b = cache->addImage("b.png");
    cache->removeTexture(b);
    // The short name must be resolved here too, because the entry is stored under the full path.
    cache->removeTextureForKey("a.png");
    EXPECT_EQ(cache->getTextureCount(), 0u);
    EXPECT_EQ(held->getPixelsWide(), 1);  // still alive for its holder

    cache->addImage("c.png");
    cache->removeAllTextures();
    EXPECT_EQ(cache->getTextureCount(), 0u);
}

TEST_F(TextureCacheTest, AFailedFileLoadsOnceItIsThere) {
    auto* cache = TextureCache::getInstance();
    writeFile("later.png", "partial download");
    EXPECT_EQ(cache->addImage("later.png"), nullptr);
    writePng("later.png", 2, 2);
    // A cache that remembered the failure under this path would still give nullptr.
    EXPECT_NE(cache->addImage("later.png"), nullptr);
}

TEST_F(TextureCacheTest, PicturesWiderThanTheLimitAreRefused) {
    // The limit itself is allowed and one pixel more is not. A height of 1 keeps both pictures
    // small.
    writePng("wide.png", Image::kMaxSide + 1, 1);
    writePng("edge.png", Image::kMaxSide, 1);
    EXPECT_EQ(TextureCache::getInstance()->addImage("wide.png"), nullptr);
    EXPECT_NE(TextureCache::getInstance()->addImage("edge.png"), nullptr);
}

TEST_F(TextureCacheTest, RawPixelsMakeATexture) {
    Texture2D* texture = Texture2D::createWithData(std::vector<uint8_t>(2 * 3 * 4, 9), 2, 3);
    ASSERT_NE(texture, nullptr);
    // Raw bytes are kept as given: premultiplying would turn a colour of 9 at alpha 9 into 0.
    EXPECT_EQ(texture->getPixel(1, 2), (Color4B{9, 9, 9, 9}));
    EXPECT_EQ(texture->getPixel(2, 0), (Color4B{0, 0, 0, 0}));  // outside
    // 2 by 3 pixels need 24 bytes, so 5 are refused. In the next check the length does match 0 by
    // 0 pixels, yet an empty texture is refused as well.
    EXPECT_EQ(Texture2D::createWithData(std::vector<uint8_t>(5), 2, 3), nullptr);
    EXPECT_EQ(Texture2D::createWithData({}, 0, 0), nullptr);
}

}  // namespace
}  // namespace engine::test
