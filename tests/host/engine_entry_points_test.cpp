// The engine's side of the host activity, driven through its native methods
// from Java's side of JNI: the start hook, launch with the window, frames,
// touches, the back key, pause and resume, build settings before launch, and
// the names under which the library exports every native method.
#include "app/engine_entry_points.h"

#include <dlfcn.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "app/app_host.h"
#include "app/build_settings.h"
#include "app/jni_env.h"
#include "engine/core/director.h"
#include "engine/events/event_dispatcher.h"
#include "engine/events/event_listener_keyboard.h"
#include "engine/events/event_listener_touch.h"
#include "engine/platform/application.h"
#include "engine/scene/layer.h"
#include "engine/scene/scene.h"
#include "tests/host/test_jvm.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Drives the engine as the host activity does, through Java static methods and JNI, apart from the
// start hook, which is called directly. What arrived is then read on the C++ side: application
// callbacks land in g_events, input in a list local to the test, and the view, time and scene come
// from the Director. The Director outlives a single test, so the two tests that run a scene
// destroy it before and after. In the launch test the order matters: settings first, then launch,
// scene, frames and input, with the end last.
std::vector<std::string> g_events;

// Nothing takes this object as an argument: constructing it is enough for nativeLaunch to reach
// it, so it has to exist before the launch. Each callback leaves one entry, which makes g_events a
// record of order as well as of calls.
class RecordingApplication : public engine::Application {
public:
    bool applicationDidFinishLaunching() override {
        g_events.push_back("launched");
        return true;
    }
    void applicationDidEnterBackground() override { g_events.push_back("background"); }
    void applicationWillEnterForeground() override { g_events.push_back("foreground"); }
    void initGLContextAttrs() override { g_events.push_back("context attributes"); }
    void applicationScreenSizeChanged(int width, int height) override {
        g_events.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
    }
};

using host_test::callVoid;
using host_test::method;

template <typename... Args>
bool callBool(const char* name, const char* signature, Args... args) {
    jboolean b = host_test::env()->CallStaticBooleanMethod(host_test::hostClass(), method(name, signature), args...);
    // Comes before the result is used, because after a Java exception the returned boolean means
    // nothing.
    host_test::checkNoException();
    return b == JNI_TRUE;
}

// False means the setting was refused, either for an unknown name or because the launch has
// already happened. The two strings are local references, and no return to Java frees them here,
// so they are deleted by hand.
bool overrideSetting(const char* name, const char* value) {
    JNIEnv* env = host_test::env();
    jstring n = jni::newString(env, name), v = jni::newString(env, value);
    bool done = callBool("nativeOverrideBuildSetting", "(Ljava/lang/String;Ljava/lang/String;)Z", n, v);
    env->DeleteLocalRef(n);
    env->DeleteLocalRef(v);
    return done;
}

// The result is the host's signal to go on: true while the engine runs, false once the director
// has ended.
bool frame(float dt) { return callBool("nativeFrame", "(F)Z", dt); }

// Rounds to the nearest whole number, so a coordinate that comes out as 989.9999 after the float
// conversion still reads 990.
std::string point(const engine::Vec2& p) {
    return std::to_string(static_cast<int>(std::lround(p.x))) + "," + std::to_string(static_cast<int>(std::lround(p.y)));
}

TEST(EngineEntryPointsTest, TheStartHookLogsUnderMainAndCreatesTheApplicationHost) {
    // Fetched before the capture starts, so that anything printed on the way to the environment
    // stays out of the log compared below.
    host_test::env();
    ::testing::internal::CaptureStderr();
    nativeStartHook(host_test::env());
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, ::testing::MatchesRegex("D/main: [^\n]+\n"));  // one line
    AppHost* first = AppHost::getInstance();
    ASSERT_NE(first, nullptr);
    // The mark tells the two hosts apart. Their addresses could not, since a new object may be
    // allocated where the old one was.
    first->setBGMPath("marker");
    ::testing::internal::CaptureStderr();
    nativeStartHook(host_test::env());
    ::testing::internal::GetCapturedStderr();
    ASSERT_NE(AppHost::getInstance(), nullptr);
    EXPECT_EQ(AppHost::getInstance()->getBGMPath(), "");  // a new one in the owner's place
}

// One launch per process: settings may change only before it.
TEST(EngineEntryPointsTest, TheHostsFrameLoopDrivesTheEngine) {
    host_test::resetHost();
    // A Director left by an earlier test could already have a view; the launch below has to make
    // its own.
    engine::Director::destroyInstance();
    g_events.clear();
    RecordingApplication app;

    EXPECT_TRUE(overrideSetting("apiRoot", "https://127.0.0.1:9443/api/v2"));
    EXPECT_EQ(buildSettings().apiRoot, "https://127.0.0.1:9443/api/v2");
    EXPECT_FALSE(overrideSetting("noSuchSetting", "x"));

    // A width of 0 is refused before the application hears anything, and the refusal does not use
    // up the launch: the next call still goes through in full.
    EXPECT_FALSE(callBool("nativeLaunch", "(II)Z", jint{0}, jint{1080}));
    EXPECT_THAT(g_events, IsEmpty());
    EXPECT_TRUE(callBool("nativeLaunch", "(II)Z", jint{1920}, jint{1080}));
    EXPECT_THAT(g_events, ElementsAre("context attributes", "launched"));
    engine::Director* director = engine::Director::getInstance();
    ASSERT_NE(director->getOpenGLView(), nullptr);
    EXPECT_EQ(director->getOpenGLView()->getViewName(), "tappolino");
    EXPECT_EQ(director->getOpenGLView()->getFrameSize(), engine::Size(1920, 1080));
    // The same name was accepted above, so this refusal comes from the launch and not from the
    // name, and the earlier value stays.
    EXPECT_FALSE(overrideSetting("apiRoot", "https://elsewhere.example/api/v2"));
    EXPECT_EQ(buildSettings().apiRoot, "https://127.0.0.1:9443/api/v2");

    std::vector<std::string> input;
    engine::Scene* scene = engine::Scene::create();
    auto* touches = engine::EventListenerTouchOneByOne::create();
    // The listeners hold input by reference, so it has to outlive them; the Director is destroyed
    // while input is still in scope.
    touches->onTouchBegan = [&](engine::Touch* t, engine::Event*) {
        input.push_back("began " + std::to_string(t->getId()) + " " + point(t->getLocation()));
        return true;
    };
    touches->onTouchMoved = [&](engine::Touch* t, engine::Event*) { input.push_back("moved " + point(t->getLocation())); };
    touches->onTouchEnded = [&](engine::Touch* t, engine::Event*) { input.push_back("ended " + point(t->getLocation())); };
    touches->onTouchCancelled = [&](engine::Touch* t, engine::Event*) {
        input.push_back("cancelled " + point(t->getLocation()));
    };
    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyReleased = [&](engine::EventKeyboard::KeyCode code, engine::Event*) {
        input.push_back(code == engine::EventKeyboard::KeyCode::KEY_BACK ? "back" : "other key");
    };
    director->getEventDispatcher().addEventListenerWithSceneGraphPriority(touches, scene);
    director->getEventDispatcher().addEventListenerWithSceneGraphPriority(keys, scene);
    director->runWithScene(scene);

    EXPECT_TRUE(frame(1.0f / 60));
    EXPECT_EQ(director->getRunningScene(), scene);
    EXPECT_NEAR(director->getElapsedTime(), 1.0 / 60, 1e-6);
    // A negative or NaN step still answers true, so the host's loop goes on, but adds no time. One
    // NaN added to the elapsed time would keep it NaN from then on.
    for (float bad : {-1.0f, std::numeric_limits<float>::quiet_NaN()}) EXPECT_TRUE(frame(bad));
    EXPECT_NEAR(director->getElapsedTime(), 1.0 / 60, 1e-6);

    // Window pixels, y down, become design points, y up.
    callVoid("nativeTouchesBegin", "(IFF)V", jint{3}, 100.0f, 80.0f);
    callVoid("nativeTouchesMove", "(IFF)V", jint{3}, 110.0f, 90.0f);
    callVoid("nativeTouchesEnd", "(IFF)V", jint{3}, 110.0f, 90.0f);
    callVoid("nativeTouchesBegin", "(IFF)V", jint{4}, 0.0f, 1080.0f);
    callVoid("nativeTouchesCancel", "(IFF)V", jint{4}, 5.0f, 1075.0f);
    callVoid("nativeBackKey", "()V");
    // With a window 1080 high, y becomes 1080 minus y: 80 gives 1000, 90 gives 990, 1080 gives 0
    // and 1075 gives 5, while x is unchanged. No frame runs between the calls and this check, so
    // the events are delivered without waiting for one.
    EXPECT_THAT(input, ElementsAre("began 3 100,1000", "moved 110,990", "ended 110,990", "began 4 0,0",
                                   "cancelled 5,5", "back"));

    callVoid("nativePause", "()V");
    callVoid("nativeResume", "()V");
    // A second launch with a valid size is answered true but starts nothing again: the list below
    // gains a size entry and no second "launched".
    EXPECT_TRUE(callBool("nativeLaunch", "(II)Z", jint{1080}, jint{1920}));  // the surface turned
    EXPECT_THAT(g_events, ElementsAre("context attributes", "launched", "background", "foreground", "size 1080x1920"));
    EXPECT_EQ(director->getOpenGLView()->getFrameSize(), engine::Size(1080, 1920));

    director->end();
    // Asked twice to show that false is lasting, and not just the answer of the first frame after
    // the end.
    EXPECT_FALSE(frame(1.0f / 60));
    EXPECT_FALSE(frame(1.0f / 60));

    engine::Director::destroyInstance();
    // The settings outlive the test, and the native method refuses changes after a launch, so the
    // built-in ones are put back from C++.
    overrideBuildSettings(builtInSettings());
}

// What the host's window, its screenshots and scripts read of the frame.
TEST(EngineEntryPointsTest, TheFrameReachesTheHostAsRGBRowsFromTheTopAPictureAndATree) {
    engine::Director::destroyInstance();
    engine::Director* director = engine::Director::getInstance();
    director->setOpenGLView(engine::GLView::create("frame"));
    // Small enough to name each of the 8 pixels. The view is made here directly, so this test
    // needs neither nativeLaunch nor an application.
    director->getOpenGLView()->setFrameSize(4, 2);
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(engine::LayerColor::create({10, 20, 200, 255}, 4, 2));
    auto* corner = engine::LayerColor::create({255, 128, 1, 255}, 1, 1);  // the bottom-left pixel
    corner->setName("corner");
    scene->addChild(corner);
    director->runWithScene(scene);
    ASSERT_TRUE(frame(1.0f / 60));

    JNIEnv* env = host_test::env();
    const jint sentinel = 0x7e7e7e;
    // Fills the Java array with the sentinel, makes the call and copies the array back even when
    // it was refused. A new Java array holds zeros, which could pass for black pixels; the
    // sentinel matches neither colour of the scene.
    auto render = [&](jsize length, jint width, jint height, std::vector<jint>& out) {
        jintArray pixels = env->NewIntArray(length);
        out.assign(static_cast<size_t>(length), sentinel);
        env->SetIntArrayRegion(pixels, 0, length, out.data());
        bool done = callBool("nativeRenderFrame", "([III)Z", pixels, width, height);
        env->GetIntArrayRegion(pixels, 0, length, out.data());
        env->DeleteLocalRef(pixels);
        return done;
    };
    std::vector<jint> pixels;
    ASSERT_TRUE(render(8, 4, 2, pixels));
    // Each int is red, green and blue from the high byte down, with no alpha: 10, 20, 200 is 0a 14
    // c8, and 255, 128, 1 is ff 80 01.
    const jint sky = 0x0a14c8, orange = 0xff8001;
    // Rows start at the top, so the bottom-left pixel opens the second row, at index 1 * 4 + 0 =
    // 4.
    EXPECT_THAT(pixels, ElementsAre(sky, sky, sky, sky, orange, sky, sky, sky));
    // Another size than the window's, or too few ints: nothing is written.
    struct Refused {
        jsize length;
        jint width, height;
    };
    // The first has enough ints but its sides swapped, the second an array that fits its own wrong
    // height, the third the right size but one int short of 8.
    for (Refused bad : {Refused{8, 2, 4}, Refused{12, 4, 3}, Refused{7, 4, 2}}) {
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(render(bad.length, bad.width, bad.height, pixels)) << bad.width << "x" << bad.height;
        EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("render: the frame is 4 x 2"));
        EXPECT_THAT(pixels, ::testing::Each(sentinel));
    }
    EXPECT_FALSE(callBool("nativeRenderFrame", "([III)Z", static_cast<jintArray>(nullptr), jint{4}, jint{2}));

    // The process id keeps test processes running at the same time from writing to one file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("tp-frame-" + std::to_string(::getpid()) + ".png");
    jstring path = jni::newString(env, file.string());
    EXPECT_TRUE(callBool("nativeSaveFrame", "(Ljava/lang/String;)Z", path));
    env->DeleteLocalRef(path);
    EXPECT_GT(std::filesystem::file_size(file), 0u);
    std::filesystem::remove(file);
    for (const char* bad : {"", "/no/such/folder/frame.png"}) {
        jstring p = jni::newString(env, bad);
        EXPECT_FALSE(callBool("nativeSaveFrame", "(Ljava/lang/String;)Z", p)) << bad;
        env->DeleteLocalRef(p);
    }

    jstring tree = static_cast<jstring>(
        env->CallStaticObjectMethod(host_test::hostClass(), method("nativeSceneTree", "()Ljava/lang/String;")));
    // A pending exception would leave no usable string, so it is checked before the tree is read.
    host_test::checkNoException();
    const std::string dump = host_test::takeString(tree);
    EXPECT_THAT(dump, ::testing::StartsWith("Scene"));
    EXPECT_THAT(dump, HasSubstr("name=\"corner\""));
    engine::Director::destroyInstance();
}

TEST(EngineEntryPointsTest, AnUnknownSettingNameIsLoggedCutShort) {
    // Before launch the name is unknown, after it the setting is refused;
    // either way the line names the setting, but not all of it.
    const std::string name = "noSuch" + std::string(2'000'000, 'x');
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(overrideSetting(name.c_str(), "v"));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr("noSuchxxx"));
    // The count is that of the whole name, 6 letters and 2,000,000 more, and not of the part that
    // was kept.
    EXPECT_THAT(log, HasSubstr("... [cut, 2000006 bytes]"));
    EXPECT_LT(log.size(), 400u);
}

// The JNI name of a method of the host class: Java_<class path>_<method>,
// with "_" escaped as "_1" and "/" written as "_".
std::string jniName(const std::string& classPath, const std::string& methodName) {
    std::string name = "Java_";
    for (char c : classPath) {
        if (c == '_')
            name += "_1";
        else
            name += c == '/' ? '_' : c;
    }
    // The method name is added as it stands. That is enough for the names below, which contain no
    // underscore; one that did would need the same escape as the class path.
    return name + "_" + methodName;
}

// The JVM finds these functions by name, and a missing export would otherwise show only when Java
// first calls the method. RTLD_NOW makes unresolved functions fail at the load, and RTLD_LOCAL
// keeps the library's symbols from serving other libraries.
TEST(EngineEntryPointsTest, TheLibraryExportsEveryNativeMethodUnderItsJniName) {
    void* library = dlopen(TP_HOST_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_NE(dlsym(library, "JNI_OnLoad"), nullptr);
    // A native method is checked here only if its name is in this list, so a new one has to be
    // added by hand.
    for (const char* m : {"JNICallBack", "JNICallBackBool", "JNICallBackInt", "JNICallBackBoolString",
                          "JNICallBackBoolStringBoolBool", "playError", "getNextInfo", "getAuthorDescription",
                          "isFavorite", "onFavorite", "nativeOverrideBuildSetting", "nativeLaunch", "nativeFrame",
                          "nativeTouchesBegin", "nativeTouchesMove", "nativeTouchesEnd", "nativeTouchesCancel",
                          "nativeBackKey", "nativePause", "nativeResume", "nativeRenderFrame", "nativeSaveFrame",
                          "nativeSceneTree", "nativeFollowLink"}) {
        EXPECT_NE(dlsym(library, jniName(TP_HOST_CLASS_PATH, m).c_str()), nullptr) << m;
    }
    // Checks the helper itself on a path with both special characters: each "/" becomes "_" and
    // the "_" of my_app becomes "_1".
    EXPECT_EQ(jniName("jp/my_app/Host", "playError"), "Java_jp_my_1app_Host_playError");
    dlclose(library);
}

}  // namespace
