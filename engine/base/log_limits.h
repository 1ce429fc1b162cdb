#pragma once
// Bounds on what a log line may carry. Text that comes from outside (the
// host, a server, a request) can be any length, and a fault of the host can
// repeat every frame; neither may flood the device's log. Any thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// Outside text for a log line: the text itself when it has at most `limit`
// bytes, else its first bytes (never half a UTF-8 character) followed by a
// marker with the whole length, e.g. "abc... [cut, 20000000 bytes]".
// `wholeSize`, when larger than the text, is the length of the whole of which
// the text is only the start (a record that kept only part of it).
constexpr size_t kLogExcerptBytes = 200;
std::string logExcerpt(std::string_view text, size_t limit = kLogExcerptBytes, size_t wholeSize = 0);

// Counts the occurrences of one kind of log line and lets through the first
// `first` of them, then one in every `every` (none further when every is 0).
class LogRateLimit {
public:
    constexpr LogRateLimit(uint64_t first, uint64_t every) : first_(first), every_(every) {}

    // Counts one occurrence: its number (from 1) when it is to be logged,
    // else 0.
    uint64_t next();
    uint64_t count() const { return seen_.load(); }
    void reset() { seen_ = 0; }

private:
    const uint64_t first_;
    const uint64_t every_;
    std::atomic<uint64_t> seen_{0};
};

}  // namespace engine
