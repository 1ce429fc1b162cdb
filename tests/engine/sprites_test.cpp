/*
 * Checks how sprite sheets become named frames, how sprites show them and how animations change
 * them over time. String builders make a property list, the fixture writes it to disk beside a
 * picture, and the shared SpriteFrameCache loads it, so the loader reads real files. Sprites and
 * animations then take their frames from that cache by name. The animation tests reuse the
 * fixture, put one sprite in the scene, step the engine frame by frame and compare the name of the
 * shown frame with a timeline.
 */
#include <string>
#include <vector>

#include "engine/actions/animate.h"
#include "engine/actions/composite_actions.h"
#include "engine/core/director.h"
#include "engine/scene/sprite.h"
#include "engine/textures/animation.h"
#include "engine/textures/animation_cache.h"
#include "engine/textures/sprite_frame_cache.h"
#include "engine/textures/texture_cache.h"
#include "tests/engine/texture_fixture.h"

namespace engine::test {
namespace {

std::string str(const std::string& key, const std::string& value) {
    return "<key>" + key + "</key><string>" + value + "</string>";
}

// A sheet property list: frame dictionaries (name -> inner XML) and metadata.
std::string sheet(int format, const std::vector<std::pair<std::string, std::string>>& frames,
                  const std::string& textureFileName = "") {
    // Names and inner XML go in unescaped, so callers must keep & and < out of the names and pass
    // well-formed inner XML.
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>frames</key><dict>)";
    for (const auto& [name, inner] : frames) xml += "<key>" + name + "</key><dict>" + inner + "</dict>";
    xml += "</dict><key>metadata</key><dict><key>format</key><integer>" + std::to_string(format) + "</integer>";
    if (!textureFileName.empty()) xml += str("textureFileName", textureFileName);
    return xml + "</dict></dict></plist>";
}

// Format 2 frame: rect in the sheet, rotated, trim offset, untrimmed size.
std::string frame2(const std::string& rect, bool rotated, const std::string& offset, const std::string& source) {
    return str("frame", rect) + str("offset", offset) + "<key>rotated</key>" + (rotated ? "<true/>" : "<false/>") +
           str("sourceColorRect", "{{0,0},{0,0}}") + str("sourceSize", source);
}

class SpritesTest : public TextureTest {
protected:
    // A 64 x 32 sheet texture and a sheet with the given frames.
    void writeSheet(const std::string& plist, const std::vector<std::pair<std::string, std::string>>& frames,
                    const std::string& png) {
        writePng(png, 64, 32);
        // Everything up to and including the last slash: "a/a.plist" gives "a/", and "s.plist"
        // gives "" because rfind returns npos and npos + 1 wraps to 0.
        std::string folder = plist.substr(0, plist.rfind('/') + 1);
        // The metadata names the picture relative to the sheet, so png must start with the sheet's
        // own folder: "a/a.png" is written as "a.png". With another folder the name would be cut
        // at the wrong place.
        writeFile(plist, sheet(2, frames, png.substr(folder.size())));
    }
    SpriteFrameCache* frames() { return SpriteFrameCache::getInstance(); }
};

// One frame is spelled in four formats and must read back as the same numbers. Formats 0 and 1
// carry no rotation flag and come out unrotated.
TEST_F(SpritesTest, SheetFramesAreReadExactlyInEveryFormat) {
    struct Case {
        int format;
        std::string frame;
        bool rotated;
    };
    // Format 0 spreads the frame over number keys, 1 and 2 use brace strings, and 3 renames the
    // keys, puts spaces inside the braces and adds aliases. The offset (1.5, -2) would expose a
    // loader that drops fractions or signs.
    const Case cases[] = {
        {0,
         "<key>x</key><real>2</real><key>y</key><integer>4</integer><key>width</key><real>10</real>"
         "<key>height</key><real>6</real><key>offsetX</key><real>1.5</real><key>offsetY</key><real>-2</real>"
         "<key>originalWidth</key><real>14</real><key>originalHeight</key><real>12</real>",
         false},
        {1, str("frame", "{{2,4},{10,6}}") + str("offset", "{1.5,-2}") + str("sourceSize", "{14,12}"), false},
        {2, frame2("{{2,4},{10,6}}", true, "{1.5,-2}", "{14,12}"), true},
        {3,
         str("textureRect", "{{2, 4}, {10, 6}}") + "<key>textureRotated</key><true/>" +
             str("spriteOffset", "{1.5, -2}") + str("spriteSourceSize", "{14, 12}") + str("spriteSize", "{10,6}") +
             "<key>aliases</key><array><string>hero_alias.png</string></array>",
         true},
    };
    writePng("sheet.png", 64, 32);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        writeFile("sheet.plist", sheet(c.format, {{"hero.png", c.frame}}, "sheet.png"));
        ASSERT_TRUE(frames()->addSpriteFramesWithFile("sheet.plist"));
        SpriteFrame* f = frames()->getSpriteFrameByName("hero.png");
        ASSERT_NE(f, nullptr);
        // The rect stays 10 x 6 as written in the sheet for the rotated cases too; width and
        // height are not swapped on loading.
        EXPECT_EQ(f->getRectInPixels(), Rect(2, 4, 10, 6));
        EXPECT_EQ(f->isRotated(), c.rotated);
        EXPECT_EQ(f->getOffsetInPixels(), Vec2(1.5f, -2));
        EXPECT_EQ(f->getOriginalSizeInPixels(), Size(14, 12));
        EXPECT_EQ(f->getTexture(), TextureCache::getInstance()->getTextureForKey("sheet.png"));
        EXPECT_EQ(f->getName(), "hero.png");
        if (c.format == 3) {
            EXPECT_EQ(frames()->getSpriteFrameByName("hero_alias.png"), f);
        }
        // The next round writes another format to the same path, so this sheet has to leave the
        // cache first. The lookup below shows that its frame left with it.
        frames()->removeSpriteFramesFromFile("sheet.plist");
        EXPECT_EQ(frames()->getSpriteFrameByName("hero.png"), nullptr);
    }
}

TEST_F(SpritesTest, SheetTextureIsFoundBesideTheSheet) {
    struct Case {
        const char* what;
        std::string metadataName;  // "" leaves textureFileName out
        const char* png;           // where the texture is written
        bool loads;
    };
    // A name in the metadata is taken relative to the sheet's folder. The last case names the
    // sheet itself, a file that exists but cannot be decoded, which sets it apart from a missing
    // one.
    const Case cases[] = {
        {"named in metadata, beside the sheet", "pics.png", "anim/pics.png", true},
        {"not named: the sheet's name with .png", "", "anim/sheet.png", true},
        {"named but missing", "gone.png", "anim/other.png", false},
        {"named file is not a picture", "sheet.plist", "anim/unused.png", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writePng(c.png, 16, 16);
        writeFile("anim/sheet.plist", sheet(2, {{"f.png", frame2("{{0,0},{4,4}}", false, "{0,0}", "{4,4}")}},
                                            c.metadataName));
        EXPECT_EQ(frames()->addSpriteFramesWithFile("anim/sheet.plist"), c.loads);
        EXPECT_EQ(frames()->isSpriteFramesWithFileLoaded("anim/sheet.plist"), c.loads);
        EXPECT_EQ(frames()->getSpriteFrameByName("f.png") != nullptr, c.loads);
        // The loading cases leave f.png in the cache, and the second leaves anim/sheet.png on
        // disk. Uncleared, the failing cases would still find the old frame and start with a
        // picture under the default name.
        frames()->removeSpriteFrames();
        std::filesystem::remove_all(root + "anim");
    }
}

// A sheet that cannot be read or has an unknown format fails as a whole, while a bad frame inside
// a readable sheet is skipped and the load still reports success.
TEST_F(SpritesTest, BadSheetsAndBadFramesAddNothing) {
    writePng("s.png", 16, 16);
    EXPECT_FALSE(frames()->addSpriteFramesWithFile("nothing.plist"));
    writeFile("broken.plist", "<plist><dict><key>frames</key>");
    EXPECT_FALSE(frames()->addSpriteFramesWithFile("broken.plist"));
    // Beside the good frame stand a rect with three numbers instead of four, one with letters for
    // numbers and one of zero width. Each is dropped on its own, which leaves a count of 1.
    writeFile("s.plist", sheet(2, {{"good.png", frame2("{{0,0},{4,4}}", false, "{0,0}", "{4,4}")},
                                   {"norect.png", frame2("{{0,0},{4}}", false, "{0,0}", "{4,4}")},
                                   {"words.png", frame2("{{a,b},{c,d}}", false, "{0,0}", "{4,4}")},
                                   {"empty.png", frame2("{{0,0},{0,4}}", false, "{0,0}", "{4,4}")}},
                               "s.png"));
    EXPECT_TRUE(frames()->addSpriteFramesWithFile("s.plist"));
    EXPECT_EQ(frames()->getSpriteFrameCount(), 1u);
    EXPECT_NE(frames()->getSpriteFrameByName("good.png"), nullptr);
    writeFile("v9.plist", sheet(9, {{"x.png", frame2("{{0,0},{4,4}}", false, "{0,0}", "{4,4}")}}, "s.png"));
    EXPECT_FALSE(frames()->addSpriteFramesWithFile("v9.plist"));
}

// Removal goes by the sheet a frame currently belongs to, not by name alone: a name taken over by
// a later sheet or by hand must outlive the sheet that first brought it.
TEST_F(SpritesTest, RemovingASheetRemovesExactlyItsOwnFrames) {
    const std::string rect = frame2("{{0,0},{4,4}}", false, "{0,0}", "{4,4}");
    writeSheet("a/a.plist", {{"a1.png", rect}, {"shared.png", rect}, {"kept.png", rect}}, "a/a.png");
    writeSheet("b/b.plist", {{"b1.png", rect}, {"shared.png", rect}}, "b/b.png");
    ASSERT_TRUE(frames()->addSpriteFramesWithFile("a/a.plist"));
    ASSERT_TRUE(frames()->addSpriteFramesWithFile("b/b.plist"));
    // "shared.png" now comes from b; "kept.png" is replaced by hand.
    RefPtr<SpriteFrame> own(SpriteFrame::createWithTexture(TextureCache::getInstance()->addImage("a/a.png")));
    frames()->addSpriteFrame(own.get(), "kept.png");
    SpriteFrame* sharedFromB = frames()->getSpriteFrameByName("shared.png");

    frames()->removeSpriteFramesFromFile("a/a.plist");
    EXPECT_FALSE(frames()->isSpriteFramesWithFileLoaded("a/a.plist"));
    EXPECT_TRUE(frames()->isSpriteFramesWithFileLoaded("b/b.plist"));
    EXPECT_EQ(frames()->getSpriteFrameByName("a1.png"), nullptr);
    EXPECT_EQ(frames()->getSpriteFrameByName("shared.png"), sharedFromB);
    EXPECT_EQ(frames()->getSpriteFrameByName("kept.png"), own.get());
    EXPECT_NE(frames()->getSpriteFrameByName("b1.png"), nullptr);

    // Loading again after removal reads the file again; removing b leaves the hand-made frame.
    ASSERT_TRUE(frames()->addSpriteFramesWithFile("a/a.plist"));
    EXPECT_NE(frames()->getSpriteFrameByName("a1.png"), nullptr);
    frames()->removeSpriteFramesFromFile("b/b.plist");
    frames()->removeSpriteFramesFromFile("a/a.plist");
    // Nothing is left, because the second load of a puts its own frame under kept.png again, and
    // removing a then drops that name too.
    EXPECT_EQ(frames()->getSpriteFrameCount(), 0u);
}

// The names must come from what the cache recorded at load time. Reading the plist again to find
// them would fail here, since the file is deleted before the removal.
TEST_F(SpritesTest, RemovalByNameWorksAfterTheSheetFileIsGone) {
    writeSheet("gone.plist", {{"g.png", frame2("{{0,0},{4,4}}", false, "{0,0}", "{4,4}")}}, "gone.png");
    ASSERT_TRUE(frames()->addSpriteFramesWithFile("gone.plist"));
    std::filesystem::remove(root + "gone.plist");
    frames()->removeSpriteFramesFromFile("gone.plist");
    EXPECT_EQ(frames()->getSpriteFrameByName("g.png"), nullptr);
}

TEST_F(SpritesTest, SpritesThatCannotLoadAreNull) {
    writeFile("bad.png", "not a picture");
    EXPECT_EQ(Sprite::create("missing.png"), nullptr);
    EXPECT_EQ(Sprite::create("bad.png"), nullptr);
    EXPECT_EQ(Sprite::createWithSpriteFrameName("nope.png"), nullptr);
    EXPECT_EQ(Sprite::createWithSpriteFrame(nullptr), nullptr);
    EXPECT_EQ(Sprite::createWithTexture(nullptr), nullptr);
    Sprite* empty = Sprite::create();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getContentSize(), Size());
    EXPECT_EQ(empty->describeExtra(), "texture=none");
}

TEST_F(SpritesTest, ContentSizeIsTheUntrimmedSizeInPoints) {
    // A trimmed frame: 10 x 6 kept of 14 x 12, moved right 1 and down 2 from the centre.
    writeSheet("s.plist", {{"hero.png", frame2("{{2,4},{10,6}}", true, "{1,-2}", "{14,12}")}}, "s.png");
    writePng("plain.png", 8, 4);
    // Points are pixels divided by this factor, so 0.5 doubles each measure: 14 x 12 pixels become
    // 28 x 24 points.
    Director::getInstance()->setContentScaleFactor(0.5f);
    ASSERT_TRUE(frames()->addSpriteFramesWithFile("s.plist"));

    Sprite* hero = Sprite::createWithSpriteFrameName("hero.png");
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->getContentSize(), Size(28, 24));
    EXPECT_EQ(hero->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(hero->getTextureRectInPixels(), Rect(2, 4, 10, 6));
    EXPECT_EQ(hero->getTextureRect(), Rect(4, 8, 20, 12));
    EXPECT_TRUE(hero->isTextureRectRotated());
    // The kept area, centred in 28 x 24 and moved by (2, -4) points.
    EXPECT_EQ(hero->getQuadRect(), Rect(6, 2, 20, 12));

    Sprite* plain = Sprite::create("plain.png");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getContentSize(), Size(16, 8));
    EXPECT_EQ(plain->getTextureRectInPixels(), Rect(0, 0, 8, 4));
    EXPECT_EQ(plain->getQuadRect(), Rect(0, 0, 16, 8));
}

// Swapping the texture must not resize the sprite: the placeholder's 20 x 10 area is kept and now
// selects part of the 64 x 64 picture.
TEST_F(SpritesTest, NewTextureKeepsTheAreaAndSize) {
    writePng("placeholder.png", 20, 10);
    writePng("picture.png", 64, 64);
    Sprite* sprite = Sprite::create("placeholder.png");
    ASSERT_NE(sprite, nullptr);
    ASSERT_TRUE(sprite->setTexture("picture.png"));
    EXPECT_EQ(sprite->getTexture(), TextureCache::getInstance()->getTextureForKey("picture.png"));
    EXPECT_EQ(sprite->getContentSize(), Size(20, 10));
    EXPECT_EQ(sprite->getTextureRect(), Rect(0, 0, 20, 10));
    // A failed load returns false and leaves the current texture in place; the width of 64 below
    // is that of picture.png.
    EXPECT_FALSE(sprite->setTexture("missing.png"));
    EXPECT_EQ(sprite->getTexture()->getPixelsWide(), 64);

    // An empty sprite takes the whole texture.
    Sprite* empty = Sprite::create();
    empty->setTexture(TextureCache::getInstance()->getTextureForKey("picture.png"));
    EXPECT_EQ(empty->getContentSize(), Size(64, 64));
}

TEST_F(SpritesTest, FramesShownAndDumped) {
    const std::string rect = frame2("{{0,0},{8,8}}", false, "{0,0}", "{8,8}");
    writeSheet("s.plist", {{"one.png", rect}, {"two.png", frame2("{{8,0},{8,8}}", false, "{0,0}", "{8,8}")}},
               "s.png");
    ASSERT_TRUE(frames()->addSpriteFramesWithFile("s.plist"));
    SpriteFrame* one = frames()->getSpriteFrameByName("one.png");
    SpriteFrame* two = frames()->getSpriteFrameByName("two.png");

    Sprite* sprite = Sprite::createWithSpriteFrame(one);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->kindName(), std::string("Sprite"));
    EXPECT_TRUE(sprite->isFrameDisplayed(one));
    EXPECT_FALSE(sprite->isFrameDisplayed(two));
    EXPECT_EQ(sprite->describeExtra(), "frame=one.png");

    sprite->setSpriteFrame("two.png");
    sprite->setSpriteFrame("missing.png");  // no such frame: nothing changes
    EXPECT_TRUE(sprite->isFrameDisplayed(two));
    EXPECT_EQ(sprite->getSpriteFrame(), two);
    sprite->setFlippedX(true);
    sprite->setFlippedY(true);
    EXPECT_TRUE(sprite->isFlippedX() && sprite->isFlippedY());
    EXPECT_EQ(sprite->describeExtra(), "frame=two.png flipX flipY");

    // Another texture: the dump names the texture, and a frame of what is shown can be taken.
    writePng("pic.png", 4, 4);
    sprite->setTexture("pic.png");
    EXPECT_EQ(sprite->describeExtra(), "texture=" + root + "pic.png flipX flipY");
    // The sprite no longer shows a frame of the sheet, yet getSpriteFrame still returns one that
    // describes the current display, and the sprite must recognise it as shown.
    SpriteFrame* shown = sprite->getSpriteFrame();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(sprite->isFrameDisplayed(shown));
    EXPECT_FALSE(sprite->isFrameDisplayed(two));
}

TEST_F(SpritesTest, AnimationCacheReplacesAndRemovesByKey) {
    auto* cache = AnimationCache::getInstance();
    RefPtr<Animation> first(Animation::create());
    RefPtr<Animation> second(Animation::create());
    cache->addAnimation(first.get(), "wink");
    cache->addAnimation(second.get(), "wink");
    cache->addAnimation(nullptr, "none");
    EXPECT_EQ(cache->getAnimation("wink"), second.get());
    EXPECT_EQ(cache->getAnimation("none"), nullptr);
    cache->removeAnimation("wink");
    EXPECT_EQ(cache->getAnimation("wink"), nullptr);
}

TEST_F(SpritesTest, AnimationDurationAndFrames) {
    writePng("f.png", 4, 4);
    Texture2D* texture = TextureCache::getInstance()->addImage("f.png");
    SpriteFrame* frame = SpriteFrame::createWithTexture(texture);
    // The same frame twice counts as two steps and the null between them is dropped, so the
    // duration is 2 x 0.25 = 0.5 s. The 3 loops are not part of it, unlike in the duration Animate
    // reports.
    Animation* animation = Animation::createWithSpriteFrames({frame, nullptr, frame}, 0.25f, 3);
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->getFrameCount(), 2u);  // null left out
    EXPECT_FLOAT_EQ(animation->getDuration(), 0.5f);
    EXPECT_EQ(animation->getLoops(), 3u);
    EXPECT_TRUE(animation->addSpriteFrameWithFile("f.png"));
    EXPECT_FALSE(animation->addSpriteFrameWithFile("missing.png"));
    EXPECT_EQ(animation->getFrameCount(), 3u);
}

class AnimateTest : public SpritesTest {
protected:
    void SetUp() override {
        SpritesTest::SetUp();
        // The frames lie 8 pixels apart in one row, so each has its own rect; shown() depends on
        // that to tell them apart.
        auto f = [](int x) { return frame2("{{" + std::to_string(x) + ",0},{8,8}}", false, "{0,0}", "{8,8}"); };
        writeSheet("s.plist", {{"idle.png", f(0)}, {"one.png", f(8)}, {"two.png", f(16)}, {"three.png", f(24)}},
                   "s.png");
        ASSERT_TRUE(frames()->addSpriteFramesWithFile("s.plist"));
        sprite = Sprite::createWithSpriteFrameName("idle.png");
        scene->addChild(sprite);
    }
    // Three pictures of 0.1 s each. At sixty engine frames a second a picture lasts 6 steps and
    // one loop lasts 18.
    Animation* animation(unsigned loops, bool restore) {
        std::vector<SpriteFrame*> list;
        for (const char* name : {"one.png", "two.png", "three.png"}) list.push_back(frames()->getSpriteFrameByName(name));
        Animation* a = Animation::createWithSpriteFrames(list, 0.1f, loops);
        a->setRestoreOriginalFrame(restore);
        return a;
    }
    // The name of the frame the sprite shows.
    std::string shown() const {
        for (const char* name : {"idle.png", "one.png", "two.png", "three.png"})
            if (sprite->isFrameDisplayed(SpriteFrameCache::getInstance()->getSpriteFrameByName(name))) return name;
        return "?";
    }
    Sprite* sprite = nullptr;
};

TEST_F(AnimateTest, ShowsEachFrameForItsDelayAndRestoresWhenAsked) {
    struct Case {
        unsigned loops;
        bool restore;
        std::vector<std::pair<int, const char*>> timeline;  // frames stepped so far -> frame shown
    };
    // The points lie around the changes: after 5 frames one.png is still up, after 6 (0.1 s)
    // two.png is. Restoring happens once, after the last loop, so with two loops frame 18 starts
    // again at one.png and idle.png returns at frame 36. Without restoring, three.png stays on
    // past the end at 18.
    const Case cases[] = {
        {1, true, {{1, "one.png"}, {5, "one.png"}, {6, "two.png"}, {11, "two.png"}, {12, "three.png"},
                   {17, "three.png"}, {18, "idle.png"}}},
        {1, false, {{12, "three.png"}, {18, "three.png"}, {30, "three.png"}}},
        {2, true, {{17, "three.png"}, {18, "one.png"}, {24, "two.png"}, {35, "three.png"}, {36, "idle.png"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.loops << " loops, restore " << c.restore);
        // The case without restore leaves three.png on the sprite, so the starting frame is put
        // back by hand. It is also the frame that a restoring animation returns to.
        sprite->setSpriteFrame("idle.png");
        Animate* animate = Animate::create(animation(c.loops, c.restore));
        EXPECT_FLOAT_EQ(animate->getDuration(), 0.3f * c.loops);
        sprite->runAction(animate);
        int stepped = 0;
        for (const auto& [at, expected] : c.timeline) {
            step(at - stepped);
            stepped = at;
            EXPECT_EQ(shown(), expected) << "after " << at << " frames";
        }
        // Each timeline runs to the action's end or beyond, so the action must be gone by now and
        // cannot overlap with the next case.
        EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);
    }
}

// Stopping halfway must restore just as a normal end does, or the sprite would stay on a middle
// frame.
TEST_F(AnimateTest, StoppingEarlyRestoresAndRepeatingKeepsCycling) {
    sprite->runAction(Animate::create(animation(1, true)));
    step(7);
    EXPECT_EQ(shown(), "two.png");
    sprite->stopAllActions();
    EXPECT_EQ(shown(), "idle.png");

    sprite->runAction(RepeatForever::create(Animate::create(animation(1, false))));
    // 19 frames are one round of 18 plus one, so one.png is back. The 6 after that make 25, which
    // is 7 into the round, and two.png shows.
    step(19);  // into the second round
    EXPECT_EQ(shown(), "one.png");
    step(6);
    EXPECT_EQ(shown(), "two.png");
    EXPECT_EQ(sprite->describeExtra(), "frame=two.png");
}

TEST_F(AnimateTest, NothingToAnimateIsHarmless) {
    EXPECT_EQ(Animate::create(nullptr), nullptr);
    // An empty animation on a sprite, and a real one on a plain node.
    sprite->runAction(Animate::create(Animation::create()));
    Node* node = Node::create();
    scene->addChild(node);
    node->runAction(Animate::create(animation(1, true)));
    // Thirty frames outlast the 18 that the real animation takes. The plain node has no picture to
    // change, but its action must still run out and be removed.
    step(30);
    EXPECT_EQ(shown(), "idle.png");
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

}  // namespace
}  // namespace engine::test
