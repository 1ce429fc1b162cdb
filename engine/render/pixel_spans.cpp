#include "engine/render/pixel_spans.h"

#include <algorithm>
#include <atomic>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TP_SPANS_AVX2 1
#endif

namespace engine::spans {

namespace {

// --- portable: two channels per multiply (r and b, then g and a)

// Each channel x k / 255, rounded, for k in 0..255.
inline uint32_t scalePixel(uint32_t p, uint32_t k) {
    uint32_t rb = (p & 0x00FF00FFu) * k + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ga = ((p >> 8) & 0x00FF00FFu) * k + 0x00800080u;
    ga = (ga + ((ga >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return rb | ga;
}

inline uint32_t mul255(uint32_t a, uint32_t b) {
    uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

inline uint32_t tintEach(uint32_t p, uint32_t f) {
    return mul255(p & 0xFF, f & 0xFF) | mul255((p >> 8) & 0xFF, (f >> 8) & 0xFF) << 8 |
           mul255((p >> 16) & 0xFF, (f >> 16) & 0xFF) << 16 | mul255(p >> 24, f >> 24) << 24;
}

// Without branches: an opaque source scales dst by 0 and a transparent one
// by 255, both exactly, so no case needs its own way.
inline uint32_t over(uint32_t s, uint32_t d) {
    uint32_t k = 255 - (s >> 24);
    uint32_t dd = scalePixel(d, k);
    uint32_t rb = (s & 0x00FF00FFu) + (dd & 0x00FF00FFu);
    uint32_t ga = ((s >> 8) & 0x00FF00FFu) + ((dd >> 8) & 0x00FF00FFu);
    rb |= ((rb >> 8) & 0x00010001u) * 0xFFu;  // saturate a channel that passed 255
    ga |= ((ga >> 8) & 0x00010001u) * 0xFFu;
    return (rb & 0x00FF00FFu) | (ga & 0x00FF00FFu) << 8;
}

enum class Tint { None, Uniform, Each };

Tint tintOf(uint32_t f) {
    if (f == kNoTint) return Tint::None;
    uint32_t a = f >> 24;
    return f == a * 0x01010101u ? Tint::Uniform : Tint::Each;
}

template <Tint T>
inline uint32_t tinted(uint32_t p, uint32_t f) {
    if constexpr (T == Tint::None) return p;
    else if constexpr (T == Tint::Uniform) return scalePixel(p, f >> 24);
    else return tintEach(p, f);
}

constexpr int kBlock = 8;  // pixels per block: the vector width the compiler can use

void fillPortable(uint32_t* dst, int n, uint32_t src) {
    int i = 0;
    for (; i + kBlock <= n; i += kBlock)
        for (int j = 0; j < kBlock; ++j) dst[i + j] = over(src, dst[i + j]);
    for (; i < n; ++i) dst[i] = over(src, dst[i]);
}

template <Tint T>
void copyRowPortableT(uint32_t* dst, const uint32_t* src, int n, uint32_t f) {
    int i = 0;
    for (; i + kBlock <= n; i += kBlock)
        for (int j = 0; j < kBlock; ++j) dst[i + j] = over(tinted<T>(src[i + j], f), dst[i + j]);
    for (; i < n; ++i) dst[i] = over(tinted<T>(src[i], f), dst[i]);
}

void copyRowPortable(uint32_t* dst, const uint32_t* src, int n, uint32_t f) {
    switch (tintOf(f)) {
        case Tint::None: return copyRowPortableT<Tint::None>(dst, src, n, f);
        case Tint::Uniform: return copyRowPortableT<Tint::Uniform>(dst, src, n, f);
        case Tint::Each: return copyRowPortableT<Tint::Each>(dst, src, n, f);
    }
}

template <Tint T>
void walkRowPortableT(uint32_t* dst, int n, const TexelWalk& w, uint32_t f) {
    int64_t fx = w.fx, fy = w.fy;
    for (int i = 0; i < n; ++i, fx += w.dfx, fy += w.dfy) {
        int tx = static_cast<int>(std::clamp<int64_t>(fx >> 16, w.minX, w.maxX));
        int ty = static_cast<int>(std::clamp<int64_t>(fy >> 16, w.minY, w.maxY));
        dst[i] = over(tinted<T>(w.texels[static_cast<size_t>(ty) * w.stride + tx], f), dst[i]);
    }
}

void walkRowPortable(uint32_t* dst, int n, const TexelWalk& w, uint32_t f) {
    switch (tintOf(f)) {
        case Tint::None: return walkRowPortableT<Tint::None>(dst, n, w, f);
        case Tint::Uniform: return walkRowPortableT<Tint::Uniform>(dst, n, w, f);
        case Tint::Each: return walkRowPortableT<Tint::Each>(dst, n, w, f);
    }
}

void walkRowsPortable(const WalkedRow* rows, int count, const TexelWalk& w, uint32_t f) {
    TexelWalk one = w;
    for (int r = 0; r < count; ++r) {
        one.fx = rows[r].fx, one.fy = rows[r].fy;
        walkRowPortable(rows[r].dst, rows[r].n, one, f);
    }
}

#ifdef TP_SPANS_AVX2

// --- AVX2: eight pixels at a time, channels widened to 16 bits.

#define TP_AVX2 __attribute__((target("avx2")))
// GCC leaves out vzeroupper in functions made AVX by a target attribute;
// each loop clears the upper halves itself before plain SSE code runs
// again, which otherwise slows down badly on some processors.

TP_AVX2 inline __m256i mulDiv255(__m256i a, __m256i b) {
    __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// Each pixel's alpha into all four of its 16-bit channels.
TP_AVX2 inline __m256i spreadAlpha(__m256i p) {
    const __m256i pick = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7,
                                          6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
    return _mm256_shuffle_epi8(p, pick);
}

// Half a block (four pixels widened): tint, then over.
template <bool Tinted>
TP_AVX2 inline __m256i overHalf(__m256i s, __m256i d, __m256i f) {
    if constexpr (Tinted) s = mulDiv255(s, f);
    __m256i k = _mm256_sub_epi16(_mm256_set1_epi16(255), spreadAlpha(s));
    return _mm256_add_epi16(s, mulDiv255(d, k));
}

template <bool Tinted>
TP_AVX2 inline __m256i over8(__m256i s, __m256i d, __m256i f) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i lo = overHalf<Tinted>(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), f);
    __m256i hi = overHalf<Tinted>(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), f);
    return _mm256_packus_epi16(lo, hi);  // saturates as the portable form does
}

TP_AVX2 inline __m256i tintVector(uint32_t f) {
    uint64_t w = (f & 0xFF) | static_cast<uint64_t>((f >> 8) & 0xFF) << 16 |
                 static_cast<uint64_t>((f >> 16) & 0xFF) << 32 | static_cast<uint64_t>(f >> 24) << 48;
    return _mm256_set1_epi64x(static_cast<long long>(w));
}

TP_AVX2 inline __m256i load8(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
TP_AVX2 inline void store8(uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

TP_AVX2 void fillAvx2(uint32_t* dst, int n, uint32_t src) {
    __m256i s = _mm256_set1_epi32(static_cast<int>(src)), none = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= n; i += 8) store8(dst + i, over8<false>(s, load8(dst + i), none));
    _mm256_zeroupper();
    fillPortable(dst + i, n - i, src);
}

template <bool Tinted>
TP_AVX2 void copyRowAvx2T(uint32_t* dst, const uint32_t* src, int n, uint32_t f) {
    __m256i fv = tintVector(f);
    int i = 0;
    for (; i + 8 <= n; i += 8) store8(dst + i, over8<Tinted>(load8(src + i), load8(dst + i), fv));
    if (i < n) {
        __m256i keep = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        int* d = reinterpret_cast<int*>(dst + i);
        const int* s = reinterpret_cast<const int*>(src + i);
        _mm256_maskstore_epi32(d, keep, over8<Tinted>(_mm256_maskload_epi32(s, keep), _mm256_maskload_epi32(d, keep), fv));
    }
    _mm256_zeroupper();
}

TP_AVX2 void copyRowAvx2(uint32_t* dst, const uint32_t* src, int n, uint32_t f) {
    if (f == kNoTint)
        copyRowAvx2T<false>(dst, src, n, f);
    else
        copyRowAvx2T<true>(dst, src, n, f);
}

// 32-bit lanes hold the walk when every position it passes (and a block's
// step) fits, and texel columns and rows fit in 16 bits.
bool fitsLanes(int n, const TexelWalk& w) {
    constexpr int64_t lo = INT32_MIN, hi = INT32_MAX;
    constexpr int kHalf = 1 << 15;  // texel indices as 16-bit halves
    auto in = [&](int64_t v) { return v >= lo && v <= hi; };
    int64_t last = (static_cast<int64_t>(n) + 7) / 8 * 8 - 1;  // whole blocks
    return in(w.fx) && in(w.fy) && in(w.fx + last * w.dfx) && in(w.fy + last * w.dfy) && in(w.dfx * 8) &&
           in(w.dfy * 8) && w.minX >= 0 && w.minY >= 0 && w.maxX < kHalf && w.maxY < kHalf && w.stride > 0 &&
           w.stride < kHalf;
}

template <bool Tinted>
TP_AVX2 void walkRowsAvx2T(const WalkedRow* rows, int count, const TexelWalk& w, uint32_t f) {
    const __m256i fv = tintVector(f);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i laneX = _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int>(w.dfx)));
    const __m256i laneY = _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int>(w.dfy)));
    const __m256i stepX = _mm256_set1_epi32(static_cast<int>(w.dfx * 8));
    const __m256i stepY = _mm256_set1_epi32(static_cast<int>(w.dfy * 8));
    const __m256i minX = _mm256_set1_epi32(w.minX), maxX = _mm256_set1_epi32(w.maxX);
    const __m256i minY = _mm256_set1_epi32(w.minY), maxY = _mm256_set1_epi32(w.maxY);
    const __m256i rowStep = _mm256_set1_epi32(1 | w.stride << 16);
    const int* texels = reinterpret_cast<const int*>(w.texels);
    constexpr Tint kTail = Tinted ? Tint::Each : Tint::None;
    for (int r = 0; r < count; ++r) {
        const WalkedRow& row = rows[r];
        TexelWalk one = w;
        one.fx = row.fx, one.fy = row.fy;
        int i = 0;
        if (fitsLanes(row.n, one)) {
            __m256i fx = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(row.fx)), laneX);
            __m256i fy = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(row.fy)), laneY);
            // A row whose ends (its last block's padding included) lie
            // inside the clamp rectangle lies inside all along: no clamps.
            int64_t end = (static_cast<int64_t>(row.n) + 7) / 8 * 8 - 1;
            auto inside = [&](int64_t x, int64_t y) { return x >= w.minX && x <= w.maxX && y >= w.minY && y <= w.maxY; };
            const bool clamp = !(inside(row.fx >> 16, row.fy >> 16) &&
                                 inside((row.fx + end * w.dfx) >> 16, (row.fy + end * w.dfy) >> 16));
            for (; i < row.n; i += 8) {
                __m256i tx = _mm256_srai_epi32(fx, 16), ty = _mm256_srai_epi32(fy, 16);
                if (clamp) {
                    tx = _mm256_min_epi32(_mm256_max_epi32(tx, minX), maxX);
                    ty = _mm256_min_epi32(_mm256_max_epi32(ty, minY), maxY);
                }
                // Eight plain loads: quicker than a gather instruction on many
                // processors. Lanes past the row's end read clamped texels too,
                // so every load stays inside the texture.
                alignas(32) int at[8];
                // ty x stride + tx in one multiply-add of 16-bit halves: both
                // are under 2^15 (Image::kMaxSide), and at least 0.
                _mm256_store_si256(reinterpret_cast<__m256i*>(at),
                                   _mm256_madd_epi16(_mm256_or_si256(tx, _mm256_slli_epi32(ty, 16)), rowStep));
                __m256i t = _mm256_setr_epi32(texels[at[0]], texels[at[1]], texels[at[2]], texels[at[3]], texels[at[4]],
                                              texels[at[5]], texels[at[6]], texels[at[7]]);
                if (i + 8 <= row.n) {
                    store8(row.dst + i, over8<Tinted>(t, load8(row.dst + i), fv));
                } else {
                    __m256i keep = _mm256_cmpgt_epi32(_mm256_set1_epi32(row.n - i), lane);
                    int* d = reinterpret_cast<int*>(row.dst + i);
                    _mm256_maskstore_epi32(d, keep, over8<Tinted>(t, _mm256_maskload_epi32(d, keep), fv));
                }
                fx = _mm256_add_epi32(fx, stepX);
                fy = _mm256_add_epi32(fy, stepY);
            }
        }
        // A row too far out for 32-bit lanes a pixel at a time, inline:
        // still vector code, so no switch back to SSE.
        int64_t px = row.fx + i * w.dfx, py = row.fy + i * w.dfy;
        for (; i < row.n; ++i, px += w.dfx, py += w.dfy) {
            int tx = static_cast<int>(std::clamp<int64_t>(px >> 16, w.minX, w.maxX));
            int ty = static_cast<int>(std::clamp<int64_t>(py >> 16, w.minY, w.maxY));
            row.dst[i] = over(tinted<kTail>(w.texels[static_cast<size_t>(ty) * w.stride + tx], f), row.dst[i]);
        }
    }
    _mm256_zeroupper();
}

TP_AVX2 void walkRowsAvx2(const WalkedRow* rows, int count, const TexelWalk& w, uint32_t f) {
    if (f == kNoTint)
        walkRowsAvx2T<false>(rows, count, w, f);
    else
        walkRowsAvx2T<true>(rows, count, w, f);
}

TP_AVX2 void walkRowAvx2(uint32_t* dst, int n, const TexelWalk& w, uint32_t f) {
    WalkedRow row{dst, n, w.fx, w.fy};
    walkRowsAvx2(&row, 1, w, f);
}

bool hasAvx2() { return __builtin_cpu_supports("avx2"); }

#endif

struct Loops {
    void (*fill)(uint32_t*, int, uint32_t);
    void (*copyRow)(uint32_t*, const uint32_t*, int, uint32_t);
    void (*walkRow)(uint32_t*, int, const TexelWalk&, uint32_t);
    void (*walkRows)(const WalkedRow*, int, const TexelWalk&, uint32_t);
};

constexpr Loops kPortable{fillPortable, copyRowPortable, walkRowPortable, walkRowsPortable};
#ifdef TP_SPANS_AVX2
constexpr Loops kAvx2{fillAvx2, copyRowAvx2, walkRowAvx2, walkRowsAvx2};
#endif

std::atomic<bool> portableOnly{false};

const Loops& loops() {
#ifdef TP_SPANS_AVX2
    static const bool avx2 = hasAvx2();
    if (avx2 && !portableOnly.load(std::memory_order_relaxed)) return kAvx2;
#endif
    return kPortable;
}

}  // namespace

void set(uint32_t* dst, int n, uint32_t px) {
    for (int i = 0; i < n; ++i) dst[i] = px;  // the vectoriser's (this file is built at -O3)
}

void fill(uint32_t* dst, int n, uint32_t src) { loops().fill(dst, n, src); }
void copyRow(uint32_t* dst, const uint32_t* src, int n, uint32_t tint) { loops().copyRow(dst, src, n, tint); }
void walkRow(uint32_t* dst, int n, const TexelWalk& walk, uint32_t tint) { loops().walkRow(dst, n, walk, tint); }

void walkRows(const WalkedRow* rows, int count, const TexelWalk& walk, uint32_t tint) {
    loops().walkRows(rows, count, walk, tint);
}

void setPortableOnly(bool portable) { portableOnly.store(portable, std::memory_order_relaxed); }
bool usingVectorLoops() { return &loops() != &kPortable; }

}  // namespace engine::spans
