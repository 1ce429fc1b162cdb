#pragma once
// The how-to screen of the parents' area: a picture menu of eight topics on
// the parents' frame, with a full-window picture in place of the white. A
// topic tile shows that topic's page over the tiles; the back button returns
// from a page to the topics, and from the topics to the parents' menu.
// Main thread only.
#include "engine/ui/widget.h"
#include "screens/parents/how_to_content.h"
#include "screens/parents/parents_frame.h"

class HowToLayer : public ParentsFrame {
public:
    static constexpr const char* kTitleFrame = "header_05.png";
    static constexpr const char* kBackdropPicture = "how_to/how-to_menu.jpg";
    // The last cell of the grid holds topic 9; there is no topic 8.
    static constexpr int kLastCellItem = 9;
    static constexpr const char* kLastCellPicture = "how_to/icon_asobikata.png";
    static constexpr const char* kLastCellPressedPicture = "how_to/icon_asobikata_on.png";
    // The page viewer lies above the tiles and the backdrop, below the
    // header, the title and the frame buttons.
    static constexpr int kContentZ = 100;
    static constexpr int kFrameZ = 1000;

    // Autoreleased; null when the layer cannot be set up.
    static HowToLayer* create();
    bool init() override;
    const char* kindName() const override { return "HowToLayer"; }

    // The topic tiles' handler: on release, shows the tile's page unless a
    // page is shown already.
    void onItemBtn(engine::Ref* sender, engine::Widget::TouchEventType type);
    // Back: the close sound at the release; with a page shown, the press
    // feedback and then the page goes; else the screen slides out at once.
    void onBackButton(engine::Ref* sender, engine::Widget::TouchEventType type) override;
    // The close sound, and the screen slides out.
    void removeHowToLayer();

    HowToContent* getHowToContent() const { return howToContent; }
    // The item (tile tag and page number) of grid column 0-3, row 0-1.
    static int itemAt(int column, int row);

private:
    // A child of the screen, which keeps it.
    HowToContent* howToContent = nullptr;
};
