/*
 * Builds a header title and a row of category buttons, then opens a feed when one of them is
 * released. The category table drives all of it: a row's tag places the button, names the tracked
 * click and is handed to the feed. The feed is added under one fixed child tag, which the back key
 * handler looks for before it acts.
 */
#include "screens/parents/news_select_layer.h"

#include <cstdio>

#include "engine/scene/label.h"
#include "screens/parents/kindelo_layer.h"
#include "services/audio_engine.h"

using engine::Vec2;

namespace {

// Tablet and phone side by side.
constexpr float kTitleSize[] = {90, 40};
constexpr float kTitleRaise[] = {12, 4};

// One button; fontSize is indexed by variant(), as the title arrays above are.
struct Category {
    int tag;
    const char* title;
    float fontSize[2];  // tablet, phone
};
constexpr Category kCategories[] = {
    {2, "くらし", {90, 50}},
    {3, "ビューティ", {72, 40}},  // the integer part of 0.8 x the others
    {4, "フード", {90, 50}},
};
const engine::Color4B kButtonTitleColour{254, 99, 108, 255};
const engine::Color4B kTitleColour{255, 255, 255, 255};

int variant(bool tablet) { return tablet ? 0 : 1; }

}  // namespace

bool NewsSelectLayer::init() {
    ParentsFrameStyle style;
    style.narrowPhoneInset = true;
    if (!initFrame(style)) return false;
    const int v = variant(tabletLayout());

    // Without a header band the screen still works: titleLabel stays null and the buttons are
    // built all the same.
    if (engine::Sprite* band = getHeader()) {
        const engine::Size size = band->getContentSize();
        auto* label = engine::Label::createWithTTF(kTitleText, kFont, kTitleSize[v]);
        label->setAnchorPoint(Vec2(0.5f, 0.5f));
        label->setTextColor(kTitleColour);
        label->setPosition(Vec2(size.width / 2, size.height / 2 + kTitleRaise[v]));
        band->addChild(label);
        titleLabel = label;
    }

    for (const Category& c : kCategories) {
        // Tags 2, 3 and 4 become columns 0, 1 and 2 of row 0.
        engine::Button* button = addTile(c.tag - kFirstTag, 0, kButtonNormal, kButtonPressed, c.tag,
                                         [this](engine::Ref* sender, engine::Widget::TouchEventType type) {
                                             onButton(sender, type);
                                         });
        // A button that could not be made costs only its own category.
        if (!button) continue;
        const engine::Size size = button->getContentSize();
        auto* title = engine::Label::createWithTTF(c.title, kFont, c.fontSize[v]);
        title->setAnchorPoint(Vec2(0.5f, 0.5f));
        title->setTextColor(kButtonTitleColour);
        title->setPosition(Vec2(size.width / 2, size.height / 2));
        button->addChild(title);
    }
    return true;
}

void NewsSelectLayer::onButton(engine::Ref* sender, engine::Widget::TouchEventType type) {
    if (type != engine::Widget::TouchEventType::ENDED) return;
    auto* button = dynamic_cast<engine::Node*>(sender);
    if (!button) return;
    AudioEngine::getInstance()->playEffectWithName(kEffectButton);
    const int tag = button->getTag();
    char label[32];
    std::snprintf(label, sizeof label, kTrackLabel, tag);
    trackClick(label);
    auto* feed = new (std::nothrow) KindeloLayer();
    if (!feed) return;
    // The feed is not autoreleased until its set-up succeeds, so a failed one must be deleted here
    // by hand.
    if (!feed->initKindeloLayer(tag)) {
        delete feed;
        return;
    }
    feed->autorelease();
    addChild(feed, KindeloLayer::kZ, KindeloLayer::kTag);
}

void NewsSelectLayer::onBackKey() {
    if (getChildByTag(KindeloLayer::kTag)) return;
    ParentsFrame::onBackKey();
}
