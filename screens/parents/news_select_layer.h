#pragma once
// The news chooser: three category buttons on the parents' frame, each
// opening the partner feed of its category (the button's tag is the feed
// type). Its back key waits while a feed is open.
#include "engine/ui/widget.h"
#include "screens/parents/parents_frame.h"

class NewsSelectLayer : public ParentsFrame {
public:
    static constexpr const char* kTitleText = "ニュース";
    static constexpr const char* kFont = "fonts/NIS_R10.ttf";
    static constexpr const char* kButtonNormal = "icon_baseA.png";
    static constexpr const char* kButtonPressed = "icon_baseB.png";
    static constexpr int kFirstTag = 2, kLastTag = 4;
    static constexpr const char* kTrackLabel = "news_%d";

    const char* kindName() const override { return "NewsSelectLayer"; }
    bool init() override;

    // A category button: on release, the feed of its tag.
    void onButton(engine::Ref* sender, engine::Widget::TouchEventType type);

    // The header's title label; null before init.
    engine::Node* getTitleLabel() const { return titleLabel; }

protected:
    void onBackKey() override;

private:
    engine::Node* titleLabel = nullptr;
};
