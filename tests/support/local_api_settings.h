#pragma once
// Points the app's build settings at a local server on 127.0.0.1 and trusts
// its certificate authority; restoreBuildSettings undoes it.
#include <string>

#include "app/build_settings.h"
#include "engine/network/http_client.h"
#include "tests/support/test_certificates.h"

namespace test_support {

// `origin` is "https://127.0.0.1:PORT"; the API root is its "/api/v2".
inline void useLocalApi(const std::string& origin,
                        const std::string& caPath = TestCertificates::shared().caPath()) {
    BuildSettings settings = builtInSettings();
    settings.apiRoot = origin + "/api/v2";
    settings.apiOrigin = origin;
    settings.certificateBundle = caPath;
    overrideBuildSettings(settings);
    engine::network::setTrustedCertificates(caPath);
}

inline void restoreBuildSettings() {
    overrideBuildSettings(builtInSettings());
    engine::network::setTrustedCertificates("");
}

}  // namespace test_support
