#pragma once
// Native methods of the host activity class through which the host calls the
// core back (callbacks, a playback error) and its player asks for the next
// video and the favourite state. Exported as Java_<class path>_<method>; the
// host must call them on the engine's main thread.
#include <jni.h>

#include <cstdint>

#include "app/build_settings.h"
#include "engine/base/log_limits.h"

// The text of the message box that a playback error shows, without a title.
extern const char* const kPlayErrorMessage;

// Callback numbers that the core never handed out are ignored; the first
// kLoggedUnknownCallbacks of them are logged, then one in every
// kUnknownCallbackLogEvery, all entry points together. Tests may reset it.
constexpr uint64_t kLoggedUnknownCallbacks = 10;
constexpr uint64_t kUnknownCallbackLogEvery = 1000;
engine::LogRateLimit& unknownCallbackLog();

extern "C" {
JNIEXPORT void JNICALL TP_JNI_EXPORT_NAME(JNICallBack)(JNIEnv* env, jclass, jlong callback);
JNIEXPORT void JNICALL TP_JNI_EXPORT_NAME(JNICallBackBool)(JNIEnv* env, jclass, jlong callback, jboolean b);
JNIEXPORT void JNICALL TP_JNI_EXPORT_NAME(JNICallBackInt)(JNIEnv* env, jclass, jlong callback, jint i);
JNIEXPORT void JNICALL TP_JNI_EXPORT_NAME(JNICallBackBoolString)(JNIEnv* env, jclass, jlong callback, jboolean b,
                                                                 jstring s);
JNIEXPORT void JNICALL TP_JNI_EXPORT_NAME(JNICallBackBoolStringBoolBool)(JNIEnv* env, jclass, jlong callback,
                                                                         jboolean a, jstring s, jboolean c,
                                                                         jboolean d);
JNIEXPORT void JNICALL TP_JNI_EXPORT_NAME(playError)(JNIEnv* env, jclass);
JNIEXPORT jstring JNICALL TP_JNI_EXPORT_NAME(getNextInfo)(JNIEnv* env, jclass, jint step);
JNIEXPORT jstring JNICALL TP_JNI_EXPORT_NAME(getAuthorDescription)(JNIEnv* env, jclass);
JNIEXPORT jboolean JNICALL TP_JNI_EXPORT_NAME(isFavorite)(JNIEnv* env, jclass);
JNIEXPORT jint JNICALL TP_JNI_EXPORT_NAME(onFavorite)(JNIEnv* env, jclass, jboolean on);
}

// Binds the methods above to a class that declares them, for a program that
// links the core without loading it as a library (tests). False when the
// class lacks one of them.
bool registerNativeEntryPoints(JNIEnv* env, jclass hostClass);
