#pragma once
// One Java VM for the test process, with the test host classes on its class
// path and the core's native methods bound to the test host activity class,
// and access to the calls that the test hosts recorded.
#include <jni.h>

#include <string>
#include <vector>

namespace host_test {

// The main thread's environment; the VM is created on first use.
JNIEnv* env();
// The test host activity class (the class path of the built settings).
jclass hostClass();

// Recorder of the test hosts.
void setAnswer(const std::string& key, const std::string& value);
void setNullAnswer(const std::string& key);
// The recorded calls, oldest first; the record is emptied.
std::vector<std::string> takeCalls();
// Empties the record and the answers, and points the bridge back at the
// test host activity class.
void resetHost();

// Makes the bridge look up another class ("jp/tappolino/test/EmptyHost").
void useHostClass(const std::string& classPath);

// Fails the test (and clears it) when a Java exception is pending; every
// call into Java is followed by it.
void checkNoException();

// The UTF-8 text of a Java string (null as "<null>"); releases the reference.
std::string takeString(jstring s);

// A static method of the test host activity; a test failure when it is missing.
jmethodID method(const char* name, const char* signature);

// Calls a static void method of the test host activity, as Java would.
template <typename... Args>
void callVoid(const char* name, const char* signature, Args... args) {
    env()->CallStaticVoidMethod(hostClass(), method(name, signature), args...);
    checkNoException();
}

}  // namespace host_test
