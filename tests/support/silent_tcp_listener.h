#pragma once
// A TCP port on 127.0.0.1 that takes connections (the kernel completes the
// handshake) but never reads or answers: a peer stuck before TLS begins, for
// connect time-outs.
#include <string>

namespace test_support {

class SilentTcpListener {
public:
    SilentTcpListener();
    ~SilentTcpListener();
    SilentTcpListener(const SilentTcpListener&) = delete;
    SilentTcpListener& operator=(const SilentTcpListener&) = delete;

    bool ok() const { return port_ > 0; }
    int port() const { return port_; }
    std::string url(const std::string& pathAndQuery) const {
        return "https://127.0.0.1:" + std::to_string(port_) + pathAndQuery;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace test_support
