// Deleting a stored file takes along what its download keeps beside it.
#include <gtest/gtest.h>

#include <string>

#include "net/download_manager.h"
#include "net/series_books_request.h"
#include "services/data_manager.h"
#include "tests/downloads/download_fixture.h"

namespace downloads_test {
namespace {

// Pruning a series deletes the stored file of a book it no longer lists, and
// with it a partial file of a download again and that file's validator, which
// would otherwise stay for ever (the URL is never queued again).
TEST_F(DownloadTest, PruningASeriesRemovesTheStoredFileWithItsPartialFileAndValidator) {
    const std::string listedUrl = "https://cdn.example/videos/1101.mp4";
    const std::string goneUrl = "https://cdn.example/videos/1199.mp4";
    const std::string listed = DownloadManager::urlMd5String(listedUrl);
    const std::string gone = DownloadManager::urlMd5String(goneUrl);
    for (const std::string& name : {listed, gone}) {
        writeFile(others + name, "video");
        writeFile(others + name + DownloadTask::kPartialSuffix, "again");
        writeFile(others + name + DownloadTask::kValidatorSuffix, "\"v1\"");
    }
    DataManager::getInstance()->setDicData(
        "series_11", engine::ValueDict{{"seriesBookFileNameArray", engine::ValueList{listed, gone}}});

    auto* request = new SeriesBooksRequest(11);
    std::string answer = R"({"data": {"books": [{"id": 1101, "video": ")" + listedUrl + R"("}]}})";
    request->parseResponseData(answer.data());
    request->release();

    for (const char* suffix : {"", DownloadTask::kPartialSuffix, DownloadTask::kValidatorSuffix}) {
        SCOPED_TRACE(suffix);
        EXPECT_TRUE(exists(others + listed + suffix));
        EXPECT_FALSE(exists(others + gone + suffix));
    }
}

TEST_F(DownloadTest, RemovingAStoredFileTakesOnlyItsOwnCompanions) {
    const std::string name = DownloadManager::urlMd5String("https://cdn.example/videos/a.mp4");
    const std::string neighbour = DownloadManager::urlMd5String("https://cdn.example/videos/b.mp4");
    for (const std::string& file : {name, name + ".part", name + ".validator", neighbour, neighbour + ".part"}) {
        writeFile(others + file, "x");
    }
    DownloadManager::removeStoredFile(others + name);
    EXPECT_FALSE(exists(others + name));
    EXPECT_FALSE(exists(others + name + ".part"));
    EXPECT_FALSE(exists(others + name + ".validator"));
    EXPECT_TRUE(exists(others + neighbour));
    EXPECT_TRUE(exists(others + neighbour + ".part"));

    // Only a partial file left (never completed): it goes too.
    writeFile(others + name + ".part", "x");
    DownloadManager::removeStoredFile(others + name);
    EXPECT_FALSE(exists(others + name + ".part"));
    DownloadManager::removeStoredFile("");
}

}  // namespace
}  // namespace downloads_test
