// The kids' screen as drawn on a phone and a tablet window: the tabs over
// the first door row, the row scrolled on, and a door half open. Each check
// looks at a pixel inside a placed picture (a placeholder's own colour, or a
// door picture's) and at one beside it. Set TP_SCREENSHOT_DIR to keep the
// frames.
#include <algorithm>
#include <cstdlib>

#include "engine/render/framebuffer.h"
#include "tests/screens/kids_screen_fixture.h"
#include "tools/placeholders/picture.h"
#include "widgets/mask_sprite.h"
#include "tests/support/keep_screenshot.h"

namespace kids_screen_test {
namespace {

class KidsScreenScreenshot : public KidsScreenTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        KidsScreenTest::SetUp();
        if (GetParam()) useWindow(true);
        cacheCatalogue({{2, 3}});
        ASSERT_NE(openKidsScreen(), nullptr);
        page = kids->getCurrentDoorPage();
        ASSERT_NE(page, nullptr);
    }

    std::string root() const { return tablet() ? "tablet/" : "phone/"; }
    // Layout values of the kids' screen and its doors, tablet or phone.
    float base() const { return tablet() ? 50 : 47; }
    float bandTop() const { return base() + (tablet() ? 300 : 130); }
    engine::Size tabSize() const { return tablet() ? engine::Size(360, 200) : engine::Size(200, 110); }
    engine::Size frameSize() const { return tablet() ? engine::Size(720, 940) : engine::Size(350, 460); }
    float doorY() const { return tablet() ? 75 : 0; }
    float tabX(int tab) const {
        return window.width / 2 + (tablet() ? 19.0f : 22.0f) * static_cast<float>(tab - 3) / 100 *
                                      (tablet() ? 2048.0f : 960.0f);
    }
    // Inside a picture's border, this far from its corner.
    float inset(engine::Size size) const {
        return static_cast<float>(placeholders::borderWidth(static_cast<int>(size.width), static_cast<int>(size.height))) + 4;
    }

    void render(const std::string& state) {
        frame = engine::renderFrame();
        test_support::keepScreenshot(frame, "kids_" + state + "_" + (tablet() ? "tablet" : "phone"));
    }
    engine::Color4B at(Vec2 p) const {
        return frame.getPixel(static_cast<int>(p.x), static_cast<int>(window.height - 1 - p.y));
    }
    static engine::Color4B colourOf(const std::string& picture) {
        const placeholders::Colour c = placeholders::colourOf(picture);
        return engine::Color4B{c.r, c.g, c.b, 255};
    }
    void expectPicture(const std::string& picture, Vec2 point) const {
        EXPECT_EQ(at(point), colourOf(root() + picture)) << picture << " at " << point.x << ", " << point.y;
    }
    // The frame of a door standing at view x `centre`: its upper left corner inside.
    // The row's view clips the frame at the page's top on phones.
    Vec2 frameCorner(float centre) const {
        const engine::Size f = frameSize();
        const float top = std::min(base() + doorY() - 30 + f.height, base() + pageHeight());
        return Vec2(centre - f.width / 2 + inset(f), top - inset(f));
    }
    float pageHeight() const { return tablet() ? 1000 : 420; }
    // View x of the doors' centres on the screen.
    std::vector<float> doorCentres() const {
        std::vector<float> xs;
        const float offset = page->getScrollView()->getContentOffset().x;
        for (int i = 0; i < page->getDoorCount(); ++i) xs.push_back(page->getDoor(i)->getPositionX() + offset);
        return xs;
    }

    CorporateLayer* page = nullptr;
    engine::Framebuffer frame;
};

TEST_P(KidsScreenScreenshot, TheTabsOverTheFirstDoorRow) {
    TestDriver::stepFrames(2);
    render("tabs");
    const engine::Size tab = tabSize();
    const float in = inset(tab);
    // Tab 1 is on and in front of the fence; the others off, their upper part above it.
    expectPicture("main/kids_tab01on.png", Vec2(tabX(1) - tab.width / 2 + in, bandTop() + in));
    for (int t = 2; t <= 5; ++t) {
        char name[40];
        std::snprintf(name, sizeof name, "main/kids_tab%02doff.png", t);
        const float x = tabX(t) - tab.width / 2 + in;
        if (x >= window.width) continue;
        expectPicture(name, Vec2(x, bandTop() + tab.height - in));
    }
    // Between tabs 2 and 3 what lies behind shows.
    const Vec2 gap((tabX(2) + tabX(3)) / 2, bandTop() + tab.height - in);
    EXPECT_NE(at(gap), colourOf(root() + "main/kids_tab02off.png"));
    EXPECT_NE(at(gap), colourOf(root() + "main/kids_tab03off.png"));
    // The fence across the window, in front of the off tabs; the logo at the bottom.
    const float fenceY = bandTop() + (tablet() ? 120.0f : 60.0f) / 2.5f;
    expectPicture("main/kids_hei.png", Vec2(tabX(3) - tab.width / 2 + in, fenceY));
    const engine::Size logo = tablet() ? engine::Size(600, 200) : engine::Size(300, 100);
    // Beside the phone's logo the band shows (on tablets the logo is stretched across).
    if (!tablet()) {
        expectPicture("main/kids_back_logo.png", Vec2(window.width / 2 - logo.width / 2 + inset(logo), inset(logo)));
        EXPECT_NE(at(Vec2(window.width / 2 - logo.width / 2 - 10, inset(logo))),
                  colourOf(root() + "main/kids_back_logo.png"));
    }

    // The doors: the first door's slot starts at the window's left edge.
    const float pitch = tablet() ? 840 : 400;
    const float first = pitch / 2 + (tablet() ? 0 : -220);
    for (float centre = first; centre + frameSize().width / 2 < window.width; centre += pitch) {
        if (centre - frameSize().width / 2 < 0) continue;
        expectPicture("main/door_waku.png", frameCorner(centre));
        // Between two doors the page's texture shows.
        const Vec2 between(centre + pitch / 2, frameCorner(centre).y);
        if (between.x < window.width) expectPicture("main/kids_back_bg_texture.png", between);
    }
}

TEST_P(KidsScreenScreenshot, TheDoorRowScrolledOnByADrag) {
    const float pitch = tablet() ? 840 : 400;
    const float y = frameCorner(0).y;
    TestDriver::drag(Vec2(window.width * 0.8f, y), Vec2(window.width * 0.8f - pitch * 1.5f, y), 12);
    page->getScrollView()->stopScrolling();
    TestDriver::stepFrames();
    render("doors_scrolled");
    int checked = 0;
    for (float centre : doorCentres()) {
        if (centre - frameSize().width / 2 < 0 || centre + frameSize().width / 2 >= window.width) continue;
        expectPicture("main/door_waku.png", frameCorner(centre));
        if (centre + pitch / 2 < window.width)
            expectPicture("main/kids_back_bg_texture.png", Vec2(centre + pitch / 2, frameCorner(centre).y));
        ++checked;
    }
    EXPECT_GE(checked, 1);
    // The right end was fed: a door stands past the window's right edge.
    float rightmost = -1e9f;
    for (float centre : doorCentres()) rightmost = std::max(rightmost, centre);
    EXPECT_GT(rightmost + frameSize().width / 2, window.width);
}

TEST_P(KidsScreenScreenshot, ADoorHalfOpen) {
    DownloadManager::getInstance()->setOffline();  // the door opens at once
    DoorButton* door = middleDoor(page);
    tapDoor(door);
    ASSERT_TRUE(door->getAnimationFlag());
    // Just before half-way: the masked copy has risen 30 frames' worth.
    TestDriver::stepFrames(29);
    ASSERT_TRUE(page->isVisible());
    MaskSprite* masked = door->getMaskedDoor();
    ASSERT_NE(masked, nullptr);
    const float rise = masked->getPositionY() + 20;
    EXPECT_NEAR(rise, 700.0f * 29 / 60, 0.5);
    render("door_half_open");

    const float centre = TestDriver::centreOf(door).x;
    // The frame stays where it was, in front of the rising copy.
    expectPicture("main/door_waku.png", frameCorner(centre));

    // The copy alone, where it stands: the door picture shows through a
    // window that stays where the picture was while the picture rises
    // through it, so the copy shows from its own bottom up to the old top.
    const engine::Framebuffer copy = engine::renderNode(masked);
    auto copyAt = [&](float doorLocalY) {
        const float y = base() + doorY() + doorLocalY;
        return copy.getPixel(static_cast<int>(centre), static_cast<int>(window.height - 1 - y));
    };
    const float height = masked->getContentSize().height;
    const float bottom = -20 + rise, oldTop = -20 + height;
    const engine::Color4B door7 = doorColour(door->getTag());
    const engine::Color4B seen = copyAt((bottom + oldTop) / 2);
    ASSERT_GT(seen.a, 0) << "inside the window";
    for (auto [got, want] : {std::pair{seen.r, door7.r}, {seen.g, door7.g}, {seen.b, door7.b}})
        EXPECT_NEAR(got * 255.0 / seen.a, want, 4.0);
    EXPECT_EQ(copyAt(bottom - 10).a, 0) << "below the copy";
    EXPECT_EQ(copyAt(oldTop + 10).a, 0) << "above the window";
}

INSTANTIATE_TEST_SUITE_P(Devices, KidsScreenScreenshot, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "tablet" : "phone"; });

}  // namespace
}  // namespace kids_screen_test
