#pragma once
// A local HTTPS server whose certificate authority the HTTP client trusts,
// and frame stepping that waits for answers from it. The client, its
// transport, the trusted authorities, the server and the director are all
// put back after each test.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "engine/core/director.h"
#include "engine/network/http_client.h"
#include "tests/support/test_certificates.h"
#include "tests/support/test_https_server.h"

namespace engine::test {

class HttpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        using test_support::TestCertificates;
        ASSERT_TRUE(TestCertificates::shared().ok()) << TestCertificates::shared().error();
        ASSERT_TRUE(server_.start()) << server_.error();
        network::setTrustedCertificates(TestCertificates::shared().caPath());
    }

    void TearDown() override {
        network::HttpClient::destroyInstance();
        network::HttpClient::setTransport(nullptr);
        network::setTrustedCertificates("");
        server_.stop();
        Director::destroyInstance();
    }

    static void step() { Director::getInstance()->step(1.0f / 60); }

    // Steps frames until `done` holds or 10 s of wall time have passed,
    // waiting up to a millisecond between them for an answer to be posted.
    static bool stepUntil(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            step();
            Director::getInstance()->waitForMainThreadWork(std::chrono::milliseconds(1));
        }
        return true;
    }

    test_support::TestHttpsServer server_;
};

}  // namespace engine::test
