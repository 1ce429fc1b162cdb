// Each function calls one static Java method of the host activity on the
// calling thread's JNI environment. A missing class or method is not an
// error: the call has no effect, a boolean reads false, a text reads empty.
#include "app/native_manager.h"

#include <vector>

#include "app/host_callbacks.h"
#include "app/jni_env.h"

namespace {

// One call of a host method: looked up first, then the Java strings of its
// text arguments are made; every local reference goes when the call ends.
class HostCall {
public:
    // Each step accepts a null from the one before: without a VM the environment is null, then the
    // class, then the method. One test of the method therefore covers all three failures.
    HostCall(const char* name, const char* signature) : name_(name) {
        env_ = jni::getEnv();
        cls_ = jni::findHostClass(env_);
        method_ = jni::findStaticMethod(env_, cls_, name, signature);
    }
    // A copy would delete the same local references a second time.
    HostCall(const HostCall&) = delete;
    HostCall& operator=(const HostCall&) = delete;
    ~HostCall() {
        // Local references are otherwise freed only when a native method returns to Java or the
        // thread detaches, so a long-running native loop would pile them up. If there was no
        // environment, the list is empty and the class null, and env_ is not touched.
        for (jobject ref : locals_) env_->DeleteLocalRef(ref);
        if (cls_) env_->DeleteLocalRef(cls_);
    }

    // Must be tested before text or any of the call functions, which use the environment and
    // method unchecked.
    explicit operator bool() const { return method_ != nullptr; }

    // The string belongs to this object and is valid until it is destroyed, so callers must not
    // delete it. A null text reaches the host as an empty string.
    jstring text(const char* utf8) {
        jstring s = jni::newString(env_, utf8);
        locals_.push_back(s);
        return s;
    }

    template <typename... Args>
    void callVoid(Args... args) {
        env_->CallStaticVoidMethod(cls_, method_, args...);
        jni::reportException(env_, name_);
    }

    template <typename... Args>
    bool callBool(Args... args) {
        jboolean result = env_->CallStaticBooleanMethod(cls_, method_, args...);
        // Checked before the result is used, because the return value means nothing after an
        // exception.
        if (jni::reportException(env_, name_)) return false;
        return result == 1;
    }

    // Empty for a null answer.
    std::string callText() {
        auto result = static_cast<jstring>(env_->CallStaticObjectMethod(cls_, method_));
        if (jni::reportException(env_, name_)) return {};
        // Releases the answer at the end of the function, after its text has been copied out.
        jni::LocalRef<jstring> ref(env_, result);
        return jni::toUtf8(env_, result);
    }

private:
    // Only the pointer is kept, for the exception report; the callers here pass string literals,
    // which outlive the call.
    const char* name_;
    JNIEnv* env_ = nullptr;
    jclass cls_ = nullptr;
    jmethodID method_ = nullptr;
    std::vector<jobject> locals_;
};

jboolean javaBool(bool value) { return value ? JNI_TRUE : JNI_FALSE; }

void callVoid(const char* name) {
    HostCall call(name, "()V");
    if (call) call.callVoid();
}

bool callBool(const char* name) {
    HostCall call(name, "()Z");
    // The && keeps a missing method from being called and makes it read as false.
    return call && call.callBool();
}

// The getter's own buffer, kept for the process: emptied, then filled.
const char* callText(std::string& buffer, const char* name) {
    // Done before the lookup, so that a missing method or an exception gives an empty text and not
    // the previous answer.
    buffer.clear();
    HostCall call(name, "()Ljava/lang/String;");
    if (call) buffer = call.callText();
    return buffer.c_str();
}

// Never deleted, so a pointer that a getter returned is not invalidated by static destructors at
// exit.
std::string& newBuffer() { return *new std::string(); }

}  // namespace

void NativeManager::playVideo(const char* videoPath, const char* bookId, HostCallback finish, const char* source,
                              int favorite, HostCallback impression1, HostCallback impression2,
                              const char* movieBannerUrl, const char* movieAdUrl, HostCallback movieBanner,
                              bool movieAdActive, bool announcement) {
    HostCall call("playVideo",
                  "(Ljava/lang/String;Ljava/lang/String;JLjava/lang/String;IJJLjava/lang/String;Ljava/lang/String;JZZ)V");
    // Leaving here also means that no callback is remembered as handed out for a call that never
    // takes place.
    if (!call) return;
    jstring path = call.text(videoPath);
    jstring book = call.text(bookId);
    jstring src = call.text(source);
    jstring banner = call.text(movieBannerUrl);
    jstring ad = call.text(movieAdUrl);
    // Each callback becomes the number by which the host calls it back, and a null one becomes 0.
    // These four take no arguments, so the host must return them through JNICallBack; another
    // entry would not find them.
    call.callVoid(path, book, HostCallbacks::handOut(finish), src, static_cast<jint>(favorite),
                  HostCallbacks::handOut(impression1), HostCallbacks::handOut(impression2), banner, ad,
                  HostCallbacks::handOut(movieBanner), javaBool(movieAdActive), javaBool(announcement));
}

void NativeManager::playOpeningVideo(const char* fileName, HostCallback end) {
    HostCall call("playOpeningVideo", "(Ljava/lang/String;J)V");
    if (!call) return;
    jstring name = call.text(fileName);
    call.callVoid(name, HostCallbacks::handOut(end));
}

void NativeManager::pauseOpeningVideo() { callVoid("pauseOpeningVideo"); }

void NativeManager::showStartLoadingAnimation(int firstLaunch) {
    HostCall call("showStartLoadingAnimation", "(I)V");
    if (call) call.callVoid(static_cast<jint>(firstLaunch));
}

void NativeManager::removeStartLoadingAnimation() { callVoid("removeStartLoadingAnimation"); }
void NativeManager::showLoading() { callVoid("showLoading"); }
void NativeManager::removeLoading() { callVoid("removeLoading"); }

void NativeManager::openBrowser(const char* url) {
    HostCall call("openBrowser", "(Ljava/lang/String;)V");
    if (!call) return;
    jstring u = call.text(url);
    call.callVoid(u);
}

void NativeManager::trackPage(const char* screenName) {
    // The same Java name as in trackEvent; the signature alone selects the overload with one text.
    HostCall call("sendAnalyticsEvent", "(Ljava/lang/String;)V");
    if (!call) return;
    jstring name = call.text(screenName);
    call.callVoid(name);
}

void NativeManager::trackEvent(const char* category, const char* action, const char* label, long value) {
    HostCall call("sendAnalyticsEvent", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;J)V");
    if (!call) return;
    jstring c = call.text(category);
    jstring a = call.text(action);
    jstring l = call.text(label);
    // J is 64 bits wide, while long has only 32 on some platforms, so the value is widened before
    // it enters the varargs.
    call.callVoid(c, a, l, static_cast<jlong>(value));
}

const char* NativeManager::getDeviceUUID() {
    // Created once, on the first call. Each getter has a buffer of its own, so asking for the
    // device name does not overwrite a UUID still in use.
    static std::string& buffer = newBuffer();
    return callText(buffer, "getDeviceUUID");
}

const char* NativeManager::getDeviceName() {
    static std::string& buffer = newBuffer();
    return callText(buffer, "getDeviceName");
}

const char* NativeManager::getUserAdID() {
    static std::string& buffer = newBuffer();
    return callText(buffer, "getUserAdID");
}

// The Java method has a different name from this function; renaming either must keep this string
// in step with the host class.
bool NativeManager::isIpadNonRetina() { return callBool("isTabletNonRetina"); }
bool NativeManager::isTablet() { return callBool("isTablet"); }

void NativeManager::showAlert(const char* title, const char* message, const char* firstButton,
                              const char* secondButton, HostIntCallback callback) {
    HostCall call("showAlert",
                  "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;J)V");
    if (!call) return;
    jstring t = call.text(title);
    jstring m = call.text(message);
    jstring b1 = call.text(firstButton);
    jstring b2 = call.text(secondButton);
    // Handed out in the Int form, so the host answers through JNICallBackInt with one integer.
    call.callVoid(t, m, b1, b2, HostCallbacks::handOut(callback));
}

void NativeManager::showMaintenanceAlert(const char* title, const char* message, const char* button,
                                         HostIntCallback callback) {
    // Takes one button text where showAlert takes two, hence the shorter signature; its answer
    // also comes back as an integer.
    HostCall call("showMaintenanceAlert", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;J)V");
    if (!call) return;
    jstring t = call.text(title);
    jstring m = call.text(message);
    jstring b = call.text(button);
    call.callVoid(t, m, b, HostCallbacks::handOut(callback));
}

void NativeManager::finishApp() { callVoid("finishApp"); }
void NativeManager::suspendResumeVideo() { callVoid("suspendResumeVideo"); }

void NativeManager::copyString(const char* text) {
    HostCall call("copyString", "(Ljava/lang/String;)V");
    if (!call) return;
    jstring t = call.text(text);
    call.callVoid(t);
}

// Backups of app files are the host system's concern here.
bool NativeManager::addSkipBackupAttributeToItemAtURL(const char*) { return true; }

std::string NativeManager::getCacheFileRoot() {
    // Returns the text by value and not through a kept buffer, so a later call cannot change what
    // the caller holds.
    HostCall call("getCacheFileRoot", "()Ljava/lang/String;");
    return call ? call.callText() : std::string();
}
