// The management of stored videos walked from the parents' menu with the
// test host activity in a real JVM, the local API server and the real
// download queue: a video stored earlier (as a shelf stores it) is listed
// bright in its series' room; hiding it removes the file from the disk and
// the book from the children's and parents' lists; showing it again asks the
// host, downloads the video anew with a bar and tells of the success. Then
// the same walk in the desktop host, driven from its console as a person
// would (the parental gate answered from the scene tree).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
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
#include "tests/host/console_host.h"
#include "tests/host/test_jvm.h"
#include "tests/support/local_api_settings.h"
#include "tools/api-server/api_server.h"
#include "tools/api-server/sample_media.h"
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

// --- the same walk in the desktop host, as the run command shows it


namespace {

class ManagementDesktopWalk : public desktop_host::DesktopHostTest {};

TEST_F(ManagementDesktopWalk, HideAndShowAgainInTheDesktopHostWithTheFilesOnDisk) {
#ifdef TP_SANITIZE
    GTEST_SKIP() << "the JVM would load the library without the sanitizer runtime";
#endif
    const int port = desktop_host::freePort();
    ASSERT_GT(port, 0);
    // No announcements: the slides would open over the main scene and the menu.
    desktop_host::ApiServerProgram server(dataHome_ / "api", port, {"--no-announcements"});
    ASSERT_TRUE(server.ready());
    const std::string root = "https://127.0.0.1:" + std::to_string(port);
    const std::string options = desktop_host::localApiOptions(root, server.ca());
    const std::string environment = "TP_RESOURCE_ROOT='" TP_RESOURCE_DIR "'";
    // The first launch reaches the main scene; from then on stored files stay.
    {
        desktop_host::ConsoleHost first(desktop_host::hostCommand(dataHome_.string(), "--headless " + options, environment),
                                        dataHome_ / "first.log");
        ASSERT_TRUE(first.waitForKind("MainLayer")) << first.log();
    }
    // A video stored earlier, as a shelf stores it.
    const std::string path = "/media/videos/" + std::to_string(kBook) + ".mp4";
    const fs::path video = dataHome_ / "tappolino-host/storage/cached_others" /
                           DownloadManager::urlMd5String(root + path + "?v=1");
    const std::string bytes = api_server::makeVideo(path);
    desktop_host::writeFile(video, bytes);

    desktop_host::ConsoleHost host(desktop_host::hostCommand(dataHome_.string(),
                                                             "--headless --set alert.delay=0.2 --set alert.default=0 " +
                                                                 options,
                                                             environment),
                                   dataHome_ / "walk.log");
    // The parents' tab, the gate answered from the tree, the menu's first slides closed.
    ASSERT_TRUE(host.openParentsMenu()) << host.log();
    const float W = desktop_host::kDesignWidth, H = desktop_host::kDesignHeight;
    // Tile 7: column 2, row 1 of the grid.
    host.tapAt({W / 2 + 0.5f * 270, H - 225 - 270});
    ASSERT_TRUE(host.waitForKind("TrunkSelectLayer")) << host.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the slide in
    host.tapAt({W / 2 + 1.5f * 270, H - 225});  // tile 4, play
    // The play series' second column, lower button: the storage series.
    host.tapAt({15 + 270 + 135, 35 + 385 - 270});
    ASSERT_TRUE(host.waitForKind("TrunkRoomLayer")) << host.log();
    // The first row's toggle: the row area, the row and the toggle's place.
    const float toggleX = (W - 1136) / 2 + 56 + 57 + 655, toggleY = 36 + 242 + 63;
    host.tapAt({toggleX, toggleY});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fs::exists(video) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(video)) << host.log();
    // Shown again: the host answers the question with yes.
    host.tapAt({toggleX, toggleY});
    EXPECT_NE(host.waitFor("動画の再ダウンロードに成功しました。"), std::string::npos) << host.log();
    EXPECT_EQ(host.finish(), 0);
    const std::string log = host.log();
    EXPECT_NE(log.find("動画再ダウンロード"), std::string::npos);
    EXPECT_TRUE(desktop_host::readFile(video) == bytes);
    const std::string settings = desktop_host::readFile(dataHome_ / "tappolino/savedata.db");
    EXPECT_TRUE(std::regex_search(settings, std::regex("<key>book_" + std::to_string(kBook) + "</key>\\s*<true/>")));
}

}  // namespace
