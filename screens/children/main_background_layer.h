#pragma once
// The main scene's moving background: the loading picture, the animated
// background frames, the mascot and the pull-down wall.
//
// The upper band of the window shows a packaged loading picture until the
// main scene hands over the server's background pictures (showBackground);
// they then take turns for ever. The mascot hangs from the top right corner
// and the wall waits just above the top edge; both are children of this
// layer's parent (the main layer), put there by addMino. Pulling the mascot
// down draws the wall down with it in a random pattern; letting go springs
// both back. Main thread only.
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/scene/layer.h"
#include "engine/scene/sprite.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/scroll_view_delegate.h"
#include "net/json.h"
#include "screens/children/scroll_callback_type.h"
#include "widgets/tp_fukurou_sprite.h"

class MainBackgroundLayer : public engine::Layer,
                            public engine::ScrollViewDelegate,
                            public TPFukurouSpriteDelegate {
public:
    static constexpr const char* kLoadingPicture = "main/loading_bk.png";
    static constexpr const char* kWallPattern = "wall/pattern%d.png";
    static constexpr int kWallPatternCount = 5;
    static constexpr const char* kWallLine = "wall/wall_line.png";
    // Under the storage root; pictures named by DownloadManager::urlMd5String.
    static constexpr const char* kImageFolder = "cached_images/";
    // The container that holds the background pictures, centred in the view.
    static constexpr float kContainerWidth = 3000;
    static constexpr int kLoadingPictureTag = 0;
    static constexpr float kFrameSeconds = 0.5f;
    // On the main layer.
    static constexpr int kMinoZOrder = 400;
    static constexpr int kWallZOrder = 4010;
    // The mascot's x is the window's width less this.
    static constexpr float kMinoRightInset = 78;
    static constexpr float kWallSpringBackSeconds = 0.7f;
    static constexpr float kWallSpringBackPeriod = 0.3f;

    // Autoreleased; null when it cannot be made.
    static MainBackgroundLayer* create();
    ~MainBackgroundLayer() override;

    const char* kindName() const override { return "MainBackgroundLayer"; }

    // The view, its container and the loading picture.
    bool init() override;
    // The view never scrolls: nothing to follow.
    void scrollViewDidScroll(engine::ScrollView* view) override;
    void scrollViewDragMoved(engine::ScrollView* view) override;

    // Pulling the mascot draws the wall.
    void fukurouDidStartTouch() override;
    void fukurouDidMoveWithDistance(float distance) override;
    void fukurouDidEndTouch() override;

    // Called once by the main scene after it has added this layer: hangs the
    // mascot and the wall on the parent.
    virtual void addMino();
    // Lists of {"image": url} objects, one list per background sprite; the
    // stored pictures of each list take turns on its sprite. A list with no
    // stored picture leaves its sprite as it was.
    virtual void showBackground(JsonArray backgroundImageLists);
    // The end of the kids' screen's scroll chain; the background stays put.
    virtual void moveMainShelf(float delta, SCROLL_CALLBACK_TYPE type);

    const std::vector<engine::RefPtr<engine::Sprite>>& getBackgroundSprites() const { return backgroundSprites; }
    engine::ScrollView* getBackgroundView() const { return backgroundView; }
    TPFukurouSprite* getMino() const { return mino.get(); }
    engine::Sprite* getWallSprite() const { return wallSprite.get(); }
    float getWallLineHalfHeight() const { return wallLineHalfHeight; }

protected:
    MainBackgroundLayer() = default;

private:
    // The wall's resting y: just above the window, its line on the top edge.
    float wallRestY() const;

    std::vector<engine::RefPtr<engine::Sprite>> backgroundSprites;
    engine::ScrollView* backgroundView = nullptr;
    // Children of the main layer; held so that the mascot's listener can be
    // cleared whichever goes first.
    engine::RefPtr<TPFukurouSprite> mino;
    engine::RefPtr<engine::Sprite> wallSprite;
    float wallLineHalfHeight = 0;
};
