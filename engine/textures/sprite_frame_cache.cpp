/*
 * Keeps named frames in step with the sheets that brought them. loadSheet resolves and reads a
 * property list, picks its texture and passes both to addSpriteFramesWithDictionary, which turns
 * each entry into a frame and registers it under its name and aliases. Three maps must agree:
 * frames_ holds the frames, owner_ says which sheet a name belongs to, and sheets_ lists the names
 * each sheet still owns. Names change hands through forget, which is why a sheet can be unloaded
 * without taking frames that were replaced later.
 */
#include "engine/textures/sprite_frame_cache.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "engine/platform/file_utils.h"
#include "engine/platform/property_list.h"
#include "engine/textures/texture_cache.h"

namespace engine {

namespace {

// Created by the first getInstance and again by the first one after destroyInstance; pointers
// obtained before a destroy are then dangling.
SpriteFrameCache* g_instance = nullptr;

// The numbers of a sheet value such as "{{1,2},{3,4}}" or "{5,-6.5}": exactly
// `count` of them, or false.
bool parseNumbers(const std::string& text, float* out, size_t count) {
    size_t found = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        char c = *p;
        // Braces, commas and blanks are all plain separators, so nesting is not checked:
        // "{{1,2},{3,4}}" and "1 2 3 4" both give 1, 2, 3, 4.
        if (c == '{' || c == '}' || c == ',' || c == ' ' || c == '\t') {
            ++p;
            continue;
        }
        // Tested before anything is written, so a surplus number fails instead of running past the
        // caller's array.
        if (found == count) return false;
        if (c == '+') ++p;  // from_chars takes no plus sign
        float value = 0;
        auto [next, ec] = std::from_chars(p, end, value);
        // Text that is no number, or one out of float's range, rejects the whole value. Entries of
        // out may already be filled by then, so callers use them only after true.
        if (ec != std::errc() || next == p) return false;
        out[found++] = value;
        p = next;
    }
    // Catches too few numbers: "{5}" with a count of 2 ends with found at 1 and fails.
    return found == count;
}

bool parseRect(const GenericValue& v, Rect& out) {
    float n[4];
    if (!parseNumbers(v.asString(), n, 4)) return false;
    out = Rect(n[0], n[1], n[2], n[3]);
    return true;
}

bool parsePoint(const GenericValue& v, Vec2& out) {
    float n[2];
    if (!parseNumbers(v.asString(), n, 2)) return false;
    out = Vec2(n[0], n[1]);
    return true;
}

bool parseSize(const GenericValue& v, Size& out) {
    Vec2 p;
    if (!parsePoint(v, p)) return false;
    out = Size(p.x, p.y);
    return true;
}

const GenericValue& member(const ValueDict& dict, const char* key) {
    // Static, because a reference to it is returned and must outlive the call. Callers can then
    // convert a missing key's value without a test of their own.
    static const GenericValue none;
    auto it = dict.find(key);
    return it == dict.end() ? none : it->second;
}

struct FrameValues {
    Rect rect;
    bool rotated = false;
    Vec2 offset;
    Size sourceSize;
    std::vector<std::string> aliases;
};

// Fills f from one frame dictionary by the sheet's format. On false f may be half filled, so the
// caller drops the whole frame.
bool readFrame(const ValueDict& d, int format, FrameValues& f) {
    switch (format) {
        case 0: {
            f.rect = Rect(member(d, "x").asFloat(), member(d, "y").asFloat(), member(d, "width").asFloat(),
                          member(d, "height").asFloat());
            f.offset = Vec2(member(d, "offsetX").asFloat(), member(d, "offsetY").asFloat());
            f.sourceSize = Size(member(d, "originalWidth").asFloat(), member(d, "originalHeight").asFloat());
            break;
        }
        case 1:
        case 2:
            if (!parseRect(member(d, "frame"), f.rect) || !parsePoint(member(d, "offset"), f.offset) ||
                !parseSize(member(d, "sourceSize"), f.sourceSize))
                return false;
            // Format 1 has no rotation, so a "rotated" key in such a sheet is ignored.
            f.rotated = format == 2 && member(d, "rotated").asBool();
            break;
        case 3:
            if (!parseRect(member(d, "textureRect"), f.rect) || !parsePoint(member(d, "spriteOffset"), f.offset) ||
                !parseSize(member(d, "spriteSourceSize"), f.sourceSize))
                return false;
            f.rotated = member(d, "textureRotated").asBool();
            for (const GenericValue& alias : member(d, "aliases").asValueList())
                if (!alias.asString().empty()) f.aliases.push_back(alias.asString());
            break;
        default:
            return false;
    }
    // Checked for every format: an area without width or height, or one starting left of or above
    // the texture, is refused. The far edges are not compared with the texture's size here.
    if (f.rect.size.width <= 0 || f.rect.size.height <= 0 || f.rect.origin.x < 0 || f.rect.origin.y < 0)
        return false;
    // Untrimmed frames often leave the source size out (or give zero).
    if (f.sourceSize.width <= 0 || f.sourceSize.height <= 0) f.sourceSize = f.rect.size;
    return true;
}

// Keeps the trailing slash so that a file name can be appended directly: "ui/hero.plist" gives
// "ui/", and a bare "hero.plist" gives "".
std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string withPngExtension(const std::string& path) {
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    // A dot before the last slash belongs to a folder, not to an extension: "ui.v2/hero" becomes
    // "ui.v2/hero.png", while "ui/hero.plist" becomes "ui/hero.png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ".png";
    return path.substr(0, dot) + ".png";
}

}  // namespace

SpriteFrameCache* SpriteFrameCache::getInstance() {
    if (!g_instance) g_instance = new SpriteFrameCache();
    return g_instance;
}

void SpriteFrameCache::destroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

// Falls back to the name itself when no file is found, which lets sheets added from a dictionary
// be looked up by their own key.
std::string SpriteFrameCache::fileKey(const std::string& plist) const {
    std::string full = FileUtils::getInstance()->fullPathForFilename(plist);
    return full.empty() ? plist : full;
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plist) const {
    return sheets_.count(fileKey(plist)) > 0;
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) { return loadSheet(plist, nullptr, ""); }

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& textureFileName) {
    return loadSheet(plist, nullptr, textureFileName);
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, Texture2D* texture) {
    if (!texture) return false;
    return loadSheet(plist, texture, "");
}

bool SpriteFrameCache::loadSheet(const std::string& plist, Texture2D* texture, const std::string& textureFileName) {
    if (plist.empty()) return false;
    std::string full = FileUtils::getInstance()->fullPathForFilename(plist);
    if (full.empty()) return false;
    // A sheet already recorded counts as success before its file is read, so a texture or texture
    // name given with a second load has no effect.
    if (sheets_.count(full)) return true;

    PropertyListStatus status;
    ValueDict dict = readPropertyList(full, status);
    if (status != PropertyListStatus::Ok) return false;

    // A caller's texture skips this search. Otherwise the caller's file name wins, then the two
    // metadata names in turn, then the sheet's own path with ".png".
    if (!texture) {
        TextureCache* textures = TextureCache::getInstance();
        std::string name = textureFileName;
        if (name.empty()) {
            const ValueDict& meta = member(dict, "metadata").asValueDict();
            name = member(meta, "textureFileName").asString();
            if (name.empty()) name = member(meta, "realTextureFileName").asString();
        }
        if (name.empty()) {
            texture = textures->addImage(withPngExtension(full));
        } else if (FileUtils::isAbsolutePath(name)) {
            texture = textures->addImage(name);
        } else {
            // Next to the sheet file first, then by resource name beside the sheet's name.
            texture = textures->addImage(folderOf(full) + name);
            if (!texture) texture = textures->addImage(folderOf(plist) + name);
        }
        if (!texture) return false;
    }
    if (!addSpriteFramesWithDictionary(dict, texture, full)) return false;
    // Recorded after the frames are in, so a failed load leaves no sheet behind.
    // removeSpriteFramesFromFile falls back on this name when the path no longer resolves.
    sheets_[full].loadedAs = plist;
    return true;
}

bool SpriteFrameCache::addSpriteFramesWithDictionary(const ValueDict& dict, Texture2D* texture,
                                                     const std::string& key) {
    if (!texture || key.empty()) return false;
    const GenericValue& metadata = member(dict, "metadata");
    int format = member(metadata.asValueDict(), "format").asInt();
    // This and the "frames" test come before the first write to sheets_, so a refused dictionary
    // leaves the cache as it was.
    if (format < 0 || format > 3) return false;
    auto framesIt = dict.find("frames");
    if (framesIt == dict.end() || framesIt->second.getType() != GenericValue::Type::Dict) return false;

    // Creates the sheet's record or extends an existing one. The reference stays valid through the
    // loop because map nodes do not move and forget erases names from a sheet, not the sheet
    // itself.
    std::set<std::string>& names = sheets_[key].names;
    for (const auto& [name, value] : framesIt->second.asValueDict()) {
        FrameValues f;
        if (name.empty() || !readFrame(value.asValueDict(), format, f)) continue;
        RefPtr<SpriteFrame> frame(
            SpriteFrame::createWithTextureInPixels(texture, f.rect, f.rotated, f.offset, f.sourceSize));
        // The main name goes first because addSpriteFrame gives a nameless frame the first name it
        // is registered under; the aliases then leave it alone.
        f.aliases.insert(f.aliases.begin(), name);
        for (const std::string& alias : f.aliases) {
            addSpriteFrame(frame.get(), alias);
            // Must follow addSpriteFrame, whose call to forget would wipe an owner set earlier.
            owner_[alias] = key;
            names.insert(alias);
        }
    }
    return true;
}

// Cuts the tie between a name and its sheet in both owner_ and the sheet's list, and leaves
// frames_ to the caller. A frame added by hand has no owner, so nothing happens.
void SpriteFrameCache::forget(const std::string& name) {
    auto owner = owner_.find(name);
    if (owner == owner_.end()) return;
    auto sheet = sheets_.find(owner->second);
    if (sheet != sheets_.end()) sheet->second.names.erase(name);
    owner_.erase(owner);
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (!frame || name.empty()) return;
    forget(name);
    if (frame->getName().empty()) frame->setName(name);
    frames_[name] = frame;
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    auto it = frames_.find(name);
    return it == frames_.end() ? nullptr : it->second.get();
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) {
    forget(name);
    frames_.erase(name);
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist) {
    auto sheet = sheets_.find(fileKey(plist));
    // Sheets are keyed by full path, which cannot be rebuilt once the file stops resolving.
    if (sheet == sheets_.end()) {
        // The file may be gone since it was loaded: find it by the name it was loaded with.
        sheet = std::find_if(sheets_.begin(), sheets_.end(),
                             [&](const auto& entry) { return entry.second.loadedAs == plist; });
        if (sheet == sheets_.end()) return;
    }
    for (const std::string& name : sheet->second.names) {
        // Erases directly instead of calling forget, which would remove names from the very set
        // this loop is walking.
        owner_.erase(name);
        frames_.erase(name);
    }
    sheets_.erase(sheet);
}

void SpriteFrameCache::removeUnusedSpriteFrames() {
    for (auto it = frames_.begin(); it != frames_.end();) {
        // A frame under several names (aliases) is held once per name.
        long holders = 0;
        for (const auto& entry : frames_)
            if (entry.second == it->second) ++holders;
        // With two names and no outside holder, count and holders are both 2, so the first name
        // goes; the second is then met with 1 and 1 and goes too. One outside reference makes it 3
        // against 2, and both stay.
        if (it->second->getReferenceCount() <= static_cast<unsigned>(holders)) {
            // Comes before the erase because it reads the name out of the entry about to be
            // destroyed.
            forget(it->first);
            it = frames_.erase(it);
        } else {
            ++it;
        }
    }
}

void SpriteFrameCache::removeSpriteFrames() {
    // The frames are released when old goes out of scope, after all three maps are empty, so a
    // destructor that reaches the cache finds it consistent.
    auto old = std::move(frames_);
    frames_.clear();
    owner_.clear();
    sheets_.clear();
}

}  // namespace engine
