#include "engine/ui/message_box.h"

#include <deque>
#include <mutex>

namespace engine {

namespace {

struct MessageBoxes {
    std::mutex mutex;
    MessageBoxHandler handler;
    std::deque<ShownMessageBox> shown;  // the newest kKeptMessageBoxes
};

MessageBoxes& state() {
    static MessageBoxes boxes;
    return boxes;
}

}  // namespace

void messageBox(const std::string& text, const std::string& title) {
    MessageBoxes& boxes = state();
    MessageBoxHandler handler;
    {
        std::lock_guard lock(boxes.mutex);
        boxes.shown.push_back({title, text});
        if (boxes.shown.size() > kKeptMessageBoxes) boxes.shown.pop_front();
        handler = boxes.handler;
    }
    // Outside the lock: the host may block until the user answers, or show
    // another message from its handler.
    if (handler) handler(text, title);
}

void setMessageBoxHandler(MessageBoxHandler handler) {
    MessageBoxes& boxes = state();
    std::lock_guard lock(boxes.mutex);
    boxes.handler = std::move(handler);
}

std::vector<ShownMessageBox> getShownMessageBoxes() {
    MessageBoxes& boxes = state();
    std::lock_guard lock(boxes.mutex);
    return {boxes.shown.begin(), boxes.shown.end()};
}

void clearShownMessageBoxes() {
    MessageBoxes& boxes = state();
    std::lock_guard lock(boxes.mutex);
    boxes.shown.clear();
}

}  // namespace engine
