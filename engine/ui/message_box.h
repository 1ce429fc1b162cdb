#pragma once
// A modal message for the user, shown by the host (the Android activity)
// once it installs its handler. Every message is also recorded, so that tests
// can see what the user was told, with or without a host; the record keeps
// only the newest messages, as the app shows them for as long as it runs.
// Any thread.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace engine {

struct ShownMessageBox {
    std::string title;
    std::string text;
    bool operator==(const ShownMessageBox&) const = default;
};

using MessageBoxHandler = std::function<void(const std::string& text, const std::string& title)>;

void messageBox(const std::string& text, const std::string& title);

// An empty handler removes the host's; messages are then only recorded.
void setMessageBoxHandler(MessageBoxHandler handler);

// How many of the newest messages the record keeps.
constexpr size_t kKeptMessageBoxes = 16;

// The kept messages, oldest first.
std::vector<ShownMessageBox> getShownMessageBoxes();
void clearShownMessageBoxes();

}  // namespace engine
