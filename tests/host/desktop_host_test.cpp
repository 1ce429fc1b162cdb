// The desktop host, started headless for a few seconds as the run command
// starts it: it loads the library, launches the app and answers the core.
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct HostRun {
    int status = -1;
    std::string output;
};

HostRun runHost(const std::string& dataHome, const std::string& extra) {
    std::string library = std::filesystem::path(TP_HOST_LIBRARY).parent_path().string();
    std::string command = "cd '" + dataHome + "' && XDG_DATA_HOME='" + dataHome + "' '" TP_JAVA_EXECUTABLE "'" +
                          " -Xcheck:jni -Djava.library.path='" + library + "' -cp '" TP_HOST_CLASSES "' " +
                          TP_HOST_MAIN_CLASS + " --settings '" TP_SOURCE_DIR "/host/host.properties' " + extra +
                          " </dev/null 2>&1";
    HostRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer{};
    for (size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) run.output.append(buffer.data(), n);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class DesktopHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        dataHome_ = std::filesystem::temp_directory_path() / ("tp-desktop-host-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dataHome_);
    }
    void TearDown() override {
        if (!dataHome_.empty()) std::filesystem::remove_all(dataHome_);
    }
    std::filesystem::path dataHome_;
};

TEST_F(DesktopHostTest, StartsHeadlessLaunchesTheAppAndStopsAtTheTimeLimit) {
#ifdef TP_SANITIZE
    GTEST_SKIP() << "the JVM would load the library without the sanitizer runtime";
#endif
    HostRun run = runHost(dataHome_.string(), "--seconds 2 --set movie.seconds=1");
    SCOPED_TRACE(run.output);
    EXPECT_EQ(run.status, 0);
    const std::string& log = run.output;
    EXPECT_THAT(log, HasSubstr("native library loaded"));
    EXPECT_THAT(log, ::testing::ContainsRegex("D/main: "));  // the start hook
    EXPECT_THAT(log, HasSubstr("launch with a window of 1920 x 1080"));
    EXPECT_THAT(log, HasSubstr("asked isTablet() -> false"));
    EXPECT_THAT(log, HasSubstr("asked getDeviceUUID() -> \"0f3a6c2e9b4d4e71\""));  // a first launch
    EXPECT_THAT(log, HasSubstr("asked getCacheFileRoot() -> \"" + dataHome_.string() + "/tappolino-host/storage/\""));
    EXPECT_THAT(log, HasSubstr("asked isTabletNonRetina() -> false"));
    EXPECT_THAT(log, HasSubstr("launch -> ok"));
    EXPECT_THAT(log, HasSubstr("stopped after 120 frames: the time limit was reached"));
    EXPECT_TRUE(std::filesystem::is_directory(dataHome_ / "tappolino-host/storage/cached_others"));
    EXPECT_TRUE(std::filesystem::is_directory(dataHome_ / "tappolino-host/storage/cached_images"));
    // Once the opening scene plays its movie, the host ends it through the
    // callback number it was given.
    std::smatch movie;
    if (std::regex_search(log, movie, std::regex(R"(asked playOpeningVideo\("[^"]*", end=(\d+)\))"))) {
        EXPECT_THAT(log, HasSubstr("opening movie ended -> JNICallBack(" + movie[1].str() + ")"));
    }
    for (const char* fault : {"WARNING in native method", "Exception", "ignored callback", "UnsatisfiedLinkError"})
        EXPECT_THAT(log, Not(HasSubstr(fault)));

    // The second launch uses the stored identifier.
    HostRun second = runHost(dataHome_.string(), "--frames 3");
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_THAT(second.output, Not(HasSubstr("asked getDeviceUUID()")));
    EXPECT_THAT(second.output, HasSubstr("stopped after 3 frames"));
}

TEST_F(DesktopHostTest, BadOptionsAreAnsweredWithTheUsage) {
    HostRun run = runHost(dataHome_.string(), "--seconds none");
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.output, HasSubstr("--seconds needs a positive number"));
    EXPECT_THAT(run.output, HasSubstr("options:"));
}

// The host's Java side against a scripted core: what it answers and when.
TEST_F(DesktopHostTest, PlayersAndAlertsAnswerAsADeviceWould) {
    std::filesystem::path video = dataHome_ / "5.mp4";
    std::FILE* f = std::fopen(video.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    std::string command = "'" TP_JAVA_EXECUTABLE "' -cp '" TP_HOST_CLASSES ":" TP_HOST_CHECK_CLASSES
                          "' jp.tappolino.check.ScriptedCore '" + video.string() +
                          "' --settings '" TP_SOURCE_DIR "/host/host.properties' --unpaced --seconds 30"
                          " --set movie.seconds=1 --set player.seconds=2 --set alert.delay=0.5 --set alert.answers=1"
                          " </dev/null 2>&1";
    HostRun run;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::array<char, 4096> buffer{};
    for (size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) run.output.append(buffer.data(), n);
    run.status = pclose(pipe);
    SCOPED_TRACE(run.output);
    EXPECT_EQ(run.status, 0);

    // In this order, each line once, at the host's time.
    const std::vector<std::string> expected = {
        "core <- launch(1920, 1080)",
        "[host    0.000] asked showStartLoadingAnimation(1) -> start-up animation shown",
        "[host    0.000] asked playOpeningVideo(\"opening_android_jp.mp4\", end=11) -> plays for 1.0 s",
        "[host    0.000] asked showAlert(title=\"通信エラー\", message=\"つながりません\", buttons=\"OK\"/\"キャンセル\", callback=22)",
        "[host    0.000] asked showMaintenanceAlert(title=\"メンテナンス\", message=\"ただいまメンテナンス中です\", button=\"OK\", callback=33)",
        "[host    0.000] asked sendAnalyticsEvent(screen=\"MainScene\") -> recorded",
        "[host    0.000] asked sendAnalyticsEvent(category=\"kids\", action=\"tap\", label=\"door\", value=0) -> recorded",
        "[host    0.000] asked openBrowser(\"https://www.tappolino.example/\") -> opened outside the app",
        "[host    0.000] asked copyString(\"ふくろう\") -> on the clipboard",
        "[host    0.000] asked showLoading() -> busy indicator shown",
        "[host    0.000] asked removeLoading() -> busy indicator removed",
        "[host    0.000] asked removeLoading() -> none was shown",
        "[host    0.000] asked getDeviceName() -> \"Desktop host\"",
        "[host    0.000] asked getUserAdID() -> \"38400000-8cf0-11bd-b23e-10b96e40000d\"",
        "[host    0.000] message box (title \"\"): \"読込がタイムアウトしました。\" -> shown",
        "[host    0.500] alert \"通信エラー\": pressed button 1 \"キャンセル\" -> JNICallBackInt(22, 1)",
        "core <- JNICallBackInt(22, 1)",
        "[host    0.500] alert \"メンテナンス\": pressed button 0 \"OK\" -> JNICallBackInt(33, 0)",
        "core <- JNICallBackInt(33, 0)",
        "[host    1.000] opening movie ended -> JNICallBack(11)",
        "core <- JNICallBack(11)",
        "[host    1.000] asked removeStartLoadingAnimation() -> removed",
        "player: plays book \"5\"",
        "player: impression report -> JNICallBack(55)",
        "core <- JNICallBack(55)",
        "core <- getAuthorDescription()",
        "player: asked core getAuthorDescription() -> \"ぶん: ふくろう\"",
        "core <- isFavorite()",
        "core <- onFavorite(true)",
        "player: asked core onFavorite(true) -> 3",
        "[host    3.000] player: book \"5\" ended",
        "core <- JNICallBack(66)",
        "core <- getNextInfo(1)",
        "player: cannot open book \"6\" (\"/nowhere/v.mp4\")",
        "player: playback failed -> playError()",
        "core <- playError()",
        "player: closed -> JNICallBack(44)",
        "core <- JNICallBack(44)",
        "asked finishApp() -> the activity finishes",
        "stopped after",
    };
    size_t at = 0;
    for (const std::string& line : expected) {
        size_t found = run.output.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found + line.size();
    }
    // The finish callback exactly once, and the movie's end once.
    for (const char* once : {"core <- JNICallBack(44)", "core <- JNICallBack(11)"}) {
        size_t first = run.output.find(once);
        EXPECT_EQ(run.output.find(once, first + 1), std::string::npos) << once;
    }
}

}  // namespace
