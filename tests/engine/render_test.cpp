// The software renderer, checked pixel by pixel on tiny scenes: a window of
// 16 x 16 pixels showing a design area of 16 x 16 points, so that design
// point (x, y) is pixel column x, row 15 - y.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stb_image.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/director.h"
#include "engine/render/framebuffer.h"
#include "engine/render/glyph_cache.h"
#include "engine/render/program.h"
#include "engine/render/render_texture.h"
#include "engine/render/renderer.h"
#include "engine/render/screenshot.h"
#include "engine/scene/label.h"
#include "engine/scene/layer.h"
#include "engine/scene/sprite.h"
#include "engine/scene/transition.h"
#include "engine/textures/sprite_frame.h"
#include "tests/engine/clip_node.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/pixel_canvas.h"

namespace engine::test {
namespace {

// Straight colours, not premultiplied; for alpha 255 and for kNone the two forms are the same.
constexpr Color4B kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};
constexpr Color4B kBlack{0, 0, 0, 255}, kNone{0, 0, 0, 0};

// A texture from straight colours, rows top to bottom.
Texture2D* makeTexture(int w, int h, const std::vector<Color4B>& straight) {
    std::vector<uint8_t> px;
    for (const Color4B& c : straight) {
        // The texture receives premultiplied bytes: {255, 0, 0, 128} goes in as {128, 0, 0, 128}.
        Color4B p = premultiply(c);
        px.insert(px.end(), {p.r, p.g, p.b, p.a});
    }
    return Texture2D::createWithData(std::move(px), w, h);
}

// Multiplies two bytes as fractions of 255, rounding to the nearest: mul(200, 128) is 100.
uint8_t mul(int a, int b) { return static_cast<uint8_t>(std::lround(a * b / 255.0)); }

// dst = src + dst (1 - src alpha), src premultiplied.
Color4B over(const Color4B& src, const Color4B& dst) {
    // The cast to a byte relies on src being premultiplied, which keeps the sum within 255.
    // Half-opaque blue {0, 0, 128, 128} over red gives {127, 0, 128, 255}.
    auto ch = [&](int s, int d) { return static_cast<uint8_t>(s + mul(d, 255 - src.a)); };
    return {ch(src.r, dst.r), ch(src.g, dst.g), ch(src.b, dst.b), ch(src.a, dst.a)};
}

// Allows each channel to be off by 1, because the expected values here are rounded at steps where
// the renderer may round differently. The listener prints the actual colour on failure.
MATCHER_P(NearColor, expected, "") {
    auto close = [](int a, int b) { return std::abs(a - b) <= 1; };
    *result_listener << "(" << int(arg.r) << "," << int(arg.g) << "," << int(arg.b) << "," << int(arg.a) << ")";
    return close(arg.r, expected.r) && close(arg.g, expected.g) && close(arg.b, expected.b) &&
           close(arg.a, expected.a);
}


class RenderTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        canvas.becomeTheWindow("render");
    }
    void TearDown() override {
        // The caches are dropped after every test so that no glyph, state or program carries over.
        // States go before the programs they were created from, and all go before the base fixture
        // is torn down.
        GlyphCache::destroyInstance();
        ProgramStateCache::destroyInstance();
        ProgramCache::destroyInstance();
        EngineTest::TearDown();
    }
    // Draws a tree over `background` into the 16 x 16 frame.
    void draw(Node* root, const Color4B& background = kBlack) { canvas.draw(root, background); }
    // The pixel at design point (x, y) (its lower-left corner).
    Color4B at(int x, int y) const { return canvas.at(x, y); }
    // Anchoring at (0, 0) makes (x, y) the lower-left corner, so a 1 x 1 texture at (1, 1) with
    // scale 2 covers points 1 and 2 both ways.
    static Sprite* spriteAt(Texture2D* texture, float x, float y, float scale = 1) {
        Sprite* s = Sprite::createWithTexture(texture);
        s->setAnchorPoint({0, 0});
        s->setPosition(x, y);
        s->setScale(scale);
        return s;
    }

    // Must stay declared before renderer, which binds to a member of it during construction.
    PixelCanvas canvas{16, 16};
    Renderer& renderer = canvas.renderer;
};

TEST_F(RenderTest, ColourLayersBlendWithTheirOpacityAndCoverExactlyTheirBox) {
    Node* root = Node::create();
    root->addChild(LayerColor::create(kRed, 16, 16));
    LayerColor* blue = LayerColor::create({0, 0, 255, 128}, 8, 8);
    // The 8 x 8 box at (4, 4) covers 4 to 11 both ways, so (11, 11) is its last pixel and (12, 11)
    // and (11, 12) must still be plain red.
    blue->setPosition(4, 4);
    root->addChild(blue);
    draw(root);
    Color4B mixed = over(premultiply({0, 0, 255, 128}), kRed);
    EXPECT_THAT(at(4, 4), NearColor(mixed));
    EXPECT_THAT(at(11, 11), NearColor(mixed));
    for (auto [x, y] : {std::pair{3, 4}, {4, 3}, {12, 11}, {11, 12}, {0, 0}, {15, 15}}) EXPECT_EQ(at(x, y), kRed);

    // Opacity cascades from a parent that asks for it.
    root->setCascadeOpacityEnabled(true);
    // Zero on the root hides both layers through the cascade, so only the background is left.
    root->setOpacity(0);
    draw(root);
    EXPECT_EQ(at(8, 8), kBlack);
}

TEST_F(RenderTest, SpritesShowTheirTextureUprightTintedAndFaded) {
    // Rows top to bottom: red green / blue white, scaled to 2 x 2 points per texel.
    Texture2D* tex = makeTexture(2, 2, {kRed, kGreen, kBlue, kWhite});
    struct Case {
        Color3B color;
        uint8_t opacity;
    } cases[] = {{{255, 255, 255}, 255}, {{255, 255, 255}, 128}, {{255, 128, 0}, 255}, {{100, 200, 50}, 77}};
    for (const Case& c : cases) {
        // Two texels at two points each cover 2 to 5 both ways. The texture's top row lands on the
        // higher y, so red is found at (2, 4) and blue at (3, 3).
        Sprite* s = spriteAt(tex, 2, 2, 2);
        s->setColor(c.color);
        s->setOpacity(c.opacity);
        draw(s, kBlack);
        // The tint scales the colour first, then the opacity scales the result, which makes it
        // premultiplied. Red with tint {100, 200, 50} and opacity 77 gives 255 to 100 to 30, so
        // {30, 0, 0, 255} over black.
        auto expect = [&](const Color4B& texel) {
            Color4B src{mul(mul(texel.r, c.color.r), c.opacity), mul(mul(texel.g, c.color.g), c.opacity),
                        mul(mul(texel.b, c.color.b), c.opacity), c.opacity};
            return over(src, kBlack);
        };
        SCOPED_TRACE(int(c.opacity));
        EXPECT_THAT(at(2, 4), NearColor(expect(kRed)));
        EXPECT_THAT(at(5, 5), NearColor(expect(kGreen)));
        EXPECT_THAT(at(3, 3), NearColor(expect(kBlue)));
        EXPECT_THAT(at(4, 2), NearColor(expect(kWhite)));
        EXPECT_EQ(at(1, 2), kBlack);
        EXPECT_EQ(at(6, 5), kBlack);
    }
    // Transparent texels leave the background; half-transparent ones blend.
    Sprite* s = spriteAt(makeTexture(2, 1, {kNone, {255, 0, 0, 128}}), 0, 0);
    draw(s, kBlue);
    EXPECT_EQ(at(0, 0), kBlue);
    EXPECT_THAT(at(1, 0), NearColor(over(premultiply({255, 0, 0, 128}), kBlue)));
}

TEST_F(RenderTest, SheetFramesShowTheirOwnPictureRotatedOrNot) {
    // A 2 x 3 picture (as shown), each texel its own colour.
    const int w = 2, h = 3;
    // Red tells the column (40 or 140) and green the row (30, 90 or 150), so a misplaced texel
    // shows where it came from.
    auto picture = [](int x, int yFromTop) {
        return Color4B{static_cast<uint8_t>(40 + 100 * x), static_cast<uint8_t>(30 + 60 * yFromTop), 90, 255};
    };
    // Equal to no picture colour, so a read outside the frame's area fails the comparison.
    const Color4B junk{1, 2, 3, 255};
    struct Case {
        const char* name;
        bool rotated, flippedX, flippedY;
    } cases[] = {{"plain", false, false, false},
                 {"rotated", true, false, false},
                 {"rotated flipped x", true, true, false},
                 {"rotated flipped y", true, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The picture sits at (1, 1) of a sheet full of other pixels; a rotated
        // one is stored turned 90 degrees clockwise (h wide, w tall).
        const int sw = 6, sh = 6;
        std::vector<Color4B> sheet(sw * sh, junk);
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px) {
                // Turning clockwise sends the picture's top row to the rightmost stored column.
                // Texel (0, 0) goes to X 2, Y 0 and texel (1, 2) to X 0, Y 1, which is sheet index
                // 2 x 6 + 1 = 13.
                int X = c.rotated ? h - 1 - py : px, Y = c.rotated ? px : py;
                sheet[(1 + Y) * sw + 1 + X] = picture(px, py);
            }
        // The rectangle gives the picture's upright size, 2 x 3, even when the sheet stores it 3
        // wide and 2 tall.
        SpriteFrame* frame = SpriteFrame::createWithTextureInPixels(makeTexture(sw, sh, sheet), Rect(1, 1, w, h),
                                                                    c.rotated, Vec2(), Size(w, h));
        Sprite* s = Sprite::createWithSpriteFrame(frame);
        s->setAnchorPoint({0, 0});
        s->setPosition(5, 5);
        s->setFlippedX(c.flippedX);
        s->setFlippedY(c.flippedY);
        draw(s, kBlack);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Flips apply to the picture as shown, not as stored, so the same formula serves
                // rotated frames. y counts from the bottom and pyTop from the top: y 0 reads row
                // 2, or row 0 when flipped.
                int px = c.flippedX ? w - 1 - x : x, pyTop = c.flippedY ? y : h - 1 - y;
                EXPECT_EQ(at(5 + x, 5 + y), picture(px, pyTop)) << x << "," << y;
            }
        // One pixel beyond each side: the picture covers columns 5 to 6 and rows 5 to 7.
        for (auto [x, y] : {std::pair{4, 5}, {7, 5}, {5, 4}, {5, 8}}) EXPECT_EQ(at(x, y), kBlack);
    }
}

TEST_F(RenderTest, ClipsKeepChildrenInsideAndNestedClipsIntersect) {
    Texture2D* green = makeTexture(1, 1, {kGreen});
    // Children are placed relative to the clip, whose box covers 4 to 11 both ways. The second
    // child starts at 10 and would reach 13, so (11, 11) is its last visible corner.
    ClipNode* clip = ClipNode::create();
    clip->setPosition(4, 4);
    clip->setContentSize(Size(8, 8));
    clip->addChild(spriteAt(green, 1, 1, 2));    // inside
    clip->addChild(spriteAt(green, 6, 6, 4));    // crosses the top-right edge
    clip->addChild(spriteAt(green, -4, 0, 2));   // wholly outside, on the left
    Node* root = Node::create();
    root->addChild(clip);
    root->addChild(spriteAt(green, 0, 14, 2));  // after the clip: drawn again everywhere
    draw(root);
    EXPECT_EQ(at(5, 5), kGreen);
    EXPECT_EQ(at(11, 11), kGreen);
    EXPECT_EQ(at(12, 11), kBlack);
    EXPECT_EQ(at(11, 12), kBlack);
    EXPECT_EQ(at(1, 5), kBlack);
    EXPECT_EQ(at(2, 4), kBlack);
    EXPECT_EQ(at(1, 15), kGreen);
    // Drawing the tree must pop as many clips as it pushed, or later draws would stay cut.
    EXPECT_EQ(renderer.getClipDepth(), 0u);

    // A clip inside a clip shows only where both allow; popping restores.
    renderer.clear(kBlack);
    renderer.pushClip(Rect(0, 0, 8, 16));
    // With the first clip this leaves columns 4 to 7 and rows 0 to 3, though the fill asks for the
    // whole frame.
    renderer.pushClip(Rect(4, 0, 12, 4));
    renderer.fillRect(AffineTransform(), Rect(0, 0, 16, 16), kRed);
    renderer.popClip();
    // One pop must bring back the outer clip itself, not the full frame. That clip has full
    // height, so its pixel rows are the same whether counted from the top or the bottom.
    EXPECT_EQ(renderer.getClip(), (PixelRect{0, 0, 8, 16}));
    renderer.popClip();
    renderer.popClip();  // one too many: harmless
    EXPECT_EQ(at(4, 0), kRed);
    EXPECT_EQ(at(7, 3), kRed);
    EXPECT_EQ(at(3, 0), kBlack);
    EXPECT_EQ(at(8, 0), kBlack);
    EXPECT_EQ(at(5, 4), kBlack);
}

TEST_F(RenderTest, DegenerateDrawsLeaveTheFrameAlone) {
    Texture2D* tex = makeTexture(2, 2, {kRed, kRed, kRed, kRed});
    TextureDraw whole;
    whole.texture = tex;
    renderer.clear(kBlack);
    const float nan = std::nanf(""), inf = INFINITY;
    // In turn: no area, a coefficient that is not a number, an infinite offset, and a scale far
    // beyond any pixel index. The last would nominally cover (5, 5), so black there shows that it
    // was dropped.
    for (AffineTransform t : {AffineTransform{0, 0, 0, 0, 4, 4}, AffineTransform{nan, 0, 0, 1, 0, 0},
                              AffineTransform{1, 0, 0, 1, inf, 0}, AffineTransform{1e30f, 0, 0, 1e30f, 0, 0}}) {
        renderer.drawTexture(t, Rect(0, 0, 4, 4), whole);
        renderer.fillRect(t, Rect(0, 0, 4, 4), kRed);
    }
    // Texture coordinates far outside the texture, and an area outside it.
    renderer.drawQuad({Vec2(0, 0), Vec2(2, 0), Vec2(0, 2), Vec2(-1e12f, nan), Vec2(1e12f, 0), Vec2(0, 1e12f)}, tex,
                      kWhite);
    TextureDraw outside = whole;
    outside.textureRect = Rect(100, 100, 5, 5);
    renderer.drawTexture(AffineTransform::translation(8, 8), Rect(0, 0, 2, 2), outside);
    EXPECT_EQ(at(5, 5), kBlack);
    EXPECT_EQ(at(8, 8), kRed);  // clamped onto the texture's edge, never read past it
    // An empty target takes nothing.
    Framebuffer none;
    // A default framebuffer has no pixels, so the fill has nowhere to write and the read must
    // return transparent black.
    Renderer empty(none, AffineTransform());
    empty.fillRect(AffineTransform(), Rect(0, 0, 4, 4), kRed);
    EXPECT_EQ(empty.readPixel(Vec2(1, 1)), kNone);
}

TEST_F(RenderTest, SamplersGiveTransparentBlackOffTheTextureWhateverThePoint) {
    // Programs may sample anywhere, even at points that are not numbers.
    TextureSampler sampler(makeTexture(2, 2, {kRed, kGreen, kBlue, kWhite}));
    // A point inside comes first, to show that the sampler does not just return zero everywhere: u
    // 0.75 and v 0.25 pick the right texel of the top row, green.
    EXPECT_EQ(sampler.sample({0.75f, 0.25f}).g, 1.0f);
    const float nan = std::nanf(""), inf = INFINITY;
    // The texture covers 0 up to but not including 1, so a coordinate of exactly 1 already counts
    // as outside.
    for (Vec2 uv : {Vec2(nan, 0.5f), Vec2(0.5f, nan), Vec2(1e20f, 0.5f), Vec2(0.5f, -1e20f), Vec2(inf, 0.5f),
                    Vec2(-inf, -inf), Vec2(1, 0.5f), Vec2(0.5f, -0.01f)}) {
        SCOPED_TRACE(::testing::Message() << uv.x << "," << uv.y);
        Color4F c = sampler.sample(uv);
        EXPECT_EQ(c.a, 0.0f);
        EXPECT_EQ(c.r + c.g + c.b, 0.0f);
    }
}

TEST_F(RenderTest, TheAlphaMaskShowsThePictureThroughTheShapesRed) {
    // The node's own texture is the shape; "mask_texture" brings the colours.
    // Rows top to bottom.
    Texture2D* shape = makeTexture(2, 2, {{255, 0, 0, 255}, {128, 0, 0, 255}, {0, 255, 255, 255}, {255, 0, 0, 255}});
    std::vector<Color4B> pictureColors = {{200, 100, 50, 255}, {10, 20, 30, 255}, {90, 90, 90, 255}, {250, 0, 0, 128}};
    Texture2D* picture = makeTexture(2, 2, pictureColors);
    // The pair of stage names and the short name must lead to one shared program, hence the
    // pointer comparison below.
    Program* program = ProgramCache::getInstance()->getProgram("AlphaMask_vert", "AlphaMask_frag");
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program, ProgramCache::getInstance()->getProgram("AlphaMask"));
    ProgramState* state = ProgramStateCache::getInstance()->getOrCreateProgramState(program);
    ASSERT_NE(state, nullptr);
    // Asking again returns the same state, so a texture set through one pointer is seen by every
    // user of that state.
    EXPECT_EQ(state, ProgramStateCache::getInstance()->getOrCreateProgramState(program));
    // setTexture reports whether the program has a uniform of that name.
    EXPECT_TRUE(state->setTexture("mask_texture", picture));
    EXPECT_FALSE(state->setTexture("no_such_uniform", picture));

    const Color4B bg{40, 80, 120, 255};
    for (uint8_t opacity : {uint8_t(255), uint8_t(102)}) {
        SCOPED_TRACE(int(opacity));
        Sprite* s = spriteAt(shape, 0, 0);
        s->setOpacity(opacity);
        s->setProgramState(state);
        draw(s, bg);
        // colour = vertex colour x (picture rgb, picture alpha x shape red),
        // straight alpha; the picture's texels are premultiplied.
        auto expect = [&](int i, int shapeRed) {
            // The premultiplied colour is scaled by a, which contains the picture's alpha again.
            // For the fourth texel red 250 becomes 125 here and about 63 after the blend's factor
            // at full opacity.
            Color4B p = premultiply(pictureColors[i]);
            // For texel 1 with shape red 128 and opacity 102, a is 0.502 x 0.4, about 0.2. Red is
            // then 10 x 0.2 + 40 x 0.8 = 34, and the pixel {34, 68, 102, 255}.
            double a = pictureColors[i].a / 255.0 * shapeRed / 255.0 * opacity / 255.0;
            auto ch = [&](int pc, int d) { return static_cast<uint8_t>(std::lround(pc * a + d * (1 - a))); };
            return Color4B{ch(p.r, bg.r), ch(p.g, bg.g), ch(p.b, bg.b), 255};
        };
        EXPECT_THAT(at(0, 1), NearColor(expect(0, 255)));
        EXPECT_THAT(at(1, 1), NearColor(expect(1, 128)));
        EXPECT_EQ(at(0, 0), bg);  // no red in the shape: nothing at all
        EXPECT_THAT(at(1, 0), NearColor(expect(3, 255)));
    }
    // Unknown stage names give no program.
    EXPECT_EQ(ProgramCache::getInstance()->getProgram("Nope_vert", "AlphaMask_frag"), nullptr);
    EXPECT_EQ(ProgramCache::getInstance()->getProgram("AlphaMask_vert", "Nope_frag"), nullptr);
}

TEST_F(RenderTest, RenderTexturesKeepTheBottomInRowZeroAndTheirSpriteShowsItUpright) {
    // Top half red, bottom half blue.
    Texture2D* upright = makeTexture(1, 2, {kRed, kBlue});
    // A plain sprite takes row 0 as the top, so a rendered picture appears upside down in it.
    // Flipping the shape before rendering cancels that, while the render texture's own sprite
    // needs no such help.
    struct Case {
        const char* name;
        bool flipBeforeRendering, showThroughOwnSprite;
        Color4B top, bottom;
    } cases[] = {{"own sprite", false, true, kRed, kBlue},
                 {"plain sprite", false, false, kBlue, kRed},
                 {"flipped, then plain sprite", true, false, kRed, kBlue}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderTexture* rt = RenderTexture::create(4, 4);
        ASSERT_NE(rt, nullptr);
        Sprite* shape = spriteAt(upright, 0, 0);
        // Replaces the scale of 1 from spriteAt: the 1 x 2 texture now fills the whole 4 x 4
        // target, two rows of each colour.
        shape->setScale(4, 2);
        shape->setFlippedY(c.flipBeforeRendering);
        // Outside begin() and end() a visit is refused and reports false.
        EXPECT_FALSE(rt->visitNode(shape));  // not begun
        rt->begin();
        EXPECT_TRUE(rt->visitNode(shape));
        rt->end();
        Texture2D* result = rt->getTexture();
        ASSERT_EQ(result->getPixelsWide(), 4);
        // Row 0 is the bottom of what was drawn.
        EXPECT_EQ(result->getPixel(0, 0), c.flipBeforeRendering ? kRed : kBlue);
        EXPECT_EQ(result->getPixel(3, 3), c.flipBeforeRendering ? kBlue : kRed);
        // The render texture is itself a node, so drawing it shows its contents through its own
        // sprite.
        Node* shown = c.showThroughOwnSprite ? static_cast<Node*>(rt) : spriteAt(result, 0, 0);
        draw(shown);
        EXPECT_EQ(at(1, 3), c.top);
        EXPECT_EQ(at(2, 0), c.bottom);
        EXPECT_EQ(at(4, 0), kBlack);
    }
    EXPECT_EQ(RenderTexture::create(0, 4), nullptr);

    // A picture keeps what was drawn until it is cleared.
    RenderTexture* rt = RenderTexture::create(4, 4);
    rt->beginWithClear(kRed);
    rt->end();
    // Unlike beginWithClear, begin keeps the red from before, so after the green texel is drawn
    // (3, 3) is still red.
    rt->begin();
    rt->visitNode(spriteAt(makeTexture(1, 1, {kGreen}), 0, 0));
    EXPECT_EQ(rt->getTexture()->getPixel(0, 0), kRed);  // not yet: drawing goes on until end()
    rt->end();
    EXPECT_EQ(rt->getTexture()->getPixel(0, 0), kGreen);
    EXPECT_EQ(rt->getTexture()->getPixel(3, 3), kRed);
    // Clearing alone, with nothing visited, is enough to replace the old picture once end() is
    // called.
    rt->beginWithClear(kNone);
    rt->end();
    EXPECT_EQ(rt->getTexture()->getPixel(3, 3), kNone);
}

TEST_F(RenderTest, FramesAndNodesAreWrittenAsPngsThatReadBack) {
    // A 32 x 24 window showing a 16 x 12 design area: two pixels per point.
    GLView* view = Director::getInstance()->getOpenGLView();
    view->setFrameSize(32, 24);
    view->setDesignResolutionSize(16, 12, ResolutionPolicy::EXACT_FIT);
    scene->addChild(LayerColor::create({0, 0, 255, 255}));
    LayerColor* half = LayerColor::create({255, 0, 0, 128}, 2, 2);
    scene->addChild(half);

    std::string dir = (std::filesystem::temp_directory_path() / "render-test-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in the string's own buffer, so dir holds the real folder name
    // from here on.
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    struct Read {
        int w = 0, h = 0;
        std::vector<uint8_t> px;
        // y counts from the top, as the rows of the loaded image do, unlike the design points used
        // elsewhere.
        Color4B at(int x, int y) const {
            const uint8_t* p = px.data() + (static_cast<size_t>(y) * w + x) * 4;
            return {p[0], p[1], p[2], p[3]};
        }
    };
    auto load = [](const std::string& path) {
        Read r;
        int n = 0;
        // The final 4 asks for four channels whatever the file holds; n receives the file's own
        // count. When loading fails the result is null, px stays empty and stbi_image_free accepts
        // the null.
        unsigned char* data = stbi_load(path.c_str(), &r.w, &r.h, &n, 4);
        if (data) r.px.assign(data, data + static_cast<size_t>(r.w) * r.h * 4);
        stbi_image_free(data);
        return r;
    };

    ASSERT_TRUE(saveFrameAsPNG(dir + "/frame.png"));
    Read f = load(dir + "/frame.png");
    ASSERT_EQ(f.w, 32);
    ASSERT_EQ(f.h, 24);
    EXPECT_EQ(f.at(10, 10), kBlue);
    // The red square covers the bottom-left 4 x 4 pixels, rows counted from the top.
    EXPECT_THAT(f.at(0, 23), NearColor(over(premultiply({255, 0, 0, 128}), kBlue)));
    EXPECT_THAT(f.at(3, 20), NearColor(over(premultiply({255, 0, 0, 128}), kBlue)));
    // The 2 x 2 point square is 4 x 4 pixels, columns 0 to 3 and rows 20 to 23, so this pixel and
    // the next checked lie just past its right and top edges.
    EXPECT_EQ(f.at(4, 23), kBlue);
    EXPECT_EQ(f.at(3, 19), kBlue);

    // One node alone keeps its own (straight) alpha.
    ASSERT_TRUE(saveNodeAsPNG(half, dir + "/node.png"));
    Read n = load(dir + "/node.png");
    ASSERT_EQ(n.w, 32);
    // The blue layer is not part of the saved node, so the red is not blended with it, and the
    // file holds red 255 rather than the premultiplied 128.
    EXPECT_THAT(n.at(1, 22), NearColor(Color4B{255, 0, 0, 128}));
    EXPECT_EQ(n.at(10, 10), kNone);

    // A folder that does not exist must make saving report false.
    EXPECT_FALSE(saveFrameAsPNG(dir + "/no/such/folder/frame.png"));
    std::filesystem::remove_all(dir);
}

TEST_F(RenderTest, AFadeCoversTheWindowWithItsColour) {
    scene->addChild(LayerColor::create(kRed));
    Scene* next = Scene::create();
    next->addChild(LayerColor::create(kBlue));
    auto* fade = TransitionFade::create(1.0f, next, Color3B::WHITE);
    Director::getInstance()->replaceScene(fade);
    for (int frame = 0; frame < 16; ++frame) step();  // a quarter of the way: the old scene, half covered
    // While it lasts, the transition itself is the running scene.
    ASSERT_EQ(Director::getInstance()->getRunningScene(), fade);
    // The expected cover is built from the fade's own opacity, so the pixel check tests the
    // blending and not the exact timing. Half covered means alpha near 128; the wide limits only
    // rule out a fade that has barely begun or is nearly full.
    Color4B cover = premultiply({255, 255, 255, fade->coverOpacity()});
    ASSERT_GT(cover.a, 60);
    ASSERT_LT(cover.a, 200);
    Framebuffer shot = renderFrame();
    EXPECT_THAT(shot.getPixel(8, 8), NearColor(over(cover, kRed)));
}

TEST_F(RenderTest, LabelsPutInkOfTheirColourInsideTheirBox) {
    const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(font)) GTEST_SKIP() << "no test font";
    Label* label = Label::createWithTTF("H", font, 12);
    ASSERT_TRUE(label->isFontLoaded());
    label->setTextColor({0, 255, 0, 255});
    label->setAnchorPoint({0, 0});
    label->setPosition(2, 2);
    draw(label);
    int ink = 0, outside = 0;
    Rect box = label->getBoundingBox();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            Color4B c = at(x, y);
            // Any pixel that differs from the background counts as ink. Smoothed edges may have
            // any strength of green, but red and blue must stay 0.
            if (c == kBlack) continue;
            EXPECT_EQ(c.r, 0);
            EXPECT_EQ(c.b, 0);
            // Tests the pixel's centre, half a point in from its corner, so a pixel on the box's
            // border belongs to the side that holds its middle.
            if (box.containsPoint(Vec2(x + 0.5f, y + 0.5f)))
                ++ink;
            else
                ++outside;
        }
    // Without a minimum, a label that drew nothing would pass the checks above.
    EXPECT_GT(ink, 10);
    EXPECT_EQ(outside, 0);
}

}  // namespace
}  // namespace engine::test
