// The door page of a kids' tab: its doors laid out from the catalogue, the
// row looping both ways, a door opening online and offline (with the
// offline count), a failed series request, and a series answer that comes
// after the page left the view.
#include <gmock/gmock.h>

#include <algorithm>

#include "widgets/cover_layer.h"
#include "widgets/mask_sprite.h"
#include "tests/screens/kids_screen_fixture.h"

namespace kids_screen_test {
namespace {

// Drives the door page through a whole kids' screen: a test caches a catalogue, opens the screen
// and then works by taps, drags and scripted answers, as a user and a server would. A tap on a
// door makes it the page's pending door while its series request is out. The answer creates the
// book shelf and starts the door's animation, and part-way through that the page and the shelf
// change places. Offline, the same opening starts without a request. The window must be chosen
// before the catalogue is cached, because the stored door pictures are sized for the device.
struct RowCase {
    const char* name;
    bool tablet;
    int series;  // in the songs category
    int doors;
};
// The series are repeated as whole sets until the doors outnumber the slots; reaching the slot
// count is not enough. Three series on the tablet therefore give 12 doors, since 9 only equals its
// 9 slots, while one series on the phone gives 6.
const RowCase kRows[] = {
    // Slot count 5 on the phone (400 x 5 = 2000 >= 1136 + 800), 9 on the
    // tablet (840 x 9 / 2 = 3780 >= 2048 + 1680).
    {"phone, three series", false, 3, 6},
    {"phone, one series", false, 1, 6},
    {"phone, four series", false, 4, 8},
    {"tablet, three series", true, 3, 12},
    {"no series", false, 0, 0},
};

class CorporateLayerTest : public KidsScreenTest {
protected:
    // The kids' screen with tab 1's doors (songs, category 2).
    CorporateLayer* openDoors(int series = 3) {
        // Category c gets the ids c * 100 + 1 on, so three series here are 201, 202 and 203.
        // Category 1 is filled too, so doors taken from the wrong category would show by their
        // tags.
        cacheCatalogue({{2, series}, {1, 2}});
        SelectLayer* layer = openKidsScreen();
        return layer ? layer->getCurrentDoorPage() : nullptr;
    }
    // Doors sorted by where they stand in the container.
    static std::vector<DoorButton*> byX(CorporateLayer* page) {
        // Index order matches the order on the screen only until the ring first moves a door to
        // the other end, so neighbours have to be found by position.
        std::vector<DoorButton*> doors;
        for (int i = 0; i < page->getDoorCount(); ++i) doors.push_back(page->getDoor(i));
        std::sort(doors.begin(), doors.end(),
                  [](DoorButton* a, DoorButton* b) { return a->getPositionX() < b->getPositionX(); });
        return doors;
    }
    engine::Node* cover() const { return mainLayer->getChildByTag(DoorButton::kCoverTag); }
    // A count that was never stored reads as 0, so a test that expects a reset must store another
    // value first.
    int offlineCount() { return DataManager::getInstance()->getIntData("dataOfflineCount", 0); }
};

TEST_F(CorporateLayerTest, DoorsRepeatTheSeriesInOrderUntilTheyPassTheSlotCount) {
    for (const RowCase& c : kRows) {
        SCOPED_TRACE(c.name);
        // Must come before openDoors, which writes door pictures in the size of the current
        // device.
        useWindow(c.tablet);
        CorporateLayer* page = openDoors(c.series);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->getDoorCount(), c.doors);
        const LoopingCarousel& ring = page->getCarousel();
        EXPECT_EQ(page->getScrollView()->getContentOffset().x, -500000);
        EXPECT_EQ(page->getScrollView()->getDirection(), engine::ScrollView::Direction::HORIZONTAL);
        // Without doors the page hears nothing of its row.
        EXPECT_EQ(page->getScrollView()->getDelegate() != nullptr, c.doors > 0);
        const float pitch = c.tablet ? 840 : 400;
        for (int j = 0; j < c.doors; ++j) {
            DoorButton* door = page->getDoor(j);
            // Tags run 201, 202, 203, 201 and so on for three series. With no series the loop body
            // is not entered, so the modulo never divides by zero.
            EXPECT_EQ(door->getTag(), 201 + j % c.series) << j;
            // With the content offset of -500000 the first door stands at view x -20 on the phone
            // (200 - 220) and at 420 on the tablet.
            EXPECT_FLOAT_EQ(door->getPositionX(), 500000 + pitch * j + pitch / 2 + (c.tablet ? 0 : -220)) << j;
            EXPECT_EQ(door->getPositionY(), c.tablet ? 75 : 0) << j;
        }
        if (c.doors > 0) {
            EXPECT_EQ(ring.getLeftIndex(), 0);
            EXPECT_EQ(ring.getRightIndex(), c.doors - 1);
        }
        // The page itself: the texture's height, the window's width, placed by its bottom centre.
        EXPECT_EQ(page->getContentSize(), engine::Size(window.width, c.tablet ? 1000 : 420));
        EXPECT_EQ(page->getAnchorPoint(), Vec2(0.5f, 0));
        // openKidsScreen adds a new "MainLayer" for every case, so the old screen and its layer
        // have to leave the scene first.
        kids->removeFromParent();
        mainLayer->removeFromParent();
        TestDriver::stepFrames();
    }
}

TEST_F(CorporateLayerTest, TheRowLoopsBothWaysWithoutGapsOrOverlaps) {
    CorporateLayer* page = openDoors(3);
    ASSERT_NE(page, nullptr);
    engine::ScrollView* view = page->getScrollView();
    const float y = 47 + 200;
    // Door positions are in the container's coordinates; adding the content offset turns them into
    // window x. The outermost doors must stand on or beyond the window's edges, or a gap could
    // show there.
    auto checkRow = [&](const char* when) {
        SCOPED_TRACE(when);
        const std::vector<DoorButton*> doors = byX(page);
        for (size_t i = 1; i < doors.size(); ++i)
            EXPECT_FLOAT_EQ(doors[i]->getPositionX() - doors[i - 1]->getPositionX(), 400);
        // Doors cover the window from edge to edge.
        const float offset = view->getContentOffset().x;
        EXPECT_LE(doors.front()->getPositionX() + offset, 0);
        EXPECT_GE(doors.back()->getPositionX() + offset, window.width);
    };
    // Each drag moves less than one pitch per frame, so one door moves at a time.
    for (int round = 0; round < 6; ++round) {
        TestDriver::drag(Vec2(1000, y), Vec2(200, y), 4);
        // Ends any coasting after the release, so that the distance covered comes from the drags.
        view->stopScrolling();
        TestDriver::stepFrames();
    }
    checkRow("after dragging left");
    // Six drags of 800 points make 4800, two full turns of the ring of six doors (6 x 400 = 2400).
    // The bound leaves 800 points of slack for travel the row does not follow.
    EXPECT_LT(view->getContentOffset().x, -500000 - 4000);
    for (int round = 0; round < 12; ++round) {
        TestDriver::drag(Vec2(200, y), Vec2(1000, y), 4);
        view->stopScrolling();
        TestDriver::stepFrames();
    }
    checkRow("after dragging right");
    // Twelve drags back make 9600, which takes the row from about -4800 to about +4800 around its
    // starting offset, so it loops past the start in the other direction too.
    EXPECT_GT(view->getContentOffset().x, -500000 + 4000);
}

TEST_F(CorporateLayerTest, ADoorOpensOnlineWhenItsSeriesArrives) {
    CorporateLayer* page = openDoors(3);
    ASSERT_NE(page, nullptr);
    // Any value but 0 will do: it shows that the online tap resets the count, and not just that
    // nothing was stored.
    DataManager::getInstance()->setIntData("dataOfflineCount", 7);
    DoorButton* door = middleDoor(page);
    const int id = door->getTag();
    tapDoor(door);
    // The closing "&" ends the number, so that a longer id beginning with the same digits cannot
    // match.
    ASSERT_TRUE(waitForRequest("/series/books?series_id=" + std::to_string(id) + "&"));
    EXPECT_EQ(offlineCount(), 0);
    EXPECT_EQ(page->getPendingDoor(), door);
    EXPECT_EQ(impressions(1).back(), 110000 + id);

    // A second door, while the first one's request is out: nothing.
    const std::vector<DoorButton*> row = byX(page);
    const auto at = std::find(row.begin(), row.end(), door);
    ASSERT_TRUE(at != row.end() && at + 1 != row.end());
    DoorButton* other = *(at + 1);
    // The neighbour has to be inside the window, otherwise the tap would miss it and the unchanged
    // request count would prove nothing.
    ASSERT_LT(TestDriver::centreOf(other).x, window.width);
    tapDoor(other);
    EXPECT_EQ(requestsTo("/series/books"), 1u);

    answer("/series/books", ScriptedTransport::Answer::ok(booksAnswer(id)));
    EXPECT_EQ(page->getPendingDoor(), nullptr);
    BookShelfLayer* shelf = kids->getBookShelf();
    ASSERT_NE(shelf, nullptr);
    EXPECT_EQ(shelf->getSeriesId(), id);
    EXPECT_EQ(shelf->getPosition(), SelectLayer::parkingPosition());  // waits for the door
    EXPECT_TRUE(door->getAnimationFlag());
    EXPECT_NE(cover(), nullptr);
    EXPECT_EQ(page->getScrollView()->getDirection(), engine::ScrollView::Direction::NONE);

    // Half-way: the page goes, the shelf comes, the row scrolls again.
    for (int frame = 0; frame < 40 && shelf->getPosition() != Vec2(0, 0); ++frame) TestDriver::stepFrames();
    EXPECT_EQ(shelf->getPosition(), Vec2(0, 0));
    EXPECT_EQ(page->getPosition(), SelectLayer::parkingPosition());
    EXPECT_FALSE(page->isVisible());
    EXPECT_EQ(cover(), nullptr);
    EXPECT_EQ(page->getScrollView()->getDirection(), engine::ScrollView::Direction::HORIZONTAL);
    // finishOpening gives up quietly after 120 frames, so the flag is checked again afterwards.
    finishOpening(page);
    EXPECT_FALSE(door->getAnimationFlag());

    // Back to the doors: the same door opens again.
    tapOn(kids->getTab(1));
    EXPECT_EQ(kids->getBookShelf(), nullptr);
    tapDoor(door);
    // The second opening sends its own request; the first answer is not reused.
    EXPECT_EQ(requestsTo("/series/books"), 2u);
}

TEST_F(CorporateLayerTest, OfflineDoorsOpenAtOnceAndAreCountedUntilTheNextOnlineTap) {
    CorporateLayer* page = openDoors(3);
    ASSERT_NE(page, nullptr);
    DownloadManager::getInstance()->setOffline();
    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        DoorButton* door = middleDoor(page);
        tapDoor(door);
        // No answer is scripted here: the count and the shelf must be in place as soon as the tap
        // returns.
        EXPECT_EQ(offlineCount(), opening);
        ASSERT_NE(kids->getBookShelf(), nullptr);
        EXPECT_EQ(kids->getBookShelf()->getSeriesId(), door->getTag());
        EXPECT_TRUE(door->getAnimationFlag());
        finishOpening(page);
        EXPECT_EQ(kids->getBookShelf()->getPosition(), Vec2(0, 0));
        tapOn(kids->getTab(1));  // back to the doors
    }
    // With nothing seen, requestsTo keeps looking for 200 ms, which gives a late request time to
    // turn up before zero is accepted.
    EXPECT_EQ(requestsTo("/series/books"), 0u);

    DownloadManager::getInstance()->setOnline();
    tapDoor(middleDoor(page));
    // The count is reset by the tap itself, while the series request is still unanswered.
    EXPECT_EQ(offlineCount(), 0);
    EXPECT_EQ(requestsTo("/series/books"), 1u);
}

TEST_F(CorporateLayerTest, AFailedSeriesRequestLeavesTheDoorClosedAndTappable) {
    CorporateLayer* page = openDoors(3);
    ASSERT_NE(page, nullptr);
    DoorButton* door = middleDoor(page);
    tapDoor(door);
    answer("/series/books", ScriptedTransport::Answer::fail("cut"));
    EXPECT_EQ(page->getPendingDoor(), nullptr);
    EXPECT_FALSE(door->getAnimationFlag());
    EXPECT_EQ(kids->getBookShelf(), nullptr);
    EXPECT_TRUE(page->isVisible());
    tapDoor(door);
    // A second request can go out only if the failure cleared the pending door, since a tap is
    // ignored while one is pending.
    EXPECT_EQ(requestsTo("/series/books"), 2u);
}

TEST_F(CorporateLayerTest, APressThatTravelledFurtherThanATapOpensNothing) {
    CorporateLayer* page = openDoors(3);
    ASSERT_NE(page, nullptr);
    page->getScrollView()->setDirection(engine::ScrollView::Direction::NONE);  // the finger moves, not the row
    DoorButton* door = middleDoor(page);
    const Vec2 from = doorPoint(door);
    TestDriver::touchDown(from);
    TestDriver::stepFrames();
    TestDriver::touchMove(from + Vec2(13, 13));  // 18.4 points in a straight line
    TestDriver::touchUp(from + Vec2(13, 13));
    TestDriver::stepFrames();
    EXPECT_EQ(page->getPendingDoor(), nullptr);
    EXPECT_EQ(requestsTo("/series/books"), 0u);
    TestDriver::touchDown(from);
    TestDriver::touchUp(from + Vec2(12, 12));  // 17 points
    // The limit lies between 17 and 18.4 points of straight-line travel. The door is pending right
    // after the release, with no frame stepped in between.
    EXPECT_EQ(page->getPendingDoor(), door);
}

// The series answer comes after the view changed: nothing opens and the
// doors work again.
TEST_F(CorporateLayerTest, ASeriesAnswerAfterTheViewChangedOpensNothing) {
    struct Case {
        const char* name;
        // Tapped in this order while the series request is out; the last one decides whether the
        // doors are on view when the answer comes.
        std::vector<int> tabsMeanwhile;
    };
    // In two of these cases the doors are on view again when the answer arrives, and it must still
    // be dropped: what counts is that a tab was tapped, not whether the page is visible.
    const Case cases[] = {
        {"another tab", {2}},
        {"another tab and back", {3, 1}},
        {"the favourites", {5}},
        {"the same tab again", {1}},
    };
    CorporateLayer* page = openDoors(3);
    ASSERT_NE(page, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one page, so each starts by bringing the doors back from wherever the
        // previous case ended.
        tapOn(kids->getTab(1));
        DoorButton* door = middleDoor(page);
        tapDoor(door);
        ASSERT_TRUE(waitForRequest("/series/books"));
        for (int tab : c.tabsMeanwhile) tapOn(kids->getTab(tab));
        answer("/series/books", ScriptedTransport::Answer::ok(booksAnswer(door->getTag())));

        EXPECT_EQ(page->getPendingDoor(), nullptr);
        EXPECT_FALSE(door->getAnimationFlag());
        EXPECT_EQ(door->getMaskedDoor(), nullptr);
        EXPECT_EQ(cover(), nullptr);
        EXPECT_EQ(page->getScrollView()->getDirection(), engine::ScrollView::Direction::HORIZONTAL);
        const bool doorsShown = c.tabsMeanwhile.back() == 1;
        EXPECT_EQ(page->isVisible(), doorsShown);
        if (doorsShown) {
            EXPECT_EQ(kids->getBookShelf(), nullptr);
        }
        // Another tab may have put up a shelf of its own, such as the favourites; it just must not
        // be the one of the abandoned door.
        if (kids->getBookShelf()) {
            EXPECT_NE(kids->getBookShelf()->getSeriesId(), door->getTag());
        }
        // Fails whatever requests the tabs left waiting, so that they cannot complete during the
        // next case.
        transport->answerAll(ScriptedTransport::Answer::fail("not now"));
        TestDriver::stepFrames(2);
    }
    // Its doors work again.
    tapOn(kids->getTab(1));
    DoorButton* door = middleDoor(page);
    tapDoor(door);
    answer("/series/books", ScriptedTransport::Answer::ok(booksAnswer(door->getTag())));
    EXPECT_TRUE(door->getAnimationFlag());
    ASSERT_NE(kids->getBookShelf(), nullptr);
    EXPECT_EQ(kids->getBookShelf()->getSeriesId(), door->getTag());
}

}  // namespace
}  // namespace kids_screen_test
