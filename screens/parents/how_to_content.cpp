/*
 * Swaps full-window pages in and out of a layer. changeImage removes the page under kPageTag,
 * builds a backdrop with the picture on it, wraps both in a fixed scroll view and adds that under
 * the same tag. No field remembers the page: isShow and clear find it by its tag, so a page added
 * without the tag would be invisible to both.
 */
#include "screens/parents/how_to_content.h"

#include <cstdio>
#include <new>

#include "engine/base/log.h"
#include "engine/core/director.h"
#include "engine/scene/sprite.h"
#include "engine/ui/scroll_view.h"
#include "screens/parents/parents_frame.h"

using engine::Size;
using engine::Vec2;

namespace {

const engine::Color4B kPageBackdrop{255, 245, 239, 255};

}  // namespace

HowToContent* HowToContent::create() {
    auto* content = new (std::nothrow) HowToContent();
    if (content && content->init()) return static_cast<HowToContent*>(content->autorelease());
    delete content;
    return nullptr;
}

// The precision in kPagePicture pads the number to two digits: page 3 gives how_to/how-to_03.jpg,
// which uiPicture then turns into the full path.
std::string HowToContent::pagePicture(int page) {
    char name[64];
    std::snprintf(name, sizeof name, kPagePicture, page);
    return ParentsFrame::uiPicture(name);
}

void HowToContent::changeImage(int page) {
    removeChildByTag(kPageTag, true);
    const Size win = engine::Director::getInstance()->getWinSize();

    engine::LayerColor* backdrop = engine::LayerColor::create(kPageBackdrop, win.width, win.height);
    // Without its picture the page is its backdrop over the whole window.
    Size content = win;
    const std::string file = pagePicture(page);
    if (engine::Sprite* picture = engine::Sprite::create(file)) {
        const float scale = picture->getScale();
        const float height = picture->getContentSize().height * scale;
        picture->setAnchorPoint(Vec2(0.5f, 1));
        // Anchored at its top edge and placed at its own scaled height, the picture has its bottom
        // edge at y 0 of the backdrop. With a window 768 high and a picture 1000 high, the offset
        // set below is -232, so the lower 232 units hang under the window.
        picture->setPosition(Vec2(win.width / 2, height));
        backdrop->addChild(picture);
        content = Size(win.width * scale, height);
    } else {
        engine::debugLog("HowToContent", "page picture %s is missing", file.c_str());
    }

    engine::ScrollView* view = engine::ScrollView::create(win, backdrop);
    view->setTag(kPageTag);
    view->setPosition(Vec2(0, 0));
    view->setContentSize(content);
    // The picture's top edge at the top of the window.
    view->setContentOffset(Vec2(0, win.height - content.height), false);
    view->setDirection(engine::ScrollView::Direction::NONE);
    view->setBounceable(false);
    addChild(view);
}

bool HowToContent::isShow() const { return getChildByTag(kPageTag) != nullptr; }

void HowToContent::clear() { removeChildByTag(kPageTag, true); }
