#pragma once
// The announcement slides on a running scene against the local API server
// (in-process): fresh settings and storage, the packaged resources, the
// server's sample announcements in the answer cache, the download queue on
// the scene, and stand-ins for the parents' screens the slides open.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_host.h"
#include "app/build_settings.h"
#include "engine/core/director.h"
#include "engine/core/gl_view.h"
#include "engine/network/http_client.h"
#include "engine/platform/file_utils.h"
#include "engine/testing/test_driver.h"
#include "engine/ui/message_box.h"
#include "net/download_manager.h"
#include "net/download_task.h"
#include "screens/children/announcement_layer.h"
#include "services/cache_manager.h"
#include "tests/support/local_api_settings.h"
#include "tests/support/stored_screen_test.h"
#include "tools/api-server/api_server.h"
#include "widgets/check_layer.h"
#include "widgets/tp_image_sprite.h"

namespace announcement_test {

namespace fs = std::filesystem;
using engine::Vec2;
using engine::testing::TestDriver;

// A screen the slides open, standing in for one built elsewhere.
class StandIn : public engine::Node {
public:
    StandIn(const char* kind, std::string what) : kind_(kind), what_(std::move(what)) {}
    const char* kindName() const override { return kind_; }
    const std::string& what() const { return what_; }

private:
    const char* kind_;
    std::string what_;
};

inline engine::Node* makeStandIn(const char* kind, const std::string& what) {
    auto* node = new StandIn(kind, what);
    node->init();
    node->autorelease();
    return node;
}

// Everything but the director and the host: the fixture that uses it makes those.
class AnnouncementWorld {
public:
    void setUp(AppHost& host) {
        storage.create(host, "announcement-test");
        others = storage.others;

        ASSERT_TRUE(server.start()) << server.error();
        test_support::useLocalApi(server.origin(), server.caPath());
        BuildSettings settings = buildSettings();
        settings.announcementLinkScheme = server.links().announcementScheme;
        overrideBuildSettings(settings);
        engine::clearShownMessageBoxes();
        DownloadTask::setStallTimeout(5);

        AnnouncementLayer::testTargets().videoList = [this](int seriesId, bool direct) {
            opened.push_back("list " + std::to_string(seriesId) + (direct ? " direct" : ""));
            return makeStandIn("ParentVideoListLayer", opened.back());
        };
        AnnouncementLayer::testTargets().prizePage = [this](const std::string& url) {
            opened.push_back("prize " + url);
            return makeStandIn("PrizeWebLayer", opened.back());
        };
        cacheSample();
    }

    void tearDown() {
        AnnouncementLayer::testTargets() = {};
        test_support::stopScreenServices();
        server.stop();
        test_support::restoreBuildSettings();
        storage.remove();
    }

    // The server's announcements as the login stores them.
    void cacheSample() {
        CacheManager::getInstance()->insertData(
            api_server::announcementsAnswer(server.catalogue(), server.origin()).dump(), "announcementCacheIdentifier");
    }
    // Only these of the server's announcements, by id, in this order.
    void cacheOnly(const std::vector<int>& ids) {
        server.editCatalogue([&](api_server::Catalogue& c) {
            std::vector<api_server::Announcement> kept;
            for (int id : ids) {
                for (const auto& a : c.announcements) {
                    if (a.id == id) kept.push_back(a);
                }
            }
            c.announcements = kept;
        });
        cacheSample();
    }

    // The queue as the main scene holds it: on the running scene, checking.
    static void attachQueue(engine::Node* scene) {
        DownloadManager* queue = DownloadManager::getInstance();
        if (!queue->getParent()) scene->addChild(queue, 10);
        queue->startCheckTasks();
    }

    // Opens the slides of a side on `parent` as the openers do.
    AnnouncementLayer* open(engine::Node* parent, bool forParent) {
        auto* layer = new AnnouncementLayer();
        EXPECT_TRUE(layer->initAnnouncementLayer(
            [this](engine::ValueDict result) { answers.push_back(std::move(result)); }, forParent));
        layer->autorelease();
        parent->addChild(layer, 5000, 4872);
        TestDriver::stepFrames();
        return layer;
    }

    // Steps frames, giving the workers a moment between them, until `done`.
    static bool stepUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
        return test_support::stepUntil(done, limit);
    }

    // The ids of the announcement reports of one kind ("impression",
    // "click") that reached the server, once `count` of them have.
    std::vector<int> reported(const std::string& kind, size_t count) {
        std::vector<int> ids;
        stepUntil(
            [&] {
                ids = reportedNow(kind);
                return ids.size() >= count;
            },
            std::chrono::seconds(5));
        return ids;
    }
    std::vector<int> reportedNow(const std::string& kind) {
        std::vector<int> ids;
        for (const auto& call : server.calls()) {
            const std::string prefix = "/api/v2/announcements/";
            if (call.path.rfind(prefix, 0) != 0) continue;
            const std::string rest = call.path.substr(prefix.size());
            const size_t slash = rest.find('/');
            if (slash != std::string::npos && rest.substr(slash + 1) == kind) ids.push_back(std::stoi(rest));
        }
        return ids;
    }
    // The impression ids of the usage-log reports that reached the server.
    std::vector<std::string> usageReports(const std::string& field = "impression_id") {
        std::vector<std::string> out;
        for (const auto& call : server.calls("/api/v2/impression_logs")) {
            auto it = call.form.find(field);
            out.push_back(it == call.form.end() ? "" : it->second);
        }
        return out;
    }

    static TPImageSprite* pictureOf(AnnouncementLayer* layer, int slide) {
        return dynamic_cast<TPImageSprite*>(layer->getSlides()[slide]->getChildByName(AnnouncementLayer::kPictureName));
    }
    static bool hasBar(TPImageSprite* picture) {
        return picture && picture->getChildByTag(TPImageSprite::kProgressBarTag) != nullptr;
    }
    // The first slide showing announcement `id`.
    static int slideOf(AnnouncementLayer* layer, int id) {
        for (int i = 0; i < static_cast<int>(layer->getSlides().size()); ++i) {
            if (pictureOf(layer, i)->getBookInfo()["id"].asInt() == id) return i;
        }
        return -1;
    }
    // A tap on a slide's frame (it may stand off screen; the test calls the
    // tap for slides in view only).
    static void tapSlide(AnnouncementLayer* layer, int slide) {
        engine::Sprite* frame = layer->getSlides()[slide].get();
        TestDriver::tap(Vec2(frame->getPositionX(), frame->getPositionY() + frame->getContentSize().height / 2));
    }

    test_support::ScreenStorage storage;
    std::string others;
    api_server::ApiServer server;
    std::vector<engine::ValueDict> answers;
    std::vector<std::string> opened;
};

}  // namespace announcement_test
