/*
 * Checks how AppHost picks the next video of a play list. Each test sets a list and a current
 * index, puts files under the hashed names that count as stored, calls getNextVideoInfo with a
 * step, then compares the answer and the index it moved to. The search repeats the step until it
 * meets a stored entry or has probed 101 times; an index past the end becomes 0 and one below 0
 * becomes the last. Log lines and the impressions received by the local server show what happened
 * on the way.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/app_host.h"
#include "net/download_manager.h"
#include "tests/downloads/download_fixture.h"

namespace downloads_test {
namespace {

class ContinuousPlayTest : public DownloadTest {
protected:
    std::string video(int i) const { return "https://cdn.example/videos/" + std::to_string(i) + ".mp4?sig=" + std::to_string(i); }
    std::string thumbnail(int i) const { return "https://cdn.example/thumbs/" + std::to_string(i) + ".jpg"; }
    int idOf(int i) const { return 100 + i; }

    // A play list of `size` books; those in `stored` have their video file.
    // A play list of `size` books of which exactly `stored` have their video stored.
    void setPlayList(int size, const std::vector<int>& stored) {
        // The tables call this once per case with the same URLs, so files left by an earlier case
        // would count as stored in the next.
        std::error_code ignored;
        fs::remove_all(others, ignored);
        fs::create_directories(others);
        JsonArray list;
        for (int i = 0; i < size; ++i) {
            JsonObject book;
            book.set("id", idOf(i));
            book.set("video", video(i));
            book.set("thumbnail", thumbnail(i));
            list.push_back(book);
        }
        host->setPlayList(list);
        for (int i : stored) writeFile(others + DownloadManager::urlMd5String(video(i)), "video");
    }
    // What getNextVideoInfo answers for entry i.
    std::string infoOf(int i) const {
        // Picture path, video path and id, joined by commas. The paths are built from the URLs
        // alone, so this also holds for an entry whose video is not stored.
        return host->getResPath() + "cached_images/" + DownloadManager::urlMd5String(thumbnail(i)) + "," +
               host->getResPath() + "cached_others/" + DownloadManager::urlMd5String(video(i)) + "," +
               std::to_string(idOf(i));
    }
    // Steps frames until the client has nothing pending, then returns the bodies in the order the
    // server saw them. A client that was never created counts as idle, which lets a test expect no
    // impressions at all.
    std::vector<std::string> impressionBodies() {
        EXPECT_TRUE(stepUntil([] {
            return !engine::network::HttpClient::exists() ||
                   engine::network::HttpClient::getInstance()->getPendingCount() == 0;
        }));
        std::vector<std::string> bodies;
        for (auto& request : requestsFor("/api/v2/impression_logs")) bodies.push_back(request.body);
        return bodies;
    }
};

// Wrapping goes to the far end and is not a modulo: from 0 of 4, a step of -2 gives 3, not 2. With
// only entry 1 stored, -1 from 0 probes 3, 2 and then 1. A single stored entry is found again
// after a full round.
TEST_F(ContinuousPlayTest, StepsToTheNextStoredEntryAroundTheList) {
    const struct {
        const char* name;
        int size;
        int start;
        int step;
        std::vector<int> stored;
        int expected;
    } cases[] = {
        {"past the end to the first", 4, 3, +1, {0}, 0},
        {"before the start to the last, then back over unstored ones", 4, 0, -1, {1}, 1},
        {"a step of -2 from the first lands on the last", 4, 0, -2, {3}, 3},
        {"a big step past the end lands on the first", 4, 2, +9, {0}, 0},
        {"one stored entry, forwards", 3, 1, +1, {1}, 1},
        {"one stored entry, backwards", 3, 1, -1, {1}, 1},
        {"a step of 0 probes the current entry", 3, 2, 0, {2}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setPlayList(c.size, c.stored);
        host->setCurrentIndex(c.start);
        EXPECT_EQ(host->getNextVideoInfo(c.step), infoOf(c.expected));
        // The call moves the current index to the entry it answers with, so the next call steps on
        // from there.
        EXPECT_EQ(host->getCurrentIndex(), c.expected);
    }
}

// One step comes before the first probe and one after each of the 101 failed probes, hence 102.
// The entry reached last is answered without being probed. For 3 entries from 0 by -2, odd steps
// land on 2 and even ones on 0, so the 102nd gives 0.
TEST_F(ContinuousPlayTest, WithNothingStoredTheEntryAfterTheLastProbeIsTaken) {
    const struct {
        int size, start, step, expected;  // 102 steps in all
    } cases[] = {
        {3, 0, +1, 0},  // 102 mod 3
        {4, 0, -1, 2},  // -102 mod 4
        {4, 3, +1, 1},  // (3 + 102) mod 4
        {3, 0, -2, 0},  // passing an end lands on the far end: 2, 0, 2, ...
        {3, 1, +5, 0},  // past the end: 0 every time
        {1, 0, +1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " " + std::to_string(c.start) + " " + std::to_string(c.step));
        setPlayList(c.size, {});
        host->setCurrentIndex(c.start);
        EXPECT_EQ(host->getNextVideoInfo(c.step), infoOf(c.expected));
        EXPECT_EQ(host->getCurrentIndex(), c.expected);
    }
}

// Each step past an entry that is not stored leaves a debug line with the
// index before wrapping and the list's size.
TEST_F(ContinuousPlayTest, EachFurtherStepLogsTheUnwrappedIndexAndTheSize) {
    auto stepLogged = [&](int step) {
        ::testing::internal::CaptureStderr();
        host->getNextVideoInfo(step);
        std::istringstream text(::testing::internal::GetCapturedStderr());
        std::vector<std::string> lines;
        for (std::string line; std::getline(text, line);) {
            // Keeps only lines that start with the 11-character tag and strips it; other output on
            // stderr is ignored.
            if (line.rfind("D/AppHost: ", 0) == 0) lines.push_back(line.substr(11));
        }
        return lines;
    };
    // The first step is never logged, only those after a failed probe. From 1 of 3 by +1 the
    // silent step reaches 2, then "3, 3" wraps to 0 and "1, 3" finds the stored entry.
    const struct {
        const char* name;
        int size, start, step;
        std::vector<int> stored;
        std::vector<std::string> lines;
    } cases[] = {
        {"the first probe finds it", 4, 3, +1, {0}, {}},
        {"back over unstored ones", 4, 0, -1, {1}, {"2, 4", "1, 4"}},
        {"below the start", 4, 1, -1, {3}, {"-1, 4"}},
        {"past the end", 3, 1, +1, {1}, {"3, 3", "1, 3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setPlayList(c.size, c.stored);
        host->setCurrentIndex(c.start);
        EXPECT_EQ(stepLogged(c.step), c.lines);
    }
    // Nothing stored: a line after each of the 101 probes.
    setPlayList(3, {});
    host->setCurrentIndex(0);
    const std::vector<std::string> lines = stepLogged(+1);
    // Must stop the test on a mismatch, since lines[100] is read below.
    ASSERT_EQ(lines.size(), 101u);
    EXPECT_EQ(lines[0], "2, 3");
    EXPECT_EQ(lines[1], "3, 3");
    EXPECT_EQ(lines[100], "3, 3");
}

// Only entry 1 is stored, so each call goes all the way round past two others. Two bodies in total
// show that skipped entries send nothing.
TEST_F(ContinuousPlayTest, EachStepSendsOneImpressionOfTheBookReached) {
    setPlayList(3, {1});
    host->setCurrentIndex(1);
    const std::string first = host->getNextVideoInfo(+1);
    const std::string second = host->getNextVideoInfo(-1);
    EXPECT_EQ(first, infoOf(1));
    EXPECT_EQ(second, infoOf(1));
    const std::vector<std::string> bodies = impressionBodies();
    ASSERT_EQ(bodies.size(), 2u);
    for (const std::string& body : bodies) {
        EXPECT_NE(body.find("impression_id=0&"), std::string::npos) << body;
        // The id is 100 + 1; the ampersands on both sides keep a longer id from matching.
        EXPECT_NE(body.find("&book_id=101&"), std::string::npos) << body;
        EXPECT_NE(body.find("&coupon_code=&"), std::string::npos) << body;
        EXPECT_NE(body.find("&count=true"), std::string::npos) << body;
    }
}

TEST_F(ContinuousPlayTest, AResultEndsInTheIdAfterTheStoredNames) {
    JsonArray list;
    JsonObject book;
    book.set("id", 42);
    book.set("video", "https://cdn.example/v/42.mp4");
    book.set("thumbnail", "https://cdn.example/t/42.png?w=300");
    list.push_back(book);
    host->setPlayList(list);
    writeFile(others + DownloadManager::urlMd5String("https://cdn.example/v/42.mp4"), "video");
    const std::string info = host->getNextVideoInfo(1);
    const std::string thumbName = DownloadManager::urlMd5String("https://cdn.example/t/42.png");
    // 32 hexadecimal digits of MD5 plus ".png". The name is made from the URL without its query,
    // and the last check shows that "?w=300" does not change it.
    ASSERT_EQ(thumbName.size(), 36u);
    EXPECT_EQ(info.substr(info.size() - 3), ",42");
    EXPECT_EQ(info.substr(0, info.find(',')), host->getResPath() + "cached_images/" + thumbName);
}

TEST_F(ContinuousPlayTest, AQueuedVideoIsNotStoredEvenWithItsFile) {
    // The answer is held until TearDown opens the gates, so video 1 is still in the queue when the
    // next entry is asked for.
    serveHeld("/videos/1.mp4", "v");
    JsonArray list;
    for (int i = 0; i < 3; ++i) {
        JsonObject book;
        book.set("id", i);
        book.set("video", server.url("/videos/" + std::to_string(i) + ".mp4"));
        list.push_back(book);
        writeFile(others + DownloadManager::urlMd5String(server.url("/videos/" + std::to_string(i) + ".mp4")), "v");
    }
    host->setPlayList(list);
    ASSERT_TRUE(queue()->downloadFile(server.url("/videos/1.mp4"), others));
    host->setCurrentIndex(0);
    const std::string info = host->getNextVideoInfo(1);
    // All three files exist, so the queued download alone makes the search pass over 1 and stop at
    // 2.
    EXPECT_EQ(host->getCurrentIndex(), 2);
    EXPECT_EQ(info.substr(info.size() - 2), ",2");
}

TEST_F(ContinuousPlayTest, AnEmptyListOrAnIndexOutsideItAnswersEmptyAndReportsNothing) {
    EXPECT_EQ(host->getNextVideoInfo(1), "");
    setPlayList(2, {0, 1});
    // Stepping on from 5 would wrap to 0, which is stored, so the empty answer shows that the
    // starting index itself must lie inside the list.
    host->setCurrentIndex(5);
    EXPECT_EQ(host->getNextVideoInfo(1), "");
    EXPECT_TRUE(impressionBodies().empty());
}

}  // namespace
}  // namespace downloads_test
