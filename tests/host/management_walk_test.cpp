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
#include <map>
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
#include "tests/host/desktop_host_fixture.h"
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

// The desktop host driven from its console, its output in a file.
class ConsoleHost {
public:
    ConsoleHost(const std::string& command, fs::path output) : output_(std::move(output)) {
        pipe_ = ::popen((command + " > '" + output_.string() + "' 2>&1").c_str(), "w");
    }
    ~ConsoleHost() { finish(); }
    int finish() {
        if (!pipe_) return status_;
        send("quit");
        const int status = ::pclose(pipe_);
        pipe_ = nullptr;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }
    void send(const std::string& line) {
        if (!pipe_) return;
        std::fputs((line + "\n").c_str(), pipe_);
        std::fflush(pipe_);
    }
    std::string output() const { return desktop_host::readFile(output_); }
    // Sends `line` again and again until the output after the first sending holds `marker`.
    bool sendUntil(const std::string& line, const std::string& marker, std::string* found = nullptr,
                   std::chrono::seconds limit = std::chrono::seconds(30)) {
        const size_t from = output().size();
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            send(line);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const std::string text = output();
            if (text.size() > from && text.find(marker, from) != std::string::npos) {
                if (found) *found = text.substr(from);
                return true;
            }
        }
        return false;
    }
    // Waits for `marker` anywhere in the output.
    bool waitFor(const std::string& marker) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (output().find(marker) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

private:
    fs::path output_;
    FILE* pipe_ = nullptr;
    int status_ = -1;
};

// The host's phone window: 1920 x 1080 pixels for a design of 640 points high.
constexpr float kPixelsPerPoint = 1080.0f / 640;
std::string tapAt(float x, float y) {
    return "tap " + std::to_string(x * kPixelsPerPoint) + " " + std::to_string((640 - y) * kPixelsPerPoint);
}

float number(const std::string& line, const std::string& key, int index) {
    const std::regex pattern(key + "=\\(([-0-9.]+)[,x]([-0-9.]+)\\)");
    std::smatch match;
    if (!std::regex_search(line, match, pattern)) return 0;
    return std::stof(match[index + 1].str());
}

// The taps that answer the parental gate in a tree dump.
std::vector<std::string> gateAnswer(const std::string& tree) {
    std::istringstream lines(tree.substr(tree.rfind("CheckLayer")));
    std::string line, panel;
    std::getline(lines, line);
    std::getline(lines, panel);  // the panel, the gate's first child
    const float left = number(panel, "pos", 0) - number(panel, "size", 0) / 2;
    const float bottom = number(panel, "pos", 1) - number(panel, "size", 1) / 2;
    std::vector<int> factors;
    std::map<int, std::pair<float, float>> keys;
    while (std::getline(lines, line) && line.find("[host") == std::string::npos) {
        std::smatch match;
        if (std::regex_search(line, match, std::regex("Button tag=([0-9]) ")))
            keys[std::stoi(match[1].str())] = {number(line, "pos", 0), number(line, "pos", 1)};
        if (std::regex_search(line, match, std::regex("text=\"([4-9])\".*color=\\(248,250,3\\)")))
            factors.push_back(std::stoi(match[1].str()));
    }
    std::vector<std::string> taps;
    if (factors.size() != 2 || keys.size() != 10) return taps;
    const int product = factors[0] * factors[1];
    for (int digit : {product / 10, product % 10}) {
        taps.push_back(tapAt(left + keys[digit].first, bottom + keys[digit].second));
    }
    return taps;
}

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
        ConsoleHost first(desktop_host::hostCommand(dataHome_.string(), "--headless " + options, environment),
                          dataHome_ / "first.log");
        ASSERT_TRUE(first.sendUntil("tree", "MainLayer tag")) << first.output();
    }
    // A video stored earlier, as a shelf stores it.
    const std::string path = "/media/videos/" + std::to_string(kBook) + ".mp4";
    const fs::path video = dataHome_ / "tappolino-host/storage/cached_others" /
                           DownloadManager::urlMd5String(root + path + "?v=1");
    const std::string bytes = api_server::makeVideo(path);
    desktop_host::writeFile(video, bytes);

    ConsoleHost host(desktop_host::hostCommand(dataHome_.string(),
                                               "--headless --set alert.delay=0.2 --set alert.default=0 " + options,
                                               environment),
                     dataHome_ / "walk.log");
    ASSERT_TRUE(host.sendUntil("tree", "MainLayer tag")) << host.output();
    // The parents' tab, once the main scene has faded in and takes touches.
    std::string tree;
    bool gate = false;
    for (int attempt = 0; attempt < 20 && !gate; ++attempt) {
        host.send(tapAt(30, 540));
        gate = host.sendUntil("tree", "CheckLayer tag", &tree, std::chrono::seconds(1));
    }
    ASSERT_TRUE(gate) << host.output();
    const auto answer = gateAnswer(tree);
    ASSERT_EQ(answer.size(), 2u) << tree;
    for (const std::string& tap : answer) host.send(tap);
    ASSERT_TRUE(host.sendUntil("tree", "MenuLayer tag")) << host.output();
    const float W = 640 * 1920.0f / 1080, H = 640;
    // The menu's first opening shows the parents' slides (none here); their close button goes.
    bool slidesGone = false;
    for (int attempt = 0; attempt < 20 && !slidesGone; ++attempt) {
        host.send(tapAt(W * 0.75f, H - 80));
        std::string now;
        host.sendUntil("tree", "MenuLayer tag", &now, std::chrono::seconds(1));
        slidesGone = now.find("AnnouncementLayer tag") == std::string::npos;
    }
    ASSERT_TRUE(slidesGone) << host.output();
    // Tile 7: column 2, row 1 of the grid.
    host.send(tapAt(W / 2 + 0.5f * 270, H - 225 - 270));
    ASSERT_TRUE(host.sendUntil("tree", "TrunkSelectLayer tag")) << host.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the slide in
    host.send(tapAt(W / 2 + 1.5f * 270, H - 225));  // tile 4, play
    // The play series' second column, lower button: the storage series.
    host.send(tapAt(15 + 270 + 135, 35 + 385 - 270));
    ASSERT_TRUE(host.sendUntil("tree", "TrunkRoomLayer tag")) << host.output();
    // The first row's toggle: the row area, the row and the toggle's place.
    const float toggleX = (W - 1136) / 2 + 56 + 57 + 655, toggleY = 36 + 242 + 63;
    host.send(tapAt(toggleX, toggleY));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fs::exists(video) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(video)) << host.output();
    // Shown again: the host answers the question with yes.
    host.send(tapAt(toggleX, toggleY));
    EXPECT_TRUE(host.waitFor("動画の再ダウンロードに成功しました。")) << host.output();
    EXPECT_EQ(host.finish(), 0);
    const std::string log = host.output();
    EXPECT_NE(log.find("動画再ダウンロード"), std::string::npos);
    EXPECT_TRUE(desktop_host::readFile(video) == bytes);
    const std::string settings = desktop_host::readFile(dataHome_ / "tappolino/savedata.db");
    EXPECT_TRUE(std::regex_search(settings, std::regex("<key>book_" + std::to_string(kBook) + "</key>\\s*<true/>")));
}

}  // namespace
