#pragma once
// The label written on a placeholder picture or sprite-sheet frame: its
// short name, in a colour that contrasts with its fill and a thin outline in
// the opposite colour, so that a dumped frame says what each picture is.
#include <string>
#include <string_view>

#include "engine/base/ref_ptr.h"
#include "engine/textures/font.h"
#include "tools/placeholders/picture.h"

namespace placeholders {

// The label of a file or frame name when its list line gives none: the base
// name without folders and extension, in words split at '_', '-' and '.'
// and where letters meet digits, leaving out the words "btn" and "button"
// (they say what kind of picture it is, not which) unless nothing else is
// left. "main/bgm_on.png" -> "bgm on", "kids_tab01off.png" -> "kids tab 01 off",
// "tojiru_Btn.png" -> "tojiru".
std::string shortName(std::string_view fileName);

struct Ink {
    Colour text, outline;
};
// Black text with a white outline on a light fill, white on black on a dark one.
Ink inkOn(Colour fill);

class LabelFont {
public:
    // False when the file cannot be read or is not a TrueType font.
    bool load(const std::string& path);
    bool loaded() const { return static_cast<bool>(font_); }

    // Writes `text` (UTF-8) centred on the canvas's area at (x, y), shrunk
    // from a fixed size to fit inside a margin, on one line or broken into
    // several at its spaces, whichever is larger. Nothing when the text would be too small
    // to read or the font is not loaded. Safe on several threads at once.
    void draw(Canvas& canvas, int x, int y, int w, int h, const std::string& text, Colour fill) const;

private:
    engine::RefPtr<engine::Font> font_;
};

}  // namespace placeholders
