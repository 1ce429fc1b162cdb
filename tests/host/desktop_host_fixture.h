#pragma once
// Running the desktop host as its own program, as the run command starts it:
// the command line, the output, files it writes, and the local API server
// beside it. Shared by the host's own tests and the walks through the app.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace desktop_host {

struct HostRun {
    int status = -1;
    std::string output;
};

inline HostRun runCommand(const std::string& command) {
    HostRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer{};
    for (size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) run.output.append(buffer.data(), n);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The command that starts the host with the library, from `dataHome`, with
// `environment` (assignments) and JVM options before it.
inline std::string hostCommand(const std::string& dataHome, const std::string& extra, const std::string& environment = "",
                        const std::string& jvm = "-Xcheck:jni") {
    std::string library = std::filesystem::path(TP_HOST_LIBRARY).parent_path().string();
    return "cd '" + dataHome + "' && " + environment + " XDG_DATA_HOME='" + dataHome + "' '" TP_JAVA_EXECUTABLE "' " +
           jvm + " -Djava.library.path='" + library + "' -cp '" TP_HOST_CLASSES "' " + TP_HOST_MAIN_CLASS +
           " --settings '" TP_SOURCE_DIR "/host/host.properties' " + extra;
}

// Tests force the host headless.
inline HostRun runHost(const std::string& dataHome, const std::string& extra) {
    return runCommand(hostCommand(dataHome, "--headless " + extra) + " </dev/null 2>&1");
}

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The width and height in a PNG file's header; 0 x 0 when it is none.
inline std::pair<int, int> pngSize(const std::filesystem::path& path) {
    const std::string bytes = readFile(path);
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto big = [&](size_t at) {
        int n = 0;
        for (size_t i = 0; i < 4; ++i) n = n << 8 | static_cast<unsigned char>(bytes[at + i]);
        return n;
    };
    return {big(16), big(20)};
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

// A free loopback port for a server started as its own program.
inline int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// The local API server as the run command starts it; stopped with the test.
class ApiServerProgram {
public:
    // `options`: more options of the server, each word on its own.
    ApiServerProgram(const std::filesystem::path& data, int port, std::vector<std::string> options = {})
        : ca_(data / "ca.pem") {
        // The arguments are made before the fork: the child only replaces itself.
        const std::string portText = std::to_string(port), dataText = data.string();
        std::vector<char*> arguments = {const_cast<char*>(TP_API_SERVER), const_cast<char*>("--port"),
                                        const_cast<char*>(portText.c_str()), const_cast<char*>("--data"),
                                        const_cast<char*>(dataText.c_str())};
        for (std::string& option : options) arguments.push_back(option.data());
        arguments.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::freopen("/dev/null", "w", stdout);
            ::execv(TP_API_SERVER, arguments.data());
            ::_exit(127);
        }
        // The authority appears once the server listens.
        for (int i = 0; i < 300 && !std::filesystem::exists(ca_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~ApiServerProgram() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool ready() const { return pid_ > 0 && std::filesystem::exists(ca_); }
    const std::filesystem::path& ca() const { return ca_; }

private:
    std::filesystem::path ca_;
    pid_t pid_ = -1;
};


// Options that point the host at a local API server with origin `root`.
inline std::string localApiOptions(const std::string& root, const std::filesystem::path& ca) {
    return "--set 'build.apiRoot=" + root + "/api/v2' --set 'build.apiOrigin=" + root +
           "' --set 'build.certificateBundle=" + ca.string() + "'";
}

}  // namespace desktop_host
