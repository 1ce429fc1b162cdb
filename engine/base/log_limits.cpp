#include "engine/base/log_limits.h"

#include <algorithm>

namespace engine {

namespace {

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string logExcerpt(std::string_view text, size_t limit, size_t wholeSize) {
    wholeSize = std::max(wholeSize, text.size());
    if (wholeSize <= limit) return std::string(text);
    size_t end = std::min(limit, text.size());
    // Step back to the first byte of the character that would be split.
    while (end > 0 && end < text.size() && isContinuationByte(text[end])) --end;
    std::string out(text.substr(0, end));
    out += "... [cut, " + std::to_string(wholeSize) + " bytes]";
    return out;
}

uint64_t LogRateLimit::next() {
    const uint64_t n = ++seen_;
    if (n <= first_) return n;
    if (every_ != 0 && (n - first_) % every_ == 0) return n;
    return 0;
}

}  // namespace engine
