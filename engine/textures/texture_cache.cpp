/*
 * Loads each picture once and shares the texture by key. Files are keyed by resolved full path,
 * images handed over directly by the caller's key, and both kinds live in textures_. The map holds
 * one reference per texture and the returned pointers carry none, so callers who keep a texture
 * must retain it. Removing an entry gives up the cache's reference and leaves other holders
 * unaffected.
 */
#include "engine/textures/texture_cache.h"

#include "engine/platform/file_utils.h"
#include "engine/textures/image.h"

namespace engine {

namespace {
TextureCache* g_instance = nullptr;
}

TextureCache* TextureCache::getInstance() {
    if (!g_instance) g_instance = new TextureCache();
    return g_instance;
}

void TextureCache::destroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

Texture2D* TextureCache::addImage(const std::string& nameOrPath) {
    if (nameOrPath.empty()) return nullptr;
    std::string full = FileUtils::getInstance()->fullPathForFilename(nameOrPath);
    if (full.empty()) return nullptr;
    // Looked up by full path, so different names for one file share a texture.
    if (auto it = textures_.find(full); it != textures_.end()) return it->second.get();

    Image image;
    if (!image.initWithImageFile(full)) return nullptr;
    RefPtr<Texture2D> texture(new Texture2D());
    texture->release();  // RefPtr holds the only reference now
    // On failure the RefPtr frees the texture, and nothing has been cached yet.
    if (!texture->initWithImage(&image)) return nullptr;
    texture->setPath(full);
    textures_[full] = texture;
    return texture.get();
}

Texture2D* TextureCache::addImage(const Image* image, const std::string& key) {
    if (key.empty()) return nullptr;
    // An existing key wins: the image passed in is ignored, even if it is null or differs from the
    // cached one.
    if (auto it = textures_.find(key); it != textures_.end()) return it->second.get();
    if (!image || image->isEmpty()) return nullptr;
    RefPtr<Texture2D> texture(new Texture2D());
    // Creation counts one reference and the RefPtr a second; dropping the first leaves the map as
    // sole holder after return, which removeUnusedTextures depends on.
    texture->release();
    if (!texture->initWithImage(image)) return nullptr;
    texture->setPath(key);
    textures_[key] = texture;
    return texture.get();
}

// Tries the key as given, which finds caller-chosen keys and full paths, then resolves it as a
// file name. An empty key stops at the first lookup, since addImage stores none.
std::map<std::string, RefPtr<Texture2D>>::const_iterator TextureCache::find(const std::string& key) const {
    auto it = textures_.find(key);
    if (it != textures_.end() || key.empty()) return it;
    std::string full = FileUtils::getInstance()->fullPathForFilename(key);
    return full.empty() ? textures_.end() : textures_.find(full);
}

Texture2D* TextureCache::getTextureForKey(const std::string& key) const {
    auto it = find(key);
    return it == textures_.end() ? nullptr : it->second.get();
}

std::string TextureCache::getTextureKey(const Texture2D* texture) const {
    for (const auto& [key, t] : textures_)
        if (t.get() == texture) return key;
    return {};
}

void TextureCache::removeTexture(Texture2D* texture) {
    for (auto it = textures_.begin(); it != textures_.end(); ++it) {
        if (it->second.get() == texture) {
            textures_.erase(it);
            // Both addImage overloads make a new texture per key, so there is no second entry to
            // look for; the erased iterator could not be advanced anyway.
            return;
        }
    }
}

void TextureCache::removeTextureForKey(const std::string& key) {
    auto it = find(key);
    if (it != textures_.end()) textures_.erase(it);
}

void TextureCache::removeUnusedTextures() {
    for (auto it = textures_.begin(); it != textures_.end();) {
        // A count of 1 is the map's own reference, so nobody else has retained the texture.
        if (it->second->getReferenceCount() == 1) {
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::removeAllTextures() {
    // Clear through a copy so that a destructor reaching the cache sees it in a sane state.
    auto old = std::move(textures_);
    // A moved-from map is valid but not guaranteed empty, hence the explicit clear before old
    // releases the textures at the end of the function.
    textures_.clear();
}

std::vector<std::string> TextureCache::getKeys() const {
    std::vector<std::string> keys;
    keys.reserve(textures_.size());
    for (const auto& entry : textures_) keys.push_back(entry.first);
    return keys;
}

std::string TextureCache::getCachedTextureInfo() const {
    std::string out;
    for (const auto& [key, t] : textures_) {
        // One line per texture in key order, such as "ui/a.png 64x32 refs=1"; the count includes
        // the cache's own reference.
        out += key + " " + std::to_string(t->getPixelsWide()) + "x" + std::to_string(t->getPixelsHigh()) +
               " refs=" + std::to_string(t->getReferenceCount()) + "\n";
    }
    return out;
}

}  // namespace engine
