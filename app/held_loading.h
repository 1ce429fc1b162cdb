#pragma once
// The host's busy indicator held by a screen while it waits for an answer:
// shown once, removed once, and removed with its holder, so that it never
// outlives the screen that asked for it.
#include "app/native_manager.h"

class HeldLoading {
public:
    HeldLoading() = default;
    HeldLoading(const HeldLoading&) = delete;
    HeldLoading& operator=(const HeldLoading&) = delete;
    ~HeldLoading() { remove(); }

    void show() {
        NativeManager::showLoading();
        shown_ = true;
    }
    void remove() {
        if (!shown_) return;
        shown_ = false;
        NativeManager::removeLoading();
    }
    bool shown() const { return shown_; }

private:
    bool shown_ = false;
};
