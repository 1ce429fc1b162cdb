#pragma once
// A certificate authority and a server certificate signed by it, made afresh
// in a temporary folder for local HTTPS peers in tests. The folder goes away
// with the object.
#include <string>
#include <vector>

namespace test_support {

class TestCertificates {
public:
    struct Options {
        std::string commonName = "127.0.0.1";
        std::vector<std::string> dnsNames = {"localhost"};
        std::vector<std::string> ipAddresses = {"127.0.0.1"};
        int validDays = 30;
    };

    TestCertificates() : TestCertificates(Options()) {}
    explicit TestCertificates(const Options& options);
    ~TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    // One set for the whole test process, made on first use.
    static const TestCertificates& shared();

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    const std::string& folder() const { return folder_; }
    std::string caPath() const { return folder_ + "/ca.pem"; }
    std::string serverCertPath() const { return folder_ + "/server.pem"; }
    std::string serverKeyPath() const { return folder_ + "/server.key"; }

private:
    std::string folder_;
    std::string error_;
};

}  // namespace test_support
