#pragma once
// The looping row of book thumbnails inside a book shelf: one row on phones,
// two on tablets. It lays out the books the parents have not hidden, puts a
// placeholder where there is nothing to show, dims every book whose video is
// not stored yet, repeats the books so that the ring can run, finds the
// thumbnail under a tap and tells whether every thumbnail has settled.
// The carousel is the scroll view itself; its owner listens to it and calls
// checkSpritePosition from its did-scroll handler. Main thread only.
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/ui/scroll_view.h"
#include "net/json.h"
#include "widgets/looping_carousel.h"

class TPImageSprite;

class BookShelfScrollLayer : public engine::ScrollView {
public:
    // The pitch between columns: tablet, phone.
    static constexpr float kSpacing[] = {390, 240};
    // Opacity of a book whose video is not stored (or that has none).
    static constexpr uint8_t kNotStoredOpacity = 153;
    static constexpr int kThumbnailZ = 300;
    // The tag of a placeholder thumbnail; books carry their index among the shown books.
    static constexpr int kPlaceholderTag = -1;

    // Autoreleased; null when it cannot be set up.
    static BookShelfScrollLayer* createShelfScrollLayer(JsonArray books);
    const char* kindName() const override { return "BookShelfScrollLayer"; }

    virtual bool initShelfScrollLayer(JsonArray books);
    // Lays the books out anew (the shown ones, repeated for the ring).
    void setBookContents(JsonArray books);
    // Dims the thumbnail unless the book's video is stored; whether the book
    // has a video at all.
    bool checkIsDownload(JsonObject book, TPImageSprite* thumbnail);
    // The thumbnail under a point of the owner's space (the shelf layer), or null.
    TPImageSprite* onTouch(const engine::Vec2& point) const;
    // The ring step for the current content offset, measured from the
    // owner's last offset. Thumbnails off the window are not drawn; the
    // shown run changes at its ends only, so a step costs the same on a
    // shelf of 10 books and of 1,000.
    void checkSpritePosition(float lastOffsetX);
    // Whether every thumbnail picture has settled (placeholders at once).
    bool isAllThumbnailDownloaded() const;

    // The thumbnails in layout order, each held by the copy.
    virtual std::vector<engine::RefPtr<TPImageSprite>> getBooks() const;
    // Replaces the thumbnails (without laying them out).
    virtual void setBooks(const std::vector<engine::RefPtr<TPImageSprite>>& books);
    // The same thumbnails as plain pointers, alive while the carousel holds
    // them: what the progress-bar helpers take.
    const std::vector<TPImageSprite*>& thumbnails() const { return plainItems; }

    // Whether the row loops (false: laid out once, scrolling off).
    bool isLooping() const { return looping; }
    const LoopingCarousel& carousel() const { return ring; }
    engine::Node* getContainerLayer() const { return container.get(); }

    // The view's height share of the window: tablet, phone.
    static constexpr float kViewHeightShare[] = {2.0f / 3, 0.5f};
    // Row heights in the container: tablet even entries, tablet odd entries, phone.
    static constexpr float kTabletUpperY = 760, kTabletLowerY = 320, kPhoneY = 182;

private:
    void keepItems(const std::vector<engine::RefPtr<TPImageSprite>>& books);

    // --- the run of columns on the window, in ring order: group starts
    int nextGroup(int first) const;
    int previousGroup(int first) const;
    int lastGroup() const;  // the start of the group at the ring's right end
    bool isOnWindow(int first) const;
    void showGroup(int first, bool on);
    // Shows exactly the columns on the window (every thumbnail once).
    void resetShownRun();
    // Moves the run's ends after the offset changed; `moved` is the group the
    // ring just carried from one end to the other, or -1.
    void updateShownRun(int moved);

    int shownFirst = -1, shownLast = -1;

    engine::RefPtr<engine::Node> container;
    std::vector<engine::RefPtr<TPImageSprite>> items;
    std::vector<TPImageSprite*> plainItems;
    LoopingCarousel ring;
    bool looping = false;
};
