/*
 * Checks that each message box is kept in a process-wide record and passed to the host's handler
 * when one is set. Record and handler outlive a single test, so both are reset around every test.
 */
#include "engine/ui/message_box.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override { clearShownMessageBoxes(); }
    void TearDown() override {
        // The tests' handlers capture locals by reference, so none may stay installed once its
        // test has returned.
        setMessageBoxHandler(nullptr);
        clearShownMessageBoxes();
    }
};

TEST_F(MessageBoxTest, EveryMessageIsRecordedWithOrWithoutAHost) {
    messageBox("No connection", "Oops");
    std::vector<std::pair<std::string, std::string>> shown;
    // The handler receives text before title, while the pairs are stored title first, in the order
    // the record uses.
    setMessageBoxHandler([&](const std::string& text, const std::string& title) { shown.emplace_back(title, text); });
    messageBox("Try again", "Download");

    // The earlier message is absent: a new handler is not told what was shown before it was set.
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{{"Download", "Try again"}}));
    EXPECT_EQ(getShownMessageBoxes(),
              (std::vector<ShownMessageBox>{{"Oops", "No connection"}, {"Download", "Try again"}}));

    setMessageBoxHandler(nullptr);
    messageBox("", "");  // no host again: recorded only
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(getShownMessageBoxes().size(), 3u);
    clearShownMessageBoxes();
    EXPECT_TRUE(getShownMessageBoxes().empty());
}

TEST_F(MessageBoxTest, AHandlerMayShowAnotherMessage) {
    int calls = 0;
    setMessageBoxHandler([&](const std::string& text, const std::string&) {
        // Only the first call shows another message, which ends the recursion at two calls. The
        // outer message comes first in the record, so recording has to happen before the handler
        // runs.
        if (++calls == 1) messageBox("then " + text, "second");
    });
    messageBox("first", "one");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(getShownMessageBoxes(),
              (std::vector<ShownMessageBox>{{"one", "first"}, {"second", "then first"}}));
}

TEST_F(MessageBoxTest, TheRecordKeepsOnlyTheNewestMessages) {
    // As an app that runs for days would show them; every one still reaches the host.
    const size_t shownInAll = kKeptMessageBoxes + 5;
    size_t handled = 0;
    setMessageBoxHandler([&](const std::string&, const std::string&) { ++handled; });
    for (size_t i = 1; i <= shownInAll; ++i) messageBox("message " + std::to_string(i), "");
    EXPECT_EQ(handled, shownInAll);

    const std::vector<ShownMessageBox> kept = getShownMessageBoxes();
    ASSERT_EQ(kept.size(), kKeptMessageBoxes);
    // Five more than the limit were shown, so messages 1 to 5 are dropped and 6 is the oldest
    // left, whatever the limit is.
    EXPECT_EQ(kept.front().text, "message 6");
    EXPECT_EQ(kept.back().text, "message " + std::to_string(shownInAll));
}

}  // namespace
}  // namespace engine
