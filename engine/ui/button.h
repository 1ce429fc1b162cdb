#pragma once
// A push button: a normal picture, and optionally a pressed and a disabled
// one, from files or sprite frames, replaceable at any time. Its content
// size is the normal picture's size and its anchor its centre.
//
// The look: disabled shows the disabled picture (the normal one when there
// is none); pressed shows the pressed picture, or, without one, the normal
// picture enlarged by kPressedZoom. The zoom is applied to the picture only,
// so actions that scale the button itself are not disturbed.
#include <string>

#include "engine/ui/ui_picture.h"
#include "engine/ui/widget.h"

namespace engine {

class Button : public Widget {
public:
    static constexpr float kPressedZoom = 1.1f;

    // Autoreleased. A picture that does not load is left out (the button then
    // has no picture of that kind; without a normal one its size is zero).
    static Button* create();
    static Button* create(const std::string& normal, const std::string& pressed = "",
                          const std::string& disabled = "", TextureResType type = TextureResType::LOCAL);

    bool init() override;
    virtual bool init(const std::string& normal, const std::string& pressed = "", const std::string& disabled = "",
                      TextureResType type = TextureResType::LOCAL);
    const char* kindName() const override { return "Button"; }
    std::string describeExtra() const override;

    // Each answers whether the picture loaded; an empty name removes it.
    void loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                      TextureResType type = TextureResType::LOCAL);
    bool loadTextureNormal(const std::string& name, TextureResType type = TextureResType::LOCAL);
    bool loadTexturePressed(const std::string& name, TextureResType type = TextureResType::LOCAL);
    bool loadTextureDisabled(const std::string& name, TextureResType type = TextureResType::LOCAL);

    // The pictures ("" when there is none) and the one shown now.
    const std::string& getNormalFile() const { return normal_.getName(); }
    const std::string& getPressedFile() const { return pressed_.getName(); }
    const std::string& getDisabledFile() const { return disabled_.getName(); }
    Sprite* getNormalPicture() const { return normal_.get(); }
    Sprite* getPressedPicture() const { return pressed_.get(); }
    Sprite* getDisabledPicture() const { return disabled_.get(); }
    Sprite* getShownPicture() const;

    void draw(Renderer& renderer, const AffineTransform& transform) override;

protected:
    void onPressStateChanged() override;

private:
    void layoutPictures();
    const UiPicture* shown() const;

    UiPicture normal_, pressed_, disabled_;
};

}  // namespace engine
