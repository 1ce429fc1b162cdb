/*
 * Joins the Java host activity to the engine over JNI. Loading the library keeps the Java VM,
 * installs the message box handler and creates the AppHost; the host may then override build
 * settings until the first nativeLaunch, which sizes the view and starts the application. From
 * then on the host drives everything: it asks for frames, passes on touches, the back key, pause
 * and resume, and can read back the picture or the scene tree. Two pieces of state are shared by
 * these calls: the owned AppHost and the flag that launch has begun.
 */
#include "app/engine_entry_points.h"

#include <cmath>
#include <memory>
#include <string>

#include "app/app_host.h"
#include "app/frame_pixels.h"
#include "app/jni_env.h"
#include "engine/base/log.h"
#include "engine/base/log_limits.h"
#include "engine/core/director.h"
#include "engine/core/gl_view.h"
#include "engine/events/input.h"
#include "engine/platform/application.h"
#include "engine/render/screenshot.h"
#include "engine/scene/scene.h"
#include "engine/testing/test_driver.h"
#include "engine/ui/message_box.h"
#include "engine/ui/web_view.h"

namespace {

constexpr const char* kTag = "host";

// The holder is on the heap and not deleted, so the AppHost destructor, which ends the audio
// engine, does not run among the static destructors at process exit.
std::unique_ptr<AppHost>& appHostOwner() {
    static auto* owner = new std::unique_ptr<AppHost>();  // lives as long as the process
    return *owner;
}

// Set by the first nativeLaunch that has a valid size and an application, and not reset. It closes
// the build settings and turns later launches into size changes.
bool g_launched = false;

// `entry` names the calling entry point in the log line. The result can be null, so callers check
// it.
engine::Application* application(const char* entry) {
    engine::Application* app = engine::Application::getInstance();
    if (!app) engine::debugLog(kTag, "%s: no application", entry);
    return app;
}

// The web view drawn over the others (the last one met in drawing order), or null.
engine::WebView* topWebView(engine::Node* node) {
    if (!node) return nullptr;
    engine::WebView* found = dynamic_cast<engine::WebView*>(node);
    // Depth first, and a later find replaces an earlier one: a web view inside another wins over
    // its parent, and a later sibling over an earlier one.
    for (engine::Node* child : node->getChildren())
        if (engine::WebView* view = topWebView(child)) found = view;
    return found;
}

// "&amp;" has to stay last in the table. "&amp;lt;" stands for the text "&lt;"; were the ampersand
// replaced first, the "&lt;" pass would then turn it into "<".
std::string unescapeHtml(std::string text) {
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, plain] : kEntities) {
        const std::string e = entity;
        // The search goes on behind the character just put in, so a new "&" is not read again:
        // "&amp;amp;" becomes "&amp;".
        for (size_t at = text.find(e); at != std::string::npos; at = text.find(e, at + 1)) text.replace(at, e.size(), plain);
    }
    return text;
}

// The href of the page's first link whose text or address is `wanted`; empty when none.
std::string linkOnPage(const std::string& html, const std::string& wanted) {
    const std::string open = "<a href=\"";
    // Finds only links written exactly this way, with href as the first attribute, in lower case
    // and in double quotes.
    for (size_t at = html.find(open); at != std::string::npos; at = html.find(open, at + 1)) {
        const size_t hrefStart = at + open.size();
        const size_t hrefEnd = html.find('"', hrefStart);
        // A failed search is passed down as npos, so one check after the three searches is enough.
        // Stopping there loses no link, because a later one would need the same quote, bracket or
        // closing tag that was not found.
        const size_t textStart = hrefEnd == std::string::npos ? hrefEnd : html.find('>', hrefEnd);
        const size_t textEnd = textStart == std::string::npos ? textStart : html.find("</a>", textStart);
        if (textEnd == std::string::npos) break;
        // For <a href="/a?x=1&amp;y=2">Next</a> this gives the address "/a?x=1&y=2" and the text
        // "Next". Tags inside the text are kept, so a link around <b>Next</b> is not found as
        // "Next".
        const std::string href = unescapeHtml(html.substr(hrefStart, hrefEnd - hrefStart));
        const std::string text = unescapeHtml(html.substr(textStart + 1, textEnd - textStart - 1));
        if (text == wanted || href == wanted) return href;
    }
    return {};
}

}  // namespace

void nativeStartHook(JNIEnv*) {
    engine::debugLog("main", "native start hook: creating the application host");
    appHostOwner().reset(new AppHost());
}

void installHostMessageBox() {
    engine::setMessageBoxHandler([](const std::string& text, const std::string& title) {
        // The class and method are looked up again for each box. Without the method the message is
        // dropped.
        JNIEnv* env = jni::getEnv();
        jni::LocalRef<jclass> cls(env, jni::findHostClass(env));
        jmethodID method =
            jni::findStaticMethod(env, cls.get(), "showMessageBox", "(Ljava/lang/String;Ljava/lang/String;)V");
        if (!method) return;
        // The handler receives text then title, but the Java method takes title then text. Both
        // are strings, so a swap would go unnoticed by the compiler and by JNI.
        jni::LocalRef<jstring> t(env, jni::newString(env, title));
        jni::LocalRef<jstring> m(env, jni::newString(env, text));
        env->CallStaticVoidMethod(cls.get(), method, t.get(), m.get());
        // A Java exception left pending would make most of the JNI calls that follow invalid.
        jni::reportException(env, "showMessageBox");
    });
}

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    // Comes first: getEnv() takes no argument and depends on the VM kept here.
    jni::setJavaVM(vm);
    JNIEnv* env = jni::getEnv();
    // JNI_ERR makes the loading of the library fail on the Java side.
    if (!env) return JNI_ERR;
    // Looked up here, on the loading thread, where the app's classes are
    // visible; later lookups use the kept reference.
    jni::LocalRef<jclass> cls(env, jni::findHostClass(env));
    // Only logged: loading goes on and the application host is still created.
    if (!cls) engine::debugLog(kTag, "no host activity class %s", buildSettings().hostClassPath.c_str());
    installHostMessageBox();
    nativeStartHook(env);
    return JNI_VERSION_1_6;
}

JNIEXPORT jboolean JNICALL TP_JNI_EXPORT_NAME(nativeOverrideBuildSetting)(JNIEnv* env, jclass, jstring name,
                                                                          jstring value) {
    std::string key = jni::toUtf8(env, name);
    // The name comes from the host: logged cut short.
    if (g_launched) {
        // Launch hands the certificate bundle and the picture pixel limit to the engine, so a
        // change made after it would not reach them.
        engine::debugLog(kTag, "build setting %s: not changed after launch", engine::logExcerpt(key).c_str());
        return JNI_FALSE;
    }
    // Works on a copy, so the live settings change only after the name and the value have both
    // been accepted.
    BuildSettings settings = buildSettings();
    if (!assignBuildSetting(settings, key, jni::toUtf8(env, value))) {
        engine::debugLog(kTag, "no build setting named %s", engine::logExcerpt(key).c_str());
        return JNI_FALSE;
    }
    overrideBuildSettings(settings);
    return JNI_TRUE;
}

JNIEXPORT jboolean JNICALL TP_JNI_EXPORT_NAME(nativeLaunch)(JNIEnv*, jclass, jint width, jint height) {
    // Refused before g_launched is set, so the host can call again once the surface has a real
    // size.
    if (width <= 0 || height <= 0) {
        engine::debugLog(kTag, "launch: no window of %d x %d", static_cast<int>(width), static_cast<int>(height));
        return JNI_FALSE;
    }
    engine::Application* app = application("launch");
    if (!app) return JNI_FALSE;
    engine::Director* director = engine::Director::getInstance();
    // A repeated call only passes on the new size; the application is not launched a second time.
    if (g_launched) {
        if (engine::GLView* view = director->getOpenGLView()) view->setFrameSize(width, height);
        app->applicationScreenSizeChanged(width, height);
        return JNI_TRUE;
    }
    // The context attributes have to be known before the view is created.
    app->initGLContextAttrs();
    if (!director->getOpenGLView()) director->setOpenGLView(engine::GLView::create("tappolino"));
    // The size must be in the view before launch, which derives the design resolution from it: on
    // a phone, 1920 x 1080 gives a height of 640 and a width of 1920 * 640 / 1080, about 1138.
    director->getOpenGLView()->setFrameSize(width, height);
    // Set before the launch runs, and it stays set even when the launch answers false.
    g_launched = true;
    return app->applicationDidFinishLaunching() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL TP_JNI_EXPORT_NAME(nativeFrame)(JNIEnv*, jclass, jfloat dt) {
    engine::Director* director = engine::Director::getInstance();
    if (director->isEnded()) return JNI_FALSE;
    // A negative, infinite or NaN time counts as zero: the frame still runs, but no time passes in
    // it.
    director->step(std::isfinite(dt) && dt > 0 ? dt : 0.0f);
    // Asked again because the step itself can end the engine; the host then learns it from this
    // frame and not from the next.
    return director->isEnded() ? JNI_FALSE : JNI_TRUE;
}

// This and the three touch handlers below pass the pointer id and the window coordinates on
// unchanged; no scaling to the design size happens here.
JNIEXPORT void JNICALL TP_JNI_EXPORT_NAME(nativeTouchesBegin)(JNIEnv*, jclass, jint id, jfloat x, jfloat y) {
    engine::input::touchBegan(id, x, y);
}

JNIEXPORT void JNICALL TP_JNI_EXPORT_NAME(nativeTouchesMove)(JNIEnv*, jclass, jint id, jfloat x, jfloat y) {
    engine::input::touchMoved(id, x, y);
}

JNIEXPORT void JNICALL TP_JNI_EXPORT_NAME(nativeTouchesEnd)(JNIEnv*, jclass, jint id, jfloat x, jfloat y) {
    engine::input::touchEnded(id, x, y);
}

JNIEXPORT void JNICALL TP_JNI_EXPORT_NAME(nativeTouchesCancel)(JNIEnv*, jclass, jint id, jfloat x, jfloat y) {
    engine::input::touchCancelled(id, x, y);
}

JNIEXPORT void JNICALL TP_JNI_EXPORT_NAME(nativeBackKey)(JNIEnv*, jclass) { engine::input::backKey(); }

JNIEXPORT void JNICALL TP_JNI_EXPORT_NAME(nativePause)(JNIEnv*, jclass) {
    if (engine::Application* app = application("pause")) app->applicationDidEnterBackground();
}

JNIEXPORT void JNICALL TP_JNI_EXPORT_NAME(nativeResume)(JNIEnv*, jclass) {
    if (engine::Application* app = application("resume")) app->applicationWillEnterForeground();
}

JNIEXPORT jboolean JNICALL TP_JNI_EXPORT_NAME(nativeRenderFrame)(JNIEnv* env, jclass, jintArray pixels, jint width,
                                                                 jint height) {
    if (!pixels) return JNI_FALSE;
    // Rendered before the checks, because the frame itself tells which size is right.
    const engine::Framebuffer frame = engine::renderFrame();
    // Widened before multiplying, so the product is not worked out in int. The array may be longer
    // than this count, but not shorter.
    const size_t count = static_cast<size_t>(frame.getWidth()) * frame.getHeight();
    if (width != frame.getWidth() || height != frame.getHeight() ||
        static_cast<size_t>(env->GetArrayLength(pixels)) < count) {
        engine::debugLog(kTag, "render: the frame is %d x %d, not %d x %d", frame.getWidth(), frame.getHeight(),
                         static_cast<int>(width), static_cast<int>(height));
        return JNI_FALSE;
    }
    // Until the matching release, this thread must make no other JNI call and must not block,
    // since the VM may hold off garbage collection. Rendering and logging are therefore done
    // before, and only the pixel copy lies between.
    auto* out = static_cast<jint*>(env->GetPrimitiveArrayCritical(pixels, nullptr));
    if (!out) return JNI_FALSE;
    copyFrameAsRGB(frame, reinterpret_cast<uint32_t*>(out));
    // Mode 0 copies the pixels back, should the VM have lent a copy, and frees that buffer.
    env->ReleasePrimitiveArrayCritical(pixels, out, 0);
    return JNI_TRUE;
}

JNIEXPORT jboolean JNICALL TP_JNI_EXPORT_NAME(nativeSaveFrame)(JNIEnv* env, jclass, jstring path) {
    const std::string file = jni::toUtf8(env, path);
    if (file.empty()) return JNI_FALSE;
    return engine::saveFrameAsPNG(file) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jstring JNICALL TP_JNI_EXPORT_NAME(nativeSceneTree)(JNIEnv* env, jclass) {
    return jni::newString(env, engine::testing::TestDriver::dumpTree());
}

// Follows a link of the shown web page, as a tap on it would; a line that
// says what became of it.
JNIEXPORT jstring JNICALL TP_JNI_EXPORT_NAME(nativeFollowLink)(JNIEnv* env, jclass, jstring text) {
    const std::string wanted = jni::toUtf8(env, text);
    // Without a director, without a running scene or without a web view in it, the answer is the
    // same line.
    engine::Director* director = engine::Director::exists() ? engine::Director::getInstance() : nullptr;
    engine::WebView* view = director ? topWebView(director->getRunningScene()) : nullptr;
    if (!view) return jni::newString(env, "no web page is shown");
    const std::string href = linkOnPage(view->getPageContent(), wanted);
    if (href.empty()) return jni::newString(env, "no such link on " + view->getURL());
    // The address goes on as the page has it, with only its entities decoded; a relative one is
    // not resolved here.
    const bool loads = view->navigate(href);
    return jni::newString(env, (loads ? "loads " : "not loaded (the screen took it): ") + href);
}

}  // extern "C"

bool registerEngineEntryPoints(JNIEnv* env, jclass hostClass) {
    // The JDK's jni.h declares both texts as plain char*, hence the casts; they are only read.
    auto entry = [](const char* name, const char* signature, void* function) {
        return JNINativeMethod{const_cast<char*>(name), const_cast<char*>(signature), function};
    };
    // Each signature must agree with its C++ function: "([III)Z" is an int array and two ints,
    // returning a boolean. The pointers are passed as void*, so neither the compiler nor
    // RegisterNatives notices a mismatch between the two.
    const JNINativeMethod methods[] = {
        entry("nativeOverrideBuildSetting", "(Ljava/lang/String;Ljava/lang/String;)Z",
              reinterpret_cast<void*>(&TP_JNI_EXPORT_NAME(nativeOverrideBuildSetting))),
        entry("nativeLaunch", "(II)Z", reinterpret_cast<void*>(&TP_JNI_EXPORT_NAME(nativeLaunch))),
        entry("nativeFrame", "(F)Z", reinterpret_cast<void*>(&TP_JNI_EXPORT_NAME(nativeFrame))),
        entry("nativeTouchesBegin", "(IFF)V", reinterpret_cast<void*>(&TP_JNI_EXPORT_NAME(nativeTouchesBegin))),
        entry("nativeTouchesMove", "(IFF)V", reinterpret_cast<void*>(&TP_JNI_EXPORT_NAME(nativeTouchesMove))),
        entry("nativeTouchesEnd", "(IFF)V", reinterpret_cast<void*>(&TP_JNI_EXPORT_NAME(nativeTouchesEnd))),
        entry("nativeTouchesCancel", "(IFF)V", reinterpret_cast<void*>(&TP_JNI_EXPORT_NAME(nativeTouchesCancel))),
        entry("nativeBackKey", "()V", reinterpret_cast<void*>(&TP_JNI_EXPORT_NAME(nativeBackKey))),
        entry("nativePause", "()V", reinterpret_cast<void*>(&TP_JNI_EXPORT_NAME(nativePause))),
        entry("nativeResume", "()V", reinterpret_cast<void*>(&TP_JNI_EXPORT_NAME(nativeResume))),
        entry("nativeRenderFrame", "([III)Z", reinterpret_cast<void*>(&TP_JNI_EXPORT_NAME(nativeRenderFrame))),
        entry("nativeSaveFrame", "(Ljava/lang/String;)Z", reinterpret_cast<void*>(&TP_JNI_EXPORT_NAME(nativeSaveFrame))),
        entry("nativeSceneTree", "()Ljava/lang/String;", reinterpret_cast<void*>(&TP_JNI_EXPORT_NAME(nativeSceneTree))),
        entry("nativeFollowLink", "(Ljava/lang/String;)Ljava/lang/String;",
              reinterpret_cast<void*>(&TP_JNI_EXPORT_NAME(nativeFollowLink))),
    };
    if (env->RegisterNatives(hostClass, methods, sizeof methods / sizeof methods[0]) == JNI_OK) return true;
    // A method missing from the class leaves a NoSuchMethodError pending. It is cleared so that
    // the caller can go on using `env`, and false is the only sign of the failure.
    env->ExceptionClear();
    return false;
}
