/*
 * Drives the download queue frame by frame against a local test server and checks the files on
 * disk, the reports to the listener and the requests the server saw. A typical test queues a URL
 * with downloadFile, steps until the listener has the expected failure or success, then looks at
 * the partial file, the stored file, the Range headers and the retry flags. Sixty frames count as
 * one second, so the once-a-second check and the 3 s delays can be hit from both sides. Server
 * faults must be set or lifted before the request they are meant for goes out, which is why their
 * order around each wait matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/simple_audio_engine.h"
#include "net/download_manager.h"
#include "services/data_manager.h"
#include "services/tp_string.h"
#include "tests/downloads/download_fixture.h"

namespace downloads_test {
namespace {

using test_support::ServerFaults;

// Uses the same digest function for the expected names, so the tests pin down which text is
// digested and not the digest itself.
std::string md5(const std::string& text) { return TPString::getInstance()->MD5String(text); }

// The name is the digest of the URL up to the "?", followed by what comes after the last "." of
// the last path segment. Hence b.tar.gz gives .gz, and /v.1/book gives no extension because its
// "." lies in an earlier segment. Letter case is kept: Theme.MP3 ends in .MP3.
TEST(DownloadNamingTest, StoredNamesKeepOnlyASafeExtensionOfTheLastSegment) {
    const struct {
        const char* url;
        const char* base;  // what the digest is taken of
        // Holds the "." as well, and is empty when the name is the digest alone. The limit is
        // tried from both sides below: 15 letters and the "." make 16 characters and stay, 16
        // letters make 17 and are dropped.
        const char* extension;
    } cases[] = {
        {"https://cdn.example/v/book.mp4", "https://cdn.example/v/book.mp4", ".mp4"},
        {"https://cdn.example/v/book.mp4?token=1&x=.png", "https://cdn.example/v/book.mp4", ".mp4"},
        {"https://cdn.example/music/Theme.MP3", "https://cdn.example/music/Theme.MP3", ".MP3"},
        {"https://cdn.example/a/b.tar.gz", "https://cdn.example/a/b.tar.gz", ".gz"},
        // No "." in the last segment before the "?": 32 digits and nothing else.
        {"https://cdn.example/watch?v=clip.mp4", "https://cdn.example/watch", ""},
        {"https://cdn.example/v.1/book", "https://cdn.example/v.1/book", ""},
        // Whatever follows the "." must be letters and digits only.
        {"https://cdn.example/x.mp4/../../../etc/passwd", "https://cdn.example/x.mp4/../../../etc/passwd", ""},
        {"https://cdn.example/a/b.m p4", "https://cdn.example/a/b.m p4", ""},
        {"https://cdn.example/a/b.", "https://cdn.example/a/b.", ""},
        {"https://cdn.example/a/b.mp4#top", "https://cdn.example/a/b.mp4#top", ""},
        {"https://cdn.example/a/..", "https://cdn.example/a/..", ""},
        // At most 16 characters with the ".": a longer one would make names
        // the file system refuses.
        {"https://cdn.example/a/b.abcdefghijklmno", "https://cdn.example/a/b.abcdefghijklmno", ".abcdefghijklmno"},
        {"https://cdn.example/a/b.abcdefghijklmnop", "https://cdn.example/a/b.abcdefghijklmnop", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const std::string name = DownloadManager::urlMd5String(c.url);
        EXPECT_EQ(name, md5(c.base) + c.extension) << c.url;
        // The name is appended to a directory, so a "/" in it would point into some other
        // directory.
        EXPECT_EQ(name.find('/'), std::string::npos) << c.url;
    }
    // An extension that is too long is dropped as a whole, not cut to 16 characters. The digest
    // still covers the full URL, the 300 letters included.
    const std::string longExtension = "https://cdn.example/a/b." + std::string(300, 'x');
    EXPECT_EQ(DownloadManager::urlMd5String(longExtension), md5(longExtension));
    // Two URLs that differ only after the "?" share one name.
    EXPECT_EQ(DownloadManager::urlMd5String("https://h/a.mp4?x=1"), DownloadManager::urlMd5String("https://h/a.mp4?x=2"));
}

// ---------------------------------------------------------------- resuming

TEST_F(DownloadTest, DownloadFileResumesAPartialFileLeftByAnEarlierLaunch) {
    // 4194304 bytes in all, 1048576 of them already on disk, so the request must ask for
    // "bytes=1048576-".
    const size_t size = 4 << 20, left = 1 << 20;
    server.serveGenerated("/files/book.mp4", size);
    // Slow enough that the check sees the transfer under way.
    server.setFaults("/files/", ServerFaults{.stallMidBodyMs = 1500});
    const std::string url = server.url("/files/book.mp4?session=7");
    // The partial file has to exist before the URL is queued, since its length decides the first
    // request's Range. It holds the true first bytes of the body, so the joined file can be
    // compared as a whole.
    writeFile(partial(url), generated(left));

    ASSERT_TRUE(queue()->downloadFile(url, others));
    // Until the answer's size is known the counts stand at the file's size.
    ASSERT_TRUE(stepUntil([&] {
        // Counts arrive as decimal strings and are converted before comparing; as text "900" would
        // rank above "1000". A count above the stored part shows that new bytes are added to the
        // old ones.
        const std::vector<Report> progress = listener.of(Report::Progress, url);
        return !progress.empty() && progress.back().current != "0" &&
               std::stoll(progress.back().current) > static_cast<long long>(left);
    }));
    EXPECT_EQ(listener.of(Report::Progress, url).back().total, std::to_string(size));
    for (const Report& r : listener.of(Report::Progress, url)) {
        // A count of "0" can be reported before the transfer has told its position, so it says
        // nothing about where the resume began.
        if (r.current == "0") continue;
        EXPECT_GE(std::stoll(r.current), static_cast<long long>(left));
        EXPECT_TRUE(r.total == std::to_string(size) || r.total == std::to_string(left)) << r.total;
    }

    ASSERT_TRUE(completes(url));
    const auto requests = requestsFor("/files/book.mp4");
    // A single request does it all: the size is learned from the answer to the resume itself, with
    // no separate query before it.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Range"), "bytes=" + std::to_string(left) + "-");
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two strings of 4 MiB each.
    EXPECT_TRUE(contents(stored(url)) == generated(size));
    EXPECT_FALSE(exists(partial(url)));
    EXPECT_TRUE(queue()->isUrlDownloaded(url, others));
}

TEST_F(DownloadTest, ARetryAfterACutConnectionResumesWhereTheFileEnds) {
    const size_t size = 2 << 20;
    server.serveGenerated("/files/cut.mp4", size);
    server.setFaults("/files/", ServerFaults{.cutMidBody = true});
    const std::string url = server.url("/files/cut.mp4");

    ASSERT_TRUE(queue()->downloadFile(url, others));
    ASSERT_TRUE(fails(url));
    // One flag per failure report; true tells the listener that a retry will follow.
    EXPECT_EQ(listener.retryFlags(url), std::vector<bool>{true});
    EXPECT_FALSE(exists(stored(url)));
    // Must lie strictly between nothing and the whole body. With 0 bytes there would be nothing to
    // resume, and with all of them the retry would ask for a range past the end.
    const auto kept = static_cast<long long>(fs::file_size(partial(url)));
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, static_cast<long long>(size));

    // The retry step comes 3 s later; its transfer stalls half-way so that
    // the check shows where it counts from.
    server.setFaults("/files/", ServerFaults{.stallMidBodyMs = 1500});
    // Drops the first attempt's reports, whose counts start below the kept length and would fail
    // the checks in the loop.
    listener.reports.clear();
    ASSERT_TRUE(completes(url));
    const auto requests = requestsFor("/files/cut.mp4");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].header("Range"), "bytes=" + std::to_string(kept) + "-");
    // The checks in the loop also pass when there are no reports at all. This flag demands at
    // least one count beyond the kept bytes with the full size as its total.
    bool sawResumedCount = false;
    for (const Report& r : listener.of(Report::Progress, url)) {
        if (r.current == "0") continue;
        EXPECT_GE(std::stoll(r.current), kept);
        EXPECT_TRUE(r.total == std::to_string(size) || r.total == std::to_string(kept)) << r.total;
        sawResumedCount = sawResumedCount || (std::stoll(r.current) > kept && r.total == std::to_string(size));
    }
    EXPECT_TRUE(sawResumedCount);
    EXPECT_TRUE(contents(stored(url)) == generated(size));
    EXPECT_FALSE(exists(partial(url)));
}

// A whole answer to a resume replaces the partial file at once; an answer
// that cannot continue it (416, a range from elsewhere) removes it, so that
// the retry starts from the first byte.
TEST_F(DownloadTest, AResumeTheServerCannotHonourStartsAgainFromTheFirstByte) {
    // Small enough to follow by hand: a partial file of 1000 bytes is half the body, one of 2000
    // is as long as the body, and one of 3000 asks for a range that starts past its end.
    const size_t size = 2000;
    const struct {
        const char* name;
        ServerFaults faults;
        std::string left;  // the partial file before the first attempt
        // When set, the attempt fails, its partial file goes and a second request without a Range
        // follows. When not set, the first answer already delivers the file.
        bool misfit;       // the first attempt fails
    } cases[] = {
        {"no range support: 200", ServerFaults{.ignoreRanges = true}, generated(1000), false},
        {"no range support, the partial file as long as the body", ServerFaults{.ignoreRanges = true},
         std::string(size, 'x'), false},
        // Longer than the file on the server.
        {"416", ServerFaults{}, std::string(3000, 'x'), true},
        {"206 from another offset", ServerFaults{}, generated(1000), true},
        {"206 short of the end", ServerFaults{}, generated(1000), true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/files/restart" + std::to_string(n++) + ".mp4";
        server.serveGenerated(path, size);
        const std::string name = c.name;
        // The case's name selects the handler, so renaming a "206" case changes what it tests.
        // rfind with position 0 is a test for the prefix.
        if (name.rfind("206", 0) == 0) {
            // A range, but not the one asked for; the whole body once none is asked.
            const bool fromZero = name == "206 from another offset";
            // Captures by value, because the server calls the handler after this block and its
            // fromZero are gone.
            server.get(path, [fromZero, size](const httplib::Request& req, httplib::Response& res) {
                if (!req.has_header("Range")) {
                    res.set_content(generated(size), "application/octet-stream");
                    return;
                }
                // Asked for bytes from 1000 on, the server answers either 0-1999/2000, which
                // starts too early, or 1000-1499/2000, which starts right but leaves the last 500
                // bytes out. Neither can complete the file, and appending the first would store
                // 3000 bytes.
                const size_t first = fromZero ? 0 : 1000, last = fromZero ? size - 1 : 1499;
                res.status = 206;
                res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                                    std::to_string(size));
                res.set_content(generated(last - first + 1, first), "application/octet-stream");
            });
        }
        server.setFaults(path, c.faults);
        const std::string url = server.url(path);
        writeFile(partial(url), c.left);
        listener.reports.clear();

        ASSERT_TRUE(queue()->downloadFile(url, others));
        if (c.misfit) {
            ASSERT_TRUE(fails(url));
            EXPECT_EQ(listener.retryFlags(url), std::vector<bool>{true});
            EXPECT_FALSE(exists(partial(url)));
            EXPECT_FALSE(exists(stored(url)));
        }
        // For a misfit this waits for the retry step; for the others it is still the first
        // attempt. In the second case the partial file is 2000 wrong bytes, so its right length
        // must not pass for a finished download.
        ASSERT_TRUE(completes(url));
        const auto requests = requestsFor(path);
        ASSERT_EQ(requests.size(), c.misfit ? 2u : 1u);
        EXPECT_EQ(requests[0].header("Range"), "bytes=" + std::to_string(c.left.size()) + "-");
        if (c.misfit) {
            // An empty value means that the header was not sent. The two 206 handlers give the
            // whole body only to such a request, so a retry that still asked for a range would
            // fail again.
            EXPECT_EQ(requests[1].header("Range"), "");
        }
        EXPECT_TRUE(contents(stored(url)) == generated(size));
        EXPECT_FALSE(exists(partial(url)));
    }
}

// An error answer must neither create a file nor add its body to the one being resumed. Unlike a
// 416, a 500 says nothing against the bytes already kept, so they stay for the next attempt.
TEST_F(DownloadTest, AnErrorStatusFailsAndWritesNothing) {
    const struct {
        const char* name;
        int status;
        // The partial file's content before the attempt; empty means that no such file is written.
        std::string left;
    } cases[] = {
        {"404, nothing stored before", 404, ""},
        {"500 on a resume", 500, generated(1000)},
        {"403, nothing stored before", 403, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/files/error" + std::to_string(n++) + ".mp4";
        server.serveGenerated(path, 5000);
        server.setFaults(path, ServerFaults{.status = c.status});
        const std::string url = server.url(path);
        if (!c.left.empty()) writeFile(partial(url), c.left);

        ASSERT_TRUE(queue()->downloadFile(url, others));
        ASSERT_TRUE(fails(url));
        EXPECT_EQ(listener.count(Report::Complete, url), 0u);
        EXPECT_FALSE(exists(stored(url)));
        EXPECT_FALSE(queue()->isUrlDownloaded(url, others));
        if (c.left.empty()) {
            EXPECT_FALSE(exists(partial(url)));
        } else {
            // Byte for byte the same 1000 bytes, so nothing of the 500 answer was appended and
            // nothing was cut.
            EXPECT_TRUE(contents(partial(url)) == c.left);
        }
    }
}

TEST_F(DownloadTest, ATransferThatStallsFailsAndTheRetryResumes) {
    // Set before the download is queued, and far below the 20 s the server stalls, so it is the
    // client that gives up and not the server that goes on.
    DownloadTask::setStallTimeout(1);
    // Small: libcurl judges the speed over the last few seconds, so a fast
    // first half would keep a larger body above the minimum for a while.
    const size_t size = 4 << 10;
    server.serveGenerated("/files/stall.mp4", size);
    server.setFaults("/files/", ServerFaults{.stallMidBodyMs = 20000});
    const std::string url = server.url("/files/stall.mp4");

    ASSERT_TRUE(queue()->downloadFile(url, others));
    ASSERT_TRUE(fails(url));
    const auto kept = static_cast<long long>(fs::file_size(partial(url)));
    EXPECT_GT(kept, 0);

    // Must come before the next wait, which runs the retry step; otherwise the second request
    // would stall as the first did.
    server.clearFaults();
    ASSERT_TRUE(completes(url));
    const auto requests = requestsFor("/files/stall.mp4");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].header("Range"), "bytes=" + std::to_string(kept) + "-");
    EXPECT_TRUE(contents(stored(url)) == generated(size));
}

TEST_F(DownloadTest, AUrlWithSpacesIsFetchedEncodedAndStoredUnderItsQueuedName) {
    server.serveBody("/files/my book.mp4", "spaced");
    const std::string url = server.url("/files/my book.mp4");
    ASSERT_TRUE(queue()->downloadFile(url, others));
    ASSERT_TRUE(completes(url));
    // The name is spelled out here instead of taken from stored(), to show that the digest is of
    // the URL with its plain space and not of the encoded form sent to the server.
    EXPECT_EQ(contents(others + md5(url) + ".mp4"), "spaced");
}

// ---------------------------------------------------------------- the queue's rules

TEST_F(DownloadTest, FailureReportsAllowThreeRetriesSinceTheLastSuccess) {
    server.serveGenerated("/files/a.mp4", 3000);
    server.serveGenerated("/files/b.mp4", 3000);
    server.setFaults("/files/a.mp4", ServerFaults{.status = 404});
    server.setFaults("/files/b.mp4", ServerFaults{.status = 404});
    const std::string a = server.url("/files/a.mp4"), b = server.url("/files/b.mp4");

    // Two failures of a, then a success: the count starts again.
    ASSERT_TRUE(queue()->downloadFile(a, others));
    ASSERT_TRUE(fails(a, 2));
    server.setFaults("/files/a.mp4", ServerFaults{});
    ASSERT_TRUE(completes(a));
    EXPECT_EQ(listener.retryFlags(a), (std::vector<bool>{true, true}));

    ASSERT_TRUE(queue()->downloadFile(b, others));
    // The number is the total of failures seen for the URL, not of further ones: after fails(b,
    // 4), fails(b, 5) waits for just one more.
    ASSERT_TRUE(fails(b, 4));
    EXPECT_EQ(listener.retryFlags(b), (std::vector<bool>{true, true, true, false}));
    // The fourth failure still brings one retry step; the fifth none.
    ASSERT_TRUE(fails(b, 5));
    EXPECT_EQ(listener.retryFlags(b).back(), false);
    const size_t attempts = requestsFor("/files/b.mp4").size();
    EXPECT_EQ(attempts, 5u);
    // Eight seconds span more than two retry delays of 3 s, so a sixth attempt would show up in
    // the server's requests.
    stepSecondsSlowly(8);
    EXPECT_EQ(requestsFor("/files/b.mp4").size(), attempts);
    EXPECT_EQ(listener.count(Report::Failure, b), 5u);
}

// A failed task stays in the queue as waiting. Queueing its URL again restarts that same task,
// which is why the task count stays at one.
TEST_F(DownloadTest, AWaitingTaskAfterAFailureStartsAgainWhenQueuedAgain) {
    server.serveGenerated("/files/again.mp4", 3000);
    server.setFaults("/files/again.mp4", ServerFaults{.status = 503});
    const std::string url = server.url("/files/again.mp4");
    DownloadManager* manager = queue();
    ASSERT_TRUE(manager->downloadFile(url, others));
    ASSERT_TRUE(manager->getTasks().size() == 1u);
    ASSERT_TRUE(fails(url));

    server.clearFaults();
    // Well before the retry step: the request goes out at once.
    ASSERT_TRUE(manager->downloadFile(url, others));
    EXPECT_FALSE(manager->downloadFile(url, others)) << "already downloading";
    EXPECT_EQ(manager->getTasks().size(), 1u);
    // No frames are stepped between queueing and this wait, so the second request comes from
    // downloadFile itself and not from the retry step.
    ASSERT_TRUE(server.waitForRequests(2, std::chrono::seconds(10)));
    ASSERT_TRUE(completes(url));
    // The retry step that was due from the first failure must not send a third request for the
    // restarted task.
    EXPECT_EQ(requestsFor("/files/again.mp4").size(), 2u);
}

TEST_F(DownloadTest, ASixthUrlWaitsReportingZerosUntilTheNextSuccess) {
    std::vector<std::string> held;
    for (int i = 1; i <= 5; ++i) {
        const std::string path = "/held/" + std::to_string(i) + ".mp4";
        serveHeld(path, "held " + std::to_string(i));
        held.push_back(server.url(path));
    }
    server.serveBody("/files/six.mp4", "sixth");
    const std::string six = server.url("/files/six.mp4");
    DownloadManager* manager = queue();
    for (const std::string& url : held) ASSERT_TRUE(manager->downloadFile(url, others));
    // With all five requests at the server and their answers held back, the five places stay taken
    // until a gate is opened.
    ASSERT_TRUE(server.waitForRequests(5, std::chrono::seconds(10)));

    ASSERT_TRUE(manager->downloadFile(six, others));
    // Tasks keep the order of queueing, so index 5 is the sixth URL. It is accepted, and
    // downloadFile returns true, though nothing is sent yet.
    EXPECT_EQ(manager->getTasks()[5]->getState(), kDownloadStateWaiting);
    // Queued again while five run: refused, and no entry is added.
    EXPECT_FALSE(manager->downloadFile(held[0], others));
    EXPECT_FALSE(manager->downloadFile(six, others));
    EXPECT_EQ(DataManager::getInstance()->getArrayData("downloadFileListFile", {}).size(), 6u);
    // Queue membership ignores whatever follows the "?", in line with the stored name, which two
    // such URLs share.
    EXPECT_TRUE(manager->isUrlInDownloadQueue(six + "?other=query"));

    // Once a second, and only then, the waiting task reports zeros.
    listener.reports.clear();
    // 180 frames are three seconds, so three checks run and each task has three reports, 60 frames
    // apart.
    step(3 * 60);
    const std::vector<Report> waiting = listener.of(Report::Progress, six);
    ASSERT_EQ(waiting.size(), 3u);
    for (const Report& r : waiting) {
        EXPECT_EQ(r.current, "0");
        EXPECT_EQ(r.total, "0");
    }
    EXPECT_EQ(waiting[1].frame - waiting[0].frame, 60u);
    EXPECT_EQ(listener.count(Report::Progress, held[0]), 3u);
    EXPECT_TRUE(requestsFor("/files/six.mp4").empty());

    // A queued URL is not stored, even with a file under its name.
    writeFile(stored(held[0]), "partly");
    // The queue is asked before the disk: while the URL is queued, a file under the final name may
    // be incomplete.
    EXPECT_FALSE(manager->isUrlDownloaded(held[0], others));

    gates.open("/held/1.mp4");
    ASSERT_TRUE(completes(held[0]));
    // The success of the first held URL frees a place and starts the sixth without another call to
    // downloadFile.
    ASSERT_TRUE(completes(six));
    EXPECT_EQ(contents(stored(six)), "sixth");
    EXPECT_TRUE(manager->isUrlDownloaded(six, others));
    EXPECT_TRUE(manager->isUrlDownloaded(held[0], others));
    // Six entries less the two that finished; a success also takes the entry out of the stored
    // list.
    EXPECT_EQ(DataManager::getInstance()->getArrayData("downloadFileListFile", {}).size(), 4u);
}

// Five run at once through downloadFile; the retry step 3 s after a failure
// may bring them to six, a success starts the next waiting one whatever runs,
// and the finished task is let go 3 s after its success.
TEST_F(DownloadTest, ARetryStepMayRunSixAndASuccessIsReleasedThreeSecondsLater) {
    auto heldUrl = [&](const std::string& name) {
        const std::string path = "/held/" + name + ".mp4";
        serveHeld(path, "body of " + name);
        return server.url(path);
    };
    std::vector<std::string> held;
    for (int i = 1; i <= 6; ++i) held.push_back(heldUrl(std::to_string(i)));
    const std::string failing = heldUrl("failing");
    server.setFaults("/held/failing.mp4", ServerFaults{.status = 404});
    DownloadManager* manager = queue();
    // Each comparison adds 0 or 1, so the sum is the number of tasks now transferring.
    auto running = [&] {
        int n = 0;
        for (const auto& task : manager->getTasks()) n += task->getState() == kDownloadStateDownloading;
        return n;
    };
    // A URL that is no longer in the queue counts as finished and reported, since that is when its
    // task leaves the list.
    auto stateOf = [&](const std::string& url) {
        for (const auto& task : manager->getTasks()) {
            if (task->getDownloadUrl() == url) return task->getState();
        }
        return kDownloadStateFinishedReported;
    };

    for (int i = 0; i < 4; ++i) ASSERT_TRUE(manager->downloadFile(held[i], others));
    ASSERT_TRUE(manager->downloadFile(failing, others));
    // The failure leaves four running, so held[4] becomes the fifth and held[5] has to wait.
    // Queueing the failed URL again is then refused, because downloadFile keeps to five even for a
    // task that is already in the queue.
    ASSERT_TRUE(fails(failing));  // the retry step is due 3 s from this frame
    server.setFaults("/held/failing.mp4", ServerFaults{});
    ASSERT_TRUE(manager->downloadFile(held[4], others));  // the fifth running
    ASSERT_TRUE(manager->downloadFile(held[5], others));  // waits
    EXPECT_FALSE(manager->downloadFile(failing, others)) << "five run";
    EXPECT_EQ(running(), 5);

    // 170 frames fall short of the 180 that make 3 s; the 20 after them bring it to 190, past the
    // due frame.
    step(170);
    EXPECT_EQ(stateOf(failing), kDownloadStateWaiting);
    step(20);
    EXPECT_EQ(stateOf(failing), kDownloadStateDownloading);
    EXPECT_EQ(stateOf(held[5]), kDownloadStateWaiting) << "the retry step stops past five";
    EXPECT_EQ(running(), 6);
    // Seven requests: one for each of the five held URLs that run, and two for the failing one.
    ASSERT_TRUE(server.waitForRequests(7, std::chrono::seconds(10)));

    // This extra reference keeps the task alive after the manager lets it go, so its state and
    // count can still be read.
    const engine::RefPtr<DownloadTask> first = manager->getTasks()[0];
    // Taken as a baseline with this test's own reference included. It stays equal when the task
    // moves from the queue to the finished ones, and drops by one when those release it.
    const unsigned queued = first->getReferenceCount();
    gates.open("/held/1.mp4");
    ASSERT_TRUE(completes(held[0]));
    EXPECT_EQ(stateOf(held[5]), kDownloadStateDownloading) << "a success starts the next, whatever runs";
    EXPECT_EQ(running(), 6);
    EXPECT_EQ(first->getState(), kDownloadStateFinishedReported);
    EXPECT_EQ(first->getReferenceCount(), queued) << "kept among the finished";
    step(170);
    EXPECT_EQ(first->getReferenceCount(), queued);
    step(20);
    EXPECT_EQ(first->getReferenceCount(), queued - 1) << "released";
}

TEST_F(DownloadTest, TheQueueListIsStoredAndDroppedAtTheNextLaunch) {
    serveHeld("/held/list.mp4", "x");
    const std::string url = server.url("/held/list.mp4");
    ASSERT_TRUE(queue()->downloadFile(url, others));
    const engine::ValueList list = DataManager::getInstance()->getArrayData("downloadFileListFile", {});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].asValueDict().at("url").asString(), url);
    EXPECT_EQ(list[0].asValueDict().at("directory").asString(), others);

    // A partial file without a queue (a new launch) is not a stored video.
    DownloadManager::resetForTests();
    writeFile(partial(url), "half");
    EXPECT_TRUE(DataManager::getInstance()->getArrayData("downloadFileListFile", {}).size() == 1u);
    EXPECT_FALSE(queue()->isUrlInDownloadQueue(url));
    EXPECT_TRUE(DataManager::getInstance()->getArrayData("downloadFileListFile", {}).empty());
    EXPECT_FALSE(queue()->isUrlDownloaded(url, others));
    writeFile(stored(url), "whole");
    // With no queue entry, a file under the final name is enough to count as downloaded; the
    // partial file next to it does not matter.
    EXPECT_TRUE(queue()->isUrlDownloaded(url, others));
    EXPECT_FALSE(queue()->isUrlDownloaded("", others));
    EXPECT_FALSE(queue()->downloadFile("", others));
}

// The finished file's path is recorded as the background music in both cases, but the player
// starts it only if nothing is playing. The extension is matched in either case and without the
// query.
TEST_F(DownloadTest, AFinishedMusicFileBecomesTheBackgroundMusic) {
    const std::string otherMusic = folder + "other.mp3";
    writeFile(otherMusic, "music");
    const struct {
        const char* name;
        bool musicPlaying;
    } cases[] = {{"no music playing", false}, {"other music playing", true}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* player = engine::SimpleAudioEngine::getInstance();
        player->stopBackgroundMusic();
        if (c.musicPlaying) player->playBackgroundMusic(otherMusic, true);
        // A new number for each case gives a new URL, so the second case does not meet the file
        // stored by the first.
        const std::string path = "/music/Theme" + std::to_string(n++) + ".MP3";
        server.serveBody(path, "tune");
        const std::string url = server.url(path + "?v=2");

        ASSERT_TRUE(queue()->downloadFile(url, others));
        ASSERT_TRUE(completes(url));
        const std::string expected = host->getResPath() + "cached_others/" + DownloadManager::urlMd5String(url);
        EXPECT_EQ(host->getBGMPath(), expected);
        EXPECT_TRUE(player->isBackgroundMusicPlaying());
        EXPECT_EQ(player->getBackgroundMusicFile(), c.musicPlaying ? otherMusic : expected);
    }
    // Lower case too.
    auto* player = engine::SimpleAudioEngine::getInstance();
    player->stopBackgroundMusic();
    server.serveBody("/music/song.mp3", "song");
    const std::string song = server.url("/music/song.mp3");
    ASSERT_TRUE(queue()->downloadFile(song, others));
    ASSERT_TRUE(completes(song));
    EXPECT_EQ(host->getBGMPath(), stored(song));
    EXPECT_EQ(player->getBackgroundMusicFile(), stored(song));

    // Not music, whatever ".mp3" the rest of the URL holds: nothing changes.
    player->stopBackgroundMusic();
    // Each path has ".mp3" where it must not count: in the query, in a directory name, or as the
    // start of a longer extension. The last is a plain video.
    for (const char* path : {"/files/clip.mp4?format=.mp3", "/album.mp3/clip.mp4", "/files/clip.mp3x", "/files/clip.mp4"}) {
        SCOPED_TRACE(path);
        const std::string url = server.url(path);
        // The server matches on the path alone, so the query is cut off. Without a "?" find
        // returns npos and substr keeps the whole string.
        server.serveBody(std::string(path).substr(0, std::string(path).find('?')), "clip");
        ASSERT_TRUE(queue()->downloadFile(url, others));
        ASSERT_TRUE(completes(url));
        // The path recorded for the song must survive every one of these downloads, and the
        // stopped player must stay silent.
        EXPECT_EQ(host->getBGMPath(), stored(song));
        EXPECT_FALSE(player->isBackgroundMusicPlaying());
    }
}

TEST_F(DownloadTest, TheOfflineMarkRefusesEverything) {
    serveHeld("/held/off.mp4", "x");
    server.serveBody("/files/later.mp4", "y");
    DownloadManager* manager = queue();
    ASSERT_TRUE(manager->downloadFile(server.url("/held/off.mp4"), others));
    ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(10)));

    manager->setOffline();
    EXPECT_TRUE(manager->isOffline());
    EXPECT_FALSE(manager->downloadFile(server.url("/files/later.mp4"), others));
    // The transfer already under way may end while the mark is set. Its result is held back: no
    // report comes and the task stays in the queue until setOnline.
    gates.open("/held/off.mp4");
    stepSecondsSlowly(3);
    EXPECT_TRUE(listener.reports.empty());
    EXPECT_TRUE(requestsFor("/files/later.mp4").empty());
    EXPECT_EQ(manager->getTasks().size(), 1u);

    // An answered login lifts the mark: the check reports what finished
    // meanwhile, and new downloads are taken.
    manager->setOnline();
    EXPECT_FALSE(manager->isOffline());
    EXPECT_TRUE(completes(server.url("/held/off.mp4")));
    EXPECT_TRUE(manager->downloadFile(server.url("/files/later.mp4"), others));
    EXPECT_TRUE(completes(server.url("/files/later.mp4")));
}

TEST_F(DownloadTest, ClearingTheQueueDropsARunningTransferWithoutAReport) {
    serveHeld("/held/drop.mp4", generated(4000));
    const std::string url = server.url("/held/drop.mp4");
    DownloadManager* manager = queue();
    ASSERT_TRUE(manager->downloadFile(url, others));
    ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(10)));
    // One frame more than a second, so the check has run at least once with the transfer going on.
    step(61);

    manager->removeAllQues();
    EXPECT_FALSE(manager->isUrlInDownloadQueue(url));
    EXPECT_TRUE(manager->getTasks().empty());
    // The dropped attempt cannot end at once, so it is kept apart from the queue until its
    // transfer is over.
    EXPECT_EQ(manager->getRetiredCount(), 1u);
    // Removes the progress reports from before the clearing, so that whatever is found afterwards
    // would come from the dropped transfer.
    listener.reports.clear();
    gates.open("/held/drop.mp4");
    ASSERT_TRUE(stepUntil([&] { return manager->getRetiredCount() == 0; }));
    stepSecondsSlowly(4);
    EXPECT_TRUE(listener.reports.empty());

    // The same URL queues again as new.
    ASSERT_TRUE(manager->downloadFile(url, others));
    ASSERT_TRUE(completes(url));
    EXPECT_TRUE(contents(stored(url)) == generated(4000));
}

TEST_F(DownloadTest, AfterClearingTheQueueAPartialFileIsNoStoredVideoAndResumesWhenQueuedAgain) {
    const size_t size = 1 << 20;
    server.serveGenerated("/files/half.mp4", size);
    server.setFaults("/files/", ServerFaults{.stallMidBodyMs = 20000});
    const std::string url = server.url("/files/half.mp4");
    DownloadManager* manager = queue();
    ASSERT_TRUE(manager->downloadFile(url, others));
    // Clearing earlier than this could leave no partial file, and then there would be nothing to
    // resume.
    ASSERT_TRUE(stepUntil([&] { return exists(partial(url)) && fs::file_size(partial(url)) > 0; }));

    manager->removeAllQues();
    // The length is read only once the dropped attempt is gone; until then it could still write,
    // and the Range expected below would be wrong.
    ASSERT_TRUE(stepUntil([&] { return manager->getRetiredCount() == 0; }));
    const auto kept = static_cast<long long>(fs::file_size(partial(url)));
    EXPECT_GT(kept, 0);
    EXPECT_FALSE(exists(stored(url)));
    EXPECT_FALSE(manager->isUrlDownloaded(url, others));

    server.clearFaults();
    ASSERT_TRUE(manager->downloadFile(url, others));
    ASSERT_TRUE(completes(url));
    const auto requests = requestsFor("/files/half.mp4");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].header("Range"), "bytes=" + std::to_string(kept) + "-");
    EXPECT_TRUE(contents(stored(url)) == generated(size));
    EXPECT_TRUE(manager->isUrlDownloaded(url, others));
}

// Only a success resets the count: a listener that clears the queue on a
// failure does not win more retries for the next URL.
TEST_F(DownloadTest, ClearingTheQueueKeepsTheRetryCount) {
    server.serveGenerated("/files/a.mp4", 100);
    server.serveGenerated("/files/b.mp4", 100);
    server.setFaults("/files/", ServerFaults{.status = 404});
    const std::string a = server.url("/files/a.mp4"), b = server.url("/files/b.mp4");
    DownloadManager* manager = queue();
    ASSERT_TRUE(manager->downloadFile(a, others));
    // Three failures use up the allowance, with the third still reported as true. The first
    // failure of b is then the fourth in a row and gets false.
    ASSERT_TRUE(fails(a, 3));
    EXPECT_EQ(listener.retryFlags(a), (std::vector<bool>{true, true, true}));

    manager->removeAllQues();
    ASSERT_TRUE(manager->downloadFile(b, others));
    ASSERT_TRUE(fails(b));
    EXPECT_EQ(listener.retryFlags(b), std::vector<bool>{false});
    // The fourth failure in a row still brings one retry step, the fifth none.
    ASSERT_TRUE(fails(b, 2));
    // Longer than the 3 s retry delay. The three requests for a and two for b are the five
    // attempts of one shared count.
    stepSecondsSlowly(4);
    EXPECT_EQ(requestsFor("/files/a.mp4").size(), 3u);
    EXPECT_EQ(requestsFor("/files/b.mp4").size(), 2u);
    EXPECT_EQ(listener.retryFlags(b), (std::vector<bool>{false, false}));
}

TEST_F(DownloadTest, AListenerThatClearsTheQueueDuringAReportEndsTheCheck) {
    server.serveGenerated("/files/x.mp4", 100);
    server.setFaults("/files/x.mp4", ServerFaults{.status = 404});
    serveHeld("/held/y.mp4", "y");
    const std::string x = server.url("/files/x.mp4"), y = server.url("/held/y.mp4");
    DownloadManager* manager = queue();
    ASSERT_TRUE(manager->downloadFile(x, others));
    ASSERT_TRUE(manager->downloadFile(y, others));
    // Clears the queue from inside the check that is reporting x, with y still to come in the same
    // list. The check must stop there and not go on through a list that has been emptied.
    listener.onReport = [&](const Report& r) {
        if (r.kind == Report::Failure) manager->removeAllQues();
    };
    ASSERT_TRUE(fails(x));
    EXPECT_TRUE(manager->getTasks().empty());
    // No report for y follows the failure, though y was still transferring when the queue was
    // cleared.
    EXPECT_EQ(listener.reports.back().kind, Report::Failure);
}

TEST_F(DownloadTest, AListenerDestroyedWithoutClearingItsPlaceIsNeverCalled) {
    server.serveBody("/files/gone.mp4", "z");
    const std::string url = server.url("/files/gone.mp4");
    DownloadManager* manager = queue();
    manager->delegate = nullptr;  // no listener below the one that goes
    auto gone = std::make_unique<Listener>();
    manager->delegate = gone.get();
    EXPECT_TRUE(manager->delegate == gone.get());
    gone.reset();
    // The manager does not own its listener; its reference turns empty by itself when the listener
    // is destroyed, so no later report reaches freed memory.
    EXPECT_FALSE(manager->delegate);
    ASSERT_TRUE(manager->downloadFile(url, others));
    // With no listener there is no success report to wait for, so the emptied queue marks the end
    // of the download.
    ASSERT_TRUE(stepUntil([&] { return manager->getTasks().empty(); }));
    EXPECT_EQ(contents(stored(url)), "z");
}

}  // namespace
}  // namespace downloads_test
