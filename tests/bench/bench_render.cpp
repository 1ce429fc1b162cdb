// The software renderer on a full 2048 x 1536 frame (the screenshot path):
// 200 overlapping 256 x 256 sprites with opacity, upright and then rotated
// and scaled, reported as frames per second; and the alpha-mask program on a
// door-sized quad, which runs a fragment function per pixel. Each on one band
// thread and on eight.
//
// BM_BlendFloorAVX2 is the peer of the upright scene: the same sprites'
// pixels blended with their opacity by a plain one-core AVX2 loop that knows
// the pictures are upright and inside the frame, which is as fast as that
// blend gets on this processor. Compare its time with BM_Frame200Sprites.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "engine/base/ref_ptr.h"
#include "engine/render/framebuffer.h"
#include "engine/render/program.h"
#include "engine/render/renderer.h"
#include "engine/scene/node.h"
#include "engine/scene/sprite.h"

namespace {

using namespace engine;

// The best of the repetitions: on a loaded machine the least disturbed one.
double fastest(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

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

// The renderer's band threads: the benchmark's argument.
struct Threads {
    explicit Threads(const benchmark::State& state) { Renderer::setThreadCount(static_cast<int>(state.range(0))); }
    ~Threads() { Renderer::setThreadCount(0); }
};

void drawFrames(benchmark::State& state, bool transformed) {
    Threads threads(state);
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

#if defined(__x86_64__) || defined(__i386__)
// dst = src x k + dst x (255 - alpha(src x k)), 8 pixels at a time, exact
// rounding of x / 255 as (t + 128 + ((t + 128) >> 8)) >> 8.
__attribute__((target("avx2"))) inline __m256i div255(__m256i t) {
    t = _mm256_add_epi16(t, _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

__attribute__((target("avx2"))) void blendRowAVX2(uint32_t* dst, const uint32_t* src, int n, uint32_t k) {
    const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi16(255);
    const __m256i kk = _mm256_set1_epi16(static_cast<short>(k));
    const __m256i alphaShuffle = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6,
                                                  7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        __m256i slo = div255(_mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), kk));
        __m256i shi = div255(_mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), kk));
        __m256i ilo = _mm256_sub_epi16(ones, _mm256_shuffle_epi8(slo, alphaShuffle));
        __m256i ihi = _mm256_sub_epi16(ones, _mm256_shuffle_epi8(shi, alphaShuffle));
        __m256i dlo = _mm256_add_epi16(slo, div255(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), ilo)));
        __m256i dhi = _mm256_add_epi16(shi, div255(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), ihi)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(dlo, dhi));
    }
    for (; i < n; ++i) {  // the rest, one pixel at a time
        uint32_t out = 0, sa = 0;
        uint8_t sp[4], dp[4];
        std::memcpy(sp, src + i, 4);
        std::memcpy(dp, dst + i, 4);
        auto mul = [](uint32_t a, uint32_t b) { uint32_t t = a * b + 128; return (t + (t >> 8)) >> 8; };
        sa = mul(sp[3], k);
        for (int c = 0; c < 4; ++c) out |= std::min(255u, mul(sp[c], k) + mul(dp[c], 255 - sa)) << (8 * c);
        dst[i] = out;
    }
}

// The floor: every sprite of the upright scene as a rectangle of its
// picture's rows blended into the frame, one core.
void BM_BlendFloorAVX2(benchmark::State& state) {
    if (!__builtin_cpu_supports("avx2")) {
        state.SkipWithError("no AVX2 on this processor");
        return;
    }
    RefPtr<Node> root = makeScene(false);
    Framebuffer frame(kWidth, kHeight);
    struct Blit {
        const uint32_t* src;
        int srcStride, x0, y0, x1, y1, sx, sy;
        uint32_t k;
    };
    std::vector<Blit> blits;
    for (Node* child : root->getChildren()) {
        auto* s = static_cast<Sprite*>(child);
        const Texture2D* t = s->getTexture();
        int left = static_cast<int>(std::lround(s->getPositionX())) - kSide / 2;
        int top = kHeight - static_cast<int>(std::lround(s->getPositionY())) - kSide / 2;
        Blit b{reinterpret_cast<const uint32_t*>(t->getPixels().data()), t->getPixelsWide(), std::max(0, left),
               std::max(0, top), std::min(kWidth, left + kSide), std::min(kHeight, top + kSide), 0, 0,
               s->getDisplayedOpacity()};
        b.sx = b.x0 - left;
        b.sy = b.y0 - top;
        if (b.x0 < b.x1 && b.y0 < b.y1) blits.push_back(b);
    }
    uint64_t pixels = 0;
    for (auto _ : state) {
        frame.fill({0, 0, 0, 255});
        for (const Blit& b : blits)
            for (int y = b.y0; y < b.y1; ++y) {
                auto* d = reinterpret_cast<uint32_t*>(frame.row(y)) + b.x0;
                blendRowAVX2(d, b.src + static_cast<size_t>(b.sy + y - b.y0) * b.srcStride + b.sx, b.x1 - b.x0, b.k);
                pixels += static_cast<uint64_t>(b.x1 - b.x0);
            }
        benchmark::DoNotOptimize(frame.getPixels().data());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["Mpixels/frame"] = static_cast<double>(pixels) / static_cast<double>(state.iterations()) / 1e6;
}
BENCHMARK(BM_BlendFloorAVX2)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
void BM_Frame200SpritesRotatedScaled(benchmark::State& state) { drawFrames(state, true); }

// The masked door picture: 512 x 768 pixels through the alpha-mask program.
void BM_AlphaMaskDoor(benchmark::State& state) {
    Threads threads(state);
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
    state.counters["Mpixels/s"] =
        benchmark::Counter(static_cast<double>(renderer.getPixelsDrawn()) / 1e6, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Frame200Sprites)->ComputeStatistics("min", fastest)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Frame200SpritesRotatedScaled)->ComputeStatistics("min", fastest)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AlphaMaskDoor)->ComputeStatistics("min", fastest)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
