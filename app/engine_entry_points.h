#pragma once
// The engine's side of the host activity: loading the library (the native
// start hook), and the native methods through which the host's frame loop
// drives the engine: launch, one frame, touches, the back key, pause and
// resume. Exported as Java_<class path>_<method>; all but the start hook run
// on the engine's main thread, the thread of the host's frame loop.
#include <jni.h>

#include "app/build_settings.h"

// Run once when the library is loaded: one log line under "main", then the
// application host is created and kept for the process (one made before is
// destroyed).
void nativeStartHook(JNIEnv* env);

// Lets the engine's message boxes appear through the host's static method
// "showMessageBox" (title, text), when it has one.
void installHostMessageBox();

extern "C" {
JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* reserved);

// Replaces one build setting by name before launch; false for an unknown
// name or after launch.
JNIEXPORT jboolean JNICALL TP_JNI_EXPORT_NAME(nativeOverrideBuildSetting)(JNIEnv* env, jclass, jstring name,
                                                                          jstring value);
// The rendering surface is ready, with its size in pixels: makes the view
// and launches the application. A later call reports a new size.
JNIEXPORT jboolean JNICALL TP_JNI_EXPORT_NAME(nativeLaunch)(JNIEnv* env, jclass, jint width, jint height);
// One frame of dt seconds; false once the engine has ended.
JNIEXPORT jboolean JNICALL TP_JNI_EXPORT_NAME(nativeFrame)(JNIEnv* env, jclass, jfloat dt);
// Touches at window pixels, origin top left.
JNIEXPORT void JNICALL TP_JNI_EXPORT_NAME(nativeTouchesBegin)(JNIEnv* env, jclass, jint id, jfloat x, jfloat y);
JNIEXPORT void JNICALL TP_JNI_EXPORT_NAME(nativeTouchesMove)(JNIEnv* env, jclass, jint id, jfloat x, jfloat y);
JNIEXPORT void JNICALL TP_JNI_EXPORT_NAME(nativeTouchesEnd)(JNIEnv* env, jclass, jint id, jfloat x, jfloat y);
JNIEXPORT void JNICALL TP_JNI_EXPORT_NAME(nativeTouchesCancel)(JNIEnv* env, jclass, jint id, jfloat x, jfloat y);
JNIEXPORT void JNICALL TP_JNI_EXPORT_NAME(nativeBackKey)(JNIEnv* env, jclass);
JNIEXPORT void JNICALL TP_JNI_EXPORT_NAME(nativePause)(JNIEnv* env, jclass);
JNIEXPORT void JNICALL TP_JNI_EXPORT_NAME(nativeResume)(JNIEnv* env, jclass);

// What the frame shows, for the host's window, its screenshots and scripts.
// Renders the current frame into `pixels`, width x height ints of 0xRRGGBB
// rows from the top (a Java image of the type INT_RGB); false, and nothing
// written, when the size is not the window's or `pixels` is too short.
JNIEXPORT jboolean JNICALL TP_JNI_EXPORT_NAME(nativeRenderFrame)(JNIEnv* env, jclass, jintArray pixels, jint width,
                                                                 jint height);
// Writes the current frame as a PNG file; false when it cannot be written.
JNIEXPORT jboolean JNICALL TP_JNI_EXPORT_NAME(nativeSaveFrame)(JNIEnv* env, jclass, jstring path);
// The running scene's tree as the test driver dumps it.
JNIEXPORT jstring JNICALL TP_JNI_EXPORT_NAME(nativeSceneTree)(JNIEnv* env, jclass);
}

// Binds the methods above to a class that declares them, for a program that
// links the core without loading it as a library (tests). False when the
// class lacks one of them.
bool registerEngineEntryPoints(JNIEnv* env, jclass hostClass);
