/*
 * Rasterises solid and textured parallelograms into a framebuffer on the CPU. Sprite, texture and
 * quad draws pass down through drawQuad to texParallelogram, and fillRect goes to
 * fillParallelogram. While render() walks a tree with more than one thread set, these two append a
 * Command to list_ instead of drawing. When the outermost render() ends, drawList replays the list
 * for each band of rows through a Renderer of the band's own, whose walkDepth_ is 0 so that it
 * draws at once. Commands keep their order within a band, so overlapping shapes blend as they
 * would in one pass.
 */
#include "engine/render/renderer.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <thread>

#include "engine/core/director.h"
#include "engine/render/band_pool.h"
#include "engine/render/fragment_rows.h"
#include "engine/render/pixel_spans.h"
#include "engine/render/program.h"
#include "engine/scene/node.h"
#include "engine/scene/sprite.h"
#include "engine/textures/texture2d.h"

namespace engine {

static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian words");

namespace {

// round(a * b / 255) for a, b in 0..255, without a division.
inline uint32_t mul255(uint32_t a, uint32_t b) {
    // For a = 255, b = 128: t = 32768, t >> 8 = 128, and 32896 >> 8 = 128.
    uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// The x range of pixel centres [lo, hi) where f = f0 + k * (xc - x0) lies in [0, 1).
inline bool solveUnit(float f0, float k, float x0, float& lo, float& hi) {
    // f is the same along the whole row, so the row is either fully in or fully out and lo and hi
    // stay as they are.
    if (k == 0) return f0 >= 0 && f0 < 1;
    // The places where f reaches 0 and 1. With f0 = 0, k = 0.1 and x0 = 5 they are 5 and 15. A
    // negative k meets 1 first, hence the swap. Each call narrows lo and hi further, so two calls
    // give the overlap of both conditions.
    float a = x0 - f0 / k, b = x0 + (1 - f0) / k;
    if (k < 0) std::swap(a, b);
    lo = std::max(lo, a);
    hi = std::min(hi, b);
    return lo < hi;
}

}  // namespace

PixelRect PixelRect::intersect(const PixelRect& o) const {
    PixelRect r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    // Rectangles that don't meet would come out with negative sides; they are reduced to zero size
    // instead.
    if (r.isEmpty()) r.x1 = r.x0, r.y1 = r.y0;
    return r;
}

Renderer::Renderer(Framebuffer& target, const AffineTransform& view) : target_(target), view_(view) {}

AffineTransform Renderer::windowView(const Size& frame, const Size& design, ResolutionPolicy policy) {
    // Without a usable design size one unit is one pixel, with y still turned over; this also
    // avoids dividing by zero below.
    if (design.width <= 0 || design.height <= 0) return {1, 0, 0, -1, 0, frame.height};
    float sx = frame.width / design.width, sy = frame.height / design.height;
    // The smaller scale keeps the whole design area visible. A 960 x 640 design in a 1920 x 1080
    // frame has scales 2 and 1.6875; with 1.6875 it is 1620 pixels wide, leaving ox = 150 on each
    // side and oy = 0. Other policies stretch each axis by itself.
    if (policy == ResolutionPolicy::SHOW_ALL) sx = sy = std::min(sx, sy);
    float ox = (frame.width - design.width * sx) / 2, oy = (frame.height - design.height * sy) / 2;
    // Design y goes up, rows go down.
    return {sx, 0, 0, -sy, ox, frame.height - oy};
}

Size Renderer::directorFrameSize() {
    Director* director = Director::getInstance();
    GLView* view = director->getOpenGLView();
    return view ? view->getFrameSize() : director->getWinSize();
}

AffineTransform Renderer::directorWindowView() {
    Director* director = Director::getInstance();
    GLView* view = director->getOpenGLView();
    if (!view) return windowView(director->getWinSize(), director->getWinSize(), ResolutionPolicy::EXACT_FIT);
    return windowView(view->getFrameSize(), view->getDesignResolutionSize(), view->getResolutionPolicy());
}

void Renderer::clear(const Color4B& color) {
    Color4B c = premultiply(color);
    // Listed even outside a walk, so that a clear takes the same path through the bands. Inside a
    // walk it keeps its place among the draws before and after it.
    Command& cmd = list_.emplace_back();
    cmd.kind = Command::Kind::Clear;
    cmd.color = c;
    // Outside a walk the list is just this.
    if (walkDepth_ == 0) drawList();
}

void Renderer::clearRows(uint32_t px, int y0, int y1) {
    for (int y = y0; y < y1; ++y) spans::set(pixelRow(y), target_.getWidth(), px);
}

namespace {

int defaultThreadCount() {
    unsigned hardware = std::thread::hardware_concurrency();
    // hardware_concurrency() may return 0 when the number is unknown; the clamp makes that 1.
    return std::clamp(static_cast<int>(hardware), 1, Renderer::kMaxDefaultThreads);
}

std::atomic<int> threadSetting{0};  // 0: the default

// The pool for the current setting, remade when the setting changes. Drawn
// from one thread at a time (the main thread).
BandPool& bandPool() {
    static std::unique_ptr<BandPool> pool;
    int want = Renderer::getThreadCount();
    if (!pool || pool->getThreadCount() != want) {
        // The old pool is destroyed before the new one is made, so the two never exist together.
        pool.reset();
        pool = std::make_unique<BandPool>(want);
    }
    return *pool;
}

// Rows per band: several bands a thread so that uneven rows even out.
constexpr int kMinBandRows = 8, kBandsPerThread = 4;

}  // namespace

// Zero and negative counts go back to the default. The pool itself is remade at the next drawList.
void Renderer::setThreadCount(int threads) { threadSetting.store(std::max(0, threads)); }

int Renderer::getThreadCount() {
    int set = threadSetting.load();
    return set > 0 ? set : defaultThreadCount();
}

void Renderer::render(Node* root, const AffineTransform& parentTransform) {
    if (!root) return;
    // With one thread nothing is listed by this call: unless an outer walk is under way, draws
    // reach the target during the visit.
    if (getThreadCount() <= 1) {
        root->visit(*this, parentTransform);
        return;
    }
    ++walkDepth_;
    root->visit(*this, parentTransform);
    // A node may call render() on the same renderer while being visited. The inner call then just
    // adds to the list, and the outermost one draws it, in the order of the walk.
    if (--walkDepth_ == 0) drawList();
}

void Renderer::runCommand(const Command& c) {
    switch (c.kind) {
        case Command::Kind::Fill: fillParallelogram(c.shape, c.color); break;
        case Command::Kind::Texture:
            texParallelogram(c.shape, c.texturePointer, c.uv0, c.uvS, c.uvT, c.color, c.statePointer);
            break;
        case Command::Kind::Clear: {
            PixelRect rows = getClip();
            // Red goes in the lowest byte, so on a little-endian machine the bytes lie in memory
            // as r, g, b, a. The fill colour and the tint are packed the same way.
            uint32_t px = static_cast<uint32_t>(c.color.r) | c.color.g << 8 | c.color.b << 16 |
                          static_cast<uint32_t>(c.color.a) << 24;
            // Whole rows are set, whatever the clip's x range; drawList gives a clear the full
            // band as its clip. Cleared pixels don't count in pixelsDrawn_.
            clearRows(px, rows.y0, rows.y1);
            break;
        }
    }
}

void Renderer::drawList() {
    std::vector<Command> list;
    // Taking the list out leaves list_ empty for the next walk, also when the target is empty and
    // the commands are dropped.
    list.swap(list_);
    if (list.empty() || target_.isEmpty()) return;
    BandPool& pool = bandPool();
    int height = target_.getHeight();
    // Rounded up, so the bands cover the height. With 8 threads, 1080 rows give 34 rows a band and
    // 32 bands, the last one 26 rows high. For 100 rows the minimum of 8 applies: 13 bands, the
    // last with 4 rows.
    int rows = std::max(kMinBandRows, (height + pool.getThreadCount() * kBandsPerThread - 1) /
                                          (pool.getThreadCount() * kBandsPerThread));
    int bands = (height + rows - 1) / rows;
    std::vector<uint64_t> drawn(static_cast<size_t>(bands), 0);
    pool.run(bands, [&](int band) {
        // A renderer of its own: its clip and counter are the band's.
        Renderer part(target_, view_);
        PixelRect rowsOfBand{0, band * rows, target_.getWidth(), std::min(height, (band + 1) * rows)};
        // A single entry, replaced for each command, stands for the clip stack the walk had when
        // the command was listed.
        part.clips_.resize(1);
        for (const Command& c : list) {
            // Clears ignore clips, so they get the full band. Bands don't share rows, so no two
            // threads write the same pixel.
            part.clips_[0] = c.kind == Command::Kind::Clear ? rowsOfBand : c.clip.intersect(rowsOfBand);
            if (!part.clips_[0].isEmpty()) part.runCommand(c);
        }
        // Each band writes its own slot, which needs no lock; the sums are added up on the calling
        // thread after run() returns. The lambda refers to locals of this function, so run() must
        // not return before the bands are done.
        drawn[static_cast<size_t>(band)] = part.pixelsDrawn_;
    });
    for (uint64_t n : drawn) pixelsDrawn_ += n;
}

// --- clipping

PixelRect Renderer::getClip() const {
    PixelRect full{0, 0, target_.getWidth(), target_.getHeight()};
    // Intersected with the target again, so the result stays inside it even if the target's size
    // has changed since the push.
    return clips_.empty() ? full : clips_.back().intersect(full);
}

void Renderer::pushClip(const Rect& worldRect) {
    Rect px = view_.applyToRect(worldRect);
    // Rounds to the nearest pixel edge, halves upwards: 10.49 gives 10 and 10.5 gives 11. Clips
    // that share a world edge so share a pixel edge too.
    auto edge = [](float v) { return static_cast<int>(std::floor(v + 0.5f)); };
    PixelRect r{edge(px.getMinX()), edge(px.getMinY()), edge(px.getMaxX()), edge(px.getMaxY())};
    // A rectangle without area must let nothing through.
    if (worldRect.size.width <= 0 || worldRect.size.height <= 0) r.x1 = r.x0;
    // Each entry already includes the clips below it, so getClip() needs to look at the last one
    // alone. An empty clip is pushed as well, which keeps push and pop paired.
    clips_.push_back(r.intersect(getClip()));
}

void Renderer::pushClip(const AffineTransform& transform, const Rect& rect) {
    pushClip(transform.applyToRect(rect));
}

void Renderer::popClip() {
    if (!clips_.empty()) clips_.pop_back();
}

Color4B Renderer::readPixel(const Vec2& worldPoint) const {
    // floor, not a plain cast: -0.3 must become -1, outside the target, where a cast would give
    // pixel 0. During a listed walk the target doesn't yet show the draws still in the list.
    Vec2 p = view_.apply(worldPoint);
    return target_.getPixel(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
}

// --- rasterising

// The pixels [xs, xe) of row `yc` (a pixel centre's y) whose centres lie in
// the parallelogram, within the clip. `inv` maps (dx, dy) from the origin to
// (s, t): s = inv[0] dx + inv[1] dy, t = inv[2] dx + inv[3] dy.
bool Renderer::rowSpan(const Parallelogram& p, const float inv[4], float yc, int& xs, int& xe) const {
    float dy = yc - p.origin.y;
    float lo = -1e30f, hi = 1e30f;
    // First the limits 0 <= s < 1, then the same for t; what is left of [lo, hi) satisfies both.
    if (!solveUnit(inv[1] * dy, inv[0], p.origin.x, lo, hi)) return false;
    if (!solveUnit(inv[3] * dy, inv[2], p.origin.x, lo, hi)) return false;
    PixelRect clip = getClip();
    // ceil(x - 0.5) is the first pixel whose centre is at or after x: 10.2 gives 10 (centre 10.5),
    // while an end of 20.5 gives 20, so pixel 20 is left out. The starting limits of 1e30 are cut
    // to 1e9 first, since an int cannot hold them.
    xs = std::max(clip.x0, static_cast<int>(std::ceil(std::max(lo, -1e9f) - 0.5f)));
    xe = std::min(clip.x1, static_cast<int>(std::ceil(std::min(hi, 1e9f) - 0.5f)));
    return xs < xe;
}

namespace {

// inv turns an offset from the origin into (s, t) as rowSpan expects it; [y0, y1) are the rows to
// visit.
struct Setup {
    float inv[4];
    int y0, y1;
};

bool setup(const Vec2& origin, const Vec2& es, const Vec2& et, const PixelRect& clip, Setup& out) {
    // A transform gone wild (infinite or not a number) draws nothing.
    for (float v : {origin.x, origin.y, es.x, es.y, et.x, et.y})
        if (!std::isfinite(v) || std::fabs(v) > 1e8f) return false;
    // The signed area of the parallelogram; its sign depends on the direction of the edges, so a
    // mirrored quad works too.
    float det = es.x * et.y - et.x * es.y;
    // Too thin to invert. Written with ! so that a NaN is turned away as well.
    if (!(std::fabs(det) > 1e-12f)) return false;
    // The inverse of the matrix with columns es and et. For es = (100, 0) and et = (0, -50), det
    // is -5000, inv[0] is 0.01 and inv[3] is -0.02: 50 rows up from the origin, t reaches 1.
    out.inv[0] = et.y / det;
    out.inv[1] = -et.x / det;
    out.inv[2] = -es.y / det;
    out.inv[3] = es.x / det;
    // The extreme rows of a parallelogram are at its corners, so four values are enough. The
    // rounding is the one rowSpan uses for pixels.
    float ys[4] = {origin.y, origin.y + es.y, origin.y + et.y, origin.y + es.y + et.y};
    float minY = *std::min_element(ys, ys + 4), maxY = *std::max_element(ys, ys + 4);
    out.y0 = std::max(clip.y0, static_cast<int>(std::ceil(std::max(minY, -1e9f) - 0.5f)));
    out.y1 = std::min(clip.y1, static_cast<int>(std::ceil(std::min(maxY, 1e9f) - 0.5f)));
    return out.y0 < out.y1;
}

}  // namespace

void Renderer::fillParallelogram(const Parallelogram& p, const Color4B& c) {
    // Adds nothing under the blend rule. The colour is tested too, because a premultiplied colour
    // with alpha 0 would still add light.
    if (c.a == 0 && (c.r | c.g | c.b) == 0) return;
    if (walkDepth_ > 0) {
        Command& cmd = list_.emplace_back();
        // The clip is stored now, because the stack will have been popped by the time the list is
        // drawn.
        cmd.shape = p, cmd.color = c, cmd.kind = Command::Kind::Fill, cmd.clip = getClip();
        return;
    }
    Setup s;
    if (target_.isEmpty() || !setup(p.origin, p.edgeS, p.edgeT, getClip(), s)) return;
    const uint32_t px = static_cast<uint32_t>(c.r) | c.g << 8 | c.b << 16 | static_cast<uint32_t>(c.a) << 24;
    for (int y = s.y0; y < s.y1; ++y) {
        int xs, xe;
        if (!rowSpan(p, s.inv, y + 0.5f, xs, xe)) continue;
        uint32_t* d = pixelRow(y);
        pixelsDrawn_ += static_cast<uint64_t>(xe - xs);
        // An opaque colour hides what is below, so the row is simply overwritten; otherwise it is
        // blended.
        if (c.a == 255)
            spans::set(d + xs, xe - xs, px);
        else
            spans::fill(d + xs, xe - xs, px);
    }
}

void Renderer::texParallelogram(const Parallelogram& p, const Texture2D* texture, Vec2 uv0, Vec2 uvS, Vec2 uvT,
                                const Color4B& color, const ProgramState* state) {
    if (walkDepth_ > 0) {
        Command& cmd = list_.emplace_back();
        cmd.shape = p, cmd.uv0 = uv0, cmd.uvS = uvS, cmd.uvT = uvT, cmd.color = color, cmd.clip = getClip();
        cmd.texturePointer = texture, cmd.statePointer = state;
        // These references keep the texture and the state alive until the list is drawn, even if
        // the walk drops their nodes. The casts are there because RefPtr<Ref> takes a non-const
        // pointer. The contents are not copied: they are read at drawing time.
        cmd.texture = const_cast<Ref*>(static_cast<const Ref*>(texture));
        cmd.programState = const_cast<Ref*>(static_cast<const Ref*>(state));
        return;
    }
    Setup s;
    if (target_.isEmpty() || !setup(p.origin, p.edgeS, p.edgeT, getClip(), s)) return;

    const Program* program = state ? state->getProgram() : nullptr;
    bool fast = !program || program->isDefault();
    if (fast && !texture) {
        // Textured draws carry a straight colour, fills a premultiplied one, so it is converted on
        // the way.
        fillParallelogram(p, premultiply(color));
        return;
    }

    // Texture coordinates in texels (or in the quad's own 0..1 without a texture).
    int tw = texture ? texture->getPixelsWide() : 1, th = texture ? texture->getPixelsHigh() : 1;
    if (texture && texture->getPixels().empty()) return;
    // The texel position at the origin and its change along each edge: u = 0.25 in a texture 256
    // wide is texel 64.
    Vec2 a(uv0.x * tw, uv0.y * th), u(uvS.x * tw, uvS.y * th), v(uvT.x * tw, uvT.y * th);
    // Texel positions are kept within a range whose fixed-point steps cannot
    // overflow, whatever texture coordinates came in. Texels are clamped to
    // the area the quad maps, so nearest sampling at an edge never reads a
    // neighbouring picture of a sheet.
    constexpr float kFar = 1 << 20;
    auto bound = [&](float f) { return std::isfinite(f) ? std::clamp(f, -kFar, kFar) : 0.0f; };
    float cx[4] = {bound(a.x), bound(a.x + u.x), bound(a.x + v.x), bound(a.x + u.x + v.x)};
    float cy[4] = {bound(a.y), bound(a.y + u.y), bound(a.y + v.y), bound(a.y + u.y + v.y)};
    // The small margin absorbs rounding at the borders. For a quad mapping texels 64 to 96,
    // floor(64.001) is 64 and ceil(95.999) - 1 is 95, so column 96 is not read.
    int minTx = static_cast<int>(std::floor(*std::min_element(cx, cx + 4) + 1e-3f));
    int maxTx = static_cast<int>(std::ceil(*std::max_element(cx, cx + 4) - 1e-3f)) - 1;
    int minTy = static_cast<int>(std::floor(*std::min_element(cy, cy + 4) + 1e-3f));
    int maxTy = static_cast<int>(std::ceil(*std::max_element(cy, cy + 4) - 1e-3f)) - 1;
    // The lower bound is limited first and then bounds the upper one, so at least one texel
    // remains in range.
    minTx = std::clamp(minTx, 0, tw - 1); maxTx = std::clamp(maxTx, minTx, tw - 1);
    minTy = std::clamp(minTy, 0, th - 1); maxTy = std::clamp(maxTy, minTy, th - 1);

    // Texel position per pixel step along a row: d(s, t)/dx = (inv[0], inv[2]).
    Vec2 dTex(bound(u.x * s.inv[0] + v.x * s.inv[2]), bound(u.y * s.inv[0] + v.y * s.inv[2]));
    // Works from the quad's origin each time, so rounding errors don't add up from row to row.
    auto texAt = [&](float xc, float yc) {
        float dx = xc - p.origin.x, dy = yc - p.origin.y;
        float ss = s.inv[0] * dx + s.inv[1] * dy, tt = s.inv[2] * dx + s.inv[3] * dy;
        return Vec2(bound(a.x + u.x * ss + v.x * tt), bound(a.y + u.y * ss + v.y * tt));
    };

    if (fast) {
        const auto* tex = reinterpret_cast<const uint32_t*>(texture->getPixels().data());
        // Premultiplied vertex colour as 0..255 factors.
        uint32_t ma = color.a, mr = mul255(color.r, ma), mg = mul255(color.g, ma), mb = mul255(color.b, ma);
        uint32_t tint = mr | mg << 8 | mb << 16 | ma << 24;  // all 255: spans::kNoTint
        // Positions are in 16.16 fixed point: half a texel per pixel is a step of 32768. With
        // positions up to 2^20 the values reach 2^36, hence the 64-bit integers.
        constexpr int64_t kOne = 1 << 16;
        spans::TexelWalk walk;
        walk.texels = tex;
        walk.stride = tw;
        walk.dfx = static_cast<int64_t>(std::llround(dTex.x * kOne));
        walk.dfy = static_cast<int64_t>(std::llround(dTex.y * kOne));
        walk.minX = minTx, walk.maxX = maxTx, walk.minY = minTy, walk.maxY = maxTy;
        if (walk.dfy != 0) {
            // Rotated or sheared: a row walks the texture across its rows, so
            // the quad goes in tiles of kBand rows by kChunk pixels to keep the
            // texels it reads in the cache.
            constexpr int kBand = 16, kChunk = 256;
            struct Span {
                int xs = 0, xe = 0;
                int64_t fx = 0, fy = 0;
            } spans[kBand];
            for (int yb = s.y0; yb < s.y1; yb += kBand) {
                // If no row of the band covers a pixel, lo stays above hi and the tile loop below
                // doesn't run.
                int count = std::min(kBand, s.y1 - yb), lo = INT32_MAX, hi = INT32_MIN;
                for (int r = 0; r < count; ++r) {
                    Span& sp = spans[r];
                    if (!rowSpan(p, s.inv, yb + r + 0.5f, sp.xs, sp.xe)) {
                        // An empty span makes the tile loop skip this row.
                        sp.xs = sp.xe = 0;
                        continue;
                    }
                    Vec2 t0 = texAt(sp.xs + 0.5f, yb + r + 0.5f);
                    // floor keeps positions left of texel 0 negative; a cast would pull them up to
                    // texel 0.
                    sp.fx = static_cast<int64_t>(std::floor(t0.x * kOne));
                    sp.fy = static_cast<int64_t>(std::floor(t0.y * kOne));
                    lo = std::min(lo, sp.xs);
                    hi = std::max(hi, sp.xe);
                    pixelsDrawn_ += static_cast<uint64_t>(sp.xe - sp.xs);
                }
                for (int cx = lo; cx < hi; cx += kChunk) {
                    int cend = std::min(hi, cx + kChunk), tileRows = 0;
                    spans::WalkedRow tile[kBand];
                    for (int r = 0; r < count; ++r) {
                        const Span& sp = spans[r];
                        int a = std::max(sp.xs, cx), b = std::min(sp.xe, cend);
                        if (a >= b) continue;
                        // The start is worked out from the row's first pixel, by whole steps, so
                        // cutting the row into tiles doesn't change which texels it reads.
                        tile[tileRows++] = {pixelRow(yb + r) + a, b - a, sp.fx + (a - sp.xs) * walk.dfx,
                                            sp.fy + (a - sp.xs) * walk.dfy};
                    }
                    spans::walkRows(tile, tileRows, walk, tint);
                }
            }
            return;
        }
        for (int y = s.y0; y < s.y1; ++y) {
            int xs, xe;
            if (!rowSpan(p, s.inv, y + 0.5f, xs, xe)) continue;
            pixelsDrawn_ += static_cast<uint64_t>(xe - xs);
            Vec2 t0 = texAt(xs + 0.5f, y + 0.5f);
            walk.fx = static_cast<int64_t>(std::floor(t0.x * kOne));
            walk.fy = static_cast<int64_t>(std::floor(t0.y * kOne));
            uint32_t* d = pixelRow(y) + xs;
            int n = xe - xs;
            // Along one texture row: the common upright sprite.
            int ty = static_cast<int>(std::clamp<int64_t>(walk.fy >> 16, minTy, maxTy));
            int first = static_cast<int>(walk.fx >> 16);
            // With a step of exactly one texel and the span inside the range, the texels lie side
            // by side and need no clamping. For 32 pixels with maxTx = 95, first = 64 ends at 95
            // and passes; first = 65 would end at 96 and takes walkRow.
            if (walk.dfx == kOne && first >= minTx && first + n - 1 <= maxTx)
                spans::copyRow(d, tex + static_cast<size_t>(ty) * tw + first, n, tint);
            else
                spans::walkRow(d, n, walk, tint);
        }
        return;
    }

    // A program's fragments, a block of a row at a time: through its row
    // function when it has one, else its fragment function one by one.
    FragmentInput in;
    // state is not null from here on: without one, program is null and the fast path has returned.
    // When bands are drawn, each has its own input, samplers and block, while the program's
    // functions are shared between threads.
    in.color = Color4F::fromBytes(color);
    in.texture = TextureSampler(texture);
    std::vector<TextureSampler> samplers;
    for (const auto& t : state->getTextures()) samplers.emplace_back(t.get());
    // The input holds pointers to the samplers and the state's floats, so both must outlive the
    // loop.
    in.textureUniforms = &samplers;
    in.floatUniforms = &state->getFloats();
    const auto& fragment = program->getFragment();
    const auto& rowFunction = program->getRowFunction();
    bool straight = program->getOutputAlpha() == OutputAlpha::Straight;
    fragment_rows::Walk walk;
    walk.stepX = dTex.x, walk.stepY = dTex.y, walk.limit = kFar;
    walk.texels = texture != nullptr;
    walk.minX = minTx, walk.maxX = maxTx, walk.minY = minTy, walk.maxY = maxTy, walk.width = tw, walk.height = th;
    FragmentBlock block;
    uint32_t colours[FragmentBlock::kSize];
    for (int y = s.y0; y < s.y1; ++y) {
        int xs, xe;
        if (!rowSpan(p, s.inv, y + 0.5f, xs, xe)) continue;
        pixelsDrawn_ += static_cast<uint64_t>(xe - xs);
        Vec2 t0 = texAt(xs + 0.5f, y + 0.5f);
        walk.startX = t0.x, walk.startY = t0.y;
        uint32_t* d = pixelRow(y) + xs;
        for (int first = 0; first < xe - xs; first += FragmentBlock::kSize) {
            // The last block of a row may be partly filled; count says how many entries are real.
            block.count = std::min(FragmentBlock::kSize, xe - xs - first);
            fragment_rows::texCoords(walk, first, block);
            if (rowFunction) {
                rowFunction(in, block);
            } else {
                for (int i = 0; i < block.count; ++i) {
                    in.texCoord = Vec2(block.u[i], block.v[i]);
                    Color4F out = fragment(in);
                    block.r[i] = out.r, block.g[i] = out.g, block.b[i] = out.b, block.a[i] = out.a;
                }
                // Clears the entries past count, so none keep values from an earlier block.
                for (int i = block.count; i < FragmentBlock::kSize; ++i) block.r[i] = block.g[i] = block.b[i] = block.a[i] = 0;
            }
            fragment_rows::pixels(block, straight, colours);
            spans::copyRow(d + first, colours, block.count, spans::kNoTint);
        }
    }
}

// --- drawing

void Renderer::fillRect(const AffineTransform& transform, const Rect& rect, const Color4B& color) {
    if (rect.size.width <= 0 || rect.size.height <= 0) return;
    AffineTransform m = view_ * transform;
    Vec2 o = m.apply(rect.origin);
    // Subtracting the origin removes the translation, leaving pure edge vectors.
    Parallelogram p{o, m.apply({rect.getMaxX(), rect.getMinY()}) - o, m.apply({rect.getMinX(), rect.getMaxY()}) - o};
    fillParallelogram(p, premultiply(color));
}

void Renderer::drawQuad(const TexturedQuad& quad, const Texture2D* texture, const Color4B& color,
                        const ProgramState* programState) {
    Vec2 o = view_.apply(quad.bl);
    Parallelogram p{o, view_.apply(quad.br) - o, view_.apply(quad.tl) - o};
    // Texture coordinates become a start and two differences, matching the origin and edges of the
    // parallelogram.
    texParallelogram(p, texture, quad.uvBL, quad.uvBR - quad.uvBL, quad.uvTL - quad.uvBL, color, programState);
}

void Renderer::drawTexture(const AffineTransform& transform, const Rect& rect, const TextureDraw& draw) {
    if (rect.size.width <= 0 || rect.size.height <= 0) return;
    float px = std::clamp(draw.part.getMinX(), 0.0f, 1.0f), px1 = std::clamp(draw.part.getMaxX(), 0.0f, 1.0f);
    float py = std::clamp(draw.part.getMinY(), 0.0f, 1.0f), py1 = std::clamp(draw.part.getMaxY(), 0.0f, 1.0f);
    if (px1 <= px || py1 <= py) return;
    // The rectangle is cut to the part, and uvOf below gets the same fractions, so a bar at one
    // half shows half of the picture instead of squeezing it.
    Rect sub(rect.origin.x + px * rect.size.width, rect.origin.y + py * rect.size.height,
             (px1 - px) * rect.size.width, (py1 - py) * rect.size.height);
    TexturedQuad q;
    q.bl = transform.apply(sub.origin);
    q.br = transform.apply({sub.getMaxX(), sub.getMinY()});
    q.tl = transform.apply({sub.getMinX(), sub.getMaxY()});
    const Texture2D* tex = draw.texture;
    if (!tex || tex->getPixelsWide() <= 0 || tex->getPixelsHigh() <= 0) {
        drawQuad(q, nullptr, draw.color, draw.programState);
        return;
    }
    float W = static_cast<float>(tex->getPixelsWide()), H = static_cast<float>(tex->getPixelsHigh());
    Rect area = draw.textureRect;
    if (area.size.width <= 0 || area.size.height <= 0) area = Rect(0, 0, W, H);
    // Picture coordinates (0..1 each way, y up, as shown) to normalised texture coordinates.
    auto uvOf = [&](float s, float t) {
        // Flips come before the rotation, so they mirror the picture as shown, not as stored.
        if (draw.flippedX) s = 1 - s;
        if (draw.flippedY) t = 1 - t;
        float X, Y;
        if (draw.rotated) {  // turned clockwise: the picture's left column is the area's top row
            // The sides swap: a picture shown as 32 x 48 takes 48 x 32 texels, so t runs across 48
            // columns and s down 32 rows.
            X = area.origin.x + t * area.size.height;
            Y = area.origin.y + s * area.size.width;
        } else {
            X = area.origin.x + s * area.size.width;
            // Row 0 is the top of the picture, hence 1 - t. For the area (64, 0, 32, 48) in a 256
            // x 256 texture, the bottom-left corner is texel (64, 48), or (0.25, 0.1875).
            Y = area.origin.y + (1 - t) * area.size.height;
        }
        return Vec2(X / W, Y / H);
    };
    q.uvBL = uvOf(px, py);
    q.uvBR = uvOf(px1, py);
    q.uvTL = uvOf(px, py1);
    drawQuad(q, tex, draw.color, draw.programState);
}

void Renderer::drawSprite(const Sprite& sprite, const AffineTransform& transform, const Rect& part,
                          std::optional<Color4B> color) {
    const Color3B& c = sprite.getColor();
    // A given colour replaces both the sprite's colour and its displayed opacity.
    Color4B col = color ? *color : Color4B{c.r, c.g, c.b, sprite.getDisplayedOpacity()};
    const Size& content = sprite.getContentSize();
    // The part is of the sprite's content box; a trimmed picture covers only
    // some of it.
    Rect want(part.origin.x * content.width, part.origin.y * content.height, part.size.width * content.width,
              part.size.height * content.height);
    Texture2D* texture = sprite.getTexture();
    if (!texture) {
        fillRect(transform, want, col);
        return;
    }
    Rect quad = sprite.getQuadRect();
    // The trimmed box is mirrored within the content: in a width of 100, a box from 10 to 40 moves
    // to 60 to 90. The picture inside it is mirrored separately, through d.flippedX.
    if (sprite.isFlippedX()) quad.origin.x = content.width - quad.getMaxX();
    if (sprite.isFlippedY()) quad.origin.y = content.height - quad.getMaxY();
    if (quad.size.width <= 0 || quad.size.height <= 0) return;
    float x0 = std::max(want.getMinX(), quad.getMinX()), x1 = std::min(want.getMaxX(), quad.getMaxX());
    float y0 = std::max(want.getMinY(), quad.getMinY()), y1 = std::min(want.getMaxY(), quad.getMaxY());
    if (x1 <= x0 || y1 <= y0) return;
    TextureDraw d;
    d.texture = texture;
    d.textureRect = sprite.getTextureRectInPixels();
    d.rotated = sprite.isTextureRectRotated();
    d.flippedX = sprite.isFlippedX();
    d.flippedY = sprite.isFlippedY();
    // Turns the overlap into fractions of the trimmed box. With that box at 60 to 90 and 0 to 75
    // wanted, 60 to 75 is drawn: a part starting at 0 with width 0.5.
    d.part = Rect((x0 - quad.getMinX()) / quad.size.width, (y0 - quad.getMinY()) / quad.size.height,
                  (x1 - x0) / quad.size.width, (y1 - y0) / quad.size.height);
    d.color = col;
    d.programState = sprite.getProgramState();
    drawTexture(transform, quad, d);
}

}  // namespace engine
