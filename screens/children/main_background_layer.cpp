/*
 * Shows a band of background pictures that cannot be scrolled by hand, and ties a wall sprite to
 * the pulls on a mascot. init builds the band with one sprite, which showBackground later turns
 * into a looping animation. addMino hangs the mascot and the wall on the parent, so it has to run
 * after this layer has been added there. The mascot then reports each pull to this layer as its
 * delegate: the start picks a pattern, each move places the wall, and the end springs it back to
 * wallRestY.
 */
#include "screens/children/main_background_layer.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "app/app_host.h"
#include "engine/actions/actions.h"
#include "engine/core/director.h"
#include "engine/platform/file_utils.h"
#include "engine/textures/animation.h"
#include "engine/textures/sprite_frame.h"
#include "engine/textures/texture_cache.h"
#include "net/download_manager.h"
#include "net/impression_ids.h"
#include "net/post_impression_request.h"
#include "services/audio_engine.h"

namespace {

// Tablet and phone values, chosen by the host's tablet flag.
struct Layout {
    float viewYFraction;     // the view's lower edge, as a share of H
    float loadingYFraction;  // the loading picture's top edge in the container, as a share of H
    float minoAboveTop;      // how far the mascot's top stands above the window
};
// The first two shares of a row have to add up to 1, so that the picture's top meets the window's
// top: with H = 700 on a tablet the view starts at 400 and the picture's top is 300 above that.
constexpr Layout kLayout[] = {
    {4.0f / 7, 3.0f / 7, 31},  // tablet
    {1.0f / 2, 1.0f / 2, 24},  // phone
};

// Without a host the phone values apply.
const Layout& layout() {
    AppHost* host = AppHost::getInstance();
    return kLayout[host && host->isTablet() ? 0 : 1];
}

std::string uiPath(const std::string& name) {
    AppHost* host = AppHost::getInstance();
    return (host ? host->getUiResRoot() : std::string()) + name;
}

engine::Size winSize() { return engine::Director::getInstance()->getWinSize(); }

}  // namespace

MainBackgroundLayer* MainBackgroundLayer::create() {
    auto* layer = new (std::nothrow) MainBackgroundLayer();
    if (!layer) return nullptr;
    if (!layer->init()) {
        // The layer is not autoreleased yet, so a failed init has to give back the reference from
        // new here.
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

// The delegate is cleared only if it is still this layer, so a listener set by someone else since
// then stays in place.
MainBackgroundLayer::~MainBackgroundLayer() {
    // The mascot may stay on the main layer a moment longer.
    if (mino && mino->getDelegate() == this) mino->setDelegate(nullptr);
    backgroundSprites.clear();
}

bool MainBackgroundLayer::init() {
    if (!Layer::init()) return false;
    const engine::Size win = winSize();
    const Layout& values = layout();

    // An invisible container three thousand points wide, centred on the view.
    auto* container = engine::LayerColor::create(engine::Color4B(255, 0, 0, 0), kContainerWidth, win.height);
    if (!container) return false;
    container->setIgnoreAnchorPointForPosition(false);
    container->setAnchorPoint(engine::Vec2(0.5f, 0));
    container->setPosition(engine::Vec2(kContainerWidth / 2, 0));

    backgroundView = engine::ScrollView::create(getContentSize(), container);
    if (!backgroundView) return false;
    backgroundView->setIgnoreAnchorPointForPosition(false);
    backgroundView->setAnchorPoint(engine::Vec2(0.5f, 0));
    backgroundView->setPosition(engine::Vec2(win.width / 2, win.height * values.viewYFraction));
    backgroundView->setContainer(container);
    backgroundView->setContentSize(container->getContentSize());
    backgroundView->setDirection(engine::ScrollView::Direction::HORIZONTAL);
    // Brings the container's middle to the window's middle: for a window 1,000 wide the offset is
    // 500 - 1,500 = -1,000, and container x 1,500 shows at 500.
    backgroundView->setContentOffset(engine::Vec2(win.width / 2 - kContainerWidth / 2, 0), false);
    backgroundView->setDelegate(this);
    addChild(backgroundView);
    // It only shows and clips; it never scrolls.
    backgroundView->setBounceable(false);
    backgroundView->setDirection(engine::ScrollView::Direction::NONE);

    // Hangs from the window's top edge until the stored pictures are shown.
    engine::Sprite* loading = engine::Sprite::create(uiPath(kLoadingPicture));
    if (!loading) {
        // A missing packaged picture still gives a sprite to animate later.
        loading = engine::Sprite::create();
    }
    // Anchored by its top edge. showBackground changes the frame and the scale but not the
    // position, so later pictures of any height hang from the same line.
    loading->setAnchorPoint(engine::Vec2(0.5f, 1.0f));
    loading->setPosition(engine::Vec2(kContainerWidth / 2, win.height * values.loadingYFraction));
    container->addChild(loading, 0, kLoadingPictureTag);
    backgroundSprites.push_back(loading);
    return true;
}

void MainBackgroundLayer::scrollViewDidScroll(engine::ScrollView*) {}

void MainBackgroundLayer::scrollViewDragMoved(engine::ScrollView*) {}

float MainBackgroundLayer::wallRestY() const { return winSize().height + wallLineHalfHeight; }

void MainBackgroundLayer::addMino() {
    engine::Node* mainLayer = getParent();
    // Does nothing without a parent, and a second call adds nothing once the mascot or the wall
    // exists.
    if (!mainLayer || mino || wallSprite) return;
    const engine::Size win = winSize();

    TPFukurouSprite* mascot = TPFukurouSprite::create();
    // The two are independent: without a mascot the wall is still hung, and without a wall the
    // mascot stays and the touch handlers skip the wall.
    if (mascot) {
        mino = mascot;
        mascot->setDelegate(this);
        mascot->setAnchorPoint(engine::Vec2(0.5f, 1.0f));
        const float restY = win.height + layout().minoAboveTop;
        mascot->setPosition(engine::Vec2(win.width - kMinoRightInset, restY));
        mascot->setDefaultYPos(restY);
        mainLayer->addChild(mascot, kMinoZOrder);
    }

    char pattern[64];
    std::snprintf(pattern, sizeof pattern, kWallPattern, 1);
    engine::Sprite* wall = engine::Sprite::create(uiPath(pattern));
    if (!wall) return;
    wallSprite = wall;
    wall->setAnchorPoint(engine::Vec2(0, 0));
    const float wallWidth = wall->getContentSize().width;
    // Scales both axes to fill the window's width: a wall 512 wide in a window of 1,024 gets 2.
    // The content size stays 512, so the line below is placed at 256 in the wall's own space and
    // shows at 512.
    if (wallWidth > 0) wall->setScale(win.width / wallWidth);
    mainLayer->addChild(wall, kWallZOrder);

    // The line runs along the wall's lower edge.
    if (engine::Sprite* line = engine::Sprite::create(uiPath(kWallLine))) {
        line->setPosition(engine::Vec2(wallWidth / 2, 0));
        wall->addChild(line);
        // Has to be known before the wall is placed, because wallRestY adds it. Without a line it
        // stays 0 and the wall's lower edge rests right on the window's top.
        wallLineHalfHeight = line->getContentSize().height / 2;
    }
    wall->setPosition(engine::Vec2(0, wallRestY()));

    // The mascot comes down no further than the wall reaches.
    if (mino) mino->setFukurouMaxY(wall->getContentSize().height * wall->getScale());
}

// Uses only pictures already on disk and starts no download. It can be called again once more have
// been stored, and the new loop replaces the old one.
void MainBackgroundLayer::showBackground(JsonArray backgroundImageLists) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    engine::TextureCache* textures = engine::TextureCache::getInstance();
    AppHost* host = AppHost::getInstance();
    const std::string folder = (host ? host->getResPath() : std::string()) + kImageFolder;
    const float width = winSize().width;

    // Sprites and lists are paired by index and the shorter side ends the loop. init makes one
    // sprite, so only the first list is used.
    for (size_t i = 0; i < backgroundSprites.size() && i < backgroundImageLists.size(); ++i) {
        engine::Sprite* sprite = backgroundSprites[i].get();
        engine::Animation* animation = engine::Animation::create();
        float scale = 1;
        const JsonArray pictures = backgroundImageLists[i].asArray();
        for (size_t p = 0; p < pictures.size(); ++p) {
            const std::string url = pictures[p].asObject()["image"].asString();
            if (url.empty()) continue;
            // The stored file is named by the hash of its address, so the same address leads to
            // the same file.
            const std::string path = folder + DownloadManager::urlMd5String(url);
            // Still missing, or not a picture: left out.
            if (!files->isFileExist(path)) continue;
            engine::Texture2D* texture = textures->addImage(path);
            if (!texture) continue;
            engine::SpriteFrame* frame = engine::SpriteFrame::createWithTexture(texture);
            if (!frame) continue;
            sprite->setSpriteFrame(frame);
            animation->addSpriteFrame(frame);
            const float textureWidth = texture->getContentSize().width;
            // One scale serves the whole list, that of the last picture loaded, so the pictures of
            // a list need equal widths to fill the window alike. Pictures 500 wide in a window of
            // 1,000 give 2.
            if (textureWidth > 0) scale = width / textureWidth;
        }
        if (animation->getFrameCount() == 0) continue;
        // Each picture stays for half a second, so three pictures make a round of 1.5 seconds.
        animation->setDelayPerUnit(kFrameSeconds);
        // Keeps a round from ending on the frame the sprite had before it, which would flash
        // between rounds.
        animation->setRestoreOriginalFrame(false);
        // Ends the loop of an earlier call; otherwise two animations would set frames on the same
        // sprite.
        sprite->stopAllActions();
        sprite->runAction(engine::RepeatForever::create(engine::Animate::create(animation)));
        sprite->setScale(scale);
    }
}

void MainBackgroundLayer::moveMainShelf(float, SCROLL_CALLBACK_TYPE) {}

void MainBackgroundLayer::fukurouDidStartTouch() {
    if (wallSprite) {
        char pattern[64];
        // Gives 1 to 5: a random 12 leaves 2, plus 1 is pattern 3. The same pattern may come twice
        // running, and one that cannot be loaded leaves the wall as it was.
        std::snprintf(pattern, sizeof pattern, kWallPattern, rand() % kWallPatternCount + 1);
        if (engine::Texture2D* texture = engine::TextureCache::getInstance()->addImage(uiPath(pattern)))
            wallSprite->setTexture(texture);
        // A pull during the spring-back takes the wall from where it is.
        wallSprite->stopAllActions();
    }
    AudioEngine::getInstance()->playEffectWithName(kEffectMino);
    if (backgroundView) backgroundView->setDirection(engine::ScrollView::Direction::NONE);
}

// The wall is anchored at its lower left corner, so y is its lower edge: a distance of 300 in a
// window 768 high puts it at 468.
void MainBackgroundLayer::fukurouDidMoveWithDistance(float distance) {
    // The wall's lower edge follows the mascot down.
    if (wallSprite) wallSprite->setPosition(engine::Vec2(0, winSize().height - distance));
}

void MainBackgroundLayer::fukurouDidEndTouch() {
    if (wallSprite) {
        // Starts from wherever the pull left the wall. The elastic easing swings past the resting
        // place before it settles there.
        auto* move = engine::MoveTo::create(kWallSpringBackSeconds, engine::Vec2(0, wallRestY()));
        wallSprite->runAction(engine::EaseElasticOut::create(move, kWallSpringBackPeriod));
    }
    if (backgroundView) backgroundView->setDirection(engine::ScrollView::Direction::NONE);
    // Sent for each release, whether or not there is a wall.
    sendImpression(kImpressionMascotReleased);
}
