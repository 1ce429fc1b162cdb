#include "services/preload_manager.h"

#include <cstdio>

#include "app/app_host.h"
#include "app/native_manager.h"
#include "engine/textures/animation.h"
#include "engine/textures/animation_cache.h"
#include "engine/textures/sprite_frame_cache.h"
#include "engine/textures/texture_cache.h"

namespace {

// Loads not yet matched by an unload.
int g_loadCount = 0;

std::string uiResRoot() {
    AppHost* host = AppHost::getInstance();
    return host ? host->getUiResRoot() : std::string();
}

std::string frameName(const char* pattern, int number) {
    char name[256];
    std::snprintf(name, sizeof name, pattern, number);
    return name;
}

}  // namespace

const std::vector<PreloadManager::AnimationEntry>& PreloadManager::animations() {
    static const std::vector<AnimationEntry> table = {
        {"kingSingAnimationKey", "song_%.2d.png", 16, 0.2f, false},
        {"kingReadingAnimationKey", "ohanashi_%.2d.gif", 27, 0.2f, false},
        {"kingPlayingAnimationKey", "asobu_%.2d.gif", 5, 0.2f, false},
        {"kingStudyingAnimationKey", "manabu_%.2d.gif", 39, 0.2f, false},
        {"kingFavoriteAnimationKey", "okiniiri_%.2d.gif", 23, 0.2f, false},
        {"eggSingAnimationKey", "song_open%.2d.png", 30, 0.1f, true},
        {"eggReadingAnimationKey", "book_open%.2d.png", 30, 0.1f, true},
        {"fukurouWinkAnimationKey", "mino_one_%.2d.png", 2, 0.1f, true},
        {"fukurouDragAnimationKey", "mino_bata_%.2d.png", 5, 0.1f, true},
        {"fukurouCloseEyeAnimationKey", "mino_sleep_%.2d.png", 3, 0.2f, true},
        {"fukurouSleepAnimationKey", "mino_sleep_%.2d.png", 5, 0.4f, true},
        {"fukurouRoundAnimationKey", "mino_loop_%.2d.png", 6, 0.2f, true},
        {"fukurouFlingLeftAnimationKey", "mino_left_%.2d.png", 8, 0.1f, true},
        {"fukurouFlingRightAnimationKey", "mino_right_%.2d.png", 8, 0.1f, true},
    };
    return table;
}

std::vector<std::string> PreloadManager::sheets(bool lowResolutionTablet) {
    std::vector<std::string> names;
    // The king animations' sheet is too large for low-resolution tablets,
    // which show still pictures instead.
    if (!lowResolutionTablet) names.emplace_back("common/animation/tappol_2.plist");
    names.emplace_back("common/animation/open.plist");
    const std::string root = uiResRoot();
    names.push_back(root + "animation/mino.plist");
    names.push_back(root + "menu/menu.plist");
    return names;
}

void PreloadManager::loadGameResources() { loadGameResources(NativeManager::isIpadNonRetina()); }
void PreloadManager::unloadGameResources() { unloadGameResources(NativeManager::isIpadNonRetina()); }

int PreloadManager::getLoadCount() { return g_loadCount; }
void PreloadManager::resetForTests() { g_loadCount = 0; }

void PreloadManager::loadGameResources(bool lowResolutionTablet) {
    ++g_loadCount;
    auto* frames = engine::SpriteFrameCache::getInstance();
    for (const std::string& sheet : sheets(lowResolutionTablet)) frames->addSpriteFramesWithFile(sheet);

    auto* cache = engine::AnimationCache::getInstance();
    for (const AnimationEntry& entry : animations()) {
        if (lowResolutionTablet && !entry.onLowResolutionTablet) continue;
        std::vector<engine::SpriteFrame*> list;
        list.reserve(static_cast<size_t>(entry.frameCount));
        // A frame the sheets lack is left out; an animation with no frame at
        // all is not registered, so that a screen finds no animation rather
        // than an empty one.
        for (int i = 1; i <= entry.frameCount; ++i)
            if (auto* frame = frames->getSpriteFrameByName(frameName(entry.framePattern, i))) list.push_back(frame);
        if (list.empty()) continue;
        cache->addAnimation(engine::Animation::createWithSpriteFrames(list, entry.delay, 1), entry.key);
    }
}

void PreloadManager::unloadGameResources(bool lowResolutionTablet) {
    if (g_loadCount == 0) return;
    if (--g_loadCount > 0) return;
    auto* frames = engine::SpriteFrameCache::getInstance();
    for (const std::string& sheet : sheets(lowResolutionTablet)) {
        uncacheFile(sheet.c_str());
        // The frames a sheet brought are registered under their own names, so
        // the sheet's name alone frees nothing of them: drop them too (sprites
        // that still show one keep it alive). The next load reads the sheet again.
        frames->removeSpriteFramesFromFile(sheet);
    }
    auto* cache = engine::AnimationCache::getInstance();
    for (const AnimationEntry& entry : animations()) {
        if (lowResolutionTablet && !entry.onLowResolutionTablet) continue;
        cache->removeAnimation(entry.key);
    }
}

void PreloadManager::uncacheFile(const char* name) {
    if (!name) return;
    engine::SpriteFrameCache::getInstance()->removeSpriteFrameByName(name);
    engine::TextureCache::getInstance()->removeTextureForKey(name);
}
