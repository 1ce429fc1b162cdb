#pragma once
// The host's layout as screens and widgets read it: the tablet layout or
// the phone one, and a UI picture's path under the host's UI root
// ("tablet/" or "phone/"). Without a host: the phone layout, a bare name.
#include <string>

#include "app/app_host.h"

namespace ui_layout {

inline bool tabletLayout() {
    AppHost* host = AppHost::getInstance();
    return host && host->isTablet();
}

inline std::string uiPicture(const std::string& name) {
    AppHost* host = AppHost::getInstance();
    return (host ? host->getUiResRoot() : std::string()) + name;
}

}  // namespace ui_layout
