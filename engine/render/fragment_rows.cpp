#include "engine/render/fragment_rows.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

// Built twice on x86-64 (AVX2 and the baseline), the processor's best
// picked when the program loads. Not under the sanitizers: their runtime is
// not ready yet when the loader picks.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__linux__) && \
    !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#define TP_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TP_VECTOR_CLONES
#endif

namespace engine::fragment_rows {

namespace {

constexpr int kSize = FragmentBlock::kSize;
constexpr float kByte = 1.0f / 255.0f;

// Within +-limit; not-a-number and infinities give 0.
inline float bound(float f, float limit) {
    float c = std::clamp(f, -limit, limit);
    return std::fabs(f) <= FLT_MAX ? c : 0.0f;
}

// std::clamp(v, 0, 1), not-a-number and -0 included, in a form the
// vectoriser takes.
inline float unit(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

// 0.5 .. 255.5 truncated: what a conversion to a byte gives.
inline uint32_t toByte(float v) { return static_cast<uint32_t>(static_cast<int>(unit(v) * 255.0f + 0.5f)); }

// The texel word each coordinate samples (as TextureSampler::sample
// finds it), 0 off the texture or without one.
TP_VECTOR_CLONES void sampleWords(const TextureSampler* sampler, const FragmentBlock& b, uint32_t* out) {
    if (!sampler || !sampler->hasTexture()) {
        std::fill(out, out + kSize, 0u);
        return;
    }
    const int w = sampler->width(), h = sampler->height();
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    int at[kSize];
    for (int i = 0; i < kSize; ++i) {
        float x = std::floor(b.u[i] * fw), y = std::floor(b.v[i] * fh);
        bool inside = (x >= 0) & (y >= 0) & (x < fw) & (y < fh);
        at[i] = inside ? static_cast<int>(y) * w + static_cast<int>(x) : -1;
    }
    const uint8_t* px = sampler->data();
    for (int i = 0; i < kSize; ++i) {
        uint32_t word = 0;
        if (at[i] >= 0) std::memcpy(&word, px + static_cast<size_t>(at[i]) * 4, 4);
        out[i] = word;
    }
}

inline float channel(uint32_t word, int c) { return static_cast<float>((word >> (8 * c)) & 0xFF) * kByte; }

}  // namespace

TP_VECTOR_CLONES void texCoords(const Walk& w, int first, FragmentBlock& b) {
    if (!w.texels) {
        for (int i = 0; i < kSize; ++i) {
            float k = static_cast<float>(first + i);
            b.u[i] = bound(w.startX + w.stepX * k, w.limit);
            b.v[i] = bound(w.startY + w.stepY * k, w.limit);
        }
        return;
    }
    // The nearest texel's centre. Floored positions are whole numbers well
    // inside float's exact range, so clamping them as floats is clamping
    // the texel's index.
    const float fw = static_cast<float>(w.width), fh = static_cast<float>(w.height);
    const float minX = static_cast<float>(w.minX), maxX = static_cast<float>(w.maxX);
    const float minY = static_cast<float>(w.minY), maxY = static_cast<float>(w.maxY);
    for (int i = 0; i < kSize; ++i) {
        float k = static_cast<float>(first + i);
        float fx = bound(w.startX + w.stepX * k, w.limit), fy = bound(w.startY + w.stepY * k, w.limit);
        b.u[i] = (std::clamp(std::floor(fx), minX, maxX) + 0.5f) / fw;
        b.v[i] = (std::clamp(std::floor(fy), minY, maxY) + 0.5f) / fh;
    }
}

TP_VECTOR_CLONES void pixels(const FragmentBlock& b, bool straight, uint32_t* out) {
    if (straight) {
        for (int i = 0; i < kSize; ++i) {
            float oa = unit(b.a[i]);
            out[i] = toByte(b.r[i] * oa) | toByte(b.g[i] * oa) << 8 | toByte(b.b[i] * oa) << 16 | toByte(oa) << 24;
        }
    } else {
        for (int i = 0; i < kSize; ++i)
            out[i] = toByte(b.r[i]) | toByte(b.g[i]) << 8 | toByte(b.b[i]) << 16 | toByte(unit(b.a[i])) << 24;
    }
}

Color4F alphaMask(const FragmentInput& in) {
    Color4F shape = in.sample(in.texCoord);
    Color4F m = in.sample(0, in.texCoord);
    return in.color * Color4F{m.r, m.g, m.b, m.a * shape.r};
}

TP_VECTOR_CLONES void alphaMaskBlock(const FragmentInput& in, FragmentBlock& b) {
    const TextureSampler* mask =
        in.textureUniforms && !in.textureUniforms->empty() ? &(*in.textureUniforms)[0] : nullptr;
    uint32_t shape[kSize], picture[kSize];
    sampleWords(&in.texture, b, shape);
    sampleWords(mask, b, picture);
    const Color4F c = in.color;
    for (int i = 0; i < kSize; ++i) {
        b.r[i] = c.r * channel(picture[i], 0);
        b.g[i] = c.g * channel(picture[i], 1);
        b.b[i] = c.b * channel(picture[i], 2);
        b.a[i] = c.a * (channel(picture[i], 3) * channel(shape[i], 0));
    }
}

}  // namespace engine::fragment_rows
