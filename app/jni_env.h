#pragma once
// The Java VM the core runs in, the calling thread's JNI environment, the
// host activity class, and text conversion between the core's UTF-8 and Java
// strings.
#include <jni.h>

#include <string>

namespace jni {

// Set by JNI_OnLoad, or by a program that creates the VM itself (tests).
void setJavaVM(JavaVM* vm);
JavaVM* getJavaVM();

// The calling thread's environment; a thread the VM does not know is
// attached (as a daemon, detached when the thread ends). Null without a VM.
JNIEnv* getEnv();

// A new local reference to the host activity class named by the class path
// of the build settings, or null when there is no such class (the pending
// exception is cleared). The class is looked up once per class path and kept:
// a thread that the VM attached later finds only system classes by name.
jclass findHostClass(JNIEnv* env);

// The static method, or null (the pending exception is cleared).
jmethodID findStaticMethod(JNIEnv* env, jclass cls, const char* name, const char* signature);

// A new Java string of UTF-8 text (null reads as empty); malformed bytes
// become U+FFFD.
jstring newString(JNIEnv* env, const char* utf8);
jstring newString(JNIEnv* env, const std::string& utf8);
// The UTF-8 text of a Java string; empty for null.
std::string toUtf8(JNIEnv* env, jstring text);

// A host method must not throw; when one did, the exception is written to
// the log and cleared so that the core can go on. True when there was one.
bool reportException(JNIEnv* env, const char* method);

// UTF-8 <-> UTF-16, shared with tests.
std::u16string utf8ToUtf16(const std::string& utf8);
std::string utf16ToUtf8(const std::u16string& utf16);

// Deletes a local reference when it goes out of scope.
template <typename T>
class LocalRef {
public:
    LocalRef(JNIEnv* env, T ref) : env_(env), ref_(ref) {}
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;
    ~LocalRef() {
        if (ref_) env_->DeleteLocalRef(ref_);
    }
    T get() const { return ref_; }
    explicit operator bool() const { return ref_ != nullptr; }

private:
    JNIEnv* env_;
    T ref_;
};

}  // namespace jni
