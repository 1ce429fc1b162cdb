#pragma once
// The inquiries screen of the parents' area: three tiles on the parents'
// frame that hand the terms page, the privacy page and an inquiry mail link
// to the host's browser. The screen stays as it is behind the browser or the
// mail app. Main thread only.
#include <string>

#include "engine/ui/widget.h"
#include "screens/parents/parents_frame.h"

class OthersLayer : public ParentsFrame {
public:
    static constexpr const char* kTitleFrame = "header_08.png";
    static constexpr int kTitleZ = 1000;
    static constexpr int kButtonZ = 1000;
    // Tile tags; each stands in grid column tag - kFirstTag of the first row.
    static constexpr int kTermsTag = 2, kPrivacyTag = 3, kMailTag = 4;
    static constexpr int kFirstTag = kTermsTag;

    // Autoreleased; null when the layer cannot be set up.
    static OthersLayer* create();
    bool init() override;
    const char* kindName() const override { return "OthersLayer"; }

    // The tiles' handler: on release, the button sound, then the tile's
    // address goes to the host's browser.
    void onButton(engine::Ref* sender, engine::Widget::TouchEventType type);
    // The close sound, and the screen slides out.
    void removeOthersLayer();

    // The inquiry mail link to `supportMail`, whose body ends with `uuid`.
    static std::string inquiryMailLink(const std::string& supportMail, const std::string& uuid);
};
