// The core's entry points called from Java in a real JVM: only callback
// numbers that the core handed out are called, each with the arguments of
// its form; a playback error and the player's questions reach AppHost.
#include "app/native_entry_points.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_host.h"
#include "app/engine_entry_points.h"
#include "app/host_callbacks.h"
#include "app/jni_env.h"
#include "app/native_manager.h"
#include "engine/platform/file_utils.h"
#include "engine/ui/message_box.h"
#include "services/data_manager.h"
#include "tests/host/test_jvm.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// What the callbacks below saw.
std::vector<std::string> g_seen;

void openingEnded() { g_seen.push_back("opening ended"); }
// A real function of the right form: if its number were wrongly accepted, the call would leave a
// trace in g_seen.
void neverHandedOut() { g_seen.push_back("never handed out"); }
void alertAnswered(int button) { g_seen.push_back("alert " + std::to_string(button)); }
void boolCallback(bool b) { g_seen.push_back(std::string("bool ") + (b ? "true" : "false")); }
// Appending s requires a non-null pointer, so the entry has to turn a null Java string into an
// empty text before it calls this.
void boolStringCallback(bool b, const char* s) {
    g_seen.push_back(std::string("bool-string ") + (b ? "true" : "false") + " " + s);
}
// The last two flags are written without a blank between them: "01" means c was false and d true.
void boolStringBoolBoolCallback(bool a, const char* s, bool c, bool d) {
    g_seen.push_back(std::string("bool-string-bool-bool ") + (a ? "1" : "0") + " " + s + " " + (c ? "1" : "0") +
                     (d ? "1" : "0"));
}

// The host carries a callback as a 64-bit integer, the function's address; this gives the same
// number for comparison.
jlong numberOf(void (*f)()) { return static_cast<jlong>(reinterpret_cast<std::intptr_t>(f)); }

// The callback number at the end of a recorded host call.
jlong lastNumber(const std::string& call) {
    // Takes the signed digits right before the closing bracket at the end, so "f(1, 25)" gives 25.
    // Without a match the test is marked failed and 0 is returned, so that the caller can go on.
    std::smatch m;
    EXPECT_TRUE(std::regex_search(call, m, std::regex(R"((-?\d+)\)$)"))) << call;
    return m.empty() ? 0 : std::stoll(m[1]);
}

using host_test::callVoid;
using host_test::method;

// Base fixture: the recorded host calls, g_seen, the shown message boxes and the count of unknown
// callbacks are shared by the whole process, so each test starts with them emptied.
class EntryPointsTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_test::resetHost();
        g_seen.clear();
        engine::clearShownMessageBoxes();
        // Only the first unknown numbers are logged one by one, so a count left by an earlier test
        // could swallow lines that a test expects.
        unknownCallbackLog().reset();
    }
    void TearDown() override {
        engine::setMessageBoxHandler(nullptr);
        engine::clearShownMessageBoxes();
        host_test::resetHost();
    }
    // Stderr of fn.
    template <typename F>
    static std::string logOf(F fn) {
        ::testing::internal::CaptureStderr();
        // GoogleTest allows one stderr capture at a time, so fn must not call logOf itself.
        fn();
        return ::testing::internal::GetCapturedStderr();
    }
};

TEST_F(EntryPointsTest, JNICallBackRunsAHandedOutCallbackOnceAndIgnoresOtherNumbers) {
    NativeManager::playOpeningVideo("opening_android_jp.mp4", openingEnded);
    std::vector<std::string> calls = host_test::takeCalls();
    ASSERT_EQ(calls.size(), 1u);
    jlong handedOut = lastNumber(calls[0]);
    EXPECT_EQ(handedOut, numberOf(openingEnded));  // the host sees the function's address

    callVoid("JNICallBack", "(J)V", handedOut);
    EXPECT_THAT(g_seen, ElementsAre("opening ended"));

    g_seen.clear();
    // 0 stands for "no callback" and leaves no log line, unlike the unknown numbers below.
    EXPECT_EQ(logOf([] { callVoid("JNICallBack", "(J)V", jlong{0}); }), "");  // 0: skipped silently
    struct Case {
        const char* what;
        jlong number;
    };
    // The last two cases are the telling ones: being a valid function address is not enough, and
    // neither is lying next to a number that was handed out. Only an exact match may be called.
    for (const Case& c : {Case{"an unknown number", 12345}, Case{"a negative number", -8},
                          Case{"a function of the core never handed out", numberOf(neverHandedOut)},
                          Case{"the handed-out number plus one", handedOut + 1}}) {
        SCOPED_TRACE(c.what);
        std::string log = logOf([&] { callVoid("JNICallBack", "(J)V", c.number); });
        EXPECT_THAT(log, HasSubstr("JNICallBack: ignored callback " + std::to_string(c.number)));
    }
    EXPECT_THAT(g_seen, IsEmpty());
}

TEST_F(EntryPointsTest, JNICallBackIntPassesThePressedButton) {
    NativeManager::showAlert("", "message", "OK", "Cancel", alertAnswered);
    NativeManager::showMaintenanceAlert("t", "m", "OK", alertAnswered);
    std::vector<std::string> calls = host_test::takeCalls();
    ASSERT_EQ(calls.size(), 2u);
    // Handing out the same function twice gives the same number, so both alerts can be answered
    // through either.
    EXPECT_EQ(lastNumber(calls[0]), lastNumber(calls[1]));

    callVoid("JNICallBackInt", "(JI)V", lastNumber(calls[0]), jint{1});
    callVoid("JNICallBackInt", "(JI)V", lastNumber(calls[1]), jint{0});
    // A third call with number 0 adds nothing: the list below holds two answers for three calls.
    callVoid("JNICallBackInt", "(JI)V", jlong{0}, jint{1});
    EXPECT_THAT(g_seen, ElementsAre("alert 1", "alert 0"));
}

// Calling a function through a pointer of another type is undefined behaviour in C++, so an entry
// has to check the callback's form as well as its number. Both numbers here are handed out, yet
// each is refused by the entries of other forms.
TEST_F(EntryPointsTest, ACallbackCalledThroughAnotherFormsEntryIsIgnored) {
    jlong plain = HostCallbacks::handOut(openingEnded);
    jlong withInt = HostCallbacks::handOut(alertAnswered);
    std::string log = logOf([&] {
        callVoid("JNICallBackInt", "(JI)V", plain, jint{3});
        callVoid("JNICallBack", "(J)V", withInt);
        callVoid("JNICallBackBool", "(JZ)V", plain, JNI_TRUE);
        jstring s = jni::newString(host_test::env(), "x");
        callVoid("JNICallBackBoolString", "(JZLjava/lang/String;)V", withInt, JNI_TRUE, s);
        callVoid("JNICallBackBoolStringBoolBool", "(JZLjava/lang/String;ZZ)V", plain, JNI_TRUE, s, JNI_TRUE,
                 JNI_TRUE);
        // Native code called from outside Java has no returning frame that frees its local
        // references, so the string is released by hand.
        host_test::env()->DeleteLocalRef(s);
    });
    EXPECT_THAT(g_seen, IsEmpty());
    for (const char* entry :
         {"JNICallBackInt", "JNICallBack", "JNICallBackBool", "JNICallBackBoolString", "JNICallBackBoolStringBoolBool"})
        EXPECT_THAT(log, HasSubstr(std::string(entry) + ": ignored callback"));
}

TEST_F(EntryPointsTest, TheBoolAndTextFormsPassTheirArguments) {
    jlong b = HostCallbacks::handOut(boolCallback);
    jlong bs = HostCallbacks::handOut(boolStringCallback);
    jlong bsbb = HostCallbacks::handOut(boolStringBoolBoolCallback);
    JNIEnv* env = host_test::env();
    // The owl emoji lies outside the basic plane: Java keeps it as two UTF-16 units, and JNI's
    // modified UTF-8 would encode those in six bytes where standard UTF-8 has four. The comparison
    // below fails if that form leaks through.
    jstring owl = jni::newString(env, "ふくろう 🦉");
    callVoid("JNICallBackBool", "(JZ)V", b, JNI_TRUE);
    callVoid("JNICallBackBool", "(JZ)V", b, JNI_FALSE);
    callVoid("JNICallBackBoolString", "(JZLjava/lang/String;)V", bs, JNI_TRUE, owl);
    // A null string must arrive as an empty text; the record then ends with the blank after
    // "false".
    callVoid("JNICallBackBoolString", "(JZLjava/lang/String;)V", bs, JNI_FALSE, static_cast<jstring>(nullptr));
    callVoid("JNICallBackBoolStringBoolBool", "(JZLjava/lang/String;ZZ)V", bsbb, JNI_TRUE, owl, JNI_FALSE, JNI_TRUE);
    callVoid("JNICallBackBoolString", "(JZLjava/lang/String;)V", jlong{0}, JNI_TRUE, owl);
    env->DeleteLocalRef(owl);
    EXPECT_THAT(g_seen, ElementsAre("bool true", "bool false", "bool-string true ふくろう 🦉", "bool-string false ",
                                    "bool-string-bool-bool 1 ふくろう 🦉 01"));
}

TEST_F(EntryPointsTest, AnUnknownNumberIsLoggedTheFirstFewTimesThenOneInEveryThousand) {
    // A host that repeats its fault every frame.
    const uint64_t calls = kLoggedUnknownCallbacks + kUnknownCallbackLogEvery;
    const std::string log = logOf([&] {
        // Calls the exported function directly from C++, without going through Java, and passes
        // null for the class argument.
        for (uint64_t i = 0; i < calls; ++i) TP_JNI_EXPORT_NAME(JNICallBack)(host_test::env(), nullptr, 12345);
    });
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_THAT(lines.front(), HasSubstr("JNICallBack: ignored callback 12345, not handed out for this entry (1 such"));
    EXPECT_THAT(lines.back(), HasSubstr("(1010 such calls so far)"));
    // The counter goes up with every ignored call, whether or not a line was written for it.
    EXPECT_EQ(unknownCallbackLog().count(), calls);
}

// Java never passes a boolean other than 0 or 1, but native code of the host
// may: the callback entries read any value but 0 as true.
TEST_F(EntryPointsTest, TheCallbackEntriesReadAnyBooleanButZeroAsTrue) {
    JNIEnv* env = host_test::env();
    jlong b = HostCallbacks::handOut(boolCallback);
    jlong bs = HostCallbacks::handOut(boolStringCallback);
    jlong bsbb = HostCallbacks::handOut(boolStringBoolBoolCallback);
    jstring s = jni::newString(env, "s");
    // 2 and 255 are both non-zero but differ from JNI_TRUE, which is 1, so a comparison with
    // JNI_TRUE would read them as false. 0 comes last to show that false still gets through.
    for (jboolean value : {jboolean{2}, jboolean{255}, jboolean{0}}) {
        TP_JNI_EXPORT_NAME(JNICallBackBool)(env, nullptr, b, value);
        TP_JNI_EXPORT_NAME(JNICallBackBoolString)(env, nullptr, bs, value, s);
        TP_JNI_EXPORT_NAME(JNICallBackBoolStringBoolBool)(env, nullptr, bsbb, value, s, value, value);
    }
    env->DeleteLocalRef(s);
    // One group of three records for each value, in the order 2, 255, 0.
    EXPECT_THAT(g_seen, ElementsAre("bool true", "bool-string true s", "bool-string-bool-bool 1 s 11",  //
                                    "bool true", "bool-string true s", "bool-string-bool-bool 1 s 11",  //
                                    "bool false", "bool-string false s", "bool-string-bool-bool 0 s 00"));
}

// The player's side: AppHost answers, here with its own settings folder.
class PlayerEntryPointsTest : public EntryPointsTest {
protected:
    void SetUp() override {
        EntryPointsTest::SetUp();
        // The process id and the test's name keep the folder apart from those of other tests and
        // of runs at the same time.
        folder_ = std::filesystem::temp_directory_path() /
                  ("tp-host-entry-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        engine::FileUtils::getInstance()->setWritablePath(folder_.string() + "/");
        // An AppHost made by an earlier test may still be there, so it is started only when
        // missing. For the same reason the play list, index and error flag are set back by hand
        // below.
        if (!AppHost::getInstance()) nativeStartHook(host_test::env());
        host = AppHost::getInstance();
        ASSERT_NE(host, nullptr);
        host->setPlayList(JsonArray());
        host->setCurrentIndex(0);
        host->setVideoErrorFlag(false);
    }
    // The host can outlive the test, so its play list is emptied, and the writable path is turned
    // away from the folder before the folder is deleted.
    void TearDown() override {
        host->setPlayList(JsonArray());
        engine::FileUtils::getInstance()->setWritablePath("");
        std::filesystem::remove_all(folder_);
        EntryPointsTest::TearDown();
    }

    // Goes through the Java class's static native method, so the argument and the answer cross the
    // real JNI boundary. A pending exception is checked before the string is read, since few JNI
    // calls are allowed while one is pending.
    std::string getNextInfo(int step) {
        auto s = static_cast<jstring>(host_test::env()->CallStaticObjectMethod(
            host_test::hostClass(), method("getNextInfo", "(I)Ljava/lang/String;"), jint{step}));
        host_test::checkNoException();
        return host_test::takeString(s);
    }
    std::string getAuthorDescription() {
        auto s = static_cast<jstring>(host_test::env()->CallStaticObjectMethod(
            host_test::hostClass(), method("getAuthorDescription", "()Ljava/lang/String;")));
        host_test::checkNoException();
        return host_test::takeString(s);
    }
    bool isFavorite() {
        jboolean b = host_test::env()->CallStaticBooleanMethod(host_test::hostClass(), method("isFavorite", "()Z"));
        host_test::checkNoException();
        return b;
    }
    // Passes only JNI_TRUE or JNI_FALSE; other boolean values need a direct call of the exported
    // function. The result is the size of the play list, 0 when it is empty.
    int onFavorite(bool on) {
        jint n = host_test::env()->CallStaticIntMethod(host_test::hostClass(), method("onFavorite", "(Z)I"),
                                                       on ? JNI_TRUE : JNI_FALSE);
        host_test::checkNoException();
        return n;
    }

    // Borrowed from AppHost::getInstance(); the fixture never deletes it.
    AppHost* host = nullptr;

private:
    std::filesystem::path folder_;
};

TEST_F(PlayerEntryPointsTest, PlayErrorSetsTheFlagAndShowsTheMessageOncePerCall) {
    installHostMessageBox();
    callVoid("playError", "()V");
    EXPECT_TRUE(host->getVideoErrorFlag());
    callVoid("playError", "()V");
    const std::string text = "動画を再生できませんでした。\nほんだな管理で動画を再ダウンロードしてください。";
    // Both calls are recorded in full, although the flag was already set at the second: an equal
    // message is not held back.
    EXPECT_EQ(engine::getShownMessageBoxes(),
              (std::vector<engine::ShownMessageBox>{{"", text}, {"", text}}));
    // The host shows the engine's message box.
    const std::string shown = "showMessageBox(\"\", \"" + text + "\")";
    EXPECT_THAT(host_test::takeCalls(), ElementsAre(shown, shown));
}

TEST_F(PlayerEntryPointsTest, WithAnEmptyPlayListThePlayersQuestionsAnswerEmpty) {
    EXPECT_EQ(getNextInfo(1), "");
    EXPECT_EQ(getNextInfo(-1), "");
    EXPECT_EQ(getAuthorDescription(), "");
    EXPECT_FALSE(isFavorite());
    EXPECT_EQ(onFavorite(true), 0);
    EXPECT_FALSE(isFavorite());
    // Turning the favourite on with no entry playing must not even create the settings file.
    EXPECT_FALSE(std::filesystem::exists(DataManager::filePath()));  // nothing written
}

// Unlike the callback entries, onFavorite turns the favourite on only for 1.
TEST_F(PlayerEntryPointsTest, OnFavoriteTurnsTheFavouriteOnOnlyForOne) {
    host->setPlayList(JsonArray::parse(R"([{"id": 7, "video": "https://a.example/v/7.mp4"}])"));
    JNIEnv* env = host_test::env();
    // The value 2 is tried both after 1, where it turns the favourite off, and after 255, where it
    // stays off. Each return to 1 makes sure there is something to turn off again.
    struct Case {
        jboolean on;
        bool favourite;  // afterwards
    } cases[] = {{1, true}, {2, false}, {1, true}, {255, false}, {2, false}, {1, true}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.on));
        EXPECT_EQ(TP_JNI_EXPORT_NAME(onFavorite)(env, nullptr, c.on), 1);  // the play list's size
        EXPECT_EQ(isFavorite(), c.favourite);
    }
}

TEST_F(PlayerEntryPointsTest, ThePlayersQuestionsReachTheEntryThatPlays) {
    // This folder becomes the start of both file paths that getNextInfo returns below.
    host->setResPath("/storage/");
    host->setPlayList(JsonArray::parse(
        R"([{"id": 7, "author_description": "ぶん・え: ふくろう 🦉", "video": "https://a.example/v/7.mp4",
             "thumbnail": "https://a.example/t/7.png"}])"));
    EXPECT_EQ(getAuthorDescription(), "ぶん・え: ふくろう 🦉");
    EXPECT_FALSE(isFavorite());
    EXPECT_EQ(onFavorite(true), 1);
    EXPECT_TRUE(isFavorite());
    EXPECT_EQ(onFavorite(false), 1);
    EXPECT_FALSE(isFavorite());
    // The one entry comes back whichever way the player steps; its text as the host reads it.
    for (int step : {1, -1}) {
        std::string info = getNextInfo(step);
        // Three parts joined by commas: the thumbnail's stored path, the video's stored path and
        // the id 7. Each file name is 32 hex digits followed by the extension from its address.
        // The pattern has to match the whole text, so nothing may follow the id.
        EXPECT_THAT(info, ::testing::MatchesRegex(
                              "/storage/cached_images/[0-9a-f]{32}\\.png,/storage/cached_others/[0-9a-f]{32}\\.mp4,7"));
    }
}

}  // namespace
