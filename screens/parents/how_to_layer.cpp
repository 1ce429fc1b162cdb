/*
 * Builds a grid of topic tiles over a menu picture and shows the chosen topic's page above them. A
 * tile's tag carries the choice: init sets it from itemAt, onItemBtn reads it back and passes it
 * to changeImage as the page number. Whether a page is up is asked of howToContent each time, and
 * that answer decides both whether a tile reacts and what the back button does.
 */
#include "screens/parents/how_to_layer.h"

#include <cstdio>
#include <new>

#include "engine/base/log.h"
#include "engine/base/ref.h"
#include "engine/core/director.h"
#include "engine/scene/sprite.h"
#include "services/audio_engine.h"

using engine::Size;
using engine::Vec2;

HowToLayer* HowToLayer::create() { return engine::createAutoreleased<HowToLayer>(&HowToLayer::init); }

// Numbers the cells from 1 along each row: column 3 of row 0 is 4, and column 2 of row 1 is 1 * 4
// + 2 + 1 = 7. The last cell would come out as 8 and is given 9 instead, so the test for it must
// come first.
int HowToLayer::itemAt(int column, int row) {
    if (column == kTileColumns - 1 && row == kTileRows - 1) return kLastCellItem;
    return row * kTileColumns + column + 1;
}

bool HowToLayer::init() {
    ParentsFrameStyle style;
    style.whiteBackdrop = false;
    style.headerZ = kFrameZ;
    style.titleFrame = kTitleFrame;
    style.titleZ = kFrameZ;
    style.closeZ = kFrameZ;
    style.backZ = kFrameZ;
    if (!initFrame(style)) return false;
    const Size win = engine::Director::getInstance()->getWinSize();

    const std::string backdropFile = uiPicture(kBackdropPicture);
    if (engine::Sprite* backdrop = engine::Sprite::create(backdropFile)) {
        backdrop->setPosition(Vec2(win.width / 2, win.height / 2));
        addChild(backdrop, 0);
    } else {
        engine::debugLog("HowToLayer", "backdrop picture %s is missing", backdropFile.c_str());
    }

    const auto handler = [this](engine::Ref* sender, engine::Widget::TouchEventType type) { onItemBtn(sender, type); };
    for (int row = 0; row < kTileRows; ++row) {
        for (int column = 0; column < kTileColumns; ++column) {
            const int item = itemAt(column, row);
            if (item == kLastCellItem) {
                // This cell's pictures are files of their own, given by full path and marked
                // LOCAL; the other tiles pass bare names such as icon_howto_03.png and leave the
                // type at its default.
                addTile(column, row, uiPicture(kLastCellPicture), uiPicture(kLastCellPressedPicture), item, handler, 0,
                        engine::TextureResType::LOCAL);
            } else {
                char normal[32], pressed[32];
                std::snprintf(normal, sizeof normal, "icon_howto_%02d.png", item);
                std::snprintf(pressed, sizeof pressed, "icon_howto_%02d_on.png", item);
                addTile(column, row, normal, pressed, item, handler);
            }
        }
    }

    HowToContent* content = HowToContent::create();
    if (!content) return false;
    // With the anchor counted, the top middle of the viewer sits on the top middle of the window,
    // so the window-size viewer covers it exactly. If the anchor were ignored, the position would
    // be taken for its lower left corner.
    content->setIgnoreAnchorPointForPosition(false);
    content->setAnchorPoint(Vec2(0.5f, 1));
    content->setPosition(Vec2(win.width / 2, win.height));
    addChild(content, kContentZ);
    howToContent = content;
    return true;
}

void HowToLayer::onItemBtn(engine::Ref* sender, engine::Widget::TouchEventType type) {
    if (type != engine::Widget::TouchEventType::ENDED) return;
    // A page covers the tiles; a release on a tile beneath it does nothing.
    if (howToContent->isShow()) return;
    auto* tile = dynamic_cast<engine::Node*>(sender);
    if (!tile) return;
    const int item = tile->getTag();
    AudioEngine::getInstance()->playEffectWithName(kEffectButton);
    trackClick("how_" + std::to_string(item));
    howToContent->changeImage(item);
}

void HowToLayer::onBackButton(engine::Ref* sender, engine::Widget::TouchEventType type) {
    // While the press feedback runs the page is still up, since clear waits for its end. Refusing
    // releases until then keeps a second tap from starting another feedback or sliding the screen
    // out.
    if (type != engine::Widget::TouchEventType::ENDED || isFeedbackRunning()) return;
    AudioEngine::getInstance()->playEffectWithName(kEffectClose);
    if (howToContent->isShow()) {
        runPressFeedback(dynamic_cast<engine::Node*>(sender), [this] { howToContent->clear(); });
    } else {
        slideOut();
    }
}

void HowToLayer::removeHowToLayer() {
    AudioEngine::getInstance()->playEffectWithName(kEffectClose);
    slideOut();
}
