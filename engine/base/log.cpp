/*
 * Formats a message in two passes, first to measure and then to fill, and writes it to stderr as
 * one flushed line.
 */
#include "engine/base/log.h"

#include <cstdio>
#include <string>

namespace engine {

void debugLog(const char* tag, const char* format, ...) {
    va_list args;
    va_start(args, format);
    debugLogV(tag, format, args);
    va_end(args);
}

void debugLogV(const char* tag, const char* format, va_list args) {
    va_list copy;
    // The measuring pass uses up its argument list, so it gets a copy and `args` stays usable for
    // the second pass.
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format ? format : "", copy);
    va_end(copy);
    // A formatting error gives a negative length and an empty text.
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    // One write per line, so that lines of different threads do not mix.
    std::string line = std::string("D/") + (tag ? tag : "") + ": " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace engine
