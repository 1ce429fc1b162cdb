// NativeManager against the test host activity in a real JVM: every function
// reaches its Java method with the exact signature and arguments, and missing
// or odd hosts give no effect, false or the empty text.
#include "app/native_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/build_settings.h"
#include "tests/host/test_jvm.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Stubs that are never run in this test file: just their addresses matter, as the numbers the host
// is expected to record for each callback argument.
void finishCallback() {}
void impressionCallback1() {}
void impressionCallback2() {}
void bannerCallback() {}
void alertCallback(int) {}

// A callback travels to Java as an integer, so the expected text holds the function's address in
// decimal. The argument's type picks the overload. A null callback is the number 0, which the
// cases without callbacks spell out by hand.
std::string number(HostCallback f) { return std::to_string(reinterpret_cast<std::intptr_t>(f)); }
std::string number(HostIntCallback f) { return std::to_string(reinterpret_cast<std::intptr_t>(f)); }

// Scripted answers, recorded calls and the chosen host class outlive a single test, and the tests
// that switch the class do not switch it back. The reset on both sides keeps one test from
// colouring the next, even when a check fails midway.
class NativeManagerTest : public ::testing::Test {
protected:
    void SetUp() override { host_test::resetHost(); }
    void TearDown() override { host_test::resetHost(); }
};

// One row of the table: `name` just labels a failure, `call` is run, and `recorded` is the exact
// text the host must have noted, quotes and separators included.
struct VoidCase {
    const char* name;
    std::function<void()> call;
    std::string recorded;
};

// Each row compares one whole recorded call, so a wrong overload, a swapped argument or a lost
// digit shows as a text difference. 1234567890123 does not fit in 32 bits and would come out
// changed if narrowed. In the malformed text, the lone FF gives one U+FFFD and the cut-off pair E3
// 81 gives one as well, not two.
TEST_F(NativeManagerTest, EveryVoidFunctionCallsItsJavaMethodWithItsArguments) {
    const std::vector<VoidCase> cases = {
        {"playVideo",
         [] {
             // The three callbacks are different functions and the two flags differ, so exchanging
             // neighbours changes the recorded text. The next row turns the flags round.
             NativeManager::playVideo("/s/cached_others/v.mp4", "42", finishCallback, "bookshelf", 1,
                                      impressionCallback1, impressionCallback2, "https://a.example/banner.png",
                                      "https://a.example/ad", bannerCallback, true, false);
         },
         "playVideo(\"/s/cached_others/v.mp4\", \"42\", " + number(finishCallback) + ", \"bookshelf\", 1, " +
             number(impressionCallback1) + ", " + number(impressionCallback2) +
             ", \"https://a.example/banner.png\", \"https://a.example/ad\", " + number(bannerCallback) +
             ", true, false)"},
        {"playVideo without callbacks",
         [] { NativeManager::playVideo("v", "7", nullptr, "", 0, nullptr, nullptr, "", "", nullptr, false, true); },
         "playVideo(\"v\", \"7\", 0, \"\", 0, 0, 0, \"\", \"\", 0, false, true)"},
        {"playOpeningVideo", [] { NativeManager::playOpeningVideo("opening_android_jp.mp4", finishCallback); },
         "playOpeningVideo(\"opening_android_jp.mp4\", " + number(finishCallback) + ")"},
        {"pauseOpeningVideo", [] { NativeManager::pauseOpeningVideo(); }, "pauseOpeningVideo()"},
        {"showStartLoadingAnimation 1", [] { NativeManager::showStartLoadingAnimation(1); },
         "showStartLoadingAnimation(1)"},
        {"showStartLoadingAnimation 0", [] { NativeManager::showStartLoadingAnimation(0); },
         "showStartLoadingAnimation(0)"},
        {"removeStartLoadingAnimation", [] { NativeManager::removeStartLoadingAnimation(); },
         "removeStartLoadingAnimation()"},
        {"showLoading", [] { NativeManager::showLoading(); }, "showLoading()"},
        {"removeLoading", [] { NativeManager::removeLoading(); }, "removeLoading()"},
        {"openBrowser", [] { NativeManager::openBrowser("https://a.example/?a=1&b=%20"); },
         "openBrowser(\"https://a.example/?a=1&b=%20\")"},
        {"trackPage: the one-text overload", [] { NativeManager::trackPage("MainScene"); },
         "sendAnalyticsEvent(\"MainScene\")"},
        {"trackEvent: the four-argument overload", [] { NativeManager::trackEvent("kids", "tap", "door", 0); },
         "sendAnalyticsEvent(\"kids\", \"tap\", \"door\", 0)"},
        {"trackEvent keeps a long value", [] { NativeManager::trackEvent("c", "a", "l", 1234567890123L); },
         "sendAnalyticsEvent(\"c\", \"a\", \"l\", 1234567890123)"},
        {"showAlert", [] { NativeManager::showAlert("", "通信できません", "OK", "キャンセル", alertCallback); },
         "showAlert(\"\", \"通信できません\", \"OK\", \"キャンセル\", " + number(alertCallback) + ")"},
        {"showAlert without a callback", [] { NativeManager::showAlert("t", "m", "OK", "", nullptr); },
         "showAlert(\"t\", \"m\", \"OK\", \"\", 0)"},
        {"showMaintenanceAlert", [] { NativeManager::showMaintenanceAlert("メンテナンス", "本文", "OK", alertCallback); },
         "showMaintenanceAlert(\"メンテナンス\", \"本文\", \"OK\", " + number(alertCallback) + ")"},
        {"finishApp", [] { NativeManager::finishApp(); }, "finishApp()"},
        {"suspendResumeVideo", [] { NativeManager::suspendResumeVideo(); }, "suspendResumeVideo()"},
        {"copyString", [] { NativeManager::copyString("ふくろう 🦉"); }, "copyString(\"ふくろう 🦉\")"},
        {"a null text goes as the empty string", [] { NativeManager::copyString(nullptr); }, "copyString(\"\")"},
        {"malformed UTF-8 becomes U+FFFD", [] { NativeManager::openBrowser("a\xff" "b\xe3\x81"); },
         "openBrowser(\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\")"},
    };
    for (const VoidCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
        // JNI forbids most calls while an exception is pending, so one left behind here would
        // spoil the rows that follow.
        EXPECT_FALSE(host_test::env()->ExceptionCheck());
        // ElementsAre with one item demands exactly one call: a missing call fails, and so does a
        // second one. Taking the calls also empties the record for the next row.
        EXPECT_THAT(host_test::takeCalls(), ElementsAre(c.recorded));
    }
}

// `method` is the Java name as the host records it, while `key` is the name under which its answer
// is scripted. The two differ, as with getUserAdID and "adId".
struct GetterCase {
    const char* method;
    const char* key;
    std::function<std::string()> call;
};

// Building a std::string from a null pointer is undefined, so a null is turned into a visible text
// that fails the comparison instead of crashing the test.
std::string text(const char* s) { return s ? s : "<null pointer>"; }

const std::vector<GetterCase>& getters() {
    static const std::vector<GetterCase> cases = {
        {"getDeviceUUID", "uuid", [] { return text(NativeManager::getDeviceUUID()); }},
        {"getDeviceName", "deviceName", [] { return text(NativeManager::getDeviceName()); }},
        {"getUserAdID", "adId", [] { return text(NativeManager::getUserAdID()); }},
        {"getCacheFileRoot", "cacheRoot", [] { return NativeManager::getCacheFileRoot(); }},
    };
    return cases;
}

TEST_F(NativeManagerTest, TextGettersAnswerTheHostsTextAndEmptyForNull) {
    for (const GetterCase& c : getters()) {
        SCOPED_TRACE(c.method);
        // The owl lies outside the 16-bit range. UTF-8 writes it in four bytes, but JNI's modified
        // UTF-8 uses two three-byte surrogates, so a plain copy of that form would not match.
        host_test::setAnswer(c.key, "ふくろう-🦉-1");
        EXPECT_EQ(c.call(), "ふくろう-🦉-1");
        EXPECT_THAT(host_test::takeCalls(), ElementsAre(std::string(c.method) + "()"));
        // Null comes after a real text on purpose: a getter that left its buffer alone on null
        // would still answer the owl text.
        host_test::setNullAnswer(c.key);
        EXPECT_EQ(c.call(), "");
        EXPECT_THAT(host_test::takeCalls(), ElementsAre(std::string(c.method) + "()"));
    }
}

TEST_F(NativeManagerTest, BooleansReadTheHostsAnswer) {
    struct Case {
        const char* method;
        const char* key;
        bool (*call)();
    };
    for (const Case& c : {Case{"isTablet", "tablet", &NativeManager::isTablet},
                          Case{"isTabletNonRetina", "tabletNonRetina", &NativeManager::isIpadNonRetina}}) {
        SCOPED_TRACE(c.method);
        host_test::setAnswer(c.key, "true");
        EXPECT_TRUE(c.call());
        host_test::setAnswer(c.key, "false");
        EXPECT_FALSE(c.call());
        std::string call = std::string(c.method) + "()";
        // Both questions are taken together and must give two entries. An answer remembered from
        // the first call would leave one, and the second check would have read true.
        EXPECT_THAT(host_test::takeCalls(), ElementsAre(call, call));
    }
}

TEST_F(NativeManagerTest, AGetterReusesItsOneBufferAndEachGetterHasItsOwn) {
    host_test::setAnswer("adId", "ad-1");
    host_test::setAnswer("uuid", "uuid-1");
    const char* first = NativeManager::getUserAdID();
    // Read between the two ad id calls, so that a buffer shared by the getters would be
    // overwritten before the last check.
    const char* uuid = NativeManager::getDeviceUUID();
    host_test::setAnswer("adId", "ad-2");
    const char* second = NativeManager::getUserAdID();
    // EXPECT_EQ on two char pointers compares addresses, EXPECT_STREQ the characters. A caller
    // that needs the text beyond the next call of the same getter must therefore copy it.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "ad-2");  // the first answer is overwritten
    EXPECT_STREQ(uuid, "uuid-1");
}

// Every function against a host that cannot answer it.
void expectNoEffect() {
    NativeManager::playVideo("v", "1", finishCallback, "s", 1, nullptr, nullptr, "", "", nullptr, true, true);
    NativeManager::playOpeningVideo("opening_android_jp.mp4", finishCallback);
    NativeManager::pauseOpeningVideo();
    NativeManager::showStartLoadingAnimation(1);
    NativeManager::removeStartLoadingAnimation();
    NativeManager::showLoading();
    NativeManager::removeLoading();
    NativeManager::openBrowser("https://a.example/");
    NativeManager::trackPage("p");
    NativeManager::trackEvent("c", "a", "l", 0);
    NativeManager::showAlert("t", "m", "a", "b", alertCallback);
    NativeManager::showMaintenanceAlert("t", "m", "a", alertCallback);
    NativeManager::finishApp();
    NativeManager::suspendResumeVideo();
    NativeManager::copyString("x");
    // EXPECT_STREQ tells a null pointer from "", so these checks also require a valid pointer when
    // the host gives no answer.
    EXPECT_STREQ(NativeManager::getDeviceUUID(), "");
    EXPECT_STREQ(NativeManager::getDeviceName(), "");
    EXPECT_STREQ(NativeManager::getUserAdID(), "");
    EXPECT_EQ(NativeManager::getCacheFileRoot(), "");
    EXPECT_FALSE(NativeManager::isTablet());
    EXPECT_FALSE(NativeManager::isIpadNonRetina());
    EXPECT_FALSE(host_test::env()->ExceptionCheck());
    EXPECT_THAT(host_test::takeCalls(), IsEmpty());
}

TEST_F(NativeManagerTest, AHostWithoutTheMethodsOrWithoutTheClassChangesNothing) {
    for (const char* classPath : {"jp/tappolino/test/EmptyHost", "jp/tappolino/test/NoSuchHost"}) {
        SCOPED_TRACE(classPath);
        // Earlier answers in the buffers must not show through.
        host_test::useHostClass(TP_HOST_CLASS_PATH);
        // Fills the getters' buffers through the working host class, then throws away the calls
        // this records, so that expectNoEffect can demand an empty record.
        for (const GetterCase& c : getters()) {
            host_test::setAnswer(c.key, "stale");
            c.call();
        }
        host_test::takeCalls();
        host_test::useHostClass(classPath);
        expectNoEffect();
    }
    // Asked while the class path still names the missing host, so this true cannot come from Java.
    EXPECT_TRUE(NativeManager::addSkipBackupAttributeToItemAtURL("/any/folder/"));
}

TEST_F(NativeManagerTest, NullTextsReadEmptyAndAMethodOfAnotherSignatureIsNotCalled) {
    host_test::useHostClass("jp/tappolino/test/NullHost");
    for (const GetterCase& c : getters()) {
        SCOPED_TRACE(c.method);
        EXPECT_EQ(c.call(), "");
        // The call is recorded, so the empty text stems from a null answer and not from a method
        // that was not found.
        EXPECT_THAT(host_test::takeCalls(), ElementsAre(std::string(c.method) + "()"));
    }
    // Its tablet checks answer int 1, not boolean.
    EXPECT_FALSE(NativeManager::isTablet());
    EXPECT_FALSE(NativeManager::isIpadNonRetina());
    // JNI finds a method by name and full signature, return type included. An empty record shows
    // the lookup failed, rather than a call whose 1 was misread.
    EXPECT_THAT(host_test::takeCalls(), IsEmpty());
    // A failed method lookup raises NoSuchMethodError in the JVM, which has to be cleared before
    // control returns.
    EXPECT_FALSE(host_test::env()->ExceptionCheck());
}

TEST_F(NativeManagerTest, AHostMethodThatThrowsIsLoggedAndTheCoreGoesOn) {
    // The answer "throw" names the host method that is to throw. The later setting replaces this
    // one, so one method throws at a time.
    host_test::setAnswer("throw", "showLoading");
    ::testing::internal::CaptureStderr();
    NativeManager::showLoading();
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(host_test::env()->ExceptionCheck());
    EXPECT_THAT(log, HasSubstr("showLoading threw"));
    host_test::setAnswer("throw", "getDeviceName");
    // A usable answer is in place, so the empty result must come from the exception.
    host_test::setAnswer("deviceName", "never seen");
    ::testing::internal::CaptureStderr();
    EXPECT_STREQ(NativeManager::getDeviceName(), "");
    ::testing::internal::GetCapturedStderr();
    NativeManager::removeLoading();
    // The host notes a call before it throws, hence the first two entries. The third shows that an
    // ordinary call still gets through afterwards.
    EXPECT_THAT(host_test::takeCalls(), ElementsAre("showLoading()", "getDeviceName()", "removeLoading()"));
}

TEST_F(NativeManagerTest, ACallFromAThreadTheVmDoesNotKnowReachesTheHost) {
    host_test::setAnswer("deviceName", "tablet-7");
    std::string name;
    // A JNIEnv belongs to one thread, and a fresh std::thread has none until it is attached to the
    // JVM, so the main thread's cannot serve here.
    std::thread worker([&] {
        NativeManager::copyString("from a worker");
        name = NativeManager::getDeviceName();
    });
    // `name` is written on the worker without a lock; the join is what makes reading it below
    // valid.
    worker.join();
    EXPECT_EQ(name, "tablet-7");
    EXPECT_THAT(host_test::takeCalls(), ElementsAre("copyString(\"from a worker\")", "getDeviceName()"));
}

}  // namespace
