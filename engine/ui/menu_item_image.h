#pragma once
// A menu item showing pictures: the normal one, the selected one while it is
// held (the normal one when there is none) and the disabled one while it is
// disabled (likewise). Its content size is the normal picture's size.
#include <string>

#include "engine/ui/menu_item.h"
#include "engine/ui/ui_picture.h"

namespace engine {

class MenuItemImage : public MenuItem {
public:
    // Autoreleased. A picture file that does not load is left out.
    static MenuItemImage* create(const std::string& normal, const std::string& selected,
                                 MenuCallback callback = nullptr);
    static MenuItemImage* create(const std::string& normal, const std::string& selected,
                                 const std::string& disabled, MenuCallback callback = nullptr);

    virtual bool initWithImages(const std::string& normal, const std::string& selected,
                                const std::string& disabled, MenuCallback callback);
    const char* kindName() const override { return "MenuItemImage"; }
    std::string describeExtra() const override;

    // Each answers whether the picture loaded; an empty name removes it.
    bool setNormalImage(const std::string& name, TextureResType type = TextureResType::LOCAL);
    bool setSelectedImage(const std::string& name, TextureResType type = TextureResType::LOCAL);
    bool setDisabledImage(const std::string& name, TextureResType type = TextureResType::LOCAL);
    Sprite* getNormalImage() const { return normal_.get(); }
    Sprite* getSelectedImage() const { return selected_.get(); }
    Sprite* getDisabledImage() const { return disabled_.get(); }
    Sprite* getShownImage() const { return shown()->get(); }

    void draw(Renderer& renderer, const AffineTransform& transform) override;

private:
    const UiPicture* shown() const;
    void layout();

    UiPicture normal_, selected_, disabled_;
};

}  // namespace engine
