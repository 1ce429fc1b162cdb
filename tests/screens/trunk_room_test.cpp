// The storage room of a series against the local API server: its rows and
// their looks, the scroll bar, hiding and showing again with the download
// that follows, the late answers of the host's questions, and deleting all.
#include "screens/parents/trunk_room_layer.h"

#include "app/native_manager.h"
#include "engine/scene/label.h"
#include "engine/ui/progress_timer.h"
#include "tests/screens/trunk_fixture.h"

namespace trunk_test {
namespace {

// The rows come from the cached answer for the series, so each test fills the cache, mostly with
// prepareStorage(), before it calls openRoom(). Passing false to prepareStorage() leaves the
// download queue empty.
class TrunkRoom : public TrunkTest {};

TEST_F(TrunkRoom, RowsShowWhichVideosAreStoredAndTheLaterControlsComeAfterAMoment) {
    prepareStorage();
    // Hidden, but with its file still in place. This separates the two looks: the picture's
    // opacity follows the file, the toggle follows the flag.
    DataManager::getInstance()->setBoolData("book_" + std::to_string(book(2)), false);
    ASSERT_NE(openRoom(), nullptr);

    const auto sprites = room->getBookSprites();
    ASSERT_EQ(sprites.size(), static_cast<size_t>(kRows));  // the book without a video has no row
    struct Case {
        int id;
        uint8_t opacity;
    };
    // In list order, which the loops rely on: one compares each row with the row before it, the
    // other takes the index as the row number.
    const Case cases[] = {{book(1), 255}, {book(2), 255}, {book(3), 255}, {book(5), 255},
                          {book(6), 255}, {kMissingBook, 153}, {kQueuedBook, 153}};
    // A height above any row; it also marks the first round, which has no row above it to measure
    // from.
    float lastY = 1e9f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        TPImageSprite* picture = room->findBookSprite(c.id);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->getOpacity(), c.opacity);
        // Stacked downwards in list order without a gap for the skipped book.
        const float y = picture->getParent()->getPositionY();
        EXPECT_LT(y, lastY);
        if (lastY < 1e9f) {
            // Rows are 15 apart, so each step down is one row height plus 15. A gap left for the
            // fourth book would show as a step of about twice that.
            EXPECT_FLOAT_EQ(lastY - y, 15 + picture->getParent()->getContentSize().height);
        }
        lastY = y;
    }
    // The first four rows have their controls at once, the rest 0.3 s later.
    for (int k = 0; k < kRows; ++k) EXPECT_EQ(toggleOf(cases[k].id) != nullptr, k < 4) << k;
    TestDriver::stepSeconds(0.35f);
    for (const Case& c : cases) {
        ASSERT_NE(toggleOf(c.id), nullptr);
        ASSERT_NE(reDownloadOf(c.id), nullptr);
        // The book that is not stored has its toggle on as well: a flag that was never set counts
        // as shown.
        EXPECT_EQ(toggleOn(toggleOf(c.id)), c.id != book(2)) << c.id;
    }
    EXPECT_TRUE(room->getDeleteButton()->isVisible());
    // Opening the room makes it the listener of the download manager, which is how progress and
    // results reach it.
    EXPECT_EQ(DownloadManager::getInstance()->delegate.get(), room.get());
}

TEST_F(TrunkRoom, FewRowsDoNotScrollOnATabletButDoOnAPhone) {
    struct Case {
        bool tablet;
        int books;
        bool scrolls;
    };
    // Each pair stands on either side of the limit: three rows still fit on a tablet and four do
    // not; on a phone two fit and three do not.
    for (const Case c : {Case{true, 3, false}, Case{true, 4, true}, Case{false, 2, false}, Case{false, 3, true}}) {
        SCOPED_TRACE(std::to_string(c.tablet) + " " + std::to_string(c.books));
        useWindow(c.tablet, c.tablet ? kTabletWidth : kPhoneWidth);
        std::string books;
        // Builds the list by hand, with a comma before each book but the first. Every book has a
        // video, so the number of books is the number of rows.
        for (int k = 1; k <= c.books; ++k) {
            books += (k > 1 ? "," : "") + ("{\"id\":" + std::to_string(k) + ",\"title\":\"B\",\"video\":\"https://v/" +
                                           std::to_string(k) + ".mp4\"}");
        }
        CacheManager::getInstance()->insertData("{\"data\":{\"books\":[" + books + "]}}",
                                                seriesBooksCacheIdentifier(kSeries));
        ASSERT_NE(openRoom(), nullptr);
        EXPECT_EQ(room->getScrollBar()->isVisible(), c.scrolls);
        EXPECT_EQ(room->getScrollView()->getDirection() != engine::ScrollView::Direction::NONE, c.scrolls);
        // The room is held both by the scene and by the fixture's reference. Both have to let go
        // before the next round opens its own.
        room->removeFromParent();
        room.reset();
    }
}

TEST_F(TrunkRoom, NoBooksWithAVideoSayItAndHideTheDeleteButton) {
    // The series is not empty: its one book has a null video and therefore gets no row.
    CacheManager::getInstance()->insertData(R"({"data":{"books":[{"id":1,"video":null}]}})",
                                            seriesBooksCacheIdentifier(kSeries));
    ASSERT_NE(openRoom(), nullptr);
    EXPECT_TRUE(room->getBookSprites().empty());
    EXPECT_FALSE(room->getDeleteButton()->isVisible());
    bool said = false;
    for (engine::Node* child : room->getScrollView()->getContainer()->getChildren()) {
        if (auto* label = dynamic_cast<engine::Label*>(child)) said = label->getString() == TrunkRoomLayer::kNoVideos;
    }
    EXPECT_TRUE(said);
}

// The list's offset runs from minContainerOffset().y, which is negative and shows the top, up to
// 0, which shows the bottom. The thumb runs the other way along its track, in proportion, so half
// the offset puts it in the middle.
TEST_F(TrunkRoom, TheThumbFollowsTheListToItsLimitsAndDraggingItMovesTheList) {
    prepareStorage(false);
    ASSERT_NE(openRoom(), nullptr);
    engine::ScrollView* view = room->getScrollView();
    engine::Sprite* thumb = room->getScrollThumb();
    const float top = room->getThumbTopY(), bottom = room->getThumbBottomY();
    ASSERT_LT(bottom, top);
    EXPECT_FLOAT_EQ(thumb->getPositionY(), top);  // the top of the list is shown

    view->setContentOffset(Vec2(0, 0));  // the bottom of the list
    EXPECT_FLOAT_EQ(thumb->getPositionY(), bottom);
    view->setContentOffset(Vec2(0, view->minContainerOffset().y / 2));
    EXPECT_NEAR(thumb->getPositionY(), (top + bottom) / 2, 0.01f);

    // A drag in the row area moves the list, and the thumb with it.
    view->setContentOffset(view->minContainerOffset());
    // Starts from the top of the list; pulling up by 150 raises the offset from its minimum and so
    // moves the thumb down.
    const Vec2 inRows = view->convertToWorldSpace(Vec2(200, 200));
    TestDriver::drag(inRows, inRows + Vec2(0, 150));
    TestDriver::stepFrames();
    EXPECT_GT(view->getContentOffset().y, view->minContainerOffset().y);
    EXPECT_LT(thumb->getPositionY(), top);
    EXPECT_GE(thumb->getPositionY(), bottom);

    // Dragging the thumb far past its top stops it there, with the top of the list shown.
    view->setContentOffset(Vec2(0, 0));
    // The list has just been set to its bottom, so the thumb is taken hold of at the lowest point
    // of its track.
    const Vec2 onThumb = thumb->convertToWorldSpace(Vec2(thumb->getContentSize().width / 2, thumb->getContentSize().height / 2));
    TestDriver::touchDown(onThumb);
    // Forty moves of 20 carry the finger up by 800 in small steps, as a real drag would.
    for (int i = 1; i <= 40; ++i) TestDriver::touchMove(onThumb + Vec2(0, 20.0f * i));
    TestDriver::touchUp(onThumb + Vec2(0, 800));
    TestDriver::stepFrames();
    EXPECT_LE(thumb->getPositionY(), top);
    EXPECT_GE(thumb->getPositionY(), bottom);
    // The thumb may stop a little short of the top, but by less than 25.
    EXPECT_GT(thumb->getPositionY(), top - 25);
    // The minimum is negative, so this asks for the last tenth of the way to the top: with a
    // minimum of -1000 the offset has to be below -900.
    EXPECT_LT(view->getContentOffset().y, view->minContainerOffset().y * 0.9f);
}

TEST_F(TrunkRoom, HidingDeletesTheVideoWithItsPartialFileButSparesOneBeingDownloaded) {
    prepareStorage();
    ASSERT_NE(openRoom(), nullptr);
    // The queued book is in the seventh row, whose toggle is made only after the delay.
    TestDriver::stepSeconds(0.35f);
    const int id = book(1);
    // Stands for what an interrupted download leaves behind; hiding has to remove it along with
    // the finished file.
    std::ofstream(partialPath(id)) << "stale";
    tapButton(toggleOf(id));
    EXPECT_FALSE(exists(storedPath(id)));
    EXPECT_FALSE(exists(partialPath(id)));
    EXPECT_FALSE(shownFlag(id));
    EXPECT_FALSE(toggleOn(toggleOf(id)));
    EXPECT_EQ(room->findBookSprite(id)->getOpacity(), 153);
    EXPECT_EQ(TrunkRoomLayer::getPendingButton(), nullptr);  // no question

    // The queued video is hidden, but its download goes on and its file stays.
    ASSERT_TRUE(stepUntil([&] { return exists(partialPath(kQueuedBook)); }));
    // Tapped only once the partial file exists, so the transfer is really under way. The slow rate
    // set in the fixture keeps it from finishing before the checks.
    tapButton(toggleOf(kQueuedBook));
    EXPECT_FALSE(shownFlag(kQueuedBook));
    // Only the flag changes. Deleting the partial file here would take it away from the download
    // that is writing to it.
    EXPECT_TRUE(exists(partialPath(kQueuedBook)));
    EXPECT_TRUE(DownloadManager::getInstance()->isUrlInDownloadQueue(urlOf(kQueuedBook)));
}

TEST_F(TrunkRoom, ADragThatBeginsAndEndsOnAToggleHidesNothing) {
    prepareStorage(false);
    ASSERT_NE(openRoom(), nullptr);
    const int id = book(2);
    const Vec2 centre = TestDriver::centreOf(toggleOf(id));
    // Both ends lie 2 inside the button's edges. For a button 100 wide the finger goes from 48
    // left of the centre to 48 right of it, so it is only the distance travelled that keeps this
    // from being a tap.
    const float half = toggleOf(id)->getContentSize().width / 2 - 2;
    TestDriver::drag(centre - Vec2(half, 0), centre + Vec2(half, 0));
    TestDriver::stepFrames();
    EXPECT_TRUE(exists(storedPath(id)));
    EXPECT_TRUE(shownFlag(id));
    EXPECT_TRUE(toggleOn(toggleOf(id)));
    EXPECT_EQ(room->findBookSprite(id)->getOpacity(), 255);
}

// Shown again from the toggle: the question, then the download with its bar,
// the blocker and the success message; the toggle is on and hides again at
// the next tap.
TEST_F(TrunkRoom, ShowingAHiddenBookDownloadsItAgainWithABarAndTheSuccessMessage) {
    prepareStorage(false);
    // Slow enough that the state during the download can be looked at before it finishes.
    server.setFaults(test_support::ServerFaults{.trickleBytesPerSecond = 30000}, pathOf(book(3)));
    ASSERT_NE(openRoom(), nullptr);
    const int id = book(3);
    // The first tap hides the book and deletes its file; the second, on a toggle that is now off,
    // raises the question.
    tapButton(toggleOf(id));
    ASSERT_FALSE(exists(storedPath(id)));
    tapButton(toggleOf(id));
    // The button is remembered while the question is open, since the answer arrives through a
    // static function that carries only the choice.
    EXPECT_EQ(TrunkRoomLayer::getPendingButton(), toggleOf(id));

    // 0 is the "yes" of the question, 1 the "no". The flag and the toggle change with the answer,
    // while the picture stays dim until the file is there.
    TrunkRoomLayer::onReDownloadAlertClosed(0);
    EXPECT_EQ(TrunkRoomLayer::getPendingButton(), nullptr);
    EXPECT_TRUE(shownFlag(id));
    EXPECT_TRUE(toggleOn(toggleOf(id)));
    TPImageSprite* picture = room->findBookSprite(id);
    EXPECT_EQ(room->getReDownloadItem(), picture);
    EXPECT_NE(room->getChildByTag(TrunkRoomLayer::kTouchBlockerTag), nullptr);
    EXPECT_EQ(picture->getOpacity(), 153);

    // Another video's reports change nothing; its final failure is told.
    DownloadInfo other;
    // Reports for a book other than the one being fetched. They are told apart by the URL, so
    // neither its progress nor its completion may touch this row.
    other["URL"] = urlOf(book(5));
    other["CURRENT"] = "10";
    other["TOTAL"] = "10";
    room->downloadFileWithProgress(other);
    EXPECT_EQ(picture->getChildByTag(TrunkRoomLayer::kProgressBarTag), nullptr);
    room->downloadFileDidComplete(other);
    // Marks the failure as final, and this one is shown to the user although it belongs to another
    // book. The room still goes on waiting for its own download.
    other["retry"] = false;
    room->downloadFileDidFailure(other);
    EXPECT_TRUE(shownMessage(TrunkRoomLayer::kDownloadFailed));
    EXPECT_FALSE(shownMessage(TrunkRoomLayer::kReDownloadSucceeded));
    EXPECT_EQ(room->getReDownloadItem(), picture);
    EXPECT_NE(room->getChildByTag(TrunkRoomLayer::kTouchBlockerTag), nullptr);
    EXPECT_EQ(picture->getOpacity(), 153);

    // Its own progress draws the bar; a byte count past 32 bits is no trouble.
    DownloadInfo big;
    big["URL"] = urlOf(id);
    // 3000000000 is more than a signed 32-bit number holds and 6000000000 more than an unsigned
    // one; together they have to come out as 50 percent.
    big["CURRENT"] = "3000000000";
    big["TOTAL"] = "6000000000";
    room->downloadFileWithProgress(big);
    ASSERT_NE(picture->getChildByTag(TrunkRoomLayer::kProgressBarTag), nullptr);
    ASSERT_NE(picture->getChildByTag(TrunkRoomLayer::kProgressBackgroundTag), nullptr);
    // The bar is given a moment to reach its new value before it is read.
    TestDriver::stepSeconds(0.15f);
    auto* bar = dynamic_cast<engine::ProgressTimer*>(picture->getChildByTag(TrunkRoomLayer::kProgressBarTag));
    ASSERT_NE(bar, nullptr);
    EXPECT_NEAR(bar->getPercentage(), 50, 0.5);

    // Clears the failure message of the other book, so that what is found afterwards comes from
    // this download.
    engine::clearShownMessageBoxes();
    // The item being cleared is the sign that the download is over; the message, the picture and
    // the blocker are checked after it.
    ASSERT_TRUE(stepUntil([&] { return room->getReDownloadItem() == nullptr; }));
    EXPECT_TRUE(shownMessage(TrunkRoomLayer::kReDownloadSucceeded));
    EXPECT_TRUE(exists(storedPath(id)));
    EXPECT_EQ(server.mediaBytes(urlOf(id)).size(), fs::file_size(storedPath(id)));
    EXPECT_EQ(picture->getOpacity(), 255);
    EXPECT_EQ(picture->getChildByTag(TrunkRoomLayer::kProgressBarTag), nullptr);
    EXPECT_EQ(room->getChildByTag(TrunkRoomLayer::kTouchBlockerTag), nullptr);

    // The toggle says shown, so the next tap hides the book without a question.
    tapButton(toggleOf(id));
    EXPECT_FALSE(shownFlag(id));
    EXPECT_FALSE(exists(storedPath(id)));
    EXPECT_EQ(TrunkRoomLayer::getPendingButton(), nullptr);
}

// The re-download button of a hidden book: "yes" shows the book again, and
// its toggle says so.
TEST_F(TrunkRoom, ADownloadAgainOfAHiddenBookTurnsItsToggleOn) {
    prepareStorage(false);
    ASSERT_NE(openRoom(), nullptr);
    const int id = book(5);
    tapButton(toggleOf(id));
    ASSERT_FALSE(toggleOn(toggleOf(id)));
    tapButton(reDownloadOf(id));
    // The question can come from either button of a row, and the one remembered is the one that
    // was tapped.
    EXPECT_EQ(TrunkRoomLayer::getPendingButton(), reDownloadOf(id));
    // A "no" leaves the book hidden and starts nothing. The question has to be raised again by
    // another tap before it can be answered "yes".
    TrunkRoomLayer::onReDownloadAlertClosed(1);  // no
    EXPECT_EQ(room->getReDownloadItem(), nullptr);
    EXPECT_FALSE(shownFlag(id));
    tapButton(reDownloadOf(id));
    TrunkRoomLayer::onReDownloadAlertClosed(0);
    EXPECT_TRUE(shownFlag(id));
    EXPECT_TRUE(toggleOn(toggleOf(id)));
    ASSERT_TRUE(stepUntil([&] { return room->getReDownloadItem() == nullptr; }));
    EXPECT_TRUE(exists(storedPath(id)));
}

// A stale partial file must not be resumed into the fresh copy.
TEST_F(TrunkRoom, ADownloadAgainStartsFromTheFirstByteAndTakesTheStalePartialFileAlong) {
    prepareStorage(false);
    ASSERT_NE(openRoom(), nullptr);
    // This book is in the fifth row, so its button does not exist until the delay has passed.
    TestDriver::stepSeconds(0.35f);
    const int id = book(6);
    std::ofstream(partialPath(id)) << "broken bytes of an earlier attempt";
    tapButton(reDownloadOf(id));
    TrunkRoomLayer::onReDownloadAlertClosed(0);
    ASSERT_TRUE(stepUntil([&] { return room->getReDownloadItem() == nullptr; }));
    EXPECT_TRUE(shownMessage(TrunkRoomLayer::kReDownloadSucceeded));
    std::ifstream in(storedPath(id), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The contents are compared, not only the size, as old bytes at the front could go unnoticed
    // by length alone. Comparing inside EXPECT_TRUE keeps a failure from printing the whole video.
    EXPECT_TRUE(bytes == server.mediaBytes(urlOf(id)));
    // A resumed download would ask for the rest of the file with a Range header, so every request
    // has to come without one.
    for (const auto& call : server.calls(pathOf(id))) EXPECT_EQ(call.header("Range"), "");
}

// A shelf is downloading the video: the room follows that download rather
// than deleting what it writes.
TEST_F(TrunkRoom, ADownloadAgainOfAVideoAShelfIsDownloadingFollowsThatDownload) {
    prepareStorage();
    ASSERT_NE(openRoom(), nullptr);
    TestDriver::stepSeconds(0.35f);
    // The partial file shows that the transfer has begun, which is the case this test is about.
    ASSERT_TRUE(stepUntil([&] { return exists(partialPath(kQueuedBook)); }));
    tapButton(reDownloadOf(kQueuedBook));
    TrunkRoomLayer::onReDownloadAlertClosed(0);
    // Had the room started afresh, it would have deleted this file first, as it does with a stale
    // one.
    EXPECT_TRUE(exists(partialPath(kQueuedBook)));
    TPImageSprite* picture = room->findBookSprite(kQueuedBook);
    EXPECT_EQ(room->getReDownloadItem(), picture);
    EXPECT_NE(room->getChildByTag(TrunkRoomLayer::kTouchBlockerTag), nullptr);
    // Still the one task queued by prepareStorage(): the room has not added a second for the same
    // video.
    ASSERT_EQ(DownloadManager::getInstance()->getTasks().size(), 1u);

    // Here the bar comes from the reports of the running download, not from reports made up by the
    // test.
    ASSERT_TRUE(stepUntil([&] { return picture->getChildByTag(TrunkRoomLayer::kProgressBarTag) != nullptr; }));
    ASSERT_TRUE(stepUntil([&] { return room->getReDownloadItem() == nullptr; }));
    EXPECT_TRUE(shownMessage(TrunkRoomLayer::kReDownloadSucceeded));
    // One request in all, so the video was not fetched a second time.
    EXPECT_EQ(server.calls(pathOf(kQueuedBook)).size(), 1u);
    EXPECT_EQ(server.mediaBytes(urlOf(kQueuedBook)).size(), fs::file_size(storedPath(kQueuedBook)));
    EXPECT_EQ(room->getChildByTag(TrunkRoomLayer::kTouchBlockerTag), nullptr);
}

TEST_F(TrunkRoom, ARefusedDownloadSaysSoAndBlocksNothing) {
    prepareStorage(false);
    ASSERT_NE(openRoom(), nullptr);
    // Set after the room is open, so only the download itself is refused.
    DownloadManager::getInstance()->setOffline();
    tapButton(reDownloadOf(book(1)));
    TrunkRoomLayer::onReDownloadAlertClosed(0);
    EXPECT_TRUE(shownMessage(TrunkRoomLayer::kDownloadFailed));
    EXPECT_EQ(room->getReDownloadItem(), nullptr);
    // The refusal is known at once, and the blocker must not stay: no later report would come to
    // take it away.
    EXPECT_EQ(room->getChildByTag(TrunkRoomLayer::kTouchBlockerTag), nullptr);
    // The picture is dim afterwards, although this row began as a stored one.
    EXPECT_EQ(room->findBookSprite(book(1))->getOpacity(), 153);
}

// The host may answer a question after the room that asked has gone and
// another has opened.
TEST_F(TrunkRoom, AnAnswerForARoomThatIsGoneDoesNothing) {
    prepareStorage(false);
    ASSERT_NE(openRoom(), nullptr);
    tapButton(reDownloadOf(book(1)));
    ASSERT_NE(TrunkRoomLayer::getPendingButton(), nullptr);
    // Raises the second question while the first is still open, so that both are left unanswered
    // when the room goes.
    TestDriver::tap(room->getDeleteButton());
    TestDriver::stepFrames();
    room->removeFromParent();
    // Drops the last reference held here. The room has to be really gone for the static pointers
    // to be cleared, which the next checks look at.
    room.reset();
    TestDriver::stepFrames(2);
    EXPECT_EQ(TrunkRoomLayer::getCurrentRoom(), nullptr);
    EXPECT_EQ(TrunkRoomLayer::getPendingButton(), nullptr);

    ASSERT_NE(openRoom(), nullptr);
    // Both answers arrive while another room is open. They have to find no question of their own
    // to answer, rather than act on the new room.
    TrunkRoomLayer::onReDownloadAlertClosed(0);
    TrunkRoomLayer::onDeleteAllAlertClosed(0);
    TestDriver::stepFrames(2);
    EXPECT_EQ(room->getReDownloadItem(), nullptr);
    EXPECT_EQ(room->getChildByTag(TrunkRoomLayer::kTouchBlockerTag), nullptr);
    EXPECT_TRUE(exists(storedPath(book(1))));
    // The first step of deleting everything is to ask the server for the file names; no such call
    // means that it never began.
    EXPECT_TRUE(server.calls("/api/v2/series/book_file_names").empty());
}

TEST_F(TrunkRoom, TheRoomListensOnTopAndGivesThePlaceBackWhenItGoes) {
    // Takes the place of a screen below the room and counts how often it is told that it is the
    // listener again.
    struct Below : DownloadManagerDelegate {
        int regained = 0;
        void downloadListenerRegained() override { ++regained; }
    } below;
    prepareStorage(false);
    DownloadManager* manager = queue();
    // Must be in place before the room opens, since the room has to put itself on top of it and
    // hand back to it later.
    manager->delegate = &below;
    ASSERT_NE(openRoom(), nullptr);
    EXPECT_EQ(manager->delegate.get(), room.get());
    room->removeFromParent();
    room.reset();
    TestDriver::stepFrames(2);
    EXPECT_EQ(manager->delegate.get(), &below);
    // Exactly once: being told twice would make the screen below do its catching up twice.
    EXPECT_EQ(below.regained, 1);
    // This listener lives in the test function, so the manager has to let go of it before the
    // function ends.
    manager->removeDelegate(&below);
}

class TrunkRoomDeleteAll : public TrunkTest {
protected:
    // Delete-all answered yes, and its answer come back.
    void deleteAll() {
        // The button only raises the question; the request goes out once the answer is given
        // below.
        TestDriver::tap(room->getDeleteButton());
        TestDriver::stepFrames();
        TrunkRoomLayer::onDeleteAllAlertClosed(0);
        // Waits for exactly one call since the server's list was last cleared. A test that runs
        // this twice has to clear the calls in between, or the count goes to two and the wait runs
        // out.
        ASSERT_TRUE(stepUntil([&] { return server.calls("/api/v2/series/book_file_names").size() == 1; }));
        // The answer's completion on the main thread.
        auto* director = engine::Director::getInstance();
        director->waitForMainThreadWork(std::chrono::seconds(5));
        // One round is not enough if handling the answer leads to further work, so frames and
        // main-thread work take turns. Each wait is at most 20 ms, about 0.6 s for all thirty.
        for (int i = 0; i < 30; ++i) {
            TestDriver::stepFrames();
            director->waitForMainThreadWork(std::chrono::milliseconds(20));
        }
    }
};

TEST_F(TrunkRoomDeleteAll, DeletesWhatTheServerNamesAndLeavesRowsOfFilesStillThereBright) {
    prepareStorage();
    // The server names only the first two books and the queued one.
    server.setAnswer("GET", "/api/v2/series/book_file_names", 200,
                     "{\"data\":{\"book_names\":[\"" + urlOf(book(1)) + "\",\"" + urlOf(book(2)) + "\",\"" +
                         urlOf(kQueuedBook) + "\"]}}");
    ASSERT_NE(openRoom(), nullptr);
    // The queued video has to be in transfer before everything is deleted; that is what spares it
    // although the server names it.
    ASSERT_TRUE(stepUntil([&] { return exists(partialPath(kQueuedBook)); }));
    deleteAll();
    struct Case {
        int id;
        bool stored;
    };
    // Books 3, 5 and 6 are stored but not named, so their files and bright pictures stay. The
    // missing book had no file from the start and stays dim.
    for (const Case c : {Case{book(1), false}, Case{book(2), false}, Case{book(3), true}, Case{book(5), true},
                         Case{book(6), true}, Case{kMissingBook, false}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(exists(storedPath(c.id)), c.stored);
        EXPECT_EQ(room->findBookSprite(c.id)->getOpacity(), c.stored ? 255 : 153);
        // Deleting everything removes files but hides no book, unlike the toggle.
        EXPECT_TRUE(shownFlag(c.id));
    }
    // Being downloaded: spared.
    EXPECT_TRUE(exists(partialPath(kQueuedBook)));
    EXPECT_TRUE(DownloadManager::getInstance()->isUrlInDownloadQueue(urlOf(kQueuedBook)));
}

TEST_F(TrunkRoomDeleteAll, AnAnswerWithoutADataObjectChangesNothing) {
    // An array and a string where an object is expected, and a body that is not JSON at all. In
    // each case there are no names to delete.
    for (const char* body : {R"({"data":[]})", R"({"data":"x"})", "not json"}) {
        SCOPED_TRACE(body);
        // Writes the five files again in each round, so one round cannot spoil the next.
        prepareStorage(false);
        server.setAnswer("GET", "/api/v2/series/book_file_names", 200, body);
        // deleteAll() waits until the count of calls is exactly one, so the call of the round
        // before has to be forgotten.
        server.clearCalls();
        ASSERT_NE(openRoom(), nullptr);
        deleteAll();
        for (int id : kStoredBooks) {
            EXPECT_TRUE(exists(storedPath(id)));
            EXPECT_EQ(room->findBookSprite(id)->getOpacity(), 255);
        }
        room->removeFromParent();
        room.reset();
    }
}

}  // namespace
}  // namespace trunk_test
