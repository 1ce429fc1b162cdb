// AppHost's launch against hosts in a real JVM: what it asks the host, in
// which order, and what it makes of the answers (layout, identifier, storage
// root, low-resolution tablets), also for hosts that lack the methods or
// answer null.
#include "app/app_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/build_settings.h"
#include "engine/core/director.h"
#include "engine/core/gl_view.h"
#include "engine/network/http_client.h"
#include "engine/platform/file_utils.h"
#include "screens/children/opening_layer.h"
#include "services/data_manager.h"
#include "tests/host/test_jvm.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;

class AppHostLaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_test::resetHost();
        std::string pattern = (fs::temp_directory_path() / "app-host-launch-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern + "/";
        engine::FileUtils::getInstance()->setWritablePath(folder + "writable/");
        fs::create_directories(folder + "writable/");
    }
    void TearDown() override {
        // The opening scene's login is in flight; nothing is to hear it.
        engine::network::HttpClient::destroyInstance();
        app.reset();
        engine::Director::destroyInstance();
        engine::FileUtils::getInstance()->resetForTests();
        host_test::resetHost();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // A new process's launch on a window of that size.
    void launch(float width, float height) {
        app.reset();
        engine::Director::destroyInstance();
        app = std::make_unique<AppHost>();
        engine::GLView* view = engine::GLView::create("tappolino");
        view->setFrameSize(width, height);
        engine::Director::getInstance()->setOpenGLView(view);
        ASSERT_TRUE(app->applicationDidFinishLaunching());
    }

    std::string folder;
    std::unique_ptr<AppHost> app;
};

TEST_F(AppHostLaunchTest, LaunchFollowsTheHostsAnswers) {
    struct Case {
        const char* name;
        const char* hostClass;
        std::vector<std::pair<std::string, std::string>> answers;  // "cacheRoot" under the test folder
        bool tablet;
        std::string uuid;
        bool hostRoot;  // the host's root, else the writable path
        bool lowResolution;
        std::vector<std::string> asked;  // in launch order
    };
    // Launch's own questions, then the opening scene's: the login's device
    // name, the movie's report and the movie with its end callback.
    const std::string movie = "playOpeningVideo(\"opening_android_jp.mp4\", " +
                              std::to_string(reinterpret_cast<std::intptr_t>(&onOpeningVideoFinished)) + ")";
    const std::vector<std::string> all = {"isTablet()",          "getDeviceUUID()", "getCacheFileRoot()",
                                          "isTabletNonRetina()", "getUserAdID()",   "getDeviceName()",
                                          movie};
    const Case cases[] = {
        {"a tablet with its own storage root", TP_HOST_CLASS_PATH,
         {{"tablet", "true"}, {"uuid", "3F2504E0-あ"}, {"cacheRoot", "root/"}}, true, "3F2504E0-あ", true, false, all},
        {"a low-resolution tablet without a storage root", TP_HOST_CLASS_PATH,
         {{"tablet", "true"}, {"tabletNonRetina", "true"}, {"uuid", "u-2"}, {"cacheRoot", ""}}, true, "u-2", false,
         true, all},
        {"a phone", TP_HOST_CLASS_PATH, {{"uuid", "u-3"}, {"cacheRoot", "phone-root/"}}, false, "u-3", true, false,
         all},
        {"a host without any method", "jp/tappolino/test/EmptyHost", {}, false, "", false, false, {}},
        {"a host answering null, with tablet checks of another signature", "jp/tappolino/test/NullHost", {}, false,
         "", false, false, {"getDeviceUUID()", "getCacheFileRoot()", "getUserAdID()", "getDeviceName()"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataManager::getInstance()->flush({});  // no stored identifier
        engine::FileUtils::getInstance()->setSearchPaths({});
        host_test::resetHost();
        host_test::useHostClass(c.hostClass);
        std::string root = folder + "writable/";
        for (const auto& [key, value] : c.answers) {
            const bool isRoot = key == "cacheRoot" && !value.empty();
            if (isRoot) root = folder + value;
            host_test::setAnswer(key, isRoot ? root : value);
        }
        if (!c.hostRoot) root = folder + "writable/";
        fs::create_directories(root);

        launch(c.tablet ? 2048 : 1920, c.tablet ? 1536 : 1080);
        EXPECT_THAT(host_test::takeCalls(), ElementsAreArray(c.asked));

        engine::Director* director = engine::Director::getInstance();
        EXPECT_EQ(app->isTablet(), c.tablet);
        EXPECT_EQ(app->getUiResRoot(), c.tablet ? "tablet/" : "phone/");
        EXPECT_EQ(director->getOpenGLView()->getDesignResolutionSize(),
                  c.tablet ? engine::Size(2048, 1536) : engine::Size(1920.0f * 640 / 1080, 640));
        EXPECT_EQ(app->getUUID(), c.uuid);
        EXPECT_EQ(DataManager::getInstance()->getStringData("dataUUID", "<none>"), c.uuid);
        EXPECT_EQ(app->getResPath(), root);
        EXPECT_TRUE(fs::is_directory(root + "cached_others")) << root;
        EXPECT_TRUE(fs::is_directory(root + "cached_images")) << root;
        // The engine keeps its search paths with a closing slash.
        EXPECT_EQ(engine::FileUtils::getInstance()->getSearchPaths(),
                  c.lowResolution ? std::vector<std::string>{"ipad_non_retina/"} : std::vector<std::string>{});
        EXPECT_FLOAT_EQ(director->getContentScaleFactor(), c.lowResolution ? 0.5f : 1.0f);
    }
}

TEST_F(AppHostLaunchTest, TheHostsIdentifierIsStoredAndTheNextLaunchDoesNotAskAgain) {
    host_test::setAnswer("uuid", "first-uuid");
    launch(1920, 1080);
    EXPECT_THAT(host_test::takeCalls(), ::testing::Contains("getDeviceUUID()"));
    EXPECT_EQ(app->getUUID(), "first-uuid");

    host_test::setAnswer("uuid", "second-uuid");
    launch(1920, 1080);
    EXPECT_THAT(host_test::takeCalls(), ::testing::Not(::testing::Contains("getDeviceUUID()")));
    EXPECT_EQ(app->getUUID(), "first-uuid");

    // An empty identifier is stored as it is, so the launch after asks again.
    DataManager::getInstance()->setStringData("dataUUID", "");
    host_test::setAnswer("uuid", "");
    launch(1920, 1080);
    EXPECT_EQ(app->getUUID(), "");
    host_test::setAnswer("uuid", "third-uuid");
    launch(1920, 1080);
    EXPECT_EQ(app->getUUID(), "third-uuid");
    EXPECT_EQ(DataManager::getInstance()->getStringData("dataUUID", ""), "third-uuid");
}

}  // namespace
