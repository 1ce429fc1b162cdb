// The one way to delete a stored video: never under a download that still
// writes it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "net/download_manager.h"
#include "tests/downloads/download_fixture.h"

namespace downloads_test {
namespace {

const char* const kCompanions[] = {"", DownloadTask::kPartialSuffix, DownloadTask::kValidatorSuffix};

TEST_F(DownloadTest, DeletingAStoredFileTakesItsPartialFileAndValidatorWhenNothingWritesIt) {
    const std::string url = "https://cdn.example/videos/7001.mp4?token=1";
    for (const char* suffix : kCompanions) writeFile(stored(url) + suffix, "x");
    const std::string neighbour = "https://cdn.example/videos/7002.mp4";
    writeFile(stored(neighbour), "x");

    EXPECT_TRUE(queue()->deleteStoredFile(url, others));
    for (const char* suffix : kCompanions) EXPECT_FALSE(exists(stored(url) + suffix)) << suffix;
    EXPECT_TRUE(exists(stored(neighbour)));
    // Nothing there is no refusal; an empty URL or folder is.
    EXPECT_TRUE(queue()->deleteStoredFile(url, others));
    EXPECT_FALSE(queue()->deleteStoredFile("", others));
    EXPECT_FALSE(queue()->deleteStoredFileNamed(others, "../" + DownloadManager::urlMd5String(neighbour)));
    EXPECT_TRUE(exists(stored(neighbour)));
}

TEST_F(DownloadTest, AQueuedUrlsFilesAreNotDeletedAndGoOnToComplete) {
    serveHeld("/held/queued.mp4", generated(3000));
    const std::string url = server.url("/held/queued.mp4");
    DownloadManager* manager = queue();
    ASSERT_TRUE(manager->downloadFile(url, others));
    ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(10)));
    ASSERT_TRUE(stepUntil([&] { return exists(partial(url)); }));

    EXPECT_TRUE(manager->isStoredFileInUse(others, DownloadManager::urlMd5String(url)));
    EXPECT_FALSE(manager->deleteStoredFile(url, others));
    // Under another folder the name is still the queued file's.
    EXPECT_FALSE(manager->deleteStoredFile(url, images));
    EXPECT_TRUE(exists(partial(url)));

    gates.open("/held/queued.mp4");
    ASSERT_TRUE(completes(url));
    EXPECT_TRUE(contents(stored(url)) == generated(3000));
    EXPECT_TRUE(manager->deleteStoredFile(url, others));
    EXPECT_FALSE(exists(stored(url)));
}

// A worker dropped from the queue still holds its partial file until it
// notices; deleting under it would leave a file it renames into place.
TEST_F(DownloadTest, ADroppedWorkerStillHoldingThePartialFileRefusesTheDeleteUntilItEnds) {
    serveHeld("/held/dropped.mp4", generated(3000));
    const std::string url = server.url("/held/dropped.mp4");
    DownloadManager* manager = queue();
    ASSERT_TRUE(manager->downloadFile(url, others));
    ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(10)));
    ASSERT_TRUE(stepUntil([&] { return exists(partial(url)); }));
    manager->removeAllQues();
    ASSERT_FALSE(manager->isUrlInDownloadQueue(url));
    ASSERT_EQ(manager->getRetiredCount(), 1u);

    EXPECT_FALSE(manager->deleteStoredFile(url, others));
    EXPECT_TRUE(exists(partial(url)));

    ASSERT_TRUE(stepUntil([&] { return manager->getRetiredCount() == 0; }));
    EXPECT_TRUE(manager->deleteStoredFile(url, others));
    for (const char* suffix : kCompanions) EXPECT_FALSE(exists(stored(url) + suffix)) << suffix;
}

// A writer the queue does not know (an earlier queue of this process) is
// told by the partial file's lock.
TEST_F(DownloadTest, APartialFileLockedByAnotherWriterIsNotDeleted) {
    const std::string url = "https://cdn.example/videos/7003.mp4";
    writeFile(stored(url), "old");
    writeFile(partial(url), "half");
    const int fd = ::open(partial(url).c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_FALSE(queue()->deleteStoredFile(url, others));
    EXPECT_TRUE(exists(stored(url)));
    EXPECT_TRUE(exists(partial(url)));
    ::close(fd);
    EXPECT_TRUE(queue()->deleteStoredFile(url, others));
    EXPECT_FALSE(exists(partial(url)));
}

}  // namespace
}  // namespace downloads_test
