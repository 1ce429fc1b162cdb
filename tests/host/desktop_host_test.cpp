// The desktop host, started headless for a few seconds as the run command
// starts it: it loads the library, launches the app and answers the core;
// its commands and scripts; and its window on a virtual X server.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stb_image.h>
#include <sys/socket.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/host/desktop_host_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using namespace desktop_host;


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

    // Frame times: without a window the frames are rendered all the same and
    // counted, but none is shown.
    HostRun timed = runHost(dataHome_.string(), "--frames 30 --unpaced --stats");
    EXPECT_EQ(timed.status, 0) << timed.output;
    EXPECT_THAT(timed.output, ::testing::ContainsRegex(
                                  R"(stats: 30 frames in [0-9.]+ s, 0\.0 shown a second; step p50 [0-9.]+ p95 [0-9.]+ )"
                                  R"(p99 [0-9.]+ max [0-9.]+ ms; render p50 [0-9.]+ p95 [0-9.]+ p99 [0-9.]+ max [0-9.]+ ms; )"
                                  R"(present -)"));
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
                          "' --settings '" TP_SOURCE_DIR "/host/host.properties' --headless --unpaced --seconds 30"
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

// Console and script commands share one parser: each line that is no
// command gets one line saying why, and the host goes on in the app's time.
TEST_F(DesktopHostTest, BadCommandsAreAnsweredWithOneLineAndTheScriptGoesOn) {
    struct Case {
        const char* line;
        const char* answer;
    };
    const Case cases[] = {
        {"fly 1 2", "unknown command; commands: tap X Y | down X Y | move X Y | up X Y | drag X1 Y1 X2 Y2 [SECONDS]"},
        {"tap 1", "usage: tap X Y"},
        {"tap 1 2 3", "usage: tap X Y"},
        {"tap 1 zz", "Y must be a number, not \"zz\"; usage: tap X Y"},
        {"tap 1e999 2", "X must be a number, not \"1e999\""},
        {"drag 0 0 10", "usage: drag X1 Y1 X2 Y2 [SECONDS]"},
        {"drag 0 0 10 10 -1", "SECONDS must be a number of seconds, 0 or more, not \"-1\""},
        {"wait", "usage: wait SECONDS"},
        {"wait soon", "SECONDS must be a number of seconds, 0 or more, not \"soon\""},
        {"wait NaN", "SECONDS must be a number of seconds, 0 or more, not \"NaN\""},
        {"answer 1.5", "N must be a whole number, not \"1.5\"; usage: answer N"},
        {"shot", "usage: shot FILE"},
        {"link", "usage: link TEXT"},
        {"back now", "usage: back"},
    };
    const std::filesystem::path script = dataHome_ / "bad.txt";
    std::string text = "# each line below is refused\n";
    for (const Case& c : cases) text += std::string(c.line) + "\n";
    // Then 1.5 s of the app's time, a tree, pictures and a drag of three frames.
    text += "wait 1.5\ntree\nshot " + (dataHome_ / "a b.png").string() +
            "\nshot /nowhere/x.png\ndrag 0 0 30 60 0.05\nquit\n";
    writeFile(script, text);
    HostRun run = runCommand("'" TP_JAVA_EXECUTABLE "' -cp '" TP_HOST_CLASSES ":" TP_HOST_CHECK_CLASSES
                             "' jp.tappolino.check.ScriptedCore /nowhere/v.mp4 --settings '" TP_SOURCE_DIR
                             "/host/host.properties' --headless --unpaced --frames 600 --script '" +
                             script.string() + "' </dev/null 2>&1");
    SCOPED_TRACE(run.output);
    EXPECT_EQ(run.status, 0);
    int lineNumber = 2;
    for (const Case& c : cases) {
        const std::string expected = "[host    0.000] script " + script.string() + ":" + std::to_string(lineNumber++) +
                                     ": \"" + c.line + "\": " + c.answer;
        EXPECT_THAT(run.output, HasSubstr(expected)) << c.line;
    }
    const std::vector<std::string> expected = {
        "[host    1.500] command: scene tree:\nScene\n  Sprite \"door\"\n",
        "core <- saveFrame(" + (dataHome_ / "a b.png").string() + ")",
        "[host    1.500] command: shot \"" + (dataHome_ / "a b.png").string() + "\" -> written",
        "[host    1.500] command: shot \"/nowhere/x.png\" -> cannot be written",
        "[host    1.500] command: drag from 0, 0 to 30, 60 in 3 frames",
        "core <- touchBegan(0, 0, 0)",
        "core <- touchMoved(0, 10, 20)",
        "core <- touchMoved(0, 20, 40)",
        "core <- touchMoved(0, 30, 60)",
        "core <- touchEnded(0, 30, 60)",
        "[host    1.550] command: quit",
        "stopped after 93 frames: the host finished the app",
    };
    size_t at = 0;
    for (const std::string& line : expected) {
        size_t found = run.output.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found + line.size();
    }
}

// A script walks through the real app without a display: pictures and the
// scene tree at the app's time, and not one class of the window toolkit.
TEST_F(DesktopHostTest, AScriptWritesAPictureAndTheSceneTreeWithoutADisplay) {
#ifdef TP_SANITIZE
    GTEST_SKIP() << "the JVM would load the library without the sanitizer runtime";
#endif
    const std::filesystem::path script = dataHome_ / "walk.txt", shot = dataHome_ / "frame.png";
    writeFile(script, "wait 0.5\ntree\nshot " + shot.string() + "\nquit\n");
    const std::filesystem::path classes = dataHome_ / "classes.log";
    HostRun run = runCommand(hostCommand(dataHome_.string(), "--unpaced --script '" + script.string() + "'",
                                         "env -u DISPLAY", "-Xcheck:jni -Xlog:class+load:file=" + classes.string()) +
                             " </dev/null 2>&1");
    SCOPED_TRACE(run.output);
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.output, HasSubstr("no window (no display): for pictures, type shot FILE on the console"));
    EXPECT_THAT(run.output, HasSubstr("[host    0.500] command: scene tree:\nScene tag=-1 name=\"\" pos=(0,0)"
                                      " anchor=(0.5,0.5) size=(1137.778x640)"));
    EXPECT_THAT(run.output, HasSubstr("[host    0.500] command: shot \"" + shot.string() + "\" -> written"));
    EXPECT_THAT(run.output, HasSubstr("stopped after 30 frames: the host finished the app"));
    EXPECT_EQ(pngSize(shot), std::make_pair(1920, 1080));
    const std::string loaded = readFile(classes);
    EXPECT_THAT(loaded, HasSubstr("jp.tappolino.host.DesktopHost"));
    EXPECT_THAT(loaded, Not(HasSubstr("java.awt.")));
    EXPECT_THAT(loaded, Not(HasSubstr("jp.tappolino.host.HostWindow source")));
}

TEST_F(DesktopHostTest, AScriptThatCannotBeReadStopsTheHostAtTheStart) {
    HostRun run = runHost(dataHome_.string(), "--script '" + (dataHome_ / "none.txt").string() + "'");
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.output, HasSubstr("cannot read the script"));
    EXPECT_THAT(run.output, Not(HasSubstr("native library loaded")));
}

// A virtual X server with a white root window, so that a frame that is not
// shown cannot pass for a black one.
class VirtualDisplay {
public:
    VirtualDisplay() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "2048x1536x24", "-nolisten", "tcp",
                     "-wr", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (pid_ < 0) {
            ::close(fds[0]);
            return;
        }
        // Xvfb writes the number of the display it took once it is ready.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (::poll(&p, 1, 10'000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Empty when Xvfb did not start.
    const std::string& name() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// A host shown in a window on a display until the test has compared the
// window's pixels with the frame the host's "shot" wrote.
struct WindowRun {
    bool shown = false;
    HostRun compared, elsewhere;
    int status = -1;
    std::string log;
};

// `host` starts the host up to its options; they follow, then the script.
// With `useInput`, the window is then touched and keys are pressed
// (WindowInput) before the host is told to quit.
WindowRun runInWindow(const std::string& display, const std::string& host, const std::filesystem::path& folder,
                      const std::filesystem::path& shot, bool checkElsewhere, bool useInput = false) {
    const std::string name = shot.stem().string();
    const std::filesystem::path script = folder / (name + ".txt"), log = folder / (name + ".log");
    // The host waits on the console for the test to finish, within a bound.
    writeFile(script, "wait 0.5\nshot " + shot.string() + "\nwait 120\nquit\n");
    const std::string command = host + " --window --scale 1 --script '" + script.string() + "' > '" + log.string() +
                                "' 2>&1";
    WindowRun run;
    FILE* pipe = popen(command.c_str(), "w");
    if (!pipe) return run;
    std::string text;
    // The bound, 60 s, is generous: a loaded machine starts a checked JVM slowly.
    for (int i = 0; i < 600; ++i) {
        text = readFile(log);
        if (text.find("command: shot") != std::string::npos || text.find("stopped after") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::smatch where;
    const std::regex placed(R"(window of 1920 x 1080 at scale 1, the frame at (\d+), (\d+) on the screen)");
    run.shown = std::regex_search(text, where, placed);
    if (run.shown) {
        const std::string java = "DISPLAY=" + display + " '" TP_JAVA_EXECUTABLE "' -Dsun.java2d.uiScale=1 -cp '" +
                                 TP_HOST_CHECK_CLASSES "' ";
        const std::string check = java + "jp.tappolino.check.WindowCheck ";
        // Looking again for up to 10 s: the window may not have been drawn yet.
        run.compared = runCommand(check + where[1].str() + " " + where[2].str() + " '" + shot.string() + "' 40 2>&1");
        // The same check where the picture is not: it can fail.
        if (checkElsewhere) run.elsewhere = runCommand(check + "0 0 '" + shot.string() + "' 2>&1");
        if (useInput) {
            runCommand(java + "jp.tappolino.check.WindowInput " + where[1].str() + " " + where[2].str() + " 2>&1");
            // The input reaches the host through the X server: until the last of it, within 10 s.
            for (int i = 0; i < 100 && readFile(log).find("cancelled") == std::string::npos; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    std::fputs("quit\n", pipe);
    std::fflush(pipe);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.log = readFile(log);
    return run;
}

void expectTheWindowShowedTheShot(const WindowRun& run, const std::filesystem::path& shot, bool checkedElsewhere) {
    SCOPED_TRACE(run.log);
    ASSERT_TRUE(run.shown) << "no window was shown";
    EXPECT_THAT(run.log, HasSubstr("command: shot \"" + shot.string() + "\" -> written"));
    EXPECT_EQ(pngSize(shot), std::make_pair(1920, 1080));
    EXPECT_EQ(run.compared.status, 0) << run.compared.output;
    EXPECT_THAT(run.compared.output, HasSubstr("match: 1920 x 1080"));
    if (checkedElsewhere) {
        EXPECT_EQ(run.elsewhere.status, 1) << run.elsewhere.output;
    }
    EXPECT_THAT(run.log, HasSubstr("command: quit"));
    EXPECT_THAT(run.log, HasSubstr("stopped after"));
    EXPECT_EQ(run.status, 0);
    for (const char* fault : {"WARNING in native method", "Exception", "did not render"})
        EXPECT_THAT(run.log, Not(HasSubstr(fault)));
}

// The window shows the frame the core rendered, pixel for pixel at scale 1,
// as the X server has it: the app's own frame, and a picture whose colours
// differ at every pixel.
TEST_F(DesktopHostTest, TheWindowShowsTheFrameTheCoreRendered) {
#ifdef TP_SANITIZE
    GTEST_SKIP() << "the JVM would load the library without the sanitizer runtime";
#endif
    VirtualDisplay display;
    if (display.name().empty()) GTEST_SKIP() << "Xvfb could not start (bash tools/deps.sh installs it)";
    const std::filesystem::path appShot = dataHome_ / "app.png";
    WindowRun app = runInWindow(display.name(),
                                hostCommand(dataHome_.string(), "", "DISPLAY=" + display.name(),
                                            "-Xcheck:jni -Dsun.java2d.uiScale=1"),
                                dataHome_, appShot, true);
    expectTheWindowShowedTheShot(app, appShot, true);

    const std::filesystem::path patternShot = dataHome_ / "pattern.png";
    WindowRun pattern = runInWindow(display.name(),
                                    "DISPLAY=" + display.name() + " '" TP_JAVA_EXECUTABLE "' -Dsun.java2d.uiScale=1 -cp '" +
                                        TP_HOST_CLASSES ":" TP_HOST_CHECK_CLASSES "' jp.tappolino.check.PatternCore"
                                        " --settings '" TP_SOURCE_DIR "/host/host.properties'",
                                    dataHome_, patternShot, false, true);
    expectTheWindowShowedTheShot(pattern, patternShot, false);
    // The mouse is one touch in window pixels, leaving the window cancels
    // it, and Escape and Backspace are the back key.
    const std::vector<std::string> input = {
        "window: touch down at 100, 50",
        "core <- touchBegan(0, 100, 50)",
        "core <- touchMoved(0, 200, 150)",
        "window: touch up at 200, 150",
        "core <- touchEnded(0, 200, 150)",
        "window: back key",
        "core <- backKey()",
        "window: back key",
        "core <- backKey()",
        "core <- touchBegan(0, 10, 10)",
        "window: the touch left the window at -20, -20; cancelled",
        "core <- touchCancelled(0, -20, -20)",
        "command: quit",
    };
    size_t at = 0;
    for (const std::string& line : input) {
        size_t found = pattern.log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\n" << pattern.log;
        at = found + line.size();
    }
    const size_t leaving = pattern.log.find("core <- touchBegan(0, 10, 10)");
    EXPECT_EQ(pattern.log.find("core <- touchEnded", leaving), std::string::npos) << "the cancelled touch ended";
}

}  // namespace

// From launch to the shown main scene over real JNI against the local API
// server: the opening movie, the login, the fade, and the main scene with
// the catalogue's background, as the run command shows them.
TEST_F(DesktopHostTest, ALaunchReachesTheMainSceneAgainstTheLocalApiServer) {
#ifdef TP_SANITIZE
    GTEST_SKIP() << "the JVM would load the library without the sanitizer runtime";
#endif
    const int port = freePort();
    ASSERT_GT(port, 0);
    ApiServerProgram server(dataHome_ / "api", port);
    ASSERT_TRUE(server.ready()) << "the local API server did not start";
    const std::string root = "https://127.0.0.1:" + std::to_string(port);
    const std::filesystem::path shot = dataHome_ / "main.png", script = dataHome_ / "walk.txt";
    // Paced frames: the login's answer takes real time. The children's slides
    // open by themselves over the first main scene; the back key closes them.
    writeFile(script, "wait 5\nback\nwait 0.5\nshot " + shot.string() + "\ntree\nquit\n");
    const HostRun run = runCommand(hostCommand(dataHome_.string(),
                                               "--headless --script '" + script.string() + "' " +
                                                   localApiOptions(root, server.ca()),
                                               "TP_RESOURCE_ROOT='" TP_RESOURCE_DIR "'") +
                                   " </dev/null 2>&1");
    SCOPED_TRACE(run.output);
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.output, HasSubstr("asked playOpeningVideo(\"opening_android_jp.mp4\""));
    EXPECT_THAT(run.output, HasSubstr("opening movie ended -> JNICallBack("));
    EXPECT_THAT(run.output, Not(HasSubstr("login failed")));
    EXPECT_THAT(run.output, HasSubstr("MainLayer tag=-1 name=\"MainLayer\""));
    EXPECT_THAT(run.output, HasSubstr("MainBackgroundLayer"));
    EXPECT_THAT(run.output, Not(HasSubstr("OpeningLayer tag")));
    EXPECT_THAT(run.output, HasSubstr("command: shot \"" + shot.string() + "\" -> written"));
    ASSERT_EQ(pngSize(shot), std::make_pair(1920, 1080));
    // The main scene's dark red backdrop shows at the bottom left of the
    // frame, below the kids' screen's band and beside its logo.
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load(shot.string().c_str(), &width, &height, &channels, 3);
    ASSERT_NE(pixels, nullptr);
    const unsigned char* middle = pixels + (static_cast<size_t>(height - height / 60) * width + width / 20) * 3;
    EXPECT_EQ((std::array<int, 3>{middle[0], middle[1], middle[2]}), (std::array<int, 3>{78, 0, 0}));
    stbi_image_free(pixels);
}
