#pragma once
// One series door of the door carousel: a button with the door background,
// a frame and the series' door picture from the catalogue. When its series
// is ready the door opens: the picture is replaced by a masked copy that
// rises at 700 points a second while its window stays put, so that the
// picture slides up out of the window in about a second. Half-way the
// carousel hears of it and the touch cover (on since the start) goes; at
// the end the door is closed again. Main thread only.
#include <functional>
#include <string>

#include "engine/ui/button.h"
#include "net/json.h"

class DoorButton;
class MaskSprite;
class TPImageSprite;

using DoorAnimationCallback = std::function<void(DoorButton*)>;

class DoorButton : public engine::Button {
public:
    static constexpr int kCoverTag = 4506982;
    static constexpr int kCoverZ = 99999999;
    static constexpr int kFrameZ = 200;
    static constexpr int kPictureZ = 100;
    static constexpr float kPictureY = -20;
    static constexpr float kFrameY = -30;
    // Points a second the masked copy and its window move.
    static constexpr float kRiseSpeed = 700;
    static constexpr float kHalfwayY = 350;
    static constexpr float kEndY = 700;
    static constexpr const char* kStepKey = "moveOverSprite";

    // Autoreleased; null when it cannot be made.
    static DoorButton* createDoorButton(const DoorAnimationCallback& callback, JsonObject seriesEntry);

    const char* kindName() const override { return "DoorButton"; }

    virtual bool initDoorButton(const DoorAnimationCallback& callback, JsonObject seriesEntry);
    virtual int getSeriesCount();
    virtual void setSeriesCount(int count);
    virtual int getAccessTime();
    virtual void setAccessTime(int time);
    virtual bool getReloadFlag();
    virtual void setReloadFlag(bool flag);
    // True while the opening animation runs.
    virtual bool getAnimationFlag();
    virtual void setAnimationFlag(bool flag);

    // Opens the door. Ignored while an opening runs.
    void startAnimation();
    // Hides the picture and puts the masked copy in its place.
    void initMask();
    // One frame of the opening.
    void moveOverSprite(float dt);

    // The children, for the carousel and tests; null when absent.
    TPImageSprite* getDoorPicture() const { return doorPicture; }
    MaskSprite* getMaskedDoor() const { return maskedDoor; }
    engine::Sprite* getMaskShape() const { return maskShape; }
    const std::string& getDoorUrl() const { return doorUrl; }

private:
    DoorButton() = default;
    // Ends an opening at once: the callback (when set), flags reset.
    void reportAtOnce();

    int seriesCount = 0;
    int accessTime = 0;
    bool reloadFlag = false;
    bool animationFlag = false;
    bool halfwayReported = false;
    DoorAnimationCallback doorAnimationCallback;
    std::string doorUrl;
    // Children of this door (or, for the shape, held by the masked copy):
    // no extra references.
    TPImageSprite* doorPicture = nullptr;
    engine::Sprite* maskShape = nullptr;
    MaskSprite* maskedDoor = nullptr;
};
