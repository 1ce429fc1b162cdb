#pragma once
// The shared sprite sheets of the children's screens and the frame
// animations built from them, registered in the engine's animation cache
// under fixed keys. The main scene loads them when it is built and unloads
// them when it goes away. Loads are counted: a main layer torn down after
// the next one is built (a restart) must not take the sheets from the new
// one, so only the unload that matches the last outstanding load frees
// them. Main thread only.
#include <string>
#include <vector>

class PreloadManager {
public:
    // Whether the device is a low-resolution tablet is asked afresh from the
    // host on each call.
    // Every load (re)loads the sheets and registers the animations again
    // (a key registered again replaces its animation) and counts one.
    static void loadGameResources();
    // Counts one load off; frees the sheets and animations only when none is
    // left. An unload without an outstanding load does nothing.
    static void unloadGameResources();
    // The same with that answer given.
    static void loadGameResources(bool lowResolutionTablet);
    static void unloadGameResources(bool lowResolutionTablet);

    // Removes the sprite frame registered under exactly this name and the
    // texture cached under exactly this name.
    static void uncacheFile(const char* name);

    // Loads not yet matched by an unload.
    static int getLoadCount();
    // Tests only: forgets the outstanding loads (after destroying the caches).
    static void resetForTests();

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
