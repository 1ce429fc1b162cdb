#pragma once
// Links from the server (feed items, recommended apps, announcements) go to
// the host's browser only when they are plain web addresses: absolute http or
// https with a host. Anything else (javascript:, intent:, file:, the app's own
// schemes, relative or empty values) opens nothing.

#include <string>

bool isOpenableWebLink(const std::string& url);
