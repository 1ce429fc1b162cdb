/*
 * Checks that assignBuildSetting finds a setting by name, reports whether it took the text, and
 * leaves the field untouched when it refuses.
 */
#include "app/build_settings.h"

#include <gtest/gtest.h>

TEST(BuildSettingsTest, LimitsTakeOnlyPositiveWholeNumbers) {
    struct Case {
        const char* value;
        bool taken;
        long long stored;
    };
    // Twenty nines overflow a 64-bit integer, and " 7" is refused although strtoll would skip its
    // space.
    const Case cases[] = {
        {"4096", true, 4096}, {"0", false, 99},   {"-5", false, 99}, {"12x", false, 99},
        {"", false, 99},      {" 7", false, 99},  {"99999999999999999999", false, 99},
    };
    for (const Case& c : cases) {
        BuildSettings settings = builtInSettings();
        // 99 matches no input, so finding it afterwards proves that a refused text wrote nothing.
        settings.maxPicturePixels = 99;
        EXPECT_EQ(assignBuildSetting(settings, "maxPicturePixels", c.value), c.taken) << c.value;
        EXPECT_EQ(settings.maxPicturePixels, c.stored) << c.value;
    }
}

TEST(BuildSettingsTest, TextsAndUnknownNames) {
    BuildSettings settings = builtInSettings();
    EXPECT_TRUE(assignBuildSetting(settings, "homePage", "https://home.example/"));
    EXPECT_EQ(settings.homePage, "https://home.example/");
    EXPECT_FALSE(assignBuildSetting(settings, "noSuchSetting", "1"));
    EXPECT_EQ(builtInSettings().maxTextAnswerBytes, 8LL * 1024 * 1024);
    EXPECT_EQ(builtInSettings().downloadMinSpeedSeconds, 30);
}
