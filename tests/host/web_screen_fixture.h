#pragma once
// The web-view screens against the local API server, with the test host
// activity in a real JVM recording the host calls (busy indicator, browser,
// analytics): a running scene on a phone window, the build's resources and
// the parents' sprite sheet, and an opener layer to add the screens to.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/build_settings.h"
#include "engine/base/ref_ptr.h"
#include "engine/core/director.h"
#include "engine/network/http_client.h"
#include "engine/scene/layer.h"
#include "engine/testing/test_driver.h"
#include "engine/textures/sprite_frame_cache.h"
#include "engine/ui/message_box.h"
#include "engine/ui/web_view.h"
#include "tests/host/test_jvm.h"
#include "tests/support/local_api_settings.h"
#include "tests/support/phone_screen_test.h"
#include "tools/api-server/api_server.h"

namespace web_screen_test {

using engine::testing::TestDriver;

// The prize pages' way out: on loopback, where nothing listens, so that a
// test that follows it in another form goes nowhere past this machine.
constexpr const char* kHomePage = "https://127.0.0.1:1/pages/home/";

inline api_server::ApiServer::Options serverOptions() {
    api_server::ApiServer::Options options;
    options.links.webPageScheme = builtInSettings().webPageLinkScheme;
    options.links.homePage = kHomePage;
    return options;
}

class WebScreenTest : public test_support::PhoneScreenTest {
protected:
    WebScreenTest() : server(serverOptions()) {}

    void SetUp() override {
        host_test::resetHost();
        ASSERT_TRUE(server.start()) << server.error();
        PhoneScreenTest::SetUp();
        ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("phone/menu/menu.plist"));
        test_support::useLocalApi(server.origin(), server.caPath());
        BuildSettings settings = buildSettings();
        settings.homePage = homePage();
        overrideBuildSettings(settings);
        engine::clearShownMessageBoxes();
        opener = engine::Layer::create();
        scene->addChild(opener.get());
        win = engine::Director::getInstance()->getWinSize();
        host_test::takeCalls();
    }
    void TearDown() override {
        opener.reset();
        server.stop();  // ends stalled answers first
        engine::network::HttpClient::destroyInstance();
        PhoneScreenTest::TearDown();
        test_support::restoreBuildSettings();
        engine::clearShownMessageBoxes();
        host_test::resetHost();
    }

    static std::string homePage() { return kHomePage; }
    std::string closeLink(const char* what) const { return buildSettings().webPageLinkScheme + "://" + what; }

    // Steps frames until `done`, for at most 10 s of real time.
    static bool stepUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            TestDriver::stepFrames();
            engine::Director::getInstance()->waitForMainThreadWork(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Until every request sent so far has had its answer: the server has
    // then recorded each of them.
    static bool settle() {
        return stepUntil([] { return engine::network::HttpClient::getInstance()->getPendingCount() == 0; });
    }
    // Until the view has finished loading `count` pages.
    static bool waitForFinishes(engine::WebView* view, size_t count) {
        return stepUntil([&] {
            size_t finished = 0;
            for (const auto& e : view->getLog())
                if (e.kind == engine::WebView::LogEntry::Kind::Finished) ++finished;
            return finished >= count;
        });
    }

    // The href of the page's link with this text, "&amp;" read back.
    static std::string linkOnPage(const engine::WebView* view, const std::string& text) {
        const std::string& html = view->getPageContent();
        const size_t end = html.find("\">" + text + "</a>");
        if (end == std::string::npos) return {};
        const size_t start = html.rfind("href=\"", end);
        if (start == std::string::npos) return {};
        std::string href = html.substr(start + 6, end - start - 6);
        for (size_t at = href.find("&amp;"); at != std::string::npos; at = href.find("&amp;", at + 1))
            href.replace(at, 5, "&");
        return href;
    }

    // The recorded calls of one path, or of every report path.
    std::vector<api_server::ApiCall> callsTo(const std::string& apiPath) const {
        return server.calls(std::string(api_server::ApiServer::kApiPath) + apiPath);
    }
    std::vector<std::string> hostCallsNamed(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& call : takenCalls)
            if (call.rfind(prefix, 0) == 0) out.push_back(call);
        return out;
    }
    // Moves the host's recorded calls into takenCalls.
    void takeHostCalls() {
        for (std::string& call : host_test::takeCalls()) takenCalls.push_back(std::move(call));
    }
    size_t countHostCalls(const std::string& call) {
        takeHostCalls();
        size_t n = 0;
        for (const std::string& c : takenCalls) n += c == call;
        return n;
    }

    api_server::ApiServer server;
    engine::RefPtr<engine::Layer> opener;
    engine::Size win;
    std::vector<std::string> takenCalls;
};

}  // namespace web_screen_test
