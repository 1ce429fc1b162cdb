// The renderer's ways to the same pixels: the vector loops and the portable
// ones, one band thread and several, a program's row function and its
// fragment function. Each must give the same bytes as the others.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/render/fragment_rows.h"
#include "engine/render/framebuffer.h"
#include "engine/render/pixel_spans.h"
#include "engine/render/program.h"
#include "engine/render/renderer.h"
#include "engine/scene/layer.h"
#include "engine/scene/sprite.h"
#include "tests/engine/clip_node.h"
#include "tests/engine/engine_fixture.h"

namespace engine::test {
namespace {

// A premultiplied picture of noise: every channel at most its alpha, with
// fully transparent and fully opaque texels among them.
Texture2D* noiseTexture(int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        // Picks 0 and 1 force alpha 0 and 255 in about a quarter of the texels, since a plain
        // random byte would seldom hit either.
        uint32_t pick = rng() % 8;
        uint8_t a = pick == 0 ? 0 : pick == 1 ? 255 : static_cast<uint8_t>(rng() % 256);
        // The remainder by a + 1 keeps each colour within 0 to a, as premultiplied texels need:
        // alpha 100 gives 0 to 100.
        for (int c = 0; c < 3; ++c) px[i + c] = a ? static_cast<uint8_t>(rng() % (a + 1u)) : 0;
        px[i + 3] = a;
    }
    return Texture2D::createWithData(std::move(px), w, h);
}


class RenderPathsTest : public EngineTest {
protected:
    void TearDown() override {
        // Both settings outlive the fixture object, so they are put back here for the tests that
        // run next.
        spans::setPortableOnly(false);
        Renderer::setThreadCount(0);
        EngineTest::TearDown();
    }

    // Upright, rotated, scaled, flipped and tinted sprites with opacity,
    // colour layers, a clip, the alpha mask and a program without a row
    // function, over one another on an odd-sized frame.
    RefPtr<Node> busyScene() {
        RefPtr<Node> root(Node::create());
        RefPtr<Texture2D> textures[3] = {noiseTexture(37, 29, 1), noiseTexture(64, 64, 2), noiseTexture(5, 300, 3)};
        std::mt19937 rng(7);
        auto below = [&](int n) { return static_cast<float>(rng() % static_cast<uint32_t>(n)); };
        // The remainders of i mix the features in changing combinations: sprite 31 is tinted,
        // rotated and flipped but not scaled, and has a random opacity.
        for (int i = 0; i < 60; ++i) {
            Sprite* s = Sprite::createWithTexture(textures[i % 3].get());
            s->setPosition(below(kWidth), below(kHeight));
            s->setOpacity(static_cast<uint8_t>(i % 4 == 0 ? 255 : rng() % 256));
            if (i % 5 == 1) s->setColor(Color3B{static_cast<uint8_t>(rng()), 200, 30});
            if (i % 3 == 1) s->setRotation(below(360));
            if (i % 4 == 2) s->setScale(0.3f + below(300) / 100.0f, 0.5f + below(200) / 100.0f);
            s->setFlippedX(i % 7 == 3);
            root->addChild(s);
        }
        LayerColor* layer = LayerColor::create(Color4B{20, 200, 90, 140}, 70, 45);
        layer->setPosition(11, 13);
        root->addChild(layer);

        ClipNode* clip = ClipNode::create();
        clip->setContentSize(Size(60, 50));
        clip->setPosition(30, 20);
        Program* maskProgram = ProgramCache::getInstance()->getProgram(ProgramCache::kAlphaMask);
        // The same mask with only its fragment function.
        Program* plain = Program::create(fragment_rows::alphaMask, {"mask_texture"}, {}, OutputAlpha::Straight);
        // Both doors have the same mask and picture and differ in program; the first stands at x
        // 40 unrotated, the second at x 70 turned by 33 degrees.
        for (int i = 0; i < 2; ++i) {
            ProgramState* state = ProgramState::create(i == 0 ? maskProgram : plain);
            state->setTexture("mask_texture", textures[1].get());
            Sprite* door = Sprite::createWithTexture(textures[0].get());
            door->setProgramState(state);
            door->setPosition(40 + 30 * i, 40);
            door->setRotation(i * 33.0f);
            door->setScale(2.5f);
            clip->addChild(door);
        }
        root->addChild(clip);
        return root;
    }

    std::vector<uint8_t> draw(Node* root) {
        Framebuffer frame(kWidth, kHeight);
        Renderer renderer(frame, Renderer::windowView(Size(kWidth, kHeight), Size(kWidth, kHeight),
                                                      ResolutionPolicy::EXACT_FIT));
        renderer.clear({10, 20, 30, 255});
        renderer.render(root);
        pixelsDrawn = renderer.getPixelsDrawn();
        return frame.getPixels();
    }

    // 157 rows do not divide evenly by 3 or 8 threads (52 each with 1 left, 19 each with 5 left).
    static constexpr int kWidth = 203, kHeight = 157;
    uint64_t pixelsDrawn = 0;
};

TEST_F(RenderPathsTest, EveryWayToDrawABusySceneGivesTheSameBytes) {
    RefPtr<Node> root = busyScene();
    Renderer::setThreadCount(1);
    std::vector<uint8_t> reference = draw(root.get());
    // Copied at once, because the next draw overwrites pixelsDrawn.
    uint64_t referenceDrawn = pixelsDrawn;
    // Blank frames would all match one another, so the reference must have drawn something.
    ASSERT_GT(referenceDrawn, 0u);

    struct Way {
        const char* name;
        bool portable;
        int threads;
    } ways[] = {{"portable loops", true, 1}, {"three threads", false, 3}, {"eight threads", false, 8},
                {"portable loops on eight threads", true, 8}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        spans::setPortableOnly(way.portable);
        Renderer::setThreadCount(way.threads);
        EXPECT_EQ(draw(root.get()), reference);
        EXPECT_EQ(pixelsDrawn, referenceDrawn);
    }
}

// dst = src + round(dst x (255 - src alpha) / 255) per channel, at most 255.
uint32_t overReference(uint32_t s, uint32_t d) {
    // k is what the source's alpha leaves for the destination. With alpha 128, k is 127: source 64
    // over destination 200 gives 64 + round(200 x 127 / 255) = 164.
    uint32_t out = 0, k = 255 - (s >> 24);
    for (int c = 0; c < 4; ++c) {
        uint32_t sc = (s >> (8 * c)) & 0xFF, dc = (d >> (8 * c)) & 0xFF;
        uint32_t v = sc + static_cast<uint32_t>(std::lround(dc * k / 255.0));
        out |= std::min(v, 255u) << (8 * c);
    }
    return out;
}

// Scales all four channels, alpha included, by those of f: 200 tinted by 0x80 becomes round(200 x
// 128 / 255) = 100.
uint32_t tintReference(uint32_t p, uint32_t f) {
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c)
        out |= static_cast<uint32_t>(std::lround(((p >> (8 * c)) & 0xFF) * ((f >> (8 * c)) & 0xFF) / 255.0)) << (8 * c);
    return out;
}

TEST_F(RenderPathsTest, TheSpanLoopsBlendExactlyWithEitherImplementation) {
    std::mt19937 rng(11);
    // 203 is a multiple of neither 4, 8 nor 16, so blocks of those sizes leave a remainder.
    constexpr int n = 203;  // blocks and a tail
    std::vector<uint32_t> src(n), dst(n);
    for (int i = 0; i < n; ++i) {
        uint32_t a = i % 9 == 0 ? 0 : i % 9 == 1 ? 255 : rng() % 256;
        uint32_t px = a << 24;
        for (int c = 0; c < 3; ++c) px |= (a ? rng() % (a + 1) : 0) << (8 * c);
        src[i] = px;
        // The destination may be any 32 bits: while source colour stays within alpha, a channel's
        // sum cannot pass a + (255 - a) = 255.
        dst[i] = rng();
    }
    // Alpha 0 makes k 255, so each colour sum is 255 plus the destination's and is capped at 255,
    // while the alpha byte stays the destination's own.
    src[5] = 0x00FFFFFFu;  // more colour than alpha: saturates rather than spilling
    // Besides no tint: an even half, unequal channels that would show up a swapped pair, and zero,
    // which turns the source to nothing and must leave the destination as it was.
    const uint32_t tints[] = {spans::kNoTint, 0x80808080u, 0xFF10C040u, 0x00000000u};
    for (bool portable : {false, true}) {
        spans::setPortableOnly(portable);
        for (uint32_t tint : tints) {
            SCOPED_TRACE(testing::Message() << (portable ? "portable" : "vector") << " tint " << std::hex << tint);
            std::vector<uint32_t> expected(n);
            for (int i = 0; i < n; ++i)
                expected[i] = overReference(tint == spans::kNoTint ? src[i] : tintReference(src[i], tint), dst[i]);
            std::vector<uint32_t> row = dst;
            spans::copyRow(row.data(), src.data(), n, tint);
            EXPECT_EQ(row, expected);
            // A walk along the same texels, one step a pixel.
            spans::TexelWalk walk;
            walk.texels = src.data();
            walk.stride = n;
            // 1 << 16 is one whole texel in 16.16 fixed point, so pixel i reads texel i and the
            // copied row's expected values hold here too.
            walk.dfx = 1 << 16;
            walk.maxX = n - 1;
            row = dst;
            spans::walkRow(row.data(), n, walk, tint);
            EXPECT_EQ(row, expected);
        }
        // fill blends rather than overwrites: alpha 0x40 is 64, so 191/255 of each destination
        // channel remains.
        std::vector<uint32_t> row = dst;
        spans::fill(row.data(), n, 0x40102030u);
        for (int i = 0; i < n; ++i) ASSERT_EQ(row[i], overReference(0x40102030u, dst[i])) << i;
    }
}

TEST_F(RenderPathsTest, TheMasksRowFunctionGivesTheFragmentFunctionsFloats) {
    RefPtr<Texture2D> shape(noiseTexture(13, 7, 4)), picture(noiseTexture(9, 11, 5));
    std::vector<TextureSampler> uniforms{TextureSampler(picture.get())};
    FragmentInput in;
    in.color = Color4F{0.9f, 0.4f, 1.0f, 0.7f};
    in.texture = TextureSampler(shape.get());
    in.textureUniforms = &uniforms;
    FragmentBlock block;
    block.count = FragmentBlock::kSize;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> coord(-0.2f, 1.2f);  // off the textures too
    for (int i = 0; i < FragmentBlock::kSize; ++i) block.u[i] = coord(rng), block.v[i] = coord(rng);
    // Set after the random fill, or they would be overwritten: a coordinate that is not a number,
    // and the exact edges 1 and 0.
    block.u[0] = std::nanf(""), block.v[1] = 1.0f, block.u[2] = 0.0f;
    fragment_rows::alphaMaskBlock(in, block);
    for (int i = 0; i < FragmentBlock::kSize; ++i) {
        in.texCoord = Vec2(block.u[i], block.v[i]);
        Color4F one = fragment_rows::alphaMask(in);
        float row[4] = {block.r[i], block.g[i], block.b[i], block.a[i]}, each[4] = {one.r, one.g, one.b, one.a};
        // Comparing bytes is stricter than ==, which takes -0 for +0, and unlike == it accepts two
        // NaNs with the same bits.
        EXPECT_EQ(std::memcmp(row, each, sizeof row), 0) << "fragment " << i;
    }
}

}  // namespace
}  // namespace engine::test
