/*
 * Receives the host's calls into the core. The callback entries turn a number back into a function
 * through HostCallbacks, pass it through checked, and call it directly on the calling thread with
 * the Java arguments converted. The player entries forward to the AppHost instance, fetched anew
 * on each call, and fall back to an empty text, false or 0 when there is none. The table at the
 * end binds the same functions by name for a program that does not rely on their exported symbols.
 */
#include "app/native_entry_points.h"

#include <string>

#include "app/app_host.h"
#include "app/host_callbacks.h"
#include "app/jni_env.h"
#include "engine/base/log.h"
#include "engine/base/log_limits.h"
#include "engine/ui/message_box.h"

const char* const kPlayErrorMessage =
    "動画を再生できませんでした。\nほんだな管理で動画を再ダウンロードしてください。";

namespace {

constexpr const char* kTag = "host";

AppHost* appHost() { return AppHost::getInstance(); }

// A number that the core never handed out for this form is a fault of the
// host: it is not called, and logged now and then (a host that gets it wrong
// may do so every frame).
template <typename F>
F checked(F callback, jlong number, const char* entry) {
    // The number 0 stands for no callback and is skipped without a log line; only a nonzero number
    // whose lookup failed counts as unknown.
    if (number != 0 && !callback) {
        // A zero from next() means that this occurrence is not logged; otherwise the value is
        // printed as the count so far.
        if (uint64_t n = unknownCallbackLog().next())
            engine::debugLog(kTag, "%s: ignored callback %lld, not handed out for this entry (%llu such calls so far)",
                             entry, static_cast<long long>(number), static_cast<unsigned long long>(n));
    }
    return callback;
}

}  // namespace

// Built on first use and then shared, so unknown numbers from different entry points count against
// one limit.
engine::LogRateLimit& unknownCallbackLog() {
    static engine::LogRateLimit limit(kLoggedUnknownCallbacks, kUnknownCallbackLogEvery);
    return limit;
}

extern "C" {

JNIEXPORT void JNICALL TP_JNI_EXPORT_NAME(JNICallBack)(JNIEnv*, jclass, jlong callback) {
    // The lookup has already released the table's lock, so the function may call NativeManager and
    // hand out callbacks of its own.
    if (auto f = checked(HostCallbacks::plain(callback), callback, "JNICallBack")) f();
}

JNIEXPORT void JNICALL TP_JNI_EXPORT_NAME(JNICallBackBool)(JNIEnv*, jclass, jlong callback, jboolean b) {
    if (auto f = checked(HostCallbacks::withBool(callback), callback, "JNICallBackBool")) f(b != 0);
}

JNIEXPORT void JNICALL TP_JNI_EXPORT_NAME(JNICallBackInt)(JNIEnv*, jclass, jlong callback, jint i) {
    if (auto f = checked(HostCallbacks::withInt(callback), callback, "JNICallBackInt")) f(i);
}

JNIEXPORT void JNICALL TP_JNI_EXPORT_NAME(JNICallBackBoolString)(JNIEnv* env, jclass, jlong callback, jboolean b,
                                                                 jstring s) {
    // Owns the characters passed below. They are gone once this entry returns, so a callback that
    // needs the text later must copy it. A null Java string arrives as an empty text, never as a
    // null pointer.
    std::string text = jni::toUtf8(env, s);
    if (auto f = checked(HostCallbacks::withBoolString(callback), callback, "JNICallBackBoolString"))
        f(b != 0, text.c_str());
}

JNIEXPORT void JNICALL TP_JNI_EXPORT_NAME(JNICallBackBoolStringBoolBool)(JNIEnv* env, jclass, jlong callback,
                                                                         jboolean a, jstring s, jboolean c,
                                                                         jboolean d) {
    std::string text = jni::toUtf8(env, s);
    if (auto f = checked(HostCallbacks::withBoolStringBoolBool(callback), callback, "JNICallBackBoolStringBoolBool"))
        f(a != 0, text.c_str(), c != 0, d != 0);
}

JNIEXPORT void JNICALL TP_JNI_EXPORT_NAME(playError)(JNIEnv*, jclass) {
    if (AppHost* host = appHost())
        host->setVideoErrorFlag(true);
    else
        engine::debugLog(kTag, "playError: no application host");
    // Shown with or without an application host; only the flag above needs one.
    engine::messageBox(kPlayErrorMessage, "");
}

// Without an application host the player questions answer as for an empty
// play list.
JNIEXPORT jstring JNICALL TP_JNI_EXPORT_NAME(getNextInfo)(JNIEnv* env, jclass, jint step) {
    AppHost* host = appHost();
    // Both branches are strings, so without a host Java receives an empty string and not null. The
    // step is passed on unchanged.
    return jni::newString(env, host ? host->getNextVideoInfo(step) : std::string());
}

JNIEXPORT jstring JNICALL TP_JNI_EXPORT_NAME(getAuthorDescription)(JNIEnv* env, jclass) {
    AppHost* host = appHost();
    return jni::newString(env, host ? host->getAuthorDescription() : std::string());
}

JNIEXPORT jboolean JNICALL TP_JNI_EXPORT_NAME(isFavorite)(JNIEnv*, jclass) {
    AppHost* host = appHost();
    // The && binds before the ?:, so a missing host reads as not favourite.
    return host && host->isFavorite() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jint JNICALL TP_JNI_EXPORT_NAME(onFavorite)(JNIEnv*, jclass, jboolean on) {
    AppHost* host = appHost();
    // The host activity gets the AppHost's own result; 0 is also what it gets when there is no
    // instance.
    return host ? host->onFavorite(on == 1) : 0;
}

}  // extern "C"

bool registerNativeEntryPoints(JNIEnv* env, jclass hostClass) {
    // The casts are there because the JDK's jni.h declares the name and signature fields as plain
    // char*.
    const JNINativeMethod methods[] = {
        {const_cast<char*>("JNICallBack"), const_cast<char*>("(J)V"),
         reinterpret_cast<void*>(&TP_JNI_EXPORT_NAME(JNICallBack))},
        {const_cast<char*>("JNICallBackBool"), const_cast<char*>("(JZ)V"),
         reinterpret_cast<void*>(&TP_JNI_EXPORT_NAME(JNICallBackBool))},
        {const_cast<char*>("JNICallBackInt"), const_cast<char*>("(JI)V"),
         reinterpret_cast<void*>(&TP_JNI_EXPORT_NAME(JNICallBackInt))},
        {const_cast<char*>("JNICallBackBoolString"), const_cast<char*>("(JZLjava/lang/String;)V"),
         reinterpret_cast<void*>(&TP_JNI_EXPORT_NAME(JNICallBackBoolString))},
        {const_cast<char*>("JNICallBackBoolStringBoolBool"), const_cast<char*>("(JZLjava/lang/String;ZZ)V"),
         reinterpret_cast<void*>(&TP_JNI_EXPORT_NAME(JNICallBackBoolStringBoolBool))},
        {const_cast<char*>("playError"), const_cast<char*>("()V"),
         reinterpret_cast<void*>(&TP_JNI_EXPORT_NAME(playError))},
        {const_cast<char*>("getNextInfo"), const_cast<char*>("(I)Ljava/lang/String;"),
         reinterpret_cast<void*>(&TP_JNI_EXPORT_NAME(getNextInfo))},
        {const_cast<char*>("getAuthorDescription"), const_cast<char*>("()Ljava/lang/String;"),
         reinterpret_cast<void*>(&TP_JNI_EXPORT_NAME(getAuthorDescription))},
        {const_cast<char*>("isFavorite"), const_cast<char*>("()Z"),
         reinterpret_cast<void*>(&TP_JNI_EXPORT_NAME(isFavorite))},
        {const_cast<char*>("onFavorite"), const_cast<char*>("(Z)I"),
         reinterpret_cast<void*>(&TP_JNI_EXPORT_NAME(onFavorite))},
    };
    // The row count is computed from the table, so an added row is registered without another
    // change.
    if (env->RegisterNatives(hostClass, methods, sizeof methods / sizeof methods[0]) == JNI_OK) return true;
    // A method that the class does not declare leaves a NoSuchMethodError pending, which would
    // disturb the caller's next JNI call.
    env->ExceptionClear();
    return false;
}
