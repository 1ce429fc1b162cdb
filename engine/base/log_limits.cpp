#include "engine/base/log_limits.h"

namespace engine {

namespace {

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string logExcerpt(std::string_view text, size_t limit) {
    if (text.size() <= limit) return std::string(text);
    size_t end = limit;
    // Step back to the first byte of the character that would be split.
    while (end > 0 && isContinuationByte(text[end])) --end;
    std::string out(text.substr(0, end));
    out += "... [cut, " + std::to_string(text.size()) + " bytes]";
    return out;
}

uint64_t LogRateLimit::next() {
    const uint64_t n = ++seen_;
    if (n <= first_) return n;
    if (every_ != 0 && (n - first_) % every_ == 0) return n;
    return 0;
}

}  // namespace engine
