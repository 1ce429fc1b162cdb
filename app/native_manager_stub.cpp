// Until the JNI bridge is in, every host method reads as missing: no effect,
// false, or the empty text.
#include "app/native_manager.h"

// The callbacks are dropped, not called, so code that waits for one of them to go on waits for
// ever here.
void NativeManager::playVideo(const char*, const char*, HostCallback, const char*, int, HostCallback, HostCallback,
                              const char*, const char*, HostCallback, bool, bool) {}
void NativeManager::playOpeningVideo(const char*, HostCallback) {}
void NativeManager::pauseOpeningVideo() {}
void NativeManager::showStartLoadingAnimation(int) {}
void NativeManager::removeStartLoadingAnimation() {}
void NativeManager::showLoading() {}
void NativeManager::removeLoading() {}
void NativeManager::openBrowser(const char*) {}
void NativeManager::trackPage(const char*) {}
void NativeManager::trackEvent(const char*, const char*, const char*, long) {}
// A string literal lives as long as the program, so the pointer is never null, stays valid and
// must not be freed by the caller.
const char* NativeManager::getDeviceUUID() { return ""; }
const char* NativeManager::getDeviceName() { return ""; }
const char* NativeManager::getUserAdID() { return ""; }
bool NativeManager::isIpadNonRetina() { return false; }
bool NativeManager::isTablet() { return false; }
// No alert appears and the callback never gets a button index, so neither answer may be assumed.
void NativeManager::showAlert(const char*, const char*, const char*, const char*, HostIntCallback) {}
void NativeManager::showMaintenanceAlert(const char*, const char*, const char*, HostIntCallback) {}
void NativeManager::finishApp() {}
void NativeManager::suspendResumeVideo() {}
void NativeManager::copyString(const char*) {}
// Answers true where the other bool methods answer false: a caller that tests the result goes on
// as after a success, though nothing was marked.
bool NativeManager::addSkipBackupAttributeToItemAtURL(const char*) { return true; }
std::string NativeManager::getCacheFileRoot() { return {}; }
