#include "app/build_settings.h"

#include <utility>

namespace {

BuildSettings& current() {
    static BuildSettings settings = builtInSettings();
    return settings;
}

}  // namespace

const BuildSettings& builtInSettings() {
    static const BuildSettings settings{
        TP_API_ROOT,  TP_API_ORIGIN, TP_ANNOUNCEMENT_LINK_SCHEME, TP_WEB_PAGE_LINK_SCHEME,
        TP_HOME_PAGE, TP_STORE_PAGE, TP_TERMS_PAGE,               TP_PRIVACY_PAGE,
        TP_SUPPORT_MAIL, TP_HOST_CLASS_PATH, TP_CERTIFICATE_BUNDLE,
    };
    return settings;
}

const BuildSettings& buildSettings() { return current(); }

void overrideBuildSettings(const BuildSettings& settings) { current() = settings; }

bool assignBuildSetting(BuildSettings& settings, std::string_view name, std::string value) {
    std::pair<std::string_view, std::string BuildSettings::*> const fields[] = {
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
    for (const auto& [fieldName, field] : fields) {
        if (fieldName == name) {
            settings.*field = std::move(value);
            return true;
        }
    }
    return false;
}
