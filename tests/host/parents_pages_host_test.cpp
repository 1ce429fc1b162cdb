// The how-to and inquiries screens with the test host activity in a real
// JVM: the inquiry tiles hand the build's terms and privacy pages and the
// mail link with the host's device identifier to the host's browser, a
// setting that is no web address opens nothing, a host without a browser
// still hears the button first, and a how-to topic reports its analytics
// label.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "app/build_settings.h"
#include "app/native_manager.h"
#include "screens/parents/how_to_layer.h"
#include "screens/parents/others_layer.h"
#include "tests/host/jvm_screen_fixture.h"
#include "tests/host/test_jvm.h"
#include "tests/support/phone_screen_test.h"

namespace {

using engine::testing::TestDriver;
using ::testing::ElementsAre;

// The settings are changed through a free function and so outlive a single test. SetUp writes
// known addresses over the built-in ones, and TearDown puts the built-in ones back.
class ParentsPagesHostTest : public host_test::JvmPhoneScreenTest {
protected:
    void SetUp() override {
        JvmPhoneScreenTest::SetUp();
        // A failed load is a fatal failure in SetUp, so the test body is skipped while TearDown
        // still runs.
        ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("phone/menu/menu.plist"));
        BuildSettings settings = builtInSettings();
        settings.termsPage = "https://help.tappolino.example/terms?lang=ja";
        settings.privacyPage = "https://help.tappolino.example/privacy";
        settings.supportMail = "inquiry@tappolino.example";
        overrideBuildSettings(settings);
    }
    void TearDown() override {
        // This also undoes useHostClass, which stores its class path in the same settings.
        overrideBuildSettings(builtInSettings());
        JvmPhoneScreenTest::TearDown();
    }
    // As launch does: the identifier is the host's answer.
    void takeTheHostsIdentifier(const std::string& answer) {
        // The answer must be set before the device identifier is asked for. Emptying the record
        // afterwards leaves later checks with only the calls that the taps cause.
        host_test::setAnswer("uuid", answer);
        host->setUUID(NativeManager::getDeviceUUID());
        host_test::takeCalls();
    }
    // A null screen is recorded as a non-fatal failure, since a fatal assertion cannot stand in a
    // function that returns a value. Callers therefore check the result again before they use it.
    template <typename Screen>
    Screen* show(Screen* screen) {
        EXPECT_NE(screen, nullptr);
        if (screen) scene->addChild(screen);
        TestDriver::stepFrames();
        return screen;
    }
    // This counts the button effects that are playing now, not the presses so far.
    static int buttonSounds() {
        int count = 0;
        for (const auto& effect : engine::SimpleAudioEngine::getInstance()->getPlayingEffects())
            if (effect.file.ends_with("sound/button.mp3")) ++count;
        return count;
    }
};

TEST_F(ParentsPagesHostTest, InquiryTilesOpenTheirAddressesInTheHostsBrowser) {
    // The line breaks are escaped twice: %25 stands for a percent sign, so %250D%250A is %0D%0A
    // after one decoding. The groups between them are escaped once.
    const std::string body = "?body=%250D%250A%250D%250A%250D%250A%e3%83%bc%e3%83%bc%e3%83%bc%e3%83%bc%e3%83%bc"
                             "%e3%83%bc%e3%83%bc%e3%83%bc%e3%83%bc%e3%83%bc%250D%250A";
    struct Case {
        const char* name;
        int tag;
        std::string uuid, opened;
    };
    // The last case shows why the identifier is escaped twice. Its & becomes %26 and then %2526, =
    // becomes %253D and @ becomes %2540, so one decoding of the link still yields no separator
    // that could begin a cc field.
    const Case cases[] = {
        {"terms", 2, "0f3a6c2e", "https://help.tappolino.example/terms?lang=ja"},
        {"privacy", 3, "0f3a6c2e", "https://help.tappolino.example/privacy"},
        {"mail", 4, "0f3a6c2e-9b4d", "mailto:inquiry@tappolino.example" + body + "0f3a6c2e-9b4d"},
        {"mail, an identifier with a header", 4, "x&cc=a@evil.example",
         "mailto:inquiry@tappolino.example" + body + "x%2526cc%253Da%2540evil.example"},
    };
    OthersLayer* screen = show(OthersLayer::create());
    ASSERT_NE(screen, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The identifier changes while the same screen stays open, so the mail link has to be
        // built at the tap and not when the screen is created.
        takeTheHostsIdentifier(c.uuid);
        // Twice: a second tap opens it again.
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(TestDriver::tap(screen->getChildByTag(c.tag)));
        const std::string call = "openBrowser(\"" + c.opened + "\")";
        // The match is exact: two taps give two equal calls, and one further call to the host
        // would fail the case.
        EXPECT_THAT(host_test::takeCalls(), ElementsAre(call, call));
    }
}

TEST_F(ParentsPagesHostTest, ASettingThatIsNoWebAddressOpensNothing) {
    // Starting from the current settings keeps the mail address of SetUp. The change comes before
    // the screen is created.
    BuildSettings settings = buildSettings();
    settings.termsPage = "javascript:alert(1)";
    settings.privacyPage = "";
    overrideBuildSettings(settings);
    OthersLayer* screen = show(OthersLayer::create());
    ASSERT_NE(screen, nullptr);
    host_test::takeCalls();
    for (int tag : {2, 3}) ASSERT_TRUE(TestDriver::tap(screen->getChildByTag(tag)));
    EXPECT_TRUE(host_test::takeCalls().empty());
    // The two sounds prove that both taps reached their tiles, so the empty record is not the
    // result of a missed tap.
    EXPECT_EQ(buttonSounds(), 2);
}

TEST_F(ParentsPagesHostTest, AHostWithoutABrowserStillHearsTheButton) {
    OthersLayer* screen = show(OthersLayer::create());
    ASSERT_NE(screen, nullptr);
    host_test::useHostClass("jp/tappolino/test/EmptyHost");
    for (int tag : {2, 3, 4}) {
        // Ending the audio engine before each tap makes the count start from zero, so the sound of
        // an earlier tile cannot stand in for a silent one.
        engine::SimpleAudioEngine::end();
        ASSERT_TRUE(TestDriver::tap(screen->getChildByTag(tag)));
        EXPECT_EQ(buttonSounds(), 1);
    }
    // A failed JNI method lookup raises a Java error. The test fails here if the taps left one
    // pending.
    host_test::checkNoException();
    EXPECT_EQ(screen->getParent(), scene);
}

TEST_F(ParentsPagesHostTest, AHowToTopicReportsItsLabel) {
    HowToLayer* screen = show(HowToLayer::create());
    ASSERT_NE(screen, nullptr);
    host_test::takeCalls();
    ASSERT_TRUE(TestDriver::tap(screen->getChildByTag(9)));
    // On the page, a tile beneath reports nothing.
    ASSERT_TRUE(TestDriver::tap(screen->getChildByTag(3)));
    // Clearing the content closes the page of topic 9, so the same tile 3 that was silent a moment
    // ago reports now. Three taps thus give exactly two events, 9 before 3.
    screen->getHowToContent()->clear();
    ASSERT_TRUE(TestDriver::tap(screen->getChildByTag(3)));
    EXPECT_THAT(host_test::takeCalls(), ElementsAre("sendAnalyticsEvent(\"parents\", \"clicked\", \"how_9\", 0)",
                                                    "sendAnalyticsEvent(\"parents\", \"clicked\", \"how_3\", 0)"));
}

}  // namespace
