// The inquiries screen on a phone: its three tiles on the parents' frame, the
// inquiry mail link's text, the button sound of every tile, and the back
// button, the back key and the close button.
#include "screens/parents/others_layer.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/audio/simple_audio_engine.h"
#include "engine/core/director.h"
#include "engine/textures/sprite_frame_cache.h"
#include "screens/parents/parents_screen_factories.h"
#include "tests/support/phone_screen_test.h"

namespace {

using engine::Size;
using engine::Vec2;
using engine::testing::TestDriver;

// Zero times gives an empty string.
std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// The body before the device identifier: three line breaks, ten long-vowel
// marks and a line break.
const std::string kBody = repeated("%250D%250A", 3) + repeated("%e3%83%bc", 10) + "%250D%250A";

TEST(InquiryMailLinkTest, TheSupportAddressThenTheBodyThenTheDeviceIdentifier) {
    // Three breaks of 10 characters, ten marks of 9 and one more break: 30 + 90 + 10 = 130. The
    // breaks are percent-encoded twice and the marks once, so this guards the literal text against
    // a change in either.
    ASSERT_EQ(kBody.size(), 130u);
    struct Case {
        const char* name;
        std::string address, uuid, expected;
    };
    // Letters, digits and the signs - . _ ~ pass unchanged; other characters are encoded twice, so
    // & becomes %26 and then %2526, and a percent sign already in the identifier becomes %2525. In
    // the address only the last at sign is kept as the separator, and earlier ones are encoded
    // like the rest.
    const Case cases[] = {
        {"usual identifier", "support@tappolino.example", "0f3a6c2e-9b4d-4e71._~",
         "mailto:support@tappolino.example?body=" + kBody + "0f3a6c2e-9b4d-4e71._~"},
        {"empty identifier", "support@tappolino.example", "", "mailto:support@tappolino.example?body=" + kBody},
        // Nothing from outside may end the body, add a header or a recipient,
        // before or after the host's decoding.
        {"identifier with a header", "support@tappolino.example", "id&cc=x@evil.example",
         "mailto:support@tappolino.example?body=" + kBody + "id%2526cc%253Dx%2540evil.example"},
        {"identifier with a break, a fragment and a space", "support@tappolino.example", "a%0D%0Ab#c d",
         "mailto:support@tappolino.example?body=" + kBody + "a%25250D%25250Ab%2523c%2520d"},
        {"identifier with a new query", "support@tappolino.example", "?to=x@evil.example",
         "mailto:support@tappolino.example?body=" + kBody + "%253Fto%253Dx%2540evil.example"},
        {"address with a query", "help?cc=x@tappolino.example", "id",
         "mailto:help%253Fcc%253Dx@tappolino.example?body=" + kBody + "id"},
        {"address with two at signs", "a@b@tappolino.example", "id",
         "mailto:a%2540b@tappolino.example?body=" + kBody + "id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OthersLayer::inquiryMailLink(c.address, c.uuid), c.expected);
    }
}

// Opens the screen on a plain layer that takes the menu's place, so that leaving the screen can be
// told from leaving the whole menu.
class OthersLayerTest : public test_support::PhoneScreenTest {
protected:
    void SetUp() override {
        PhoneScreenTest::SetUp();
        ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("phone/menu/menu.plist"));
        win = engine::Director::getInstance()->getWinSize();
        menu = engine::Layer::create();
        scene->addChild(menu.get(), 100, 4876);
        // Goes through the factory, which gives a plain node. The cast yields null for any other
        // type, and the check below then stops the test before openOn() is called.
        screen = dynamic_cast<OthersLayer*>(parents_screens::createOthers());
        ASSERT_NE(screen, nullptr);
        screen->openOn(menu.get(), 200000, 2671);
        // Runs past the slide in, so that each test starts with the screen at rest at the origin.
        TestDriver::stepSeconds(ParentsFrame::kSlideSeconds + TestDriver::kFrame);
        // Sounds played while opening are forgotten, so the counts start at zero.
        engine::SimpleAudioEngine::end();
    }
    void TearDown() override {
        // Both references are dropped before the base fixture takes the scene down.
        screen.reset();
        menu.reset();
        PhoneScreenTest::TearDown();
    }

    Size win;
    engine::RefPtr<engine::Layer> menu;
    engine::RefPtr<OthersLayer> screen;
};

TEST_F(OthersLayerTest, ThreeTilesOnTheWhiteFrame) {
    EXPECT_EQ(screen->getOpacity(), 255);
    EXPECT_EQ(screen->getColor(), engine::Color3B::WHITE);
    EXPECT_EQ(screen->getHeader()->getLocalZOrder(), 0);
    ASSERT_NE(screen->getTitle(), nullptr);
    EXPECT_EQ(screen->getTitle()->getLocalZOrder(), 1000);
    EXPECT_EQ(screen->getCloseButton()->getLocalZOrder(), 1000);
    ASSERT_NE(screen->getBackButton(), nullptr);
    EXPECT_EQ(screen->getBackButton()->getLocalZOrder(), 1000);
    // The offsets from the middle are -405, -135 and 135, the first three columns of a four column
    // row.
    for (int tag : {2, 3, 4}) {
        SCOPED_TRACE(tag);
        auto* tile = screen->getChildByTag<engine::Button>(tag);
        ASSERT_NE(tile, nullptr);
        // x = W/2 + (tag - 3.5) x 270, y = H - 225 on phones.
        EXPECT_EQ(tile->getPosition(), Vec2(win.width / 2 + (tag - 3.5f) * 270, win.height - 225));
        EXPECT_EQ(tile->getScale(), 0.75f);
        EXPECT_EQ(tile->getLocalZOrder(), 0);
        const std::string number = "0" + std::to_string(tag);
        EXPECT_EQ(tile->getNormalFile(), "icon_otoiawase_" + number + ".png");
        EXPECT_EQ(tile->getPressedFile(), "icon_otoiawase_" + number + "_on.png");
        EXPECT_EQ(tile->getDisabledFile(), tile->getPressedFile());
        EXPECT_NE(tile->getNormalPicture(), nullptr);
    }
    // Nothing in the fourth column, nor a second row.
    for (engine::Node* child : screen->getChildren()) {
        auto* button = dynamic_cast<engine::Button*>(child);
        if (!button || button == screen->getCloseButton() || button == screen->getBackButton()) continue;
        // Column 3 would stand 405 right of the middle, so this bound catches a fourth tile
        // whatever its tag, and the height check catches a second row.
        EXPECT_LT(button->getPosition().x, ParentsFrame::tilePosition(false, win, 3, 0).x);
        EXPECT_EQ(button->getPosition().y, win.height - 225);
    }
}

TEST_F(OthersLayerTest, EveryTileSoundsAndTheScreenStays) {
    // Tag 4 comes twice to show that a tile answers again after it has been pressed.
    for (int tag : {2, 3, 4, 4}) {
        SCOPED_TRACE(tag);
        engine::SimpleAudioEngine::end();
        ASSERT_TRUE(TestDriver::tap(screen->getChildByTag(tag)));
        EXPECT_EQ(playing("button.mp3"), 1);
        // Time for a delayed reaction to show itself: after it the screen must still be attached,
        // unmoved and without a running action.
        TestDriver::stepSeconds(0.3f);
        EXPECT_EQ(screen->getParent(), menu.get());
        EXPECT_EQ(screen->getPosition(), Vec2(0, 0));
        EXPECT_EQ(screen->getNumberOfRunningActions(), 0u);
    }
}

TEST_F(OthersLayerTest, BackAndCloseButtonsAndTheBackKey) {
    struct Case {
        const char* name;
        // Close sounds already played when the tap or key press returns. The back button plays its
        // sound only after the feedback, the close button and the back key at once.
        int soundsAtRelease;
        // Whether a button's feedback is running after the release; the back key has none.
        bool feedback;
        // True if the whole menu slides out with the screen on it, false if only the screen leaves
        // it.
        bool menuLeaves;
    };
    // The values are the indexes of the cases below, so both must keep the same order.
    enum { kBack, kClose, kKey };
    const Case cases[] = {
        {"back button", 0, true, false},
        {"close button", 1, true, true},
        {"back key", 1, false, false},
    };
    for (int i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // The first case uses the screen from SetUp. Later ones need a new menu and screen, since
        // the earlier pair has left the scene; these are added in place without the slide in.
        if (i > 0) {
            menu = engine::Layer::create();
            scene->addChild(menu.get(), 100, 4876);
            screen = OthersLayer::create();
            scene->getChildByTag(4876)->addChild(screen.get(), 200000, 2671);
        }
        engine::SimpleAudioEngine::end();
        if (i == kKey) {
            TestDriver::pressBack();
        } else {
            ASSERT_TRUE(TestDriver::tap(i == kBack ? screen->getBackButton() : screen->getCloseButton()));
        }
        EXPECT_EQ(playing("close.mp3"), c.soundsAtRelease);
        EXPECT_EQ(screen->isFeedbackRunning(), c.feedback);
        TestDriver::stepSeconds(0.15f);
        // One sound in every case, so the close button, which sounded at the release, does not
        // sound again after the feedback.
        EXPECT_EQ(playing("close.mp3"), 1);
        // The cast gives both branches a common type. The fixture's references keep the node alive
        // after it has left, so its parent can still be read.
        engine::Node* leaving = c.menuLeaves ? static_cast<engine::Node*>(menu.get()) : screen.get();
        TestDriver::stepSeconds(ParentsFrame::kSlideSeconds + TestDriver::kFrame);
        EXPECT_EQ(leaving->getParent(), nullptr);
        EXPECT_EQ(menu->getParent() != nullptr, !c.menuLeaves);
        // Clears the menu left behind by the back button and the back key; after the close button
        // it is already off the scene.
        menu->removeFromParent();
        TestDriver::stepFrames();
    }
}

}  // namespace
