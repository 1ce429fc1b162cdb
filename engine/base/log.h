#pragma once
// Debug lines for the system log: "D/<tag>: <text>" on stderr, one line per
// call, as the device's log shows them. Any thread.
#include <cstdarg>

namespace engine {

void debugLog(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
void debugLogV(const char* tag, const char* format, va_list args);

}  // namespace engine
