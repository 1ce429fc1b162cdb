#pragma once
// The page viewer of the how-to screen: a window-size plain layer that holds
// at most one page, a scroll view tagged kPageTag whose container is the
// page's light backdrop with the page's picture on it. The page does not
// scroll: a picture taller than the window shows its top part.
#include "engine/scene/layer.h"

class HowToContent : public engine::Layer {
public:
    static constexpr int kPageTag = 123;
    static constexpr const char* kPagePicture = "how_to/how-to_%.2d.jpg";

    // Autoreleased; null when the layer cannot be set up.
    static HowToContent* create();
    const char* kindName() const override { return "HowToContent"; }

    // Replaces the shown page by page `page` (its picture under the UI
    // root). A picture that does not load leaves the page its backdrop only.
    void changeImage(int page);
    // Whether a page is shown.
    bool isShow() const;
    // Removes the shown page, if any.
    void clear();

    // The picture file of a page under the UI root.
    static std::string pagePicture(int page);
};
