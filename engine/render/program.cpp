/*
 * Builds programs and the sets of uniform values they are drawn with, and keeps both in two caches
 * created on first use. A uniform name is turned into a slot by its position in the program's name
 * list, and a state's value vectors are indexed by that same slot. Creation hands back
 * autoreleased objects, so whoever wants to keep one must hold a reference, as the caches do
 * through RefPtr. Lookups return plain pointers that pass no ownership on.
 */
#include "engine/render/program.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/render/fragment_rows.h"

namespace engine {

// --- sampling

TextureSampler::TextureSampler(const Texture2D* texture) {
    if (!texture || texture->getPixels().empty()) return;
    // Borrowed, with no reference taken on the texture: the texture must outlive the sampler and
    // its pixel storage must not move meanwhile.
    pixels_ = texture->getPixels().data();
    width_ = texture->getPixelsWide();
    height_ = texture->getPixelsHigh();
}

float FragmentInput::value(int slot) const {
    // The sign test comes before the cast, since -1 (an unknown name's slot) would turn into a
    // huge size_t.
    if (!floatUniforms || slot < 0 || static_cast<size_t>(slot) >= floatUniforms->size()) return 0;
    return (*floatUniforms)[slot];
}

// --- programs

Program* Program::create(FragmentFunction fragment, std::vector<std::string> textureUniforms,
                         std::vector<std::string> floatUniforms, OutputAlpha output) {
    if (!fragment) return nullptr;
    auto* program = new (std::nothrow) Program();
    if (!program) return nullptr;
    program->fragment_ = std::move(fragment);
    program->textureUniforms_ = std::move(textureUniforms);
    program->floatUniforms_ = std::move(floatUniforms);
    program->output_ = output;
    program->autorelease();
    return program;
}

// The first match wins: in {"a", "b"}, "b" gives 1 and "c" gives -1. A name listed twice leaves
// its later slot unreachable by name.
static int slotOf(const std::vector<std::string>& names, const std::string& name) {
    auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

int Program::textureSlot(const std::string& name) const { return slotOf(textureUniforms_, name); }
int Program::floatSlot(const std::string& name) const { return slotOf(floatUniforms_, name); }

// --- the cache of programs

namespace {
// The holder is a function-local static, so it exists before its first use whichever file asks
// first. After a reset, the next getInstance() builds a fresh cache with only the built-in
// entries.
std::unique_ptr<ProgramCache>& programCacheInstance() {
    static std::unique_ptr<ProgramCache> instance;
    return instance;
}
}  // namespace

ProgramCache* ProgramCache::getInstance() {
    auto& instance = programCacheInstance();
    if (!instance) instance.reset(new ProgramCache());
    return instance.get();
}

void ProgramCache::destroyInstance() { programCacheInstance().reset(); }

ProgramCache::ProgramCache() {
    Program* standard = Program::create([](const FragmentInput& in) {
        // White stands in for a missing texture, which leaves the plain vertex colour.
        Color4F t = in.texture.hasTexture() ? in.sample(in.texCoord) : Color4F{1, 1, 1, 1};
        const Color4F& c = in.color;
        // The texel is already premultiplied but the vertex colour is straight, so rgb takes c.a
        // as well. A texel (0.5, 0, 0, 0.5) under white at opacity 0.5 gives (0.25, 0, 0, 0.25).
        return Color4F{t.r * c.r * c.a, t.g * c.g * c.a, t.b * c.b * c.a, t.a * c.a};
    });
    // The flag belongs to this object, not to the name: another program registered as kDefault is
    // not treated as the built-in one.
    standard->default_ = true;
    addProgram(kDefault, standard);
    addVertexStage(kStandardVertex);

    // The picture of "mask_texture" shows where the node's own texture (the
    // rendered shape) has red, with its opacity scaled by that red.
    Program* mask = Program::create(fragment_rows::alphaMask, {"mask_texture"}, {}, OutputAlpha::Straight);
    // Used in place of alphaMask when present, so a change to either function must be made in
    // both.
    mask->setRowFunction(fragment_rows::alphaMaskBlock);
    addProgram(kAlphaMask, mask);
    addVertexStage(kAlphaMaskVertex);
    // The same object as under kAlphaMask, but in a separate map: replacing one entry later leaves
    // the other as it was.
    addFragmentStage(kAlphaMaskFragment, mask);
}

Program* ProgramCache::getProgram(const std::string& name) const {
    auto it = programs_.find(name);
    return it == programs_.end() ? nullptr : it->second.get();
}

void ProgramCache::addProgram(const std::string& name, Program* program) {
    if (program)
        programs_[name] = program;
    else
        programs_.erase(name);
}

Program* ProgramCache::getProgram(const std::string& vertexStage, const std::string& fragmentStage) const {
    if (std::find(vertices_.begin(), vertices_.end(), vertexStage) == vertices_.end()) return nullptr;
    auto it = fragments_.find(fragmentStage);
    return it == fragments_.end() ? nullptr : it->second.get();
}

void ProgramCache::addVertexStage(const std::string& name) {
    if (std::find(vertices_.begin(), vertices_.end(), name) == vertices_.end()) vertices_.push_back(name);
}

void ProgramCache::addFragmentStage(const std::string& name, Program* program) {
    if (program)
        fragments_[name] = program;
    else
        fragments_.erase(name);
}

// --- program states

ProgramState* ProgramState::create(Program* program) {
    if (!program) return nullptr;
    auto* state = new (std::nothrow) ProgramState();
    if (!state) return nullptr;
    state->program_ = program;
    // One entry per declared uniform, textures null and floats 0. The program's name lists are
    // fixed at creation, so a slot found by name is always in range here.
    state->textures_.resize(program->getTextureUniforms().size());
    state->floats_.assign(program->getFloatUniforms().size(), 0.0f);
    state->autorelease();
    return state;
}

// The copy shares the program and the textures themselves but has its own vectors, so setting a
// uniform on one does not show on the other.
ProgramState* ProgramState::clone() const {
    ProgramState* copy = create(program_.get());
    if (copy) {
        copy->textures_ = textures_;
        copy->floats_ = floats_;
    }
    return copy;
}

bool ProgramState::setTexture(const std::string& uniform, Texture2D* texture) {
    int slot = program_->textureSlot(uniform);
    if (slot < 0) return false;
    textures_[slot] = texture;
    return true;
}

bool ProgramState::setFloat(const std::string& uniform, float value) {
    int slot = program_->floatSlot(uniform);
    if (slot < 0) return false;
    floats_[slot] = value;
    return true;
}

Texture2D* ProgramState::getTexture(const std::string& uniform) const {
    int slot = program_->textureSlot(uniform);
    return slot < 0 ? nullptr : textures_[slot].get();
}

// An unknown name and a uniform never set both read as 0.
float ProgramState::getFloat(const std::string& uniform) const {
    int slot = program_->floatSlot(uniform);
    return slot < 0 ? 0.0f : floats_[slot];
}

// --- the cache of program states

namespace {
std::unique_ptr<ProgramStateCache>& stateCacheInstance() {
    static std::unique_ptr<ProgramStateCache> instance;
    return instance;
}
}  // namespace

ProgramStateCache* ProgramStateCache::getInstance() {
    auto& instance = stateCacheInstance();
    if (!instance) instance.reset(new ProgramStateCache());
    return instance.get();
}

void ProgramStateCache::destroyInstance() { stateCacheInstance().reset(); }

ProgramState* ProgramStateCache::getOrCreateProgramState(Program* program) {
    if (!program) return nullptr;
    auto it = byProgram_.find(program);
    if (it != byProgram_.end()) return it->second.second.get();
    ProgramState* state = ProgramState::create(program);
    // The entry holds a reference to the program as well, so the address used as key cannot be
    // reused by another program while the entry stands.
    if (state) byProgram_[program] = {RefPtr<Program>(program), RefPtr<ProgramState>(state)};
    return state;
}

ProgramState* ProgramStateCache::getOrCreateProgramState(const std::string& name, Program* program) {
    // A known name wins and `program` is then ignored, even if the kept state was made for a
    // different one.
    if (ProgramState* state = getProgramState(name)) return state;
    ProgramState* state = ProgramState::create(program);
    if (state) byName_[name] = state;
    return state;
}

ProgramState* ProgramStateCache::getProgramState(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

// Drops only the cache's reference; a state still held elsewhere lives on, while the next request
// under this name makes a new one.
void ProgramStateCache::removeProgramState(const std::string& name) { byName_.erase(name); }

void ProgramStateCache::removeAll() {
    byName_.clear();
    byProgram_.clear();
}

}  // namespace engine
