#pragma once
// Pictures that widgets show in turn (normal, pressed, disabled...). They are
// sprites owned by the widget but kept out of its children, so that a
// widget's children are only what its user added.
#include <string>

#include "engine/base/geometry.h"
#include "engine/base/ref_ptr.h"
#include "engine/scene/sprite.h"

namespace engine {

class Node;
class Renderer;

// Where a widget's picture comes from: a file (through the texture cache) or
// a frame of the sprite-frame cache.
enum class TextureResType { LOCAL, PLIST };

class UiPicture {
public:
    // An empty name clears the picture. False, and no picture, when the file
    // or frame is not there.
    bool load(const std::string& name, TextureResType type);
    void clear();

    Sprite* get() const { return sprite_.get(); }
    explicit operator bool() const { return static_cast<bool>(sprite_); }
    // The name it was loaded from ("" when there is none).
    const std::string& getName() const { return name_; }
    // "none" when there is no picture.
    std::string describe() const;
    Size getSize() const { return sprite_ ? sprite_->getContentSize() : Size(); }

    // Centres the picture in a box of the owner's content.
    void centreIn(const Size& box, float scale = 1.0f);

    // Draws the picture under the owner's world transform, with the owner's
    // colour and displayed opacity applied over the picture's own.
    void draw(Renderer& renderer, const AffineTransform& ownerWorld, const Node& owner) const;

private:
    RefPtr<Sprite> sprite_;
    std::string name_;
};

}  // namespace engine
