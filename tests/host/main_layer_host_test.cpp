// The main scene with the test host activity in a real JVM: the ad id report
// carries the host's text as one form value, a ping back after a failure
// asks the host for the restart alert, and the tenth sound press hands the
// device identifier to the clipboard.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/app_host.h"
#include "app/build_settings.h"
#include "engine/audio/simple_audio_engine.h"
#include "engine/core/director.h"
#include "engine/network/http_client.h"
#include "engine/network/scripted_transport.h"
#include "engine/platform/file_utils.h"
#include "engine/scene/scene.h"
#include "engine/testing/test_driver.h"
#include "net/download_manager.h"
#include "screens/children/main_layer.h"
#include "services/cache_manager.h"
#include "tests/host/jvm_screen_fixture.h"
#include "tests/host/test_jvm.h"

namespace {

namespace fs = std::filesystem;
using engine::network::HttpClient;
using engine::network::ScriptedTransport;
using engine::testing::TestDriver;
using ::testing::Contains;

// Fixture that puts an empty scene on the director first, so that a test can set host answers
// before the main scene exists and open() then has a running scene to replace.
class MainLayerHostTest : public host_test::JvmScreenTest {
protected:
    void SetUp() override {
        JvmScreenTest::SetUp();
        host->setUUID("device-uuid-1");
        CacheManager::getInstance()->insertData("{}", "bookshelfBgCacheIdentifier");
        runEmptyScene();
    }

    // Replaces the scene, steps frames so that the change takes effect, and looks the layer up by
    // name. The result is null if no such node is found or it has another type, so callers check
    // it first.
    MainLayer* open() {
        engine::Director::getInstance()->replaceScene(MainLayer::createScene());
        TestDriver::stepFrames();
        return dynamic_cast<MainLayer*>(TestDriver::findByName("MainLayer"));
    }
};

TEST_F(MainLayerHostTest, TheAdIdGoesAsOneFormValue) {
    host_test::setAnswer("adId", "id&x=1 あ");
    ASSERT_NE(open(), nullptr);
    const auto report = waitFor("/ad/adid?");
    ASSERT_TRUE(report);
    // Every reserved or non-ASCII character is percent-encoded: & gives %26, = gives %3D, the
    // blank %20 and あ its three UTF-8 bytes. A bare & would end ad_id after "id" and start a
    // second field x.
    EXPECT_EQ(report->body, "ad_id=id%26x%3D1%20%E3%81%82");
}

TEST_F(MainLayerHostTest, APingBackAfterAFailureAsksForTheRestartAlert) {
    ASSERT_NE(open(), nullptr);
    answer("/ping", ScriptedTransport::Answer::fail("cut"));
    // Drops what opening and the failed ping recorded, so that the alert found below can only come
    // from the ping that succeeds after ten seconds.
    host_test::takeCalls();
    TestDriver::stepSeconds(10);
    answer("/ping", ScriptedTransport::Answer::ok("{}"));
    const std::string callback = std::to_string(reinterpret_cast<std::intptr_t>(&onRestartAlertClosed));
    EXPECT_THAT(host_test::takeCalls(),
                Contains("showAlert(\"\", \"通信状態が回復しました。アプリを再起動します。\", \"はい\", \"\", " +
                         callback + ")"));
}

TEST_F(MainLayerHostTest, TheTenthSoundPressCopiesTheDeviceIdentifier) {
    MainLayer* layer = open();
    ASSERT_NE(layer, nullptr);
    // Emptying the record before each press ties the check to that press: 1 to 9 must not copy, 10
    // must.
    for (int press = 1; press <= 10; ++press) {
        host_test::takeCalls();
        layer->onSoundButton(nullptr, engine::Widget::TouchEventType::ENDED);
        const auto calls = host_test::takeCalls();
        const bool copied = std::find(calls.begin(), calls.end(), "copyString(\"device-uuid-1\")") != calls.end();
        EXPECT_EQ(copied, press == 10) << press;
    }
}

}  // namespace
