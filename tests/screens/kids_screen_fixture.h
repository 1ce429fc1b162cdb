#pragma once
// The kids' screen on a phone (1136 x 640) or tablet (2048 x 1536) window:
// fresh settings and storage, the packaged resources and preloaded
// animations, a cached catalogue of our own making whose door pictures are
// already in the image cache (one colour per series), and the web API on a
// scripted transport, so that a test answers the favourites and series
// requests when it likes. The screen stands on a layer named "MainLayer", as
// on the main scene, and its scroll reports are recorded.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/gl_view.h"
#include "engine/network/http_client.h"
#include "engine/network/scripted_transport.h"
#include "engine/render/screenshot.h"
#include "engine/ui/message_box.h"
#include "net/download_manager.h"
#include "screens/children/select_layer.h"
#include "widgets/door_button.h"
#include "services/cache_manager.h"
#include "services/data_manager.h"
#include "tests/support/stored_screen_test.h"

namespace kids_screen_test {

namespace fs = std::filesystem;
using engine::Vec2;
using engine::network::HttpClient;
using engine::network::ScriptedTransport;
using engine::testing::TestDriver;

struct ScrollReport {
    float delta;
    SCROLL_CALLBACK_TYPE type;
};

// The door picture's colour of a series.
inline engine::Color4B doorColour(int seriesId) {
    return engine::Color4B{static_cast<uint8_t>(40 + (seriesId * 37) % 200), static_cast<uint8_t>(200 - seriesId % 150),
                           static_cast<uint8_t>((seriesId * 53) % 256), 255};
}
inline std::string doorUrl(int seriesId) {
    return "https://doors.example.invalid/door/" + std::to_string(seriesId) + ".png";
}

class KidsScreenTest : public test_support::StoredScreenTest {
protected:
    KidsScreenTest() : StoredScreenTest("kids-screen-test") {}

    void SetUp() override {
        StoredScreenTest::SetUp();
        useScriptedTransport();
        useWindow(false);
        PreloadManager::loadGameResources();
    }

    void TearDown() override {
        kids = nullptr;
        StoredScreenTest::TearDown();
    }

    // A phone window 1136 wide, or a tablet one.
    void useWindow(bool tablet) {
        window = tablet ? engine::Size(2048, 1536) : engine::Size(1136, 640);
        setWindow(window.width, window.height, tablet);
    }
    bool tablet() const { return host->isTablet(); }

    // The catalogue: `counts[c]` series in category c, ids c * 100 + 1 on,
    // each door picture stored.
    void cacheCatalogue(const std::map<int, int>& counts) {
        std::string categories;
        for (const auto& [category, count] : counts) {
            std::string list;
            for (int i = 1; i <= count; ++i) {
                const int id = category * 100 + i;
                storeDoorPicture(id);
                list += (i > 1 ? "," : "") + std::string(R"({"id":)") + std::to_string(id) +
                        R"(,"series_id":)" + std::to_string(id) + R"(,"title":"series )" + std::to_string(id) +
                        R"(","door_tablet":")" + doorUrl(id) + R"(","door_phone":")" + doorUrl(id) +
                        R"(","series_count":4,"access_time":0,"is_reload":false})";
            }
            categories += (categories.empty() ? "" : ",") + ("\"" + std::to_string(category) + "\":[" + list + "]");
        }
        CacheManager::getInstance()->insertData("{\"data\":{\"categories\":{" + categories + "}}}",
                                                "seriesListCacheIdentifier");
    }
    void storeDoorPicture(int seriesId) {
        const int w = tablet() ? 700 : 340, h = tablet() ? 900 : 440;
        const engine::Color4B c = doorColour(seriesId);
        std::vector<uint8_t> pixels(static_cast<size_t>(w * h * 4));
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = c.r, pixels[i + 1] = c.g, pixels[i + 2] = c.b, pixels[i + 3] = 255;
        }
        ASSERT_TRUE(engine::writePNG(pixels, w, h, images + DownloadManager::urlMd5String(doorUrl(seriesId))));
    }

    // The kids' screen on a main layer of the running scene.
    SelectLayer* openKidsScreen() {
        mainLayer = engine::Layer::create();
        mainLayer->setName("MainLayer");
        scene->addChild(mainLayer);
        kids = SelectLayer::create({}, [this](float delta, SCROLL_CALLBACK_TYPE type) {
            scrolls.push_back({delta, type});
        });
        if (kids) mainLayer->addChild(kids, 1000, 4873);
        TestDriver::stepFrames();
        return kids;
    }

    // Lets the client hand pending requests to the transport.
    bool waitForRequest(const std::string& urlPart) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!transport->findPending(urlPart)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            TestDriver::stepFrames();
        }
        return true;
    }
    // Answers the first pending request to `urlPart` and runs its completion.
    void answer(const std::string& urlPart, const ScriptedTransport::Answer& a) {
        ASSERT_TRUE(waitForRequest(urlPart)) << urlPart;
        ASSERT_TRUE(transport->answerFirst(urlPart, a));
        auto* director = engine::Director::getInstance();
        ASSERT_TRUE(director->waitForMainThreadWork(std::chrono::seconds(5)));
        do {
            TestDriver::stepFrames();
        } while (director->waitForMainThreadWork(std::chrono::milliseconds(20)));
    }
    // Requests seen so far whose URL contains `urlPart`.
    size_t requestsTo(const std::string& urlPart) {
        TestDriver::stepFrames();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        size_t seen = 0;
        do {
            seen = 0;
            for (const auto& entry : transport->requests()) seen += entry.url.find(urlPart) != std::string::npos;
        } while (seen == 0 && std::chrono::steady_clock::now() < deadline);
        return seen;
    }
    // The impression ids reported so far, in order, once there are at least
    // `atLeast` (the client's worker hands them over).
    std::vector<int> impressions(size_t atLeast) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::vector<int> ids;
        do {
            ids.clear();
            for (const auto& entry : transport->requests()) {
                if (entry.url.find("/impression_logs") == std::string::npos) continue;
                const size_t at = entry.body.find("impression_id=");
                if (at != std::string::npos) ids.push_back(std::stoi(entry.body.substr(at + 14)));
            }
        } while (ids.size() < atLeast && std::chrono::steady_clock::now() < deadline);
        return ids;
    }

    // A tap in the middle of a node that is on the screen.
    static void tapOn(const engine::Node* node) { ASSERT_TRUE(TestDriver::tap(node)); }
    // A tap on a door's upper part, clear of the tabs in front of its lower part.
    static void tapDoor(const DoorButton* door) {
        TestDriver::tap(doorPoint(door));
    }
    static Vec2 doorPoint(const DoorButton* door) {
        return TestDriver::centreOf(door) + Vec2(0, door->getContentSize().height / 2 - 60);
    }
    // The door page's door whose centre is nearest the window's middle.
    DoorButton* middleDoor(CorporateLayer* page) const {
        DoorButton* best = nullptr;
        float distance = 1e9f;
        for (int i = 0; i < page->getDoorCount(); ++i) {
            DoorButton* door = page->getDoor(i);
            const float d = std::abs(TestDriver::centreOf(door).x - window.width / 2);
            if (d < distance) distance = d, best = door;
        }
        return best;
    }
    // Steps until no door of the page animates (at most two seconds).
    static void finishOpening(CorporateLayer* page) {
        for (int frame = 0; frame < 120; ++frame) {
            bool running = false;
            for (int i = 0; i < page->getDoorCount(); ++i) running |= page->getDoor(i)->getAnimationFlag();
            if (!running) return;
            TestDriver::stepFrames();
        }
    }

    engine::Size window;
    engine::Layer* mainLayer = nullptr;
    SelectLayer* kids = nullptr;
    std::vector<ScrollReport> scrolls;
};

// A series books answer and a favourites answer with one book each.
inline std::string booksAnswer(int seriesId) {
    return R"({"data":{"title":"series )" + std::to_string(seriesId) +
           R"(","books":[{"id":1,"title":"a","thumbnail":"","video":"https://v.example.invalid/1.mp4","category_id":1}]}})";
}

}  // namespace kids_screen_test
