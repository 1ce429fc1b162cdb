// One download attempt against the local servers: resuming only the same
// version of a file, running out of room, waiting for a dropped attempt's
// file, the minimum speed, redirects and the schemes a download may use.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "net/download_manager.h"
#include "tests/downloads/download_fixture.h"

namespace downloads_test {
namespace {

using test_support::BodyValidators;
using test_support::ServerFaults;

// A plain HTTP server on 127.0.0.1 (the HTTPS one is the fixture's).
class PlainHttpServer {
public:
    PlainHttpServer() {
        server_.Get("/files/plain.mp4", [this](const httplib::Request&, httplib::Response& res) {
            ++requests;
            res.set_content("plain bytes", "application/octet-stream");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~PlainHttpServer() {
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::atomic<int> requests{0};

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

bool isGone(const std::string& path) { return fs::symlink_status(path).type() == fs::file_type::not_found; }

// The second version of a served body: other bytes at every offset.
char secondVersionByte(uint64_t index) { return static_cast<char>((index * 7 + 3) % 251); }
std::string secondVersion(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = secondVersionByte(i);
    return bytes;
}

// ---------------------------------------------------------------- validators

// A transfer cut half-way keeps the validator of its answer beside the
// partial file; the retry asks for the rest only of that version, and gets
// the new version whole when the file changed meanwhile.
TEST_F(DownloadTest, AResumeContinuesOnlyTheSameVersionOfTheFile) {
    const char* kMonday = "Mon, 03 Mar 2025 10:00:00 GMT";
    const char* kTuesday = "Tue, 04 Mar 2025 10:00:00 GMT";
    const struct {
        const char* name;
        BodyValidators first, second;  // of the two versions the server has in turn
        std::string ifRange;           // what the retry names
        bool changed;
    } cases[] = {
        {"strong ETag, unchanged", {"\"v1\"", kMonday}, {"\"v1\"", kMonday}, "\"v1\"", false},
        {"strong ETag, changed", {"\"v1\"", kMonday}, {"\"v2\"", kTuesday}, "\"v1\"", true},
        {"weak ETag: the date serves, changed", {"W/\"v1\"", kMonday}, {"W/\"v2\"", kTuesday}, kMonday, true},
        {"date only, unchanged", {"", kMonday}, {"", kMonday}, kMonday, false},
        {"no validator: resumed unconditionally", {}, {}, "", false},
    };
    const size_t size = 1 << 20;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/files/version" + std::to_string(n++) + ".mp4";
        server.serveGenerated(path, size, nullptr, "video/mp4", c.first);
        server.setFaults(path, ServerFaults{.cutMidBody = true});
        const std::string url = server.url(path);

        ASSERT_TRUE(queue()->downloadFile(url, others));
        ASSERT_TRUE(fails(url));
        const auto kept = static_cast<long long>(fs::file_size(partial(url)));
        ASSERT_GT(kept, 0);
        EXPECT_EQ(exists(stored(url) + DownloadTask::kValidatorSuffix), !c.ifRange.empty());

        if (c.changed) {
            server.serveGenerated(
                path, size,
                [](uint64_t offset, size_t length, std::string& out) {
                    out.resize(length);
                    for (size_t i = 0; i < length; ++i) out[i] = secondVersionByte(offset + i);
                },
                "video/mp4", c.second);
        }
        server.setFaults(path, ServerFaults{});
        ASSERT_TRUE(completes(url));
        const auto requests = requestsFor(path);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].header("Range"), "bytes=" + std::to_string(kept) + "-");
        EXPECT_EQ(requests[1].header("If-Range"), c.ifRange);
        EXPECT_TRUE(contents(stored(url)) == (c.changed ? secondVersion(size) : generated(size)));
        EXPECT_FALSE(exists(partial(url)));
        EXPECT_FALSE(exists(stored(url) + DownloadTask::kValidatorSuffix));
    }
}

// ---------------------------------------------------------------- no room

// A partial file that cannot grow would hold its space for good, and the
// settings could no longer be written: it goes, and the retry starts afresh.
TEST_F(DownloadTest, ATransferThatRunsOutOfRoomRemovesItsPartialFile) {
    const size_t size = 1 << 20, left = 64 << 10;
    const struct {
        const char* name;
        bool diskFull;  // else: the largest file the process may write
    } cases[] = {{"no space left (ENOSPC)", true}, {"file size limit (EFBIG), a partial file stored", false}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/files/room" + std::to_string(n++) + ".mp4";
        server.serveGenerated(path, size, nullptr, "video/mp4", {"\"v1\"", ""});
        const std::string url = server.url(path);
        struct rlimit limit {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
        const struct rlimit unlimited = limit;
        auto* ignoreSignal = SIG_IGN;
        if (c.diskFull) {
            fs::create_symlink("/dev/full", partial(url));
        } else {
            writeFile(partial(url), generated(left));
            limit.rlim_cur = left + (16 << 10);
            ignoreSignal = std::signal(SIGXFSZ, SIG_IGN);
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        }

        ASSERT_TRUE(queue()->downloadFile(url, others));
        const bool failed = fails(url);
        if (!c.diskFull) {
            ::setrlimit(RLIMIT_FSIZE, &unlimited);
            std::signal(SIGXFSZ, ignoreSignal);
        }
        ASSERT_TRUE(failed);
        EXPECT_TRUE(isGone(partial(url)));
        EXPECT_TRUE(isGone(stored(url) + DownloadTask::kValidatorSuffix));
        EXPECT_TRUE(isGone(stored(url)));

        ASSERT_TRUE(completes(url));
        const auto requests = requestsFor(path);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].header("Range"), "");
        EXPECT_TRUE(contents(stored(url)) == generated(size));
    }
}

// ---------------------------------------------------------------- the file's lock

// A listener that clears the queue and a tap that queues the URL again at
// once: the dropped attempt still holds the partial file until its next
// progress call, and the new one waits for it rather than failing.
TEST_F(DownloadTest, QueueingAgainRightAfterClearingWaitsForTheDroppedAttempt) {
    const size_t size = 1 << 20;
    server.serveGenerated("/files/again.mp4", size);
    server.setFaults("/files/", ServerFaults{.stallMidBodyMs = 20000});
    const std::string url = server.url("/files/again.mp4");
    DownloadManager* manager = queue();
    ASSERT_TRUE(manager->downloadFile(url, others));
    ASSERT_TRUE(stepUntil([&] { return exists(partial(url)) && fs::file_size(partial(url)) > 0; }));

    manager->removeAllQues();
    server.clearFaults();  // the stalled answer stays stalled
    ASSERT_TRUE(manager->downloadFile(url, others));
    ASSERT_TRUE(completes(url));
    EXPECT_EQ(listener.count(Report::Failure, url), 0u);
    const auto requests = requestsFor("/files/again.mp4");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].header("Range"), "") << "resumed what the dropped attempt wrote";
    EXPECT_TRUE(contents(stored(url)) == generated(size));
}

// Whoever holds the partial file's lock (a dropped attempt, another
// process), a new attempt waits for it; dropped while it waits, it stops.
TEST_F(DownloadTest, AnAttemptWaitsForThePartialFilesLockUntilItIsFreeOrTheAttemptIsDropped) {
    for (const bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "dropped while waiting" : "the lock let go");
        const std::string path = std::string("/files/locked") + (dropped ? "1" : "0") + ".mp4";
        server.serveBody(path, "locked");
        const std::string url = server.url(path);
        writeFile(partial(url), "");
        const int holder = ::open(partial(url).c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);

        DownloadManager* manager = queue();
        ASSERT_TRUE(manager->downloadFile(url, others));
        stepSecondsSlowly(2);
        EXPECT_EQ(listener.count(Report::Failure, url), 0u) << "waits";
        EXPECT_TRUE(requestsFor(path).empty());
        if (dropped) {
            manager->removeAllQues();
            EXPECT_TRUE(stepUntil([&] { return manager->getRetiredCount() == 0; }));
            ::close(holder);
            EXPECT_TRUE(requestsFor(path).empty());
        } else {
            ::close(holder);
            ASSERT_TRUE(completes(url));
            EXPECT_EQ(listener.count(Report::Failure, url), 0u);
            EXPECT_EQ(contents(stored(url)), "locked");
        }
    }
}

// ---------------------------------------------------------------- speed

TEST_F(DownloadTest, ATransferBelowTheMinimumSpeedFails) {
    DownloadTask::setStallTimeout(1);
    // Far above a stall, far below the build settings' 1 KB/s.
    server.serveGenerated("/files/trickle.mp4", 100000);
    server.setFaults("/files/", ServerFaults{.trickleBytesPerSecond = 200});
    const std::string url = server.url("/files/trickle.mp4");
    ASSERT_TRUE(queue()->downloadFile(url, others));
    ASSERT_TRUE(fails(url));
    EXPECT_FALSE(exists(stored(url)));
    EXPECT_GT(fs::file_size(partial(url)), 0u) << "kept for a resume";
}

// ---------------------------------------------------------------- redirects and schemes

TEST_F(DownloadTest, RedirectsStayOnHttpsAndEndAfterFive) {
    PlainHttpServer plain;
    server.get("/to-http/clip.mp4", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(plain.url("/files/plain.mp4"));
    });
    // /hop/N/clip.mp4 redirects to /hop/N-1/clip.mp4; /hop/0/clip.mp4 is the file.
    server.get("/hop/[0-9]+/clip.mp4", [](const httplib::Request& req, httplib::Response& res) {
        const int hops = std::stoi(req.path.substr(5));
        if (hops == 0) {
            res.set_content("after the hops", "video/mp4");
        } else {
            res.set_redirect("/hop/" + std::to_string(hops - 1) + "/clip.mp4");
            res.set_content("moved", "text/plain");  // no part of the file
        }
    });
    const struct {
        const char* path;
        bool stored;
    } cases[] = {{"/to-http/clip.mp4", false}, {"/hop/5/clip.mp4", true}, {"/hop/6/clip.mp4", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string url = server.url(c.path);
        ASSERT_TRUE(queue()->downloadFile(url, others));
        if (c.stored) {
            ASSERT_TRUE(completes(url));
            EXPECT_EQ(contents(stored(url)), "after the hops");
        } else {
            ASSERT_TRUE(fails(url));
            EXPECT_TRUE(isGone(stored(url)));
            EXPECT_TRUE(isGone(partial(url)));
        }
    }
    EXPECT_EQ(plain.requests, 0);
}

TEST_F(DownloadTest, OnlyHttpAndHttpsUrlsAreTransferred) {
    PlainHttpServer plain;
    const std::string source = folder + "source.mp4";
    writeFile(source, "local bytes");
    for (const std::string& url :
         std::vector<std::string>{"file://" + source, "ftp://127.0.0.1:1/clip.mp4", "gopher://127.0.0.1:1/clip.mp4"}) {
        SCOPED_TRACE(url);
        ASSERT_TRUE(queue()->downloadFile(url, others));
        ASSERT_TRUE(fails(url));
        EXPECT_TRUE(isGone(stored(url)));
        EXPECT_TRUE(isGone(partial(url)));
    }
    // Plain http is a download's own choice, and allowed.
    const std::string url = plain.url("/files/plain.mp4");
    ASSERT_TRUE(queue()->downloadFile(url, others));
    ASSERT_TRUE(completes(url));
    EXPECT_EQ(contents(stored(url)), "plain bytes");
}

}  // namespace
}  // namespace downloads_test
