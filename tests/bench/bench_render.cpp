// The software renderer on a full 2048 x 1536 frame (the screenshot path):
// 200 overlapping 256 x 256 sprites with opacity, upright and then rotated
// and scaled, reported as frames per second; and the alpha-mask program on a
// door-sized quad, which runs a fragment function per pixel.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/render/framebuffer.h"
#include "engine/render/program.h"
#include "engine/render/renderer.h"
#include "engine/scene/node.h"
#include "engine/scene/sprite.h"

namespace {

using namespace engine;

constexpr int kWidth = 2048, kHeight = 1536, kSprites = 200, kSide = 256;

Texture2D* makeTexture(int side, uint32_t seed) {
    std::vector<uint8_t> px(static_cast<size_t>(side) * side * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            uint8_t* p = px.data() + (static_cast<size_t>(y) * side + x) * 4;
            // An opaque body with a soft, half-transparent border.
            bool edge = x < 8 || y < 8 || x >= side - 8 || y >= side - 8;
            uint8_t a = edge ? 128 : 255;
            p[0] = static_cast<uint8_t>((x + seed) * a / 255);
            p[1] = static_cast<uint8_t>((y * 3 + seed) * a / 255);
            p[2] = static_cast<uint8_t>((x ^ y) * a / 255);
            p[3] = a;
        }
    return Texture2D::createWithData(std::move(px), side, side);
}

// 200 sprites spread over the frame so that they overlap a few deep.
RefPtr<Node> makeScene(bool transformed) {
    RefPtr<Node> root(Node::create());
    RefPtr<Texture2D> textures[4] = {makeTexture(kSide, 0), makeTexture(kSide, 50), makeTexture(kSide, 100),
                                     makeTexture(kSide, 150)};
    uint32_t rng = 12345;
    auto next = [&](uint32_t mod) {
        rng = rng * 1103515245u + 12345u;
        return (rng >> 8) % mod;
    };
    for (int i = 0; i < kSprites; ++i) {
        Sprite* s = Sprite::createWithTexture(textures[i % 4].get());
        s->setPosition(static_cast<float>(next(kWidth)), static_cast<float>(next(kHeight)));
        s->setOpacity(static_cast<uint8_t>(128 + next(128)));
        if (transformed) {
            s->setRotation(static_cast<float>(next(360)));
            s->setScale(0.75f + static_cast<float>(next(50)) / 100.0f);
        }
        root->addChild(s);
    }
    return root;
}

void drawFrames(benchmark::State& state, bool transformed) {
    RefPtr<Node> root = makeScene(transformed);
    Framebuffer frame(kWidth, kHeight);
    Renderer renderer(frame, Renderer::windowView(Size(kWidth, kHeight), Size(kWidth, kHeight),
                                                  ResolutionPolicy::EXACT_FIT));
    for (auto _ : state) {
        renderer.clear({0, 0, 0, 255});
        renderer.render(root.get());
        benchmark::DoNotOptimize(frame.getPixels().data());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["Mpixels/frame"] =
        static_cast<double>(renderer.getPixelsDrawn()) / static_cast<double>(state.iterations()) / 1e6;
}

void BM_Frame200Sprites(benchmark::State& state) { drawFrames(state, false); }
void BM_Frame200SpritesRotatedScaled(benchmark::State& state) { drawFrames(state, true); }

// The masked door picture: 512 x 768 pixels through the alpha-mask program.
void BM_AlphaMaskDoor(benchmark::State& state) {
    RefPtr<Texture2D> shape(makeTexture(512, 7)), picture(makeTexture(512, 99));
    RefPtr<ProgramState> mask(ProgramState::create(ProgramCache::getInstance()->getProgram("AlphaMask")));
    mask->setTexture("mask_texture", picture.get());
    RefPtr<Sprite> door(Sprite::createWithTexture(shape.get()));
    door->setAnchorPoint({0, 0});
    door->setScale(1, 1.5f);
    door->setProgramState(mask.get());
    Framebuffer frame(1024, 1024);
    Renderer renderer(frame, Renderer::windowView(Size(1024, 1024), Size(1024, 1024), ResolutionPolicy::EXACT_FIT));
    for (auto _ : state) {
        renderer.clear({0, 0, 0, 255});
        renderer.render(door.get());
        benchmark::DoNotOptimize(frame.getPixels().data());
    }
    state.counters["draws/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Frame200Sprites)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Frame200SpritesRotatedScaled)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AlphaMaskDoor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
