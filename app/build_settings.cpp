/*
 * Keeps one process-wide set of build settings, which starts as a copy of the values compiled in
 * through the TP_ macros. A change by name is made in two steps: assignBuildSetting fills one
 * field of a set the caller owns, then overrideBuildSettings puts that whole set in place. Readers
 * hold a reference to the live set and so see the new values. No lock guards the set, so an
 * override must not run while another thread reads.
 */
#include "app/build_settings.h"

#include <charconv>
#include <utility>

namespace {

// Built at the first call, so it is ready whichever file's static initialisers run first. It is a
// copy: an override leaves builtInSettings() as it was.
BuildSettings& current() {
    static BuildSettings settings = builtInSettings();
    return settings;
}

bool parsePositive(const std::string& text, long long& out) {
    long long value = 0;
    const char* end = text.data() + text.size();
    // from_chars skips no spaces and takes no plus sign. "250" gives 250; "12k" stops at the k,
    // short of the end, and fails, as do "", "0", "-5" and a number too large for long long. On
    // failure `out` keeps its value.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || value <= 0) return false;
    out = value;
    return true;
}

}  // namespace

const BuildSettings& builtInSettings() {
    static const BuildSettings settings{
        .apiRoot = TP_API_ROOT,
        .apiOrigin = TP_API_ORIGIN,
        .announcementLinkScheme = TP_ANNOUNCEMENT_LINK_SCHEME,
        .webPageLinkScheme = TP_WEB_PAGE_LINK_SCHEME,
        .homePage = TP_HOME_PAGE,
        .storePage = TP_STORE_PAGE,
        .termsPage = TP_TERMS_PAGE,
        .privacyPage = TP_PRIVACY_PAGE,
        .supportMail = TP_SUPPORT_MAIL,
        .hostClassPath = TP_HOST_CLASS_PATH,
        .certificateBundle = TP_CERTIFICATE_BUNDLE,
        .maxTextAnswerBytes = TP_MAX_TEXT_ANSWER_BYTES,
        .maxPictureBytes = TP_MAX_PICTURE_BYTES,
        .maxPicturePixels = TP_MAX_PICTURE_PIXELS,
        .answerTimeLimitSeconds = TP_ANSWER_TIME_LIMIT_SECONDS,
        .downloadMinSpeedBytes = TP_DOWNLOAD_MIN_SPEED_BYTES,
        .downloadMinSpeedSeconds = TP_DOWNLOAD_MIN_SPEED_SECONDS,
    };
    return settings;
}

const BuildSettings& buildSettings() { return current(); }

// Assigns into the existing object: references from buildSettings() stay valid, but a c_str()
// taken from one of its strings may not.
void overrideBuildSettings(const BuildSettings& settings) { current() = settings; }

bool assignBuildSetting(BuildSettings& settings, std::string_view name, std::string value) {
    // A setting can be reached by name only through a row here or in `limits` below. Texts are
    // taken as they come, even empty.
    std::pair<std::string_view, std::string BuildSettings::*> const texts[] = {
        {"apiRoot", &BuildSettings::apiRoot},
        {"apiOrigin", &BuildSettings::apiOrigin},
        {"announcementLinkScheme", &BuildSettings::announcementLinkScheme},
        {"webPageLinkScheme", &BuildSettings::webPageLinkScheme},
        {"homePage", &BuildSettings::homePage},
        {"storePage", &BuildSettings::storePage},
        {"termsPage", &BuildSettings::termsPage},
        {"privacyPage", &BuildSettings::privacyPage},
        {"supportMail", &BuildSettings::supportMail},
        {"hostClassPath", &BuildSettings::hostClassPath},
        {"certificateBundle", &BuildSettings::certificateBundle},
    };
    for (const auto& [fieldName, field] : texts) {
        if (fieldName == name) {
            // Moved from only on a match, so `value` is still whole when the limits are tried.
            settings.*field = std::move(value);
            return true;
        }
    }
    std::pair<std::string_view, long long BuildSettings::*> const limits[] = {
        {"maxTextAnswerBytes", &BuildSettings::maxTextAnswerBytes},
        {"maxPictureBytes", &BuildSettings::maxPictureBytes},
        {"maxPicturePixels", &BuildSettings::maxPicturePixels},
        {"answerTimeLimitSeconds", &BuildSettings::answerTimeLimitSeconds},
        {"downloadMinSpeedBytes", &BuildSettings::downloadMinSpeedBytes},
        {"downloadMinSpeedSeconds", &BuildSettings::downloadMinSpeedSeconds},
    };
    for (const auto& [fieldName, field] : limits) {
        // A known name with a bad number answers false, just as an unknown name does, and the
        // field is unchanged.
        if (fieldName == name) return parsePositive(value, settings.*field);
    }
    return false;
}
