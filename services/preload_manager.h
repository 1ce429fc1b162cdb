#pragma once
// The shared sprite sheets of the children's screens and the frame
// animations built from them, registered in the engine's animation cache
// under fixed keys. The main scene loads them when it is built and unloads
// them when it goes away. Main thread only.
#include <string>
#include <vector>

class PreloadManager {
public:
    // Whether the device is a low-resolution tablet is asked afresh from the
    // host on each call.
    static void loadGameResources();
    static void unloadGameResources();
    // The same with that answer given.
    static void loadGameResources(bool lowResolutionTablet);
    static void unloadGameResources(bool lowResolutionTablet);

    // Removes the sprite frame registered under exactly this name and the
    // texture cached under exactly this name.
    static void uncacheFile(const char* name);

    struct AnimationEntry {
        const char* key;
        const char* framePattern;  // "%.2d" takes the frame number, from 01
        int frameCount;
        float delay;              // seconds per frame
        bool onLowResolutionTablet;
    };
    // Every animation, in the order of registration.
    static const std::vector<AnimationEntry>& animations();
    // The sheets in loading order for the current UI resource root.
    static std::vector<std::string> sheets(bool lowResolutionTablet);
};
