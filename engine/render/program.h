#pragma once
// Programs: how a quad's pixels get their colour. A program is a C++
// fragment function with named uniforms (textures and float values); a
// ProgramState holds one set of uniform values for a program and is what a
// node is drawn with (Node::setProgramState). Without a state a node is
// drawn with the default program: texture colour times vertex colour.
//
// The fixed vertex stage maps the quad's corners to the target and passes
// the vertex colour and the texture coordinate on; programs only choose the
// fragment stage.
//
// Registered by name in the ProgramCache:
//   "Default"      texture colour x vertex colour
//   "AlphaMask"    the alpha mask (below); also built from the stage names
//                  "AlphaMask_vert" + "AlphaMask_frag"
//   alpha mask: output = vertex colour x (rgb of the "mask_texture" sample,
//                alpha of the "mask_texture" sample x red of the own-texture
//                sample), both sampled at the same texture coordinate. Its
//                output is straight alpha (see OutputAlpha), so where the
//                own texture's red is 0 nothing is drawn.
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/base/geometry.h"
#include "engine/base/ref.h"
#include "engine/base/ref_ptr.h"
#include "engine/textures/texture2d.h"

namespace engine {

class ProgramState;

// A colour with float channels 0..1.
struct Color4F {
    float r = 0, g = 0, b = 0, a = 0;
    constexpr bool operator==(const Color4F&) const = default;
    constexpr Color4F operator*(const Color4F& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    static Color4F fromBytes(const Color4B& c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }
};

// Nearest-texel sampling of a texture with normalised coordinates: (0, 0) is
// the first texel of row 0, (1, 1) the far corner of the last row. Samples
// come back as stored (premultiplied). Outside the texture, or with no
// texture, transparent black.
class TextureSampler {
public:
    TextureSampler() = default;
    explicit TextureSampler(const Texture2D* texture);
    bool hasTexture() const { return pixels_ != nullptr; }
    Color4F sample(Vec2 uv) const {
        if (!pixels_) return {};
        // Range-checked before the conversion: a program may ask for any
        // point, even not a number, and a float out of int's range does not
        // convert.
        const float x = std::floor(uv.x * width_), y = std::floor(uv.y * height_);
        if (!(x >= 0 && y >= 0 && x < width_ && y < height_)) return {};
        return texel(static_cast<int>(x), static_cast<int>(y));
    }
    // The stored pixels (rows of width() texels), for loops that sample
    // many points at once; null without a texture.
    const uint8_t* data() const { return pixels_; }
    int width() const { return width_; }
    int height() const { return height_; }
    Color4F texel(int x, int y) const {
        if (!pixels_ || x < 0 || y < 0 || x >= width_ || y >= height_) return {};
        const uint8_t* p = pixels_ + (static_cast<size_t>(y) * width_ + x) * 4;
        constexpr float k = 1.0f / 255.0f;
        return {p[0] * k, p[1] * k, p[2] * k, p[3] * k};
    }

private:
    const uint8_t* pixels_ = nullptr;
    int width_ = 0, height_ = 0;
};

struct FragmentInput {
    Vec2 texCoord;           // normalised, in the node's own texture
    Color4F color;           // vertex colour: straight colour, alpha = opacity
    TextureSampler texture;  // the node's own texture
    const std::vector<TextureSampler>* textureUniforms = nullptr;  // by slot
    const std::vector<float>* floatUniforms = nullptr;             // by slot

    // A texture uniform by slot (the order the program declared them);
    // an unset or unknown slot samples transparent black.
    Color4F sample(int slot, Vec2 uv) const {
        if (!textureUniforms || slot < 0 || static_cast<size_t>(slot) >= textureUniforms->size()) return {};
        return (*textureUniforms)[slot].sample(uv);
    }
    Color4F sample(Vec2 uv) const { return texture.sample(uv); }
    // A float uniform by slot; 0 when unset or unknown.
    float value(int slot) const;
};

// A block of a row's fragments, for a program's row function: texture
// coordinates in, colours out, channel by channel so that the loops over it
// can use the vector units. All kSize entries are computed (those past
// `count` are padding the renderer drops), which keeps every loop's length
// fixed.
struct FragmentBlock {
    static constexpr int kSize = 64;
    int count = 0;
    float u[kSize], v[kSize];                      // texCoord of each fragment
    float r[kSize], g[kSize], b[kSize], a[kSize];  // the fragment's colour
};

// How the renderer reads a fragment's output before blending it with
// dst = src + dst x (1 - src alpha).
enum class OutputAlpha {
    Premultiplied,  // rgb already carries the alpha (the default program)
    Straight,       // rgb is multiplied by alpha first
};

class Program : public Ref {
public:
    using FragmentFunction = std::function<Color4F(const FragmentInput&)>;
    // Colours a block at a time: entry i as the fragment function gives it
    // for an input with texCoord (u[i], v[i]) and `in`'s other fields, to
    // the last bit.
    using RowFunction = std::function<void(const FragmentInput& in, FragmentBlock& block)>;

    // Autoreleased; null without a function. The uniform names fix the
    // slots FragmentInput::sample / value use.
    static Program* create(FragmentFunction fragment, std::vector<std::string> textureUniforms = {},
                           std::vector<std::string> floatUniforms = {},
                           OutputAlpha output = OutputAlpha::Premultiplied);

    const FragmentFunction& getFragment() const { return fragment_; }
    // A program may also colour whole blocks (the renderer then uses it in
    // place of the fragment function); empty without one.
    void setRowFunction(RowFunction row) { row_ = std::move(row); }
    const RowFunction& getRowFunction() const { return row_; }
    const std::vector<std::string>& getTextureUniforms() const { return textureUniforms_; }
    const std::vector<std::string>& getFloatUniforms() const { return floatUniforms_; }
    OutputAlpha getOutputAlpha() const { return output_; }
    // The slot of a uniform name; -1 when the program has no such uniform.
    int textureSlot(const std::string& name) const;
    int floatSlot(const std::string& name) const;
    // The built-in default program: the renderer draws it on a fast path
    // without calling the function.
    bool isDefault() const { return default_; }

private:
    friend class ProgramCache;
    FragmentFunction fragment_;
    RowFunction row_;
    std::vector<std::string> textureUniforms_, floatUniforms_;
    OutputAlpha output_ = OutputAlpha::Premultiplied;
    bool default_ = false;
};

// Named programs and named stages. Main thread only.
class ProgramCache {
public:
    static constexpr const char* kDefault = "Default";
    static constexpr const char* kAlphaMask = "AlphaMask";
    static constexpr const char* kAlphaMaskVertex = "AlphaMask_vert";
    static constexpr const char* kAlphaMaskFragment = "AlphaMask_frag";
    static constexpr const char* kStandardVertex = "Standard_vert";

    static ProgramCache* getInstance();
    static void destroyInstance();

    // Null when no program has that name.
    Program* getProgram(const std::string& name) const;
    // Replaces a program of the same name; a null program removes the name.
    void addProgram(const std::string& name, Program* program);
    // A program from a vertex stage name and a fragment stage name. Every
    // vertex stage is the fixed one, so the vertex name only has to be known;
    // the fragment name selects the program registered under it. Null when
    // either name is unknown.
    Program* getProgram(const std::string& vertexStage, const std::string& fragmentStage) const;
    void addVertexStage(const std::string& name);
    void addFragmentStage(const std::string& name, Program* program);

    Program* getDefaultProgram() const { return getProgram(kDefault); }

private:
    ProgramCache();
    std::map<std::string, RefPtr<Program>> programs_;
    std::map<std::string, RefPtr<Program>> fragments_;
    std::vector<std::string> vertices_;
};

// One set of uniform values for a program.
class ProgramState : public Ref {
public:
    // Autoreleased; null without a program.
    static ProgramState* create(Program* program);
    ProgramState* clone() const;  // autoreleased

    Program* getProgram() const { return program_.get(); }

    // False (nothing stored) when the program has no uniform of that name.
    // A null texture clears the uniform.
    bool setTexture(const std::string& uniform, Texture2D* texture);
    bool setFloat(const std::string& uniform, float value);
    Texture2D* getTexture(const std::string& uniform) const;
    float getFloat(const std::string& uniform) const;

    // By slot, for the renderer.
    const std::vector<RefPtr<Texture2D>>& getTextures() const { return textures_; }
    const std::vector<float>& getFloats() const { return floats_; }

private:
    RefPtr<Program> program_;
    std::vector<RefPtr<Texture2D>> textures_;
    std::vector<float> floats_;
};

// Shared program states. A state taken from here is shared by everyone who
// takes it for the same key: a uniform one of them sets shows on all.
class ProgramStateCache {
public:
    static ProgramStateCache* getInstance();
    static void destroyInstance();

    // The state kept for this program, made on first use; null without a
    // program.
    ProgramState* getOrCreateProgramState(Program* program);
    // The state kept under a name; made for `program` on first use. Null
    // when the name is new and there is no program.
    ProgramState* getOrCreateProgramState(const std::string& name, Program* program);
    ProgramState* getProgramState(const std::string& name) const;
    void removeProgramState(const std::string& name);
    void removeAll();
    size_t getCount() const { return byName_.size() + byProgram_.size(); }

private:
    ProgramStateCache() = default;
    std::map<std::string, RefPtr<ProgramState>> byName_;
    std::map<const Program*, std::pair<RefPtr<Program>, RefPtr<ProgramState>>> byProgram_;
};

}  // namespace engine
