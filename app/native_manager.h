#pragma once
// Calls out to the host activity: one static function per host service, each
// calling one static Java method of the host activity class.
//
// Every static method the core needs of the host activity is one of the
// functions below, but one: the engine's message boxes (the playback-error
// message that the entry point "playError" shows, among others) reach the
// host through
//   static void showMessageBox(String title, String text)
//   JNI signature "(Ljava/lang/String;Ljava/lang/String;)V"
// installed when the library loads (installHostMessageBox). Like the others
// it should return without waiting for the user; without it a message is
// only recorded (engine/ui/message_box.h).
#include <string>

// Plain functions of the core that the host calls back (0: none).
using HostCallback = void (*)();
using HostIntCallback = void (*)(int);

class NativeManager {
public:
    static void playVideo(const char* videoPath, const char* bookId, HostCallback finish, const char* source,
                          int favorite, HostCallback impression1, HostCallback impression2,
                          const char* movieBannerUrl, const char* movieAdUrl, HostCallback movieBanner,
                          bool movieAdActive, bool announcement);
    static void playOpeningVideo(const char* fileName, HostCallback end);
    static void pauseOpeningVideo();
    static void showStartLoadingAnimation(int firstLaunch);
    static void removeStartLoadingAnimation();
    static void showLoading();
    static void removeLoading();
    static void openBrowser(const char* url);
    static void trackPage(const char* screenName);
    static void trackEvent(const char* category, const char* action, const char* label, long value);
    // Text getters: the result stays valid until the next call of the same getter.
    static const char* getDeviceUUID();
    static const char* getDeviceName();
    static const char* getUserAdID();
    static bool isIpadNonRetina();
    static bool isTablet();
    static void showAlert(const char* title, const char* message, const char* firstButton,
                          const char* secondButton, HostIntCallback callback);
    static void showMaintenanceAlert(const char* title, const char* message, const char* button,
                                     HostIntCallback callback);
    static void finishApp();
    static void suspendResumeVideo();
    static void copyString(const char* text);
    // Nothing to do on this platform.
    static bool addSkipBackupAttributeToItemAtURL(const char* path);
    // The host's storage root ("getCacheFileRoot"), empty when the host has none.
    static std::string getCacheFileRoot();
};
