#pragma once
// A private nginx serving a folder over HTTPS on 127.0.0.1, for benchmarks
// that need a server faster than any client: its own configuration, written
// at start into a temporary folder with its pid file, logs and temporary
// paths, one worker, TLS 1.3 with one cipher suite, sendfile on and fixed
// buffer sizes, on a free port, with the test certificates. The object owns
// the process: stop() or the destructor ends it, and it ends by itself when
// the thread that started it goes away, so that a benchmark that crashes
// leaves nothing running.
#include <sys/types.h>

#include <string>

#include "tests/support/test_certificates.h"

namespace test_support {

class LocalNginx {
public:
    explicit LocalNginx(std::string root, const TestCertificates& certificates = TestCertificates::shared());
    ~LocalNginx();
    LocalNginx(const LocalNginx&) = delete;
    LocalNginx& operator=(const LocalNginx&) = delete;

    // The nginx program, or "" when it is not installed.
    static std::string program();

    // Starts serving `root`; false (see error()) when nginx is missing or
    // does not come up.
    bool start();
    void stop();
    bool isRunning() const { return pid_ > 0; }
    const std::string& error() const { return error_; }

    int port() const { return port_; }
    // "https://127.0.0.1:PORT"
    std::string origin() const;
    std::string url(const std::string& path) const { return origin() + path; }
    // The folder of the configuration, pid file, logs and temporary files.
    const std::string& folder() const { return folder_; }

private:
    bool startOnce(const std::string& nginx);
    bool writeConfiguration() const;
    bool waitUntilServing();
    std::string logTail() const;

    std::string root_;
    const TestCertificates& certificates_;
    std::string folder_;
    std::string error_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace test_support
