#include "widgets/door_button.h"

#include <new>

#include "app/app_host.h"
#include "app/native_manager.h"
#include "app/ui_layout.h"
#include "engine/base/ref_ptr.h"
#include "net/records/series_entry.h"
#include "widgets/cover_layer.h"
#include "widgets/mask_sprite.h"
#include "widgets/tp_image_sprite.h"

namespace {

const char kBackPicture[] = "contents_door/series_back.png";
const char kFramePicture[] = "main/door_waku.png";
const char kMaskPicture[] = "contents_door/mask.png";
// The mask picture is made for retina tablets.
constexpr float kLowResolutionMaskScale = 3;

using ui_layout::uiPicture;

bool onTablet() { return ui_layout::tabletLayout(); }

}  // namespace

DoorButton* DoorButton::createDoorButton(const DoorAnimationCallback& callback, JsonObject seriesEntry) {
    auto* door = new (std::nothrow) DoorButton();
    if (door && door->initDoorButton(callback, std::move(seriesEntry))) {
        return static_cast<DoorButton*>(door->autorelease());
    }
    delete door;
    return nullptr;
}

bool DoorButton::initDoorButton(const DoorAnimationCallback& callback, JsonObject seriesEntry) {
    const std::string back = uiPicture(kBackPicture);
    if (!init(back, back, "")) return false;

    doorAnimationCallback = callback;
    const SeriesEntry entry{JsonValue(seriesEntry)};
    seriesCount = entry.seriesCount();
    accessTime = static_cast<int>(entry.accessTime());
    reloadFlag = entry.isReload();

    setAnchorPoint(engine::Vec2(0.5f, 0));
    // The carousel behind the door must still scroll.
    setSwallowTouches(false);

    const float middle = getContentSize().width / 2;
    if (engine::Sprite* frame = engine::Sprite::create(uiPicture(kFramePicture))) {
        frame->setAnchorPoint(engine::Vec2(0.5f, 0));
        frame->setPosition(engine::Vec2(middle, kFrameY));
        addChild(frame, kFrameZ);
    }

    doorPicture = TPImageSprite::create(uiPicture(kMaskPicture).c_str());
    doorUrl = entry.door(onTablet());
    doorPicture->loadImageWithURLString(doorUrl.c_str());
    doorPicture->setAnchorPoint(engine::Vec2(0.5f, 0));
    doorPicture->setPosition(engine::Vec2(middle, kPictureY));
    addChild(doorPicture, kPictureZ);
    return true;
}

int DoorButton::getSeriesCount() { return seriesCount; }
void DoorButton::setSeriesCount(int count) { seriesCount = count; }
int DoorButton::getAccessTime() { return accessTime; }
void DoorButton::setAccessTime(int time) { accessTime = time; }
bool DoorButton::getReloadFlag() { return reloadFlag; }
void DoorButton::setReloadFlag(bool flag) { reloadFlag = flag; }
bool DoorButton::getAnimationFlag() { return animationFlag; }
void DoorButton::setAnimationFlag(bool flag) { animationFlag = flag; }

void DoorButton::initMask() {
    if (doorPicture) doorPicture->setOpacity(0);
    // Where the copy stays after an opening (low-resolution tablets), each
    // opening replaces it, with its render texture.
    if (maskedDoor) {
        removeChild(maskedDoor, true);
        maskedDoor = nullptr;
        maskShape = nullptr;
    }

    // The picture is normally in the image cache by now and shows at once.
    TPImageSprite* source = TPImageSprite::create(uiPicture(kMaskPicture).c_str());
    source->loadImageWithURLString(doorUrl.c_str());

    maskShape = engine::Sprite::create(uiPicture(kMaskPicture));
    if (maskShape) {
        if (NativeManager::isIpadNonRetina()) maskShape->setScale(kLowResolutionMaskScale);
        const engine::Size size = source->getContentSize();
        maskShape->setPosition(engine::Vec2(size.width / 2, size.height / 2));
    }

    maskedDoor = MaskSprite::create(source, maskShape);
    if (!maskedDoor) {
        maskShape = nullptr;  // it went with the autorelease pool
        return;
    }
    maskedDoor->setAnchorPoint(engine::Vec2(0.5f, 0));
    maskedDoor->setPosition(engine::Vec2(getContentSize().width / 2, kPictureY));
    addChild(maskedDoor, kPictureZ);
}

void DoorButton::reportAtOnce() {
    // The callback may drop the last reference on this door.
    engine::RefPtr<DoorButton> keep(this);
    if (doorAnimationCallback) doorAnimationCallback(this);
    halfwayReported = false;
    animationFlag = false;
}

void DoorButton::startAnimation() {
    if (animationFlag) return;  // one opening at a time
    initMask();
    animationFlag = true;

    if (NativeManager::isIpadNonRetina()) {
        // No movement there: the masked copy stays in place of the picture.
        reportAtOnce();
        return;
    }
    if (!maskedDoor) {
        // Nothing to move (the mask picture is missing): show the picture
        // again rather than cover the screen for good.
        if (doorPicture) doorPicture->setOpacity(255);
        reportAtOnce();
        return;
    }

    if (CoverLayer* cover = CoverLayer::create()) {
        if (engine::Node* parent = CoverLayer::coverParent()) parent->addChild(cover, kCoverZ, kCoverTag);
    }
    schedule([this](float dt) { moveOverSprite(dt); }, 0, kStepKey);
}

void DoorButton::moveOverSprite(float dt) {
    if (!maskedDoor || !maskShape) {
        unschedule(kStepKey);
        return;
    }
    // The half-way callback may drop the last reference on this door.
    engine::RefPtr<DoorButton> keep(this);
    const float rise = kRiseSpeed * dt;
    maskShape->setPositionY(maskShape->getPositionY() + rise);
    maskedDoor->setPositionY(maskedDoor->getPositionY() + rise);
    maskedDoor->needsLayout();

    if (maskedDoor->getPositionY() > kHalfwayY && !halfwayReported) {
        if (doorAnimationCallback) {
            doorAnimationCallback(this);
            if (engine::Node* parent = CoverLayer::coverParent()) parent->removeChildByTag(kCoverTag, true);
        }
        halfwayReported = true;
    }

    if (maskedDoor->getPositionY() > kEndY) {
        unschedule(kStepKey);
        const engine::Size size = maskedDoor->getContentSize();
        maskShape->setPosition(engine::Vec2(size.width / 2, size.height / 2));
        maskedDoor->setPosition(engine::Vec2(maskedDoor->getPositionX(), kPictureY));
        maskedDoor->needsLayout();
        halfwayReported = false;
        animationFlag = false;
        removeChild(maskedDoor, true);
        maskedDoor = nullptr;
        maskShape = nullptr;
        if (doorPicture) doorPicture->setOpacity(255);
    }
}
