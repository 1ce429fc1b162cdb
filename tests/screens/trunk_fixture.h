#pragma once
// The management of stored videos against the local API server: a parents'
// screen fixture with the server as the API root, the download queue on the
// running scene, and the storage series of the sample catalogue cached with
// five of its videos stored, one not stored and one queued (served slowly
// enough to stay queued while a test looks).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "engine/core/director.h"
#include "engine/network/http_client.h"
#include "engine/testing/test_driver.h"
#include "engine/ui/button.h"
#include "engine/ui/message_box.h"
#include "net/cache_identifiers.h"
#include "net/download_manager.h"
#include "screens/parents/trunk_room_layer.h"
#include "services/cache_manager.h"
#include "services/data_manager.h"
#include "tests/parents/parents_screen_fixture.h"
#include "tests/support/local_api_settings.h"
#include "tools/api-server/api_server.h"
#include "widgets/tp_image_sprite.h"

namespace trunk_test {

namespace fs = std::filesystem;
using engine::Vec2;
using engine::testing::TestDriver;

constexpr int kSeries = api_server::kStorageSeriesId;
// Book ids of the storage series: k = 1 to 8, the fourth without a video.
constexpr int book(int k) { return kSeries * 100 + k; }
constexpr int kStoredBooks[] = {book(1), book(2), book(3), book(5), book(6)};
constexpr int kMissingBook = book(7);
constexpr int kQueuedBook = book(8);
constexpr int kRows = 7;

class TrunkTest : public parents_test::ParentsScreenTest {
protected:
    void SetUp() override {
        ParentsScreenTest::SetUp();
        // The answers come from the server, over the real transport.
        engine::network::HttpClient::destroyInstance();
        engine::network::HttpClient::setTransport(nullptr);
        ASSERT_TRUE(server.start()) << server.error();
        test_support::useLocalApi(server.origin(), server.caPath());
        DownloadTask::setStallTimeout(5);
        // The queued video stays queued for a while.
        server.setFaults(test_support::ServerFaults{.trickleBytesPerSecond = 20000}, pathOf(kQueuedBook));
    }
    void TearDown() override {
        room.reset();
        ParentsScreenTest::TearDown();
        DownloadTask::setStallTimeout(0);
        server.stop();
        test_support::restoreBuildSettings();
    }

    // The series list and the storage series' books in the answer cache,
    // five videos stored, the queued one queued.
    void prepareStorage(bool queueOne = true) {
        const std::string origin = server.origin();
        CacheManager::getInstance()->insertData(api_server::seriesListAnswer(server.catalogue(), origin).dump(),
                                                kSeriesListCacheIdentifier);
        CacheManager::getInstance()->insertData(
            api_server::seriesBooksAnswer(server.catalogue(), kSeries, origin).dump(),
            seriesBooksCacheIdentifier(kSeries));
        for (int id : kStoredBooks) store(id);
        DownloadManager* manager = queue();
        if (queueOne) {
            ASSERT_TRUE(manager->downloadFile(urlOf(kQueuedBook), others));
        }
    }

    // The queue as the main scene holds it: on the running scene, checking.
    DownloadManager* queue() {
        DownloadManager* manager = DownloadManager::getInstance();
        if (!manager->getParent()) scene->addChild(manager);
        manager->startCheckTasks();
        return manager;
    }

    TrunkRoomLayer* openRoom() {
        room = TrunkRoomLayer::createTrunkRoomLayer(kSeries, "あそび 4");
        if (room) scene->addChild(room.get(), 500, 9857);
        TestDriver::stepFrames();
        return room.get();
    }

    std::string pathOf(int id) const {
        return api_server::withoutQuery(*server.catalogue().findBook(id)->video);
    }
    std::string urlOf(int id) const {
        return api_server::absoluteUrl(*server.catalogue().findBook(id)->video, server.origin());
    }
    std::string storedPath(int id) const { return others + DownloadManager::urlMd5String(urlOf(id)); }
    std::string partialPath(int id) const { return storedPath(id) + DownloadTask::kPartialSuffix; }
    void store(int id) {
        std::ofstream(storedPath(id), std::ios::binary) << server.mediaBytes(urlOf(id));
    }
    static bool exists(const std::string& path) { return fs::exists(path); }

    // Steps frames, giving the workers and the HTTP client a moment, until
    // `done` or a generous limit.
    static bool stepUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            TestDriver::stepFrames();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    static bool shownMessage(const std::string& text) {
        for (const auto& box : engine::getShownMessageBoxes()) {
            if (box.text == text && box.title.empty()) return true;
        }
        return false;
    }
    static bool shownFlag(int id) { return DataManager::getInstance()->getBoolData("book_" + std::to_string(id), true); }

    engine::Button* toggleOf(int id) const { return room->findRowButton(id, TrunkRoomLayer::kShowButtonName); }
    engine::Button* reDownloadOf(int id) const {
        return room->findRowButton(id, TrunkRoomLayer::kReDownloadButtonName);
    }
    // Whether the toggle shows "on".
    static bool toggleOn(engine::Button* toggle) {
        return toggle && toggle->getNormalFile().find("button_on.png") != std::string::npos;
    }
    // Scrolls the list so that the row of a button stands in the middle of the view.
    void showRowOf(engine::Node* button) const {
        engine::ScrollView* view = room->getScrollView();
        engine::Node* row = button->getParent();
        const float middle = row->getPositionY() + row->getContentSize().height / 2;
        const float y = std::clamp(view->getViewSize().height / 2 - middle, view->minContainerOffset().y, 0.0f);
        view->setContentOffset(Vec2(0, y));
    }
    // A tap on a row button as a finger does it, its row scrolled into view.
    void tapButton(engine::Node* button) {
        ASSERT_NE(button, nullptr);
        showRowOf(button);
        ASSERT_TRUE(TestDriver::tap(button));
        TestDriver::stepFrames();
    }

    api_server::ApiServer server;
    engine::RefPtr<TrunkRoomLayer> room;
};

}  // namespace trunk_test
