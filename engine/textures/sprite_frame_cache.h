#pragma once
// The shared sprite frames, by name, mostly read from property-list sprite
// sheets. Main thread only.
//
// A sheet is a dictionary with "frames" (frame name -> frame dictionary) and
// "metadata" ("format", "textureFileName"). Frame dictionaries by format:
//   0     "x" "y" "width" "height" "offsetX" "offsetY" "originalWidth"
//         "originalHeight" (numbers)
//   1, 2  "frame" "{{x,y},{w,h}}", "offset" "{x,y}", "rotated" (bool, 2
//         only), "sourceSize" "{w,h}" ("sourceColorRect" is not needed)
//   3     "textureRect", "textureRotated", "spriteOffset", "spriteSourceSize",
//         "aliases" (more names for the same frame)
// All values are in pixels. The texture is the metadata's "textureFileName"
// (else "realTextureFileName") next to the sheet, else the sheet's name with
// ".png". A frame whose values do not parse is left out; a sheet that cannot
// be read or whose texture does not load adds nothing.
#include <map>
#include <set>
#include <string>

#include "engine/base/generic_value.h"
#include "engine/base/ref_ptr.h"
#include "engine/textures/sprite_frame.h"

namespace engine {

class SpriteFrameCache {
public:
    static SpriteFrameCache* getInstance();
    static void destroyInstance();

    // True when the sheet's frames are in the cache (also when it was loaded
    // before: a sheet is read once until it is removed).
    bool addSpriteFramesWithFile(const std::string& plist);
    // The same with the texture given by file name ("": the sheet's own) or
    // texture.
    bool addSpriteFramesWithFile(const std::string& plist, const std::string& textureFileName);
    bool addSpriteFramesWithFile(const std::string& plist, Texture2D* texture);
    // A sheet's dictionary already read; `key` stands for the file in
    // isSpriteFramesWithFileLoaded and removeSpriteFramesFromFile.
    bool addSpriteFramesWithDictionary(const ValueDict& dict, Texture2D* texture, const std::string& key);
    bool isSpriteFramesWithFileLoaded(const std::string& plist) const;

    // Replaces a frame of the same name (which then no longer belongs to the
    // sheet that brought it).
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    // Null when there is no such frame.
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;

    void removeSpriteFrameByName(const std::string& name);
    // Removes exactly the frames that this sheet added and that were not
    // replaced since.
    void removeSpriteFramesFromFile(const std::string& plist);
    // Drops the frames that nothing but the cache holds.
    void removeUnusedSpriteFrames();
    void removeSpriteFrames();

    size_t getSpriteFrameCount() const { return frames_.size(); }

private:
    SpriteFrameCache() = default;
    std::string fileKey(const std::string& plist) const;
    bool loadSheet(const std::string& plist, Texture2D* texture, const std::string& textureFileName);
    void forget(const std::string& name);

    std::map<std::string, RefPtr<SpriteFrame>> frames_;
    std::map<std::string, std::string> owner_;            // frame name -> sheet key
    struct Sheet {
        std::set<std::string> names;  // the frames it brought that are still its own
        std::string loadedAs;         // the file name it was loaded with
    };
    std::map<std::string, Sheet> sheets_;  // by full path (or dictionary key)
};

}  // namespace engine
