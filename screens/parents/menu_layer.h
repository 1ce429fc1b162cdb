#pragma once
// The parents' menu, the root of the parents' area: tiles that open the
// parents' screens, an info tab that opens the parents' announcement slides,
// the close button that leaves the parents' area, the review prompt, and the
// parents' slides shown by themselves once per launch. Every screen it opens
// is its child and leaves with it. Main thread only.
#include <functional>

#include "engine/base/generic_value.h"
#include "engine/events/event_keyboard.h"
#include "engine/ui/button.h"
#include "engine/ui/widget.h"
#include "screens/parents/parents_frame.h"

class MenuLayer : public ParentsFrame {
public:
    // Tiles by tag (tag = 4 x row + column + 1; none at row 1, column 1).
    enum TileTag : int {
        kTileNews = 1,
        kTileRecommendedApps = 2,
        kTileVideos = 3,
        kTileDisabled = 4,
        kTileHowTo = 5,
        kTileManagement = 7,
        kTileInquiries = 8,
    };
    // Every screen a tile opens carries this tag; the back key leaves the
    // menu alone while one is there.
    static constexpr int kSubScreenTag = 2671;
    static constexpr int kSlidesTag = 4872;
    static constexpr int kSlidesZ = 5000;
    static constexpr int kInfoTabZ = 1099;
    // Sub-screens: above the whole menu, or above the slides only.
    static constexpr int kSubScreenZ = 200000;
    static constexpr int kLowSubScreenZ = 6000;

    static constexpr const char* kReviewKey = "dataReview";
    static constexpr int kReviewAsked = 4;        // the stored value that shows the prompt
    static constexpr int kReviewWritten = 100;    // the user chose to write a review
    static constexpr int kReviewLater = 0;        // the user chose later
    static constexpr const char* kParentsSlidesShownKey = "dataShowAnnounceForParent";
    static constexpr const char* kOfflineMessage = "オフライン時は利用できません。";

    // Initialised and autoreleased; null when it cannot be built.
    static MenuLayer* create();

    const char* kindName() const override { return "MenuLayer"; }
    bool init() override;

    void onButton(engine::Ref* sender, engine::Widget::TouchEventType type);
    void onInfo(engine::Ref* sender, engine::Widget::TouchEventType type);
    // The slides' answer: nothing to do for any result (they close themselves).
    void closeAnnoucement(engine::ValueDict result);
    // Plays the close sound and slides the menu out (once).
    void removeMenu();
    void alertShowReview();

    engine::Button* getInfoTab() const { return infoTab; }

    // The info tab's place: its lower left corner, its top 15 points above
    // the window, for a tab of this height.
    static engine::Vec2 infoTabPosition(bool tablet, const engine::Size& win, float tabHeight);

    // Tests only: gives the screen of a tile (by tag) in place of the
    // screens' factories; an empty one leaves the factories in place.
    using TileScreenMaker = std::function<engine::Node*(int tag)>;
    static TileScreenMaker& testTileScreens();

protected:
    void onClosePressed() override;
    void closeAction() override;
    engine::Node* findMenu() override { return this; }
    void onBackKey() override;

private:
    void addTiles();
    void addInfoTab();
    void showSlides();
    void openTile(int tag);

    engine::Button* infoTab = nullptr;
};

// The review prompt's answer (the host hands back the pressed button).
void onReviewAlertClosed(int button);
