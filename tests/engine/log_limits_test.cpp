// Log lines stay short whatever text comes from outside, and a repeated
// fault is logged only now and then.
#include "engine/base/log_limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

TEST(LogLimitsTest, ALongTextIsCutWithItsLengthAndNeverInsideACharacter) {
    struct Case {
        const char* what;
        std::string text;
        size_t limit;
        size_t wholeSize;
        std::string logged;
    } cases[] = {
        {"short", "abc", 3, 0, "abc"},
        {"one byte over", "abcd", 3, 0, "abc... [cut, 4 bytes]"},
        // "あ" is three bytes: the cut steps back before it rather than split it.
        {"inside a character", "abあ", 3, 0, "ab... [cut, 5 bytes]"},
        {"after a character", "あい", 3, 0, "あ... [cut, 6 bytes]"},
        {"empty", "", 0, 0, ""},
        // A record that kept only the start of a text.
        {"kept start, short", "abc", 10, 50, "abc... [cut, 50 bytes]"},
        {"kept start, long", "abcdef", 4, 50, "abcd... [cut, 50 bytes]"},
        {"kept whole", "abc", 10, 3, "abc"},
    };
    for (const Case& c : cases) EXPECT_EQ(logExcerpt(c.text, c.limit, c.wholeSize), c.logged) << c.what;

    const std::string name(20'000'000, 'x');
    const std::string logged = logExcerpt(name);
    EXPECT_EQ(logged, std::string(kLogExcerptBytes, 'x') + "... [cut, 20000000 bytes]");
}

TEST(LogLimitsTest, TheFirstFewOccurrencesThenOneInEveryN) {
    LogRateLimit limit(3, 10);
    std::vector<uint64_t> logged;
    for (int i = 0; i < 35; ++i) {
        if (uint64_t n = limit.next()) logged.push_back(n);
    }
    EXPECT_EQ(logged, (std::vector<uint64_t>{1, 2, 3, 13, 23, 33}));
    EXPECT_EQ(limit.count(), 35u);

    limit.reset();
    EXPECT_EQ(limit.next(), 1u);
    LogRateLimit onlyFirst(2, 0);
    EXPECT_EQ(onlyFirst.next(), 1u);
    EXPECT_EQ(onlyFirst.next(), 2u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(onlyFirst.next(), 0u);
}

}  // namespace
}  // namespace engine
