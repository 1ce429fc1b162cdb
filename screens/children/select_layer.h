#pragma once
// The kids' screen: five tab buttons, each with its animated character, and
// the page of the selected tab. Tabs 1 to 4 show a looping row of series
// doors of one category; tab 5 shows the favourites shelf. A door that opens
// replaces its door page by the shelf of its series. The layer is the middle
// link of the scroll-callback chain from the carousels to the main scene.
//
// Answers that come back after the view changed (a tab change, or the same
// tab chosen again) no longer apply: every change of view starts a new view
// generation, and the favourites answer shows its shelf only in the
// generation that asked for it. Main thread only.
#include <functional>
#include <map>

#include "engine/base/ref_ptr.h"
#include "engine/scene/layer.h"
#include "engine/ui/button.h"
#include "net/request_delegate.h"
#include "screens/children/book_shelf_layer.h"
#include "screens/children/corporate_layer.h"
#include "screens/children/screen_factories.h"

class SelectLayer : public engine::LayerColor, public RequestDelegate {
public:
    static constexpr int kTabCount = 5;
    static constexpr int kFavouritesTab = 5;
    // Child tag of a tab's character.
    static constexpr int kCharacterTag = 36341;
    static constexpr int kTabZ = 101;            // the selected tab, and every tab at first
    static constexpr int kUnselectedTabZ = 99;
    static constexpr int kDoorPageZ = 90;
    static constexpr int kShelfZ = 80;
    static constexpr const char* kFavouritesTag = "favoriteList";
    static constexpr const char* kFirstTabName = "SongButton";
    // Shown while a shelf still loads its thumbnails and a tab change is refused.
    static constexpr const char* kWaitMessage = "画像のDLが完了するまで少々お待ち下さい。";

    // Initialised and autoreleased; null when it cannot be set up.
    static SelectLayer* create(const std::function<void()>& unused, const ScrollCallback& onScroll);
    // A page that is not shown, and a shelf not yet revealed, wait here.
    static engine::Vec2 parkingPosition() { return engine::Vec2(10000, 10000); }

    SelectLayer() = default;
    ~SelectLayer() override;
    const char* kindName() const override { return "SelectLayer"; }

    // The parameterless callback is kept and never called.
    virtual bool initSelectLayer(const std::function<void()>& unused, const ScrollCallback& onScroll);
    void setLayout();
    void onButton(engine::Ref* sender, engine::Widget::TouchEventType type);
    // Shows a tab's page; false when the open shelf refuses to close.
    bool changeLayer(int tab);
    // From the door pages: (series, true) when its books are ready and its door
    // starts opening, (series, false) at the door's half-way point; -1 stands
    // for the favourites.
    void onSelectSeries(int seriesId, bool prepared);
    void childDidScroll(float delta, SCROLL_CALLBACK_TYPE type);
    // Forgets where the selected tab's last touch began and ended.
    void moveToFirstView();

    void requestDidFinished(BaseRequest* request, void* data) override;
    void requestDidFailed(BaseRequest* request, void* message) override;

    // For tests and the main scene.
    engine::Button* getSelectedTab() const { return selectedTab; }
    engine::Button* getTab(int tab) const;
    CorporateLayer* getDoorPage(int tab) const;
    CorporateLayer* getCurrentDoorPage() const { return currentDoorPage; }
    BookShelfLayer* getBookShelf() const { return bookShelf.get(); }
    unsigned getViewGeneration() const { return viewGeneration; }

private:
    void parkDoorPage();
    // Puts a new shelf in place of the one there was (removed first).
    BookShelfLayer* replaceShelf(int seriesId);
    void removeShelf();

    engine::Button* selectedTab = nullptr;  // a child
    engine::RefPtr<CorporateLayer> doorPages[4];
    CorporateLayer* currentDoorPage = nullptr;  // one of doorPages
    engine::RefPtr<BookShelfLayer> bookShelf;
    ScrollCallback scrollCallback;
    std::function<void()> unusedCallback;
    unsigned viewGeneration = 0;
    // Favourites requests in flight and the generation that sent each.
    std::map<const BaseRequest*, unsigned> favouritesAsked;
};
