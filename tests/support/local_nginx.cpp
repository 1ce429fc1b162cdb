#include "tests/support/local_nginx.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

namespace test_support {

namespace {

namespace fs = std::filesystem;

constexpr int kStartAttempts = 3;  // a free port may be taken before nginx binds it
constexpr auto kStartTimeout = std::chrono::seconds(5);
constexpr auto kStopTimeout = std::chrono::seconds(5);
constexpr auto kPollInterval = std::chrono::milliseconds(5);

// A port that nothing listens on at the moment.
int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

// Whether the process has ended, leaving it unreaped so that its pid (and
// its process group's id) cannot be given to another process meanwhile.
bool hasEnded(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

}  // namespace

LocalNginx::LocalNginx(std::string root, const TestCertificates& certificates)
    : root_(std::move(root)), certificates_(certificates) {}

LocalNginx::~LocalNginx() {
    stop();
    if (!folder_.empty()) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
}

std::string LocalNginx::program() {
    for (const char* path : {"/usr/sbin/nginx", "/usr/local/sbin/nginx", "/usr/bin/nginx", "/usr/local/nginx/sbin/nginx"}) {
        if (::access(path, X_OK) == 0) return path;
    }
    return {};
}

std::string LocalNginx::origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

bool LocalNginx::start() {
    if (isRunning()) return true;
    const std::string nginx = program();
    if (nginx.empty()) {
        error_ = "nginx is not installed (tools/deps.sh installs it)";
        return false;
    }
    if (!certificates_.ok()) {
        error_ = "no certificates: " + certificates_.error();
        return false;
    }
    if (folder_.empty()) {
        std::string pattern = (fs::temp_directory_path() / "local-nginx-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            error_ = "cannot make a temporary folder";
            return false;
        }
        folder_ = pattern;
    }
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        if (startOnce(nginx)) return true;
    }
    return false;
}

bool LocalNginx::writeConfiguration() const {
    const std::string f = folder_ + "/";
    std::ostringstream c;
    // The master runs as whoever starts it; as root it would hand the worker
    // to an unprivileged user that cannot read the temporary folders.
    if (::geteuid() == 0) c << "user root;\n";
    c << "worker_processes 1;\n"
      << "daemon off;\n"
      << "master_process on;\n"
      << "pid " << quoted(f + "nginx.pid") << ";\n"
      << "error_log " << quoted(f + "error.log") << " warn;\n"
      << "events { worker_connections 64; }\n"
      << "http {\n"
      << "  access_log " << quoted(f + "access.log") << ";\n"
      << "  client_body_temp_path " << quoted(f + "client_body") << ";\n"
      << "  proxy_temp_path " << quoted(f + "proxy") << ";\n"
      << "  fastcgi_temp_path " << quoted(f + "fastcgi") << ";\n"
      << "  uwsgi_temp_path " << quoted(f + "uwsgi") << ";\n"
      << "  scgi_temp_path " << quoted(f + "scgi") << ";\n"
      << "  types { }\n"
      << "  default_type application/octet-stream;\n"
      // Stock sizes written out, so that another build's defaults do not
      // move the figures; without kernel TLS, sendfile gives way to the
      // output buffers.
      << "  sendfile on;\n"
      << "  output_buffers 2 32k;\n"
      << "  ssl_buffer_size 16k;\n"
      << "  keepalive_timeout 5s;\n"
      << "  server {\n"
      << "    listen 127.0.0.1:" << port_ << " ssl;\n"
      << "    ssl_certificate " << quoted(certificates_.serverCertPath()) << ";\n"
      << "    ssl_certificate_key " << quoted(certificates_.serverKeyPath()) << ";\n"
      // What the test server and curl agree on with OpenSSL's defaults.
      << "    ssl_protocols TLSv1.3;\n"
      << "    ssl_conf_command Ciphersuites TLS_AES_256_GCM_SHA384;\n"
      << "    root " << quoted(root_) << ";\n"
      << "  }\n"
      << "}\n";
    std::ofstream out(f + "nginx.conf", std::ios::trunc);
    out << c.str();
    out.close();
    return static_cast<bool>(out);
}

bool LocalNginx::startOnce(const std::string& nginx) {
    port_ = freeLoopbackPort();
    if (port_ <= 0) {
        error_ = "no free port on 127.0.0.1";
        return false;
    }
    if (!writeConfiguration()) {
        error_ = "cannot write " + folder_ + "/nginx.conf";
        return false;
    }
    // Everything the child needs is made before fork: after it, in a process
    // with other threads, only async-signal-safe calls are allowed.
    const std::string prefix = folder_ + "/", conf = folder_ + "/nginx.conf", log = folder_ + "/error.log";
    std::vector<std::string> args = {nginx, "-p", prefix, "-c", conf, "-e", log};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int output = ::open((folder_ + "/output.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid == 0) {
        // Its own process group, so that stop() can reach the worker too; and
        // a signal to end when the starting thread goes, also by a crash.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
        if (input >= 0) ::dup2(input, STDIN_FILENO);
        if (output >= 0) {
            ::dup2(output, STDOUT_FILENO);
            ::dup2(output, STDERR_FILENO);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (output >= 0) ::close(output);
    if (input >= 0) ::close(input);
    if (pid < 0) {
        error_ = "cannot start nginx";
        return false;
    }
    pid_ = pid;
    if (waitUntilServing()) return true;
    stop();
    return false;
}

bool LocalNginx::waitUntilServing() {
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (hasEnded(pid_)) {
            error_ = "nginx ended at start: " + logTail();
            return false;
        }
        if (accepts(port_)) return true;
        std::this_thread::sleep_for(kPollInterval);
    }
    error_ = "nginx did not listen within 5 s: " + logTail();
    return false;
}

void LocalNginx::stop() {
    if (pid_ <= 0) return;
    // TERM is nginx's fast shutdown: the master ends its worker, then itself.
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
    while (!hasEnded(pid_) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(kPollInterval);
    // Whatever is left of the group goes; the group's id is still ours while
    // the master is unreaped.
    ::kill(-pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string LocalNginx::logTail() const {
    std::string text;
    for (const char* name : {"/output.log", "/error.log"}) {
        std::ifstream in(folder_ + name);
        std::stringstream all;
        all << in.rdbuf();
        text += all.str();
    }
    constexpr size_t kTail = 600;
    if (text.size() > kTail) text = "..." + text.substr(text.size() - kTail);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text.empty() ? "(no log)" : text;
}

}  // namespace test_support
