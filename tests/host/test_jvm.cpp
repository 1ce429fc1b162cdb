/*
 * Keeps a Java VM inside the test process and lets C++ tests steer and question the Java test
 * hosts. Every helper that needs Java goes through vm(), whose first call starts the VM, finds the
 * two classes and binds the native methods; later calls reuse the result. Tests set answers before
 * they run the code under test and take the recorded calls afterwards, both kept by the Java
 * recorder class. The stored environment belongs to the thread that created the VM, so the helpers
 * must run on that thread. Choosing another host class changes only the build settings, not the
 * VM.
 */
#include "tests/host/test_jvm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "app/build_settings.h"
#include "app/engine_entry_points.h"
#include "app/jni_env.h"
#include "app/native_entry_points.h"

#ifdef TP_SANITIZE
// The VM uses SIGSEGV for its own checks and keeps memory for the process.
extern "C" const char* __asan_default_options() { return "handle_segv=0:allow_user_segv_handler=1:detect_leaks=0"; }
#endif

namespace host_test {

namespace {

// FindClass returns local references, so both classes are held as global ones, which stay valid
// for as long as the VM runs.
struct Vm {
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    jclass host = nullptr;      // global
    jclass recorder = nullptr;  // global
};

Vm create() {
    Vm v;
    // The options keep pointers into this string, so it must live until the VM has been created.
    std::string classPath = std::string("-Djava.class.path=") + TP_TEST_HOST_CLASSES;
    // The -Xrs option keeps the VM from taking over signals such as SIGINT that end the process.
    JavaVMOption options[] = {
        {const_cast<char*>(classPath.c_str()), nullptr},
        {const_cast<char*>("-Xcheck:jni"), nullptr},  // misuse of JNI ends the test
        {const_cast<char*>("-Xrs"), nullptr},
        {const_cast<char*>("-Xss4m"), nullptr},
        // Many test processes run at once: a small VM each.
        {const_cast<char*>("-Xmx64m"), nullptr},
        {const_cast<char*>("-XX:+UseSerialGC"), nullptr},
        {const_cast<char*>("-XX:TieredStopAtLevel=1"), nullptr},
    };
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = sizeof options / sizeof options[0];
    args.options = options;
    // An option the VM does not know makes the creation fail instead of being passed over
    // silently.
    args.ignoreUnrecognized = JNI_FALSE;
    if (JNI_CreateJavaVM(&v.vm, reinterpret_cast<void**>(&v.env), &args) != JNI_OK)
        throw std::runtime_error("cannot create the Java VM");
    jni::setJavaVM(v.vm);
    jclass host = v.env->FindClass(TP_HOST_CLASS_PATH);
    jclass recorder = v.env->FindClass("jp/tappolino/test/Recorder");
    if (!host || !recorder) throw std::runtime_error("test host classes not found in " TP_TEST_HOST_CLASSES);
    // The native methods are bound to the test host activity, so Java can call into the core. A
    // false result stops the set-up at once, before a test meets an unbound method.
    if (!registerNativeEntryPoints(v.env, host) || !registerEngineEntryPoints(v.env, host))
        throw std::runtime_error("the test host activity does not declare the core's native methods");
    v.host = static_cast<jclass>(v.env->NewGlobalRef(host));
    v.recorder = static_cast<jclass>(v.env->NewGlobalRef(recorder));
    v.env->DeleteLocalRef(host);
    v.env->DeleteLocalRef(recorder);
    return v;
}

Vm& vm() {
    // If create throws, the static stays uninitialised and the next call tries again.
    static Vm v = create();  // never destroyed: a VM cannot be created twice in a process
    return v;
}

// Both arguments are passed on every call, so the signature must take two strings; a null pointer
// arrives in Java as null. The local references are deleted by hand because this thread does not
// return to Java, which would otherwise free them.
void callRecorder(const char* name, const char* signature, const std::string* a, const std::string* b) {
    JNIEnv* e = env();
    jmethodID m = e->GetStaticMethodID(vm().recorder, name, signature);
    jstring ja = a ? jni::newString(e, *a) : nullptr;
    jstring jb = b ? jni::newString(e, *b) : nullptr;
    e->CallStaticVoidMethod(vm().recorder, m, ja, jb);
    checkNoException();
    if (ja) e->DeleteLocalRef(ja);
    if (jb) e->DeleteLocalRef(jb);
}

}  // namespace

void checkNoException() {
    JNIEnv* e = env();
    if (e->ExceptionCheck()) {
        // Describing the exception prints it and also clears it, so the JNI calls that follow can
        // work again. The failure is non-fatal and the test goes on.
        e->ExceptionDescribe();
        ADD_FAILURE() << "a Java exception is pending";
    }
}

JNIEnv* env() { return vm().env; }
jclass hostClass() { return vm().host; }

void setAnswer(const std::string& key, const std::string& value) {
    callRecorder("set", "(Ljava/lang/String;Ljava/lang/String;)V", &key, &value);
}

void setNullAnswer(const std::string& key) { callRecorder("set", "(Ljava/lang/String;Ljava/lang/String;)V", &key, nullptr); }

std::vector<std::string> takeCalls() {
    JNIEnv* e = env();
    jmethodID take = e->GetStaticMethodID(vm().recorder, "take", "()[Ljava/lang/String;");
    auto array = static_cast<jobjectArray>(e->CallStaticObjectMethod(vm().recorder, take));
    checkNoException();
    std::vector<std::string> calls;
    // Each element is a new local reference. takeString deletes it within the same pass, so a long
    // record does not pile them up.
    for (jsize i = 0, n = e->GetArrayLength(array); i < n; ++i)
        calls.push_back(takeString(static_cast<jstring>(e->GetObjectArrayElement(array, i))));
    e->DeleteLocalRef(array);
    return calls;
}

void resetHost() {
    JNIEnv* e = env();
    e->CallStaticVoidMethod(vm().recorder, e->GetStaticMethodID(vm().recorder, "reset", "()V"));
    checkNoException();
    useHostClass(TP_HOST_CLASS_PATH);
}

// Starts from the current settings, so other values a test has overridden, such as its page
// addresses, stay in place.
void useHostClass(const std::string& classPath) {
    BuildSettings settings = buildSettings();
    settings.hostClassPath = classPath;
    overrideBuildSettings(settings);
}

std::string takeString(jstring s) {
    if (!s) return "<null>";
    std::string text = jni::toUtf8(env(), s);
    env()->DeleteLocalRef(s);
    return text;
}

// Looks in the test host activity even after useHostClass has named another class. A missing
// method is a non-fatal failure, and null is returned.
jmethodID method(const char* name, const char* signature) {
    jmethodID m = env()->GetStaticMethodID(hostClass(), name, signature);
    EXPECT_NE(m, nullptr) << name << signature;
    return m;
}

}  // namespace host_test
