#pragma once
// A parents' screen on a running scene: fresh settings, answer cache and
// storage folders in a temporary folder, the packaged resources with the
// parents' sprite sheet, and a phone or tablet window of a chosen width.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/director.h"
#include "engine/core/gl_view.h"
#include "engine/network/http_client.h"
#include "engine/network/scripted_transport.h"
#include "engine/textures/sprite_frame_cache.h"
#include "engine/ui/message_box.h"
#include "net/download_manager.h"
#include "services/cache_manager.h"
#include "tests/support/stored_screen_test.h"

namespace parents_test {

namespace fs = std::filesystem;

class ParentsScreenTest : public test_support::StoredScreenTest {
protected:
    ParentsScreenTest() : StoredScreenTest("parents-screen-test") {}

    void SetUp() override {
        StoredScreenTest::SetUp();
        // Requests go nowhere unless a test answers them (or uses a server).
        useScriptedTransport();
        useWindow(false, kPhoneWidth);
    }

    static constexpr float kPhoneWidth = 1136, kPhoneHeight = 640;
    static constexpr float kTabletWidth = 2048, kTabletHeight = 1536;

    // A window of this width at the layout's design height, with the
    // layout's UI root and sprite sheet.
    void useWindow(bool tablet, float width) {
        setWindow(width, tablet ? kTabletHeight : kPhoneHeight, tablet);
        engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
        ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(
            std::string(tablet ? "tablet/" : "phone/") + "menu/menu.plist"));
    }

    // The cached catalogue with these series (JSON objects) as category 5.
    static void cacheParentsSeries(const std::string& seriesArray) {
        CacheManager::getInstance()->insertData(
            "{\"data\":{\"categories\":{\"1\":[],\"5\":" + seriesArray + "}}}", "seriesListCacheIdentifier");
    }
    // `count` series with ids first, first + 1, ...
    static std::string seriesArray(int count, int first = 1) {
        std::string list;
        for (int i = 0; i < count; ++i) {
            const std::string id = std::to_string(first + i);
            list += (i ? "," : "") + ("{\"id\":" + id + ",\"title\":\"S" + id + "\",\"thumbnail\":\"\"}");
        }
        return "[" + list + "]";
    }

};

}  // namespace parents_test
