/*
 * Reads a font's metrics and glyph data through stb_truetype and keeps loaded fonts by resolved
 * path. On a miss, FontCache::getFont loads the bytes into a new Font and stores it only once
 * initWithData has succeeded. After that, glyphIndex turns code points into glyph numbers for
 * glyphAdvance and kerning, whose font units scaleForSize converts to points.
 */
#include "engine/textures/font.h"

#include <stb_truetype.h>

#include <limits>

#include "engine/platform/file_utils.h"

namespace engine {

namespace {
FontCache* g_instance = nullptr;

// Big-endian, as font tables are stored: bytes 0x08 0x00 give 2048. A read past the end gives 0,
// which sends unitsPerEm_ to its fallback.
int readU16(const std::vector<unsigned char>& b, size_t at) {
    return at + 2 <= b.size() ? (b[at] << 8) | b[at + 1] : 0;
}
}  // namespace

Font::Font() = default;
Font::~Font() = default;

bool Font::initWithData(std::vector<unsigned char> bytes) {
    if (bytes.size() < 12 || bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
    // stbtt_InitFont keeps a pointer into the bytes, so they must be in their final place before
    // it runs.
    bytes_ = std::move(bytes);
    int offset = stbtt_GetFontOffsetForIndex(bytes_.data(), 0);
    if (offset < 0 || static_cast<size_t>(offset) >= bytes_.size()) return false;
    auto info = std::make_unique<stbtt_fontinfo>();
    if (!stbtt_InitFont(info.get(), bytes_.data(), offset)) return false;
    info_ = std::move(info);
    stbtt_GetFontVMetrics(info_.get(), &ascent_, &descent_, &lineGap_);
    // unitsPerEm sits at byte 18 of the 'head' table.
    unitsPerEm_ = info_->head ? readU16(bytes_, static_cast<size_t>(info_->head) + 18) : 0;
    // Fallback em size: ascent 800 and descent -200 give 1000.
    if (unitsPerEm_ <= 0) unitsPerEm_ = ascent_ - descent_ > 0 ? ascent_ - descent_ : 1000;
    return true;
}

float Font::scaleForSize(float fontSize) const { return fontSize / static_cast<float>(unitsPerEm_); }

int Font::glyphIndex(char32_t codepoint) const {
    if (!info_) return 0;
    auto it = glyphs_.find(codepoint);
    if (it != glyphs_.end()) return it->second;
    int glyph = codepoint > 0x10FFFF ? 0 : stbtt_FindGlyphIndex(info_.get(), static_cast<int>(codepoint));
    // Misses are stored too, as 0, so a missing character is searched for once.
    glyphs_.emplace(codepoint, glyph);
    return glyph;
}

int Font::glyphAdvance(int glyph) const {
    if (!info_) return 0;
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(info_.get(), glyph, &advance, &bearing);
    return advance;
}

int Font::kerning(int left, int right) const {
    if (!info_ || (!info_->kern && !info_->gpos)) return 0;
    return stbtt_GetGlyphKernAdvance(info_.get(), left, right);
}

FontCache* FontCache::getInstance() {
    if (!g_instance) g_instance = new FontCache();
    return g_instance;
}

void FontCache::destroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

Font* FontCache::getFont(const std::string& nameOrPath) {
    if (nameOrPath.empty()) return nullptr;
    FileUtils* files = FileUtils::getInstance();
    std::string full = files->fullPathForFilename(nameOrPath);
    if (full.empty()) return nullptr;
    if (auto it = fonts_.find(full); it != fonts_.end()) return it->second.get();
    RefPtr<Font> font(new Font());
    // RefPtr holds its own reference, so the one from new is dropped here; after a failed load the
    // font then goes away with the local.
    font->release();
    if (!font->initWithData(files->getDataFromFile(full))) return nullptr;
    font->setPath(full);
    fonts_[full] = font;
    return font.get();
}

void FontCache::removeAllFonts() {
    auto old = std::move(fonts_);
    fonts_.clear();
}

}  // namespace engine
