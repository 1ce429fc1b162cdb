#pragma once
// The shared textures, by key: a file's full path, or the key given with a
// picture decoded from bytes (remote pictures). The cache holds one
// reference on each texture; the pointers it hands out are not retained for
// the caller. Main thread only.
#include <map>
#include <string>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/textures/texture2d.h"

namespace engine {

class Image;

class TextureCache {
public:
    static TextureCache* getInstance();
    // Drops every texture and the instance; for tests and shutdown.
    static void destroyInstance();

    // The texture of a file, by resource name or path (resolved with
    // FileUtils::fullPathForFilename), decoded on first use and cached under
    // the full path. Null when the file is missing or does not decode; a
    // failure is not remembered, so a file written later loads then.
    Texture2D* addImage(const std::string& nameOrPath);
    // The texture of an already decoded image, cached under `key`; when the
    // key is already cached, that texture. Null for a null or empty image
    // or an empty key.
    Texture2D* addImage(const Image* image, const std::string& key);

    // Looks the key up as given, then as a resource name resolved to its
    // full path. Null when not cached.
    Texture2D* getTextureForKey(const std::string& key) const;
    // The key a texture is cached under; "" when it is not in the cache.
    std::string getTextureKey(const Texture2D* texture) const;

    void removeTexture(Texture2D* texture);
    void removeTextureForKey(const std::string& key);
    // Drops the textures that nothing but the cache holds.
    void removeUnusedTextures();
    void removeAllTextures();

    size_t getTextureCount() const { return textures_.size(); }
    std::vector<std::string> getKeys() const;
    // One line per texture, "<key> <w>x<h> refs=<n>", sorted by key.
    std::string getCachedTextureInfo() const;

private:
    TextureCache() = default;
    std::map<std::string, RefPtr<Texture2D>>::const_iterator find(const std::string& key) const;

    std::map<std::string, RefPtr<Texture2D>> textures_;
};

}  // namespace engine
