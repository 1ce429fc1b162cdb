// The kids' screen: its five tabs with their characters, what a press on a
// tab does and does not do, the favourites shelf online and offline, the
// favourites answer that comes after the view changed, and the scroll
// reports on their way up.
#include <gmock/gmock.h>

#include <algorithm>

#include "services/audio_engine.h"
#include "tests/screens/kids_screen_fixture.h"

namespace kids_screen_test {
namespace {

using ::testing::ElementsAre;

// What a tab shows: its category (0: the favourites), analytics label's
// impression, character scale and y shift (tablet, phone).
struct TabCase {
    int tab;
    int category;
    int impression;
    // The value for the tablet; the phone is expected to show half of it, so tab 2's 1.62 becomes
    // 0.81.
    float scale;
    // Added to the character's y on top of a base height per device: index 0 is the tablet, index
    // 1 the phone.
    float shift[2];
};
// The rows have to stay in tab order, because the tests also look a row up as kTabCases[tab - 1].
// Tab and category numbers differ: tab 1 shows category 2 and tab 2 shows category 1.
const TabCase kTabCases[] = {
    {1, 2, 100003, 1.0f, {0, 0}},    {2, 1, 100004, 1.62f, {-25, -16}}, {3, 4, 100005, 1.65f, {18, 8}},
    {4, 3, 100006, 1.7f, {0, 0}},    {5, 0, 100007, 1.7f, {-30, -15}},
};

// The pattern is a printf format that takes exactly one int. With "main/kids_tab%02don.png" and
// tab 3 on a tablet the result is "tablet/main/kids_tab03on.png". A name of 64 characters or more
// would be cut short by snprintf, not written past the buffer.
std::string picture(bool tablet, const char* pattern, int tab) {
    char name[64];
    std::snprintf(name, sizeof name, pattern, tab);
    return std::string(tablet ? "tablet/" : "phone/") + name;
}

// Counts the shelves among the direct children, so it also finds one that getBookShelf() no longer
// points to. The comparison adds 0 or 1 for each child.
int shelvesOn(const SelectLayer* kids) {
    int count = 0;
    for (const engine::Node* child : kids->getChildren()) count += std::string(child->kindName()) == "BookShelfLayer";
    return count;
}

// Compares only the end of each playing file's name, so a directory in front of it does not
// matter. It cannot tell which press started the sound: a test has to stop all effects before the
// tap it wants to check.
bool tabSoundPlaying() {
    const std::string file = AudioEngine::effectFile(kEffectTab);
    for (const auto& effect : engine::SimpleAudioEngine::getInstance()->getPlayingEffects()) {
        // The length is compared first, because the subtraction is unsigned and would wrap round
        // for a shorter name, and compare() would then throw.
        if (effect.file.size() >= file.size() && effect.file.compare(effect.file.size() - file.size(), file.size(), file) == 0)
            return true;
    }
    return false;
}

// The parameter is the device: true for the tablet, false for the phone.
class SelectLayerTest : public KidsScreenTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        KidsScreenTest::SetUp();
        // Only the tablet needs a switch; the phone runs in the window that the base SetUp leaves.
        // The tests open the screen after this, so its layout is made for the right window.
        if (GetParam()) useWindow(true);
        cacheCatalogue({{1, 3}, {2, 3}, {3, 2}, {4, 1}});
    }
    // The y at which the door page in view stands; the band and the tabs are measured up from it.
    float base() const { return tablet() ? 50 : 47; }
    // The top of the band "main/kids_back02.png": where the tabs stand.
    float bandTop() const { return base() + (tablet() ? 300 : 130); }
    // Tab 3 stands in the middle and the others at equal steps from it: 19% of 2048, or 389.12, on
    // the tablet and 22% of 960, or 211.2, on the phone. The steps come from these fixed widths,
    // so a wider window moves the row but does not spread it. Tab 1 on the phone is at the middle
    // minus 422.4.
    float tabX(int tab) const {
        return window.width / 2 + (tablet() ? 19.0f : 22.0f) * static_cast<float>(tab - 3) / 100 *
                                      (tablet() ? 2048.0f : 960.0f);
    }
};

TEST_P(SelectLayerTest, TheTabsStandInARowWithTheirCharactersAndTheFirstIsSelected) {
    SelectLayer* layer = openKidsScreen();
    ASSERT_NE(layer, nullptr);
    const bool big = tablet();
    for (const TabCase& c : kTabCases) {
        SCOPED_TRACE(c.tab);
        engine::Button* tab = layer->getTab(c.tab);
        ASSERT_NE(tab, nullptr);
        EXPECT_NEAR(tab->getPositionX(), tabX(c.tab), 0.01);
        EXPECT_EQ(tab->getPositionY(), bandTop());
        EXPECT_EQ(tab->getAnchorPoint(), Vec2(0.5f, 0));
        EXPECT_FALSE(tab->isSwallowTouches());
        const bool first = c.tab == 1;
        // The page stands at 90, between the two values: the selected tab is drawn over it and the
        // others behind it.
        EXPECT_EQ(tab->getLocalZOrder(), first ? 101 : 99);
        const char* pattern = first ? "main/kids_tab%02don.png" : "main/kids_tab%02doff.png";
        EXPECT_EQ(tab->getNormalFile(), picture(big, pattern, c.tab));
        EXPECT_EQ(tab->getPressedFile(), picture(big, pattern, c.tab));
        // The selected tab has no disabled picture, while the others use their "off" picture for
        // all three states.
        EXPECT_EQ(tab->getDisabledFile(), first ? "" : picture(big, pattern, c.tab));

        engine::Node* character = tab->getChildByTag(SelectLayer::kCharacterTag);
        ASSERT_NE(character, nullptr);
        EXPECT_EQ(character->isVisible(), first);
        EXPECT_FLOAT_EQ(character->getScale(), big ? c.scale : c.scale / 2);
        const engine::Size size = tab->getContentSize();
        // For tab 2 the y is half the tab's height plus 130 - 25 = 105 on the tablet, and plus 75
        // - 16 = 59 on the phone. The phone also moves the character 8 to the right.
        const Vec2 expected(size.width / 2 + (big ? 0 : 8), size.height / 2 + (big ? 130 : 75) + c.shift[big ? 0 : 1]);
        EXPECT_EQ(character->getPosition(), expected);
        EXPECT_EQ(character->getNumberOfRunningActions(), 1u);  // its animation, for ever
    }
    EXPECT_EQ(layer->getSelectedTab(), layer->getTab(1));
    EXPECT_EQ(layer->getSelectedTab()->getName(), "SongButton");

    CorporateLayer* page = layer->getCurrentDoorPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page, layer->getDoorPage(1));
    EXPECT_EQ(page->getCategory(), CATEGORY_TYPE_SONGS);
    EXPECT_EQ(page->getPosition(), Vec2(window.width / 2, base()));
    EXPECT_EQ(page->getLocalZOrder(), 90);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(layer->getBookShelf(), nullptr);
}

// Tab 1 comes last because it is selected at the start, and a press on the selected tab makes no
// sound. Coming after tab 5, it also shows that the favourites shelf is removed and that the first
// page can be brought back.
TEST_P(SelectLayerTest, EachTabShowsItsPageReportsItselfAndSwapsThePictures) {
    SelectLayer* layer = openKidsScreen();
    ASSERT_NE(layer, nullptr);
    DownloadManager::getInstance()->setOffline();  // the favourites from the cache, at once
    const bool big = tablet();
    // How many reports there should be so far. Opening the screen makes none, so the first press
    // has to bring the count to one.
    size_t reported = 0;
    for (int tab : {2, 3, 4, 5, 1}) {
        SCOPED_TRACE(tab);
        const TabCase& c = kTabCases[tab - 1];
        // Read before the tap, since the tap replaces it. The check further down lets a step
        // through that starts without a door page.
        CorporateLayer* before = layer->getCurrentDoorPage();
        // Without this the sound of the previous round's tap could still be playing and satisfy
        // the check.
        engine::SimpleAudioEngine::getInstance()->stopAllEffects();
        tapOn(layer->getTab(tab));

        EXPECT_EQ(layer->getSelectedTab(), layer->getTab(tab));
        EXPECT_EQ(impressions(++reported).back(), c.impression);
        EXPECT_TRUE(tabSoundPlaying());
        for (int other = 1; other <= 5; ++other) {
            engine::Button* button = layer->getTab(other);
            const bool on = other == tab;
            EXPECT_EQ(button->getNormalFile(),
                      picture(big, on ? "main/kids_tab%02don.png" : "main/kids_tab%02doff.png", other))
                << other;
            EXPECT_EQ(button->getLocalZOrder(), on ? 101 : 99) << other;
            EXPECT_EQ(button->getChildByTag(SelectLayer::kCharacterTag)->isVisible(), on) << other;
        }
        if (before) {
            // The page that was in view is moved away and hidden, but not destroyed, so
            // getDoorPage() can hand it out again when its tab is next pressed.
            EXPECT_EQ(before->getPosition(), SelectLayer::parkingPosition());
            EXPECT_FALSE(before->isVisible());
        }
        if (c.category == 0) {
            ASSERT_NE(layer->getBookShelf(), nullptr);
            EXPECT_EQ(layer->getBookShelf()->getSeriesId(), BookShelfLayer::kFavouritesSeriesId);
            EXPECT_EQ(layer->getBookShelf()->getPosition(), Vec2(0, 0));
            EXPECT_EQ(layer->getBookShelf()->getLocalZOrder(), 80);
            // Offline, the shelf is there directly after the tap and the server is not asked.
            EXPECT_EQ(requestsTo("/series/favorite"), 0u);
        } else {
            EXPECT_EQ(layer->getBookShelf(), nullptr);  // the favourites shelf went with the change
            CorporateLayer* page = layer->getCurrentDoorPage();
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page, layer->getDoorPage(tab));
            EXPECT_EQ(page->getCategory(), c.category);
            EXPECT_EQ(page->getPosition(), Vec2(window.width / 2, base()));
            EXPECT_TRUE(page->isVisible());
        }
    }
    // A page once made is kept: tab 1's page is the one made at the start.
    EXPECT_EQ(shelvesOn(layer), 0);
}

TEST_P(SelectLayerTest, APressOnTheSelectedTabRepeatsTheReportWithoutTheSoundButNotOnTheFavourites) {
    SelectLayer* layer = openKidsScreen();
    ASSERT_NE(layer, nullptr);
    CorporateLayer* page = layer->getCurrentDoorPage();
    // Any sound still playing would make the check for silence fail.
    engine::SimpleAudioEngine::getInstance()->stopAllEffects();
    tapOn(layer->getTab(1));
    EXPECT_THAT(impressions(1), ElementsAre(100003));
    EXPECT_FALSE(tabSoundPlaying());
    EXPECT_EQ(layer->getCurrentDoorPage(), page);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->getPosition(), Vec2(window.width / 2, base()));

    tapOn(layer->getTab(5));
    ASSERT_TRUE(waitForRequest("/series/favorite"));
    // Counted only after the first press on tab 5 has sent its request, so that a difference can
    // come only from what follows.
    const size_t sent = transport->requestCount();
    tapOn(layer->getTab(5));
    TestDriver::stepFrames(3);
    EXPECT_EQ(transport->requestCount(), sent);  // no request, no report
    EXPECT_THAT(impressions(2), ElementsAre(100003, 100007));
}

// The limit applies to the straight distance from where the finger went down, not to each axis or
// to their sum. On the tablet 25.2 both ways is about 35.6, under the limit of 36, although the
// two add up to 50.4; on the phone 12.6 both ways is about 17.8, under 18.
TEST_P(SelectLayerTest, APressThatTravelledFurtherThanATapChangesNothing) {
    SelectLayer* layer = openKidsScreen();
    ASSERT_NE(layer, nullptr);
    const float limit = tablet() ? 36 : 18;
    struct Travel {
        Vec2 by;
        bool changes;
    };
    const Travel travels[] = {{{limit + 1, 0}, false}, {{0, limit + 1}, false},
                              {{limit * 0.7f, limit * 0.7f}, true}};  // within the straight distance
    // Each case presses a tab that has not been used yet (2, 3, 4), so the selection after one
    // case cannot decide the next.
    int tab = 2;
    for (const Travel& t : travels) {
        SCOPED_TRACE(tab);
        const Vec2 from = TestDriver::centreOf(layer->getTab(tab));
        TestDriver::touchDown(from);
        TestDriver::stepFrames();
        TestDriver::touchMove(from + t.by);
        TestDriver::touchUp(from + t.by);
        TestDriver::stepFrames();
        EXPECT_EQ(layer->getSelectedTab() == layer->getTab(tab), t.changes);
        ++tab;
    }
    // One report for three presses: the two that travelled too far reported nothing either.
    EXPECT_EQ(impressions(1).size(), 1u);
}

TEST_P(SelectLayerTest, TheFavouritesShelfComesWithTheAnswerAndAFailureLeavesNone) {
    SelectLayer* layer = openKidsScreen();
    ASSERT_NE(layer, nullptr);
    CorporateLayer* page = layer->getCurrentDoorPage();
    tapOn(layer->getTab(5));
    ASSERT_TRUE(waitForRequest("/series/favorite"));
    // While the answer is awaited neither a shelf nor a page is in view: the page goes at the
    // press, the shelf comes with the answer.
    EXPECT_EQ(layer->getBookShelf(), nullptr);
    EXPECT_FALSE(page->isVisible());
    answer("/series/favorite", ScriptedTransport::Answer::ok(booksAnswer(-1)));
    ASSERT_NE(layer->getBookShelf(), nullptr);
    EXPECT_EQ(layer->getBookShelf()->getSeriesId(), -1);
    EXPECT_EQ(layer->getBookShelf()->getPosition(), Vec2(0, 0));

    // Again, failing: no shelf until another tab is chosen.
    tapOn(layer->getTab(1));
    EXPECT_EQ(layer->getBookShelf(), nullptr);
    tapOn(layer->getTab(5));
    // This answers the request of the second press, as the first one has already had its answer.
    answer("/series/favorite", ScriptedTransport::Answer::fail("cut"));
    EXPECT_EQ(layer->getBookShelf(), nullptr);
    EXPECT_EQ(shelvesOn(layer), 0);
    // A failure does not bring the doors back; the favourites tab stays selected with nothing on
    // it.
    EXPECT_FALSE(page->isVisible());
}

// Tabs pressed before the favourites answers come, and the order in which
// the answers come (by the number of the tab-5 press they answer).
struct StaleCase {
    const char* name;
    std::vector<int> presses;
    // Indexes from zero into the presses of tab 5 alone. For presses 5, 1, 5 the order {1, 0}
    // answers the second press first and the older one after it.
    std::vector<int> answerOrder;
    bool shelfShown;  // at the end
};

// A suite of its own, with its own instantiation at the end of the file, which runs it for the
// phone only.
class StaleFavouritesTest : public SelectLayerTest {};

// An answer counts only if the view that asked for it is still shown. In "5, 1, 5: old answer
// last" the second request makes the shelf and the late first answer must not add another; in "5,
// 2, 5, 3" both answers come too late and neither may cover the doors of tab 3.
TEST_P(StaleFavouritesTest, OnlyTheAnswerToTheViewShownMakesAShelf) {
    const StaleCase cases[] = {
        {"5 then 1", {5, 1}, {0}, false},
        {"5, 1, 5: old answer first", {5, 1, 5}, {0, 1}, true},
        {"5, 1, 5: old answer last", {5, 1, 5}, {1, 0}, true},
        {"5, 2, 5, 3", {5, 2, 5, 3}, {1, 0}, false},
    };
    for (const StaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        SelectLayer* layer = openKidsScreen();
        ASSERT_NE(layer, nullptr);
        // The ids of the favourites requests in the order of the presses, which is what
        // answerOrder indexes.
        std::vector<uint64_t> asked;
        for (int tab : c.presses) {
            tapOn(layer->getTab(tab));
            if (tab == 5) {
                ASSERT_TRUE(waitForRequest("/series/favorite"));
                // The request of an earlier press is still pending here, as nothing is answered
                // until all presses are done, so ids already noted are passed over.
                for (const auto& entry : transport->pending())
                    if (entry.url.find("/series/favorite") != std::string::npos &&
                        std::find(asked.begin(), asked.end(), entry.id) == asked.end())
                        asked.push_back(entry.id);
            }
        }
        // Also guards the indexing below: with a request missing, asked[which] would read past the
        // end.
        ASSERT_EQ(asked.size(), c.answerOrder.size());
        const int lastTab = c.presses.back();
        for (int which : c.answerOrder) {
            // Answered by id, because the requests share one address and could not be told apart
            // by it.
            ASSERT_TRUE(transport->answerId(asked[static_cast<size_t>(which)],
                                            ScriptedTransport::Answer::ok(booksAnswer(-1))));
            auto* director = engine::Director::getInstance();
            // The answer is handled as work for the main thread, so that has to finish before the
            // frames are stepped and the shelves counted.
            ASSERT_TRUE(director->waitForMainThreadWork(std::chrono::seconds(5)));
            TestDriver::stepFrames(2);
        }
        // Both are checked because a second shelf could hang on the screen while getBookShelf()
        // knows only one.
        EXPECT_EQ(shelvesOn(layer), c.shelfShown ? 1 : 0);
        EXPECT_EQ(layer->getBookShelf() != nullptr, c.shelfShown);
        if (lastTab != 5) {
            // The doors of the last tab stay in view.
            ASSERT_NE(layer->getCurrentDoorPage(), nullptr);
            EXPECT_TRUE(layer->getCurrentDoorPage()->isVisible());
            EXPECT_EQ(layer->getCurrentDoorPage(), layer->getDoorPage(lastTab));
        }
        // A shelf left now goes at the next change, and none stays behind.
        tapOn(layer->getTab(lastTab == 1 ? 2 : 1));
        EXPECT_EQ(shelvesOn(layer), 0);
        // Every case opens a screen of its own. The old one and its requests are removed, so that
        // nothing left over is counted in the next case.
        layer->removeFromParent();
        mainLayer->removeFromParent();
        TestDriver::stepFrames();
        transport->clear();
    }
}

TEST_P(SelectLayerTest, NoTabChangesWhileTheOpenShelfStillLoadsItsPictures) {
    SelectLayer* layer = openKidsScreen();
    ASSERT_NE(layer, nullptr);
    DownloadManager::getInstance()->setOffline();  // the door opens from the cache at once
    CorporateLayer* page = layer->getCurrentDoorPage();
    DoorButton* door = middleDoor(page);
    ASSERT_NE(door, nullptr);
    // The door's tag is the id of its series; it forms the cache key below and is compared with
    // the shelf's series id later. The answer has to be cached before the door is tapped, because
    // offline there is no other source for it.
    const int series = door->getTag();
    CacheManager::getInstance()->insertData(
        R"({"data":{"books":[{"id":9,"title":"t","thumbnail":"https://thumbs.example.invalid/9.png",)"
        R"("video":"https://v.example.invalid/9.mp4","category_id":2}]}})",
        "seriesBooksCacheIdentifier_" + std::to_string(series));
    tapDoor(door);
    finishOpening(page);
    ASSERT_NE(layer->getBookShelf(), nullptr);
    // The picture is not in the cache, so it is still requested although the manager is offline.
    // Until that request is answered, canClose() is false.
    ASSERT_TRUE(waitForRequest("thumbs.example.invalid"));
    ASSERT_FALSE(layer->getBookShelf()->canClose());

    const size_t reported = impressions(0).size();
    // Emptied so that exactly the messages of the three presses are counted.
    engine::clearShownMessageBoxes();
    // The tab already selected is refused like the others: it shows the message too and sends no
    // report.
    for (int tab : {2, 5, 1}) {
        SCOPED_TRACE(tab);
        tapOn(layer->getTab(tab));
        EXPECT_EQ(layer->getSelectedTab(), layer->getTab(1));
        EXPECT_EQ(layer->getTab(tab)->getNormalFile(),
                  picture(tablet(), tab == 1 ? "main/kids_tab%02don.png" : "main/kids_tab%02doff.png", tab));
        EXPECT_EQ(layer->getBookShelf()->getSeriesId(), series);
    }
    const std::vector<engine::ShownMessageBox> told = engine::getShownMessageBoxes();
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0], (engine::ShownMessageBox{"", "画像のDLが完了するまで少々お待ち下さい。"}));
    EXPECT_EQ(requestsTo("/series/favorite"), 0u);
    EXPECT_EQ(impressions(0).size(), reported);

    // Once the picture has settled, the tab changes.
    answer("thumbs.example.invalid", ScriptedTransport::Answer::fail("gone"));
    // A failed picture counts as settled as well, so a broken address cannot lock the tabs for
    // good.
    ASSERT_TRUE(layer->getBookShelf()->canClose());
    tapOn(layer->getTab(2));
    EXPECT_EQ(layer->getSelectedTab(), layer->getTab(2));
    EXPECT_EQ(layer->getBookShelf(), nullptr);
    EXPECT_EQ(shelvesOn(layer), 0);
}

TEST_P(SelectLayerTest, ScrollReportsReachTheOwnerUnchanged) {
    SelectLayer* layer = openKidsScreen();
    ASSERT_NE(layer, nullptr);
    engine::ScrollView* view = layer->getCurrentDoorPage()->getScrollView();
    const float before = view->getContentOffset().x;
    // Drops the reports made while the screen was opening, so that the sum below covers the drag
    // alone.
    scrolls.clear();
    const Vec2 from(window.width * 0.7f, base() + 40);
    TestDriver::drag(from, from - Vec2(window.width * 0.4f, 0), 8);
    // Ends any scrolling that goes on after the finger is lifted; otherwise the offset could
    // change after it is read.
    view->stopScrolling();
    const float after = view->getContentOffset().x;
    ASSERT_LT(after, before);

    // The deltas have to add up to the whole change of the offset, which is negative for a drag to
    // the left. A report that was lost, doubled or scaled on its way would break the sum.
    float moved = 0;
    int began = 0;
    for (size_t i = 0; i < scrolls.size(); ++i) {
        if (scrolls[i].type == SCROLL_CALLBACK_BEGAN) {
            EXPECT_EQ(scrolls[i].delta, 0);
            // After the move's own did-scroll.
            ASSERT_GT(i, 0u);
            EXPECT_EQ(scrolls[i - 1].type, SCROLL_CALLBACK_MOVED);
            ++began;
        } else {
            moved += scrolls[i].delta;
        }
    }
    EXPECT_GE(began, 7);
    EXPECT_NEAR(moved, after - before, 0.01);
}

TEST_P(SelectLayerTest, TheFirstViewForgetsTheSelectedTabsLastTouch) {
    SelectLayer* layer = openKidsScreen();
    ASSERT_NE(layer, nullptr);
    tapOn(layer->getTab(2));
    // Makes sure that there is a touch to forget; with the position still zero the checks below
    // would prove nothing.
    ASSERT_NE(layer->getSelectedTab()->getTouchEndPosition(), Vec2(0, 0));
    screen_factories::moveKidsScreenToFirstView(layer);
    EXPECT_EQ(layer->getSelectedTab()->getTouchBeganPosition(), Vec2(0, 0));
    EXPECT_EQ(layer->getSelectedTab()->getTouchEndPosition(), Vec2(0, 0));
}

// The names become part of the test names, so a failure says on which device it happened.
INSTANTIATE_TEST_SUITE_P(Devices, SelectLayerTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "tablet" : "phone"; });
INSTANTIATE_TEST_SUITE_P(Devices, StaleFavouritesTest, ::testing::Values(false),
                         [](const ::testing::TestParamInfo<bool>&) { return "phone"; });

}  // namespace
}  // namespace kids_screen_test
