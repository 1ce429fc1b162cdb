#include "tools/placeholders/label.h"

#include <stb_truetype.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/scene/label.h"

namespace placeholders {

namespace {

// Smaller text is not legible: such a picture gets no label.
constexpr float kMinEmPixels = 7;
// Labels shrink from this size to fit: on a backdrop, a label no larger than
// the keys' and buttons' leaves the text drawn over it readable.
constexpr float kMaxEmPixels = 48;
// The margin around the text, as a share of the area's shorter side.
constexpr float kMarginShare = 0.1f;
// The outline's width: a share of the em size, at most this many pixels.
constexpr float kOutlineShare = 1.0f / 16;
constexpr int kMaxOutline = 4;
// Every way of breaking a label into lines is tried up to this many words.
constexpr std::size_t kMaxBrokenWords = 8;
// Fills at least this light (0-255) get black text.
constexpr int kLightFill = 150;

constexpr std::array<std::string_view, 2> kKindWords = {"btn", "button"};

bool sameWord(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One laid-out line, in font units: glyphs at pen positions from the line's
// start and the box of their ink (y up from the baseline).
struct Line {
    std::vector<std::pair<int, int>> glyphs;  // glyph, pen x
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool inked = false;
};

Line layOut(const engine::Font& font, const std::u32string& text) {
    Line line;
    int pen = 0, previous = -1;
    for (char32_t c : text) {
        // Not the font's own look-up: its cache is not for several threads.
        const int glyph = c > 0x10FFFF ? 0 : stbtt_FindGlyphIndex(font.info(), static_cast<int>(c));
        if (previous >= 0) pen += font.kerning(previous, glyph);
        int x0, y0, x1, y1;
        if (stbtt_GetGlyphBox(font.info(), glyph, &x0, &y0, &x1, &y1) && x1 > x0 && y1 > y0) {
            if (!line.inked) line.x0 = pen + x0, line.x1 = pen + x1, line.y0 = y0, line.y1 = y1;
            line.x0 = std::min(line.x0, pen + x0), line.x1 = std::max(line.x1, pen + x1);
            line.y0 = std::min(line.y0, y0), line.y1 = std::max(line.y1, y1);
            line.inked = true;
        }
        line.glyphs.emplace_back(glyph, pen);
        pen += font.glyphAdvance(glyph);
        previous = glyph;
    }
    return line;
}

// Lines one under another, in font units: the ink's width, top and bottom
// (y up, the first baseline at 0).
struct Block {
    std::vector<Line> lines;
    int lineStep = 0;
    int width = 0, top = 0, bottom = 0;
};

Block stack(std::vector<Line> lines, int lineStep) {
    Block block{std::move(lines), lineStep};
    bool first = true;
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
        const Line& line = block.lines[i];
        if (!line.inked) continue;
        const int baseline = -static_cast<int>(i) * lineStep;
        block.width = std::max(first ? 0 : block.width, line.x1 - line.x0);
        block.top = first ? baseline + line.y1 : std::max(block.top, baseline + line.y1);
        block.bottom = first ? baseline + line.y0 : std::min(block.bottom, baseline + line.y0);
        first = false;
    }
    return block;
}

std::vector<std::u32string> splitWords(const std::u32string& text) {
    std::vector<std::u32string> words;
    std::u32string word;
    for (char32_t c : text) {
        if (c != U' ') {
            word += c;
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::uint8_t mix(std::uint8_t under, std::uint8_t over, int alpha) {
    return static_cast<std::uint8_t>((under * (255 - alpha) + over * alpha + 127) / 255);
}

// The largest of each pixel's neighbours within `radius` (a square), in
// place: one shift at a time along rows, then along columns, over whole rows
// so that the compiler vectorises it.
void dilate(std::vector<std::uint8_t>& cover, int w, int h, int radius) {
    std::vector<std::uint8_t> rows = cover;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = &cover[static_cast<std::size_t>(y) * w];
        std::uint8_t* out = &rows[static_cast<std::size_t>(y) * w];
        for (int k = 1; k <= radius && k < w; ++k) {
            for (int x = k; x < w; ++x) out[x] = std::max(out[x], in[x - k]);
            for (int x = 0; x + k < w; ++x) out[x] = std::max(out[x], in[x + k]);
        }
    }
    cover = rows;
    for (int k = 1; k <= radius && k < h; ++k)
        for (int y = 0; y < h; ++y) {
            std::uint8_t* out = &cover[static_cast<std::size_t>(y) * w];
            for (int from : {y - k, y + k}) {
                if (from < 0 || from >= h) continue;
                const std::uint8_t* in = &rows[static_cast<std::size_t>(from) * w];
                for (int x = 0; x < w; ++x) out[x] = std::max(out[x], in[x]);
            }
        }
}

}  // namespace

std::string shortName(std::string_view fileName) {
    std::string_view base = fileName.substr(fileName.find_last_of('/') + 1);
    if (const auto dot = base.find_last_of('.'); dot != std::string_view::npos && dot > 0) base = base.substr(0, dot);
    std::vector<std::string> words(1);
    for (char c : base) {
        if (c == '_' || c == '-' || c == '.' || c == ' ') {
            if (!words.back().empty()) words.emplace_back();
            continue;
        }
        if (!words.back().empty() && isDigit(words.back().back()) != isDigit(c)) words.emplace_back();
        words.back() += c;
    }
    if (words.back().empty()) words.pop_back();
    std::vector<std::string> kept;
    std::copy_if(words.begin(), words.end(), std::back_inserter(kept), [](const std::string& word) {
        return std::none_of(kKindWords.begin(), kKindWords.end(),
                            [&](std::string_view kind) { return sameWord(word, kind); });
    });
    if (kept.empty()) kept = words;
    std::string name;
    for (const std::string& word : kept) name += (name.empty() ? "" : " ") + word;
    return name;
}

Ink inkOn(Colour fill) {
    const int light = (299 * fill.r + 587 * fill.g + 114 * fill.b) / 1000;
    constexpr Colour black{0, 0, 0}, white{255, 255, 255};
    return light >= kLightFill ? Ink{black, white} : Ink{white, black};
}

bool LabelFont::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    engine::RefPtr<engine::Font> font(new engine::Font());
    font->release();
    if (!font->initWithData(std::move(bytes))) return false;
    font_ = font;
    return true;
}

void LabelFont::draw(Canvas& canvas, int x, int y, int w, int h, const std::string& text, Colour fill) const {
    if (!font_ || w <= 0 || h <= 0) return;
    const engine::Font& font = *font_;
    const std::vector<std::u32string> words = splitWords(engine::decodeUtf8(text));
    if (words.empty()) return;

    // The largest of the ways to break the words into lines, up to the
    // largest size; on a tie, the fewest lines.
    const int margin = std::max(1, static_cast<int>(std::min(w, h) * kMarginShare));
    const float boxW = static_cast<float>(w - 2 * margin), boxH = static_cast<float>(h - 2 * margin);
    if (boxW <= 0 || boxH <= 0) return;
    const int lineStep = font.getAscent() - font.getDescent() + font.getLineGap();
    const std::size_t breaks = words.size() <= kMaxBrokenWords ? std::size_t{1} << (words.size() - 1) : 1;
    const float largest = kMaxEmPixels / (font.getAscent() - font.getDescent());
    Block best;
    float scale = 0;
    for (std::size_t mask = 0; mask < breaks; ++mask) {
        std::vector<Line> lines;
        std::u32string line = words[0];
        for (std::size_t i = 1; i < words.size(); ++i) {
            if (mask & (std::size_t{1} << (i - 1))) {
                lines.push_back(layOut(font, line));
                line = words[i];
            } else {
                line += U' ' + words[i];
            }
        }
        lines.push_back(layOut(font, line));
        Block block = stack(std::move(lines), lineStep);
        if (block.width <= 0 || block.top <= block.bottom) continue;
        const float fit = std::min({largest, boxW / block.width, boxH / (block.top - block.bottom)});
        if (fit > scale || (fit == scale && block.lines.size() < best.lines.size())) {
            scale = fit;
            best = std::move(block);
        }
    }
    const float em = scale * (font.getAscent() - font.getDescent());
    if (em < kMinEmPixels) return;

    // Coverage of the text and of its outline, over the text's box (with
    // room for the outline and for rounding) within the area.
    const int outlineWidth =
        std::clamp(static_cast<int>(std::lround(em * kOutlineShare)), 1, std::min(kMaxOutline, margin));
    const float left = (w - best.width * scale) / 2, top = (h - (best.top - best.bottom) * scale) / 2;
    const int slack = outlineWidth + 2;
    const int bx = std::max(0, static_cast<int>(left) - slack), by = std::max(0, static_cast<int>(top) - slack);
    const int bw = std::min(w, static_cast<int>(w - left) + slack) - bx;
    const int bh = std::min(h, static_cast<int>(h - top) + slack) - by;
    std::vector<std::uint8_t> ink(static_cast<std::size_t>(bw) * bh, 0), glyphPixels;
    for (std::size_t i = 0; i < best.lines.size(); ++i) {
        const Line& line = best.lines[i];
        if (!line.inked) continue;
        const float lineLeft = left + ((best.width - (line.x1 - line.x0)) / 2.0f - line.x0) * scale;
        const float baseline = top + (best.top + static_cast<float>(i) * best.lineStep) * scale;
        for (const auto& [glyph, pen] : line.glyphs) {
            const float penX = lineLeft + pen * scale;
            const int px = static_cast<int>(std::floor(penX)), py = static_cast<int>(std::floor(baseline));
            const float shiftX = penX - px, shiftY = baseline - py;
            int x0, y0, x1, y1;
            stbtt_GetGlyphBitmapBoxSubpixel(font.info(), glyph, scale, scale, shiftX, shiftY, &x0, &y0, &x1, &y1);
            const int gw = x1 - x0, gh = y1 - y0;
            if (gw <= 0 || gh <= 0) continue;
            glyphPixels.assign(static_cast<std::size_t>(gw) * gh, 0);
            stbtt_MakeGlyphBitmapSubpixel(font.info(), glyphPixels.data(), gw, gh, gw, scale, scale, shiftX, shiftY,
                                          glyph);
            for (int gy = 0; gy < gh; ++gy) {
                const int ty = py + y0 + gy - by;
                if (ty < 0 || ty >= bh) continue;
                for (int gx = 0; gx < gw; ++gx) {
                    const int tx = px + x0 + gx - bx;
                    if (tx < 0 || tx >= bw) continue;
                    std::uint8_t& cover = ink[static_cast<std::size_t>(ty) * bw + tx];
                    cover = std::max(cover, glyphPixels[static_cast<std::size_t>(gy) * gw + gx]);
                }
            }
        }
    }
    std::vector<std::uint8_t> outline = ink;
    dilate(outline, bw, bh, outlineWidth);

    const Ink colours = inkOn(fill);
    for (int ty = 0; ty < bh; ++ty)
        for (int tx = 0; tx < bw; ++tx) {
            const std::size_t i = static_cast<std::size_t>(ty) * bw + tx;
            if (!outline[i]) continue;
            std::uint8_t* p = canvas.at(x + bx + tx, y + by + ty);
            p[0] = mix(mix(p[0], colours.outline.r, outline[i]), colours.text.r, ink[i]);
            p[1] = mix(mix(p[1], colours.outline.g, outline[i]), colours.text.g, ink[i]);
            p[2] = mix(mix(p[2], colours.outline.b, outline[i]), colours.text.b, ink[i]);
        }
}

}  // namespace placeholders
