// The management of stored videos walked from the parents' menu with the
// test host activity in a real JVM, the local API server and the real
// download queue: a video stored earlier (as a shelf stores it) is listed
// bright in its series' room; hiding it removes the file from the disk and
// the book from the children's and parents' lists; showing it again asks the
// host, downloads the video anew with a bar and tells of the success.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "app/app_host.h"
#include "app/engine_entry_points.h"
#include "engine/audio/simple_audio_engine.h"
#include "engine/core/director.h"
#include "engine/network/http_client.h"
#include "engine/platform/file_utils.h"
#include "engine/scene/scene.h"
#include "engine/testing/test_driver.h"
#include "engine/textures/sprite_frame_cache.h"
#include "engine/textures/texture_cache.h"
#include "engine/ui/message_box.h"
#include "net/cache_identifiers.h"
#include "net/download_manager.h"
#include "screens/parents/menu_layer.h"
#include "screens/parents/trunk_room_layer.h"
#include "screens/parents/trunk_select_layer.h"
#include "services/cache_manager.h"
#include "services/data_manager.h"
#include "tests/host/test_jvm.h"
#include "tests/support/local_api_settings.h"
#include "tools/api-server/api_server.h"
#include "widgets/tp_image_sprite.h"

namespace {

namespace fs = std::filesystem;
using engine::testing::TestDriver;
using ::testing::Contains;
using ::testing::HasSubstr;

constexpr int kSeries = api_server::kStorageSeriesId;
constexpr int kBook = kSeries * 100 + 1;

class ManagementWalk : public ::testing::Test {
protected:
    void SetUp() override {
        host_test::resetHost();
        std::string pattern = (fs::temp_directory_path() / "management-walk-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern + "/";
        auto* files = engine::FileUtils::getInstance();
        files->setResourceRoot(TP_RESOURCE_DIR);
        files->setWritablePath(folder);
        others = folder + "storage/cached_others/";
        fs::create_directories(others);
        fs::create_directories(folder + "storage/cached_images/");
        ASSERT_TRUE(server.start()) << server.error();
        test_support::useLocalApi(server.origin(), server.caPath());
        host = std::make_unique<AppHost>();
        host->setUiResRoot("phone/");
        host->setResPath(folder + "storage/");
        DataManager::getInstance()->setBoolData(MenuLayer::kParentsSlidesShownKey, true);
        CacheManager::getInstance()->insertData(api_server::seriesListAnswer(server.catalogue(), server.origin()).dump(),
                                                kSeriesListCacheIdentifier);
        installHostMessageBox();
        scene = engine::Scene::create();
        engine::Director::getInstance()->runWithScene(scene);
        ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("phone/menu/menu.plist"));
        // The queue as the main scene holds it.
        DownloadManager* queue = DownloadManager::getInstance();
        scene->addChild(queue);
        queue->startCheckTasks();
        TestDriver::stepFrames();
    }
    void TearDown() override {
        engine::setMessageBoxHandler(nullptr);
        engine::clearShownMessageBoxes();
        engine::Director::destroyInstance();
        engine::SpriteFrameCache::destroyInstance();
        engine::TextureCache::destroyInstance();
        DownloadManager::resetForTests();
        engine::network::HttpClient::destroyInstance();
        CacheManager::resetForTests();
        host.reset();
        engine::SimpleAudioEngine::end();
        engine::FileUtils::getInstance()->resetForTests();
        server.stop();
        test_support::restoreBuildSettings();
        host_test::resetHost();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    static bool stepUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            TestDriver::stepFrames();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    std::string url() const {
        return api_server::absoluteUrl(*server.catalogue().findBook(kBook)->video, server.origin());
    }
    std::string stored() const { return others + DownloadManager::urlMd5String(url()); }
    std::string contents() const {
        std::ifstream in(stored(), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static bool tap(engine::Node* node) {
        const bool on = TestDriver::tap(node);
        TestDriver::stepFrames();
        return on;
    }
    static long long lastAlertCallback() {
        const auto calls = host_test::takeCalls();
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if (it->rfind("showAlert(", 0) == 0) return std::stoll(it->substr(it->rfind(", ") + 2));
        }
        return 0;
    }

    std::string folder, others;
    api_server::ApiServer server;
    std::unique_ptr<AppHost> host;
    engine::Scene* scene = nullptr;
};

TEST_F(ManagementWalk, HideAndShowAgainAStoredVideoFromTheMenu) {
    // Stored earlier, as a shelf stores it: through the queue.
    DownloadManager* queue = DownloadManager::getInstance();
    ASSERT_TRUE(queue->downloadFile(url(), others));
    ASSERT_TRUE(stepUntil([&] { return queue->isUrlDownloaded(url(), others); }));
    const std::string served = server.mediaBytes(url());
    ASSERT_EQ(contents(), served);

    MenuLayer* menu = MenuLayer::create();
    ASSERT_NE(menu, nullptr);
    scene->addChild(menu, 200000, 4876);
    TestDriver::stepFrames();
    ASSERT_TRUE(tap(menu->getChildByTag(MenuLayer::kTileManagement)));
    TestDriver::stepSeconds(0.3f);
    auto* screen = dynamic_cast<TrunkSelectLayer*>(menu->getChildByTag(MenuLayer::kSubScreenTag));
    ASSERT_NE(screen, nullptr);

    ASSERT_TRUE(tap(screen->getContentLayer()->getChildByTag(4)));  // play
    engine::Node* seriesButton = nullptr;
    for (const auto& column : screen->getSeriesCarousel()->getColumns()) {
        if (!seriesButton) seriesButton = column->getChildByTag(kSeries);
    }
    ASSERT_TRUE(tap(seriesButton));
    ASSERT_TRUE(stepUntil([&] { return screen->getRoom() != nullptr; }));
    TrunkRoomLayer* room = screen->getRoom();
    EXPECT_EQ(room->findBookSprite(kBook)->getOpacity(), 255);

    // Hide: the file leaves the disk, the book the lists.
    ASSERT_TRUE(tap(room->findRowButton(kBook, TrunkRoomLayer::kShowButtonName)));
    EXPECT_FALSE(fs::exists(stored()));
    EXPECT_FALSE(DataManager::getInstance()->getBoolData("book_" + std::to_string(kBook), true));

    // Show again: the host's question, answered yes as the host answers it.
    host_test::takeCalls();
    ASSERT_TRUE(tap(room->findRowButton(kBook, TrunkRoomLayer::kShowButtonName)));
    const long long callback = lastAlertCallback();
    ASSERT_NE(callback, 0);
    host_test::callVoid("JNICallBackInt", "(JI)V", static_cast<jlong>(callback), jint{0});
    EXPECT_NE(room->getChildByTag(TrunkRoomLayer::kTouchBlockerTag), nullptr);
    ASSERT_TRUE(stepUntil([&] { return room->getReDownloadItem() == nullptr; }));
    EXPECT_THAT(host_test::takeCalls(),
                Contains(HasSubstr(std::string("showMessageBox(\"\", \"") + TrunkRoomLayer::kReDownloadSucceeded)));
    EXPECT_EQ(contents(), served);
    EXPECT_TRUE(DataManager::getInstance()->getBoolData("book_" + std::to_string(kBook), true));
    EXPECT_EQ(room->findBookSprite(kBook)->getOpacity(), 255);
}

}  // namespace
