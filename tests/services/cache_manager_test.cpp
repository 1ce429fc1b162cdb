/*
 * Checks a store of texts by identifier that lives in memory and is backed by the settings entry
 * "cache", which DataManager reads and writes. The tests insert and select through CacheManager,
 * then compare with the entry or the raw settings file. Dropping the instance with resetForTests
 * stands for a restart, since the next getInstance has only the file to load from. Injected read
 * failures and batches cover when that load happens and when inserts reach the file.
 */
#include "services/cache_manager.h"

#include <gtest/gtest.h>

#include "services/data_manager.h"
#include "tests/services/settings_fixture.h"
#include "tests/support/settings_faults.h"

namespace {

using engine::ValueDict;

class CacheManagerTest : public services_test::SettingsTest {
protected:
    void SetUp() override {
        // The settings come first and the cache is reset after them, so its first load in a test
        // meets that test's own file. TearDown goes the other way round.
        SettingsTest::SetUp();
        CacheManager::resetForTests();
    }
    void TearDown() override {
        CacheManager::resetForTests();
        SettingsTest::TearDown();
    }
};

TEST_F(CacheManagerTest, AnIdentifierNeverWrittenReadsAsAnEmptyObject) {
    // The answer is the text "{}" and not an empty string, so a caller can parse it as JSON like a
    // stored one.
    EXPECT_EQ(CacheManager::getInstance()->selectData("seriesListCacheIdentifier"), "{}");
}

TEST_F(CacheManagerTest, InsertedTextsSurviveARestart) {
    // Quotes and a character outside ASCII have to come back unchanged from the settings file.
    const std::string text = R"({"data":{"announcements":[{"id":1,"image":"https://x/あ.png"}]}})";
    CacheManager::getInstance()->insertData(text, "announcementCacheIdentifier");
    // Stored as the settings entry "cache", identifier to text.
    EXPECT_EQ(DataManager::getInstance()->getDicData("cache", {}),
              (ValueDict{{"announcementCacheIdentifier", text}}));

    CacheManager::resetForTests();  // a new process
    EXPECT_EQ(CacheManager::getInstance()->selectData("announcementCacheIdentifier"), text);
    // The text comes first and the identifier second.
    EXPECT_EQ(CacheManager::getInstance()->selectData(text), "{}");
}

TEST_F(CacheManagerTest, EachIdentifierKeepsOnlyItsLastText) {
    CacheManager* cache = CacheManager::getInstance();
    // 64 bytes are ample: the prefix has 27 characters, an int at most 11, and the end mark takes
    // one, 39 in all.
    char series1[64], series12[64];
    std::snprintf(series1, sizeof series1, "seriesBooksCacheIdentifier_%d", 1);
    // One identifier is the beginning of the other, so a match on the prefix alone would mix up
    // their texts.
    std::snprintf(series12, sizeof series12, "seriesBooksCacheIdentifier_%d", 12);
    cache->insertData(R"({"data":{"title":"one"}})", series1);
    cache->insertData(R"({"data":{"title":"first"}})", series12);
    cache->insertData(R"({"data":{"title":"second"}})", series12);
    EXPECT_EQ(cache->selectData(series12), R"({"data":{"title":"second"}})");
    EXPECT_EQ(cache->selectData(series1), R"({"data":{"title":"one"}})");
    CacheManager::resetForTests();
    EXPECT_EQ(CacheManager::getInstance()->selectData(series12), R"({"data":{"title":"second"}})");
}

TEST_F(CacheManagerTest, AFileEditedAfterTheFirstUseIsNeverReadAgain) {
    CacheManager* cache = CacheManager::getInstance();
    cache->insertData("[1]", "seriesListCacheIdentifier");
    // Changes the entry behind the cache, which has already loaded and so keeps its own view.
    DataManager::getInstance()->setDicData("cache", ValueDict{{"favoriteListCacheIdentifier", "[2]"}});

    EXPECT_EQ(cache->selectData("seriesListCacheIdentifier"), "[1]");
    EXPECT_EQ(cache->selectData("favoriteListCacheIdentifier"), "{}");
    // The next insert writes the cache in memory over the edit.
    cache->insertData("[3]", "bookshelfBgCacheIdentifier");
    // The favorite list entry is gone: an insert replaces the whole entry and does not merge with
    // what the file holds by then.
    EXPECT_EQ(DataManager::getInstance()->getDicData("cache", {}),
              (ValueDict{{"seriesListCacheIdentifier", "[1]"}, {"bookshelfBgCacheIdentifier", "[3]"}}));
}

// A first load that meets a passing failure (here: no memory for the read)
// must not leave the cache taken as empty: the next insert would write that
// one answer over every stored one.
TEST_F(CacheManagerTest, AFirstLoadThatFailsIsTriedAgainBeforeTheNextInsert) {
    const ValueDict stored{{"seriesListCacheIdentifier", "[1]"}, {"announcementCacheIdentifier", "[2]"}};
    DataManager::getInstance()->setDicData("cache", stored);
    {
        // Only one read fails. The load in getInstance uses it up, so the retry made by the insert
        // below gets through.
        test_faults::FailingReads noMemory(test_faults::FailingReads::next(1));
        CacheManager::getInstance();
        EXPECT_EQ(noMemory.count(), 1);  // the load did fail
    }
    // The retry has to come before the write, so that "[3]" joins the two stored texts instead of
    // replacing them.
    CacheManager::getInstance()->insertData("[3]", "bookshelfBgCacheIdentifier");
    EXPECT_EQ(DataManager::getInstance()->getDicData("cache", {}),
              (ValueDict{{"seriesListCacheIdentifier", "[1]"},
                         {"announcementCacheIdentifier", "[2]"},
                         {"bookshelfBgCacheIdentifier", "[3]"}}));
    EXPECT_EQ(CacheManager::getInstance()->selectData("seriesListCacheIdentifier"), "[1]");
}

TEST_F(CacheManagerTest, WhileTheSettingsCannotBeReadInsertsStayInMemory) {
    DataManager::getInstance()->setDicData("cache", ValueDict{{"seriesListCacheIdentifier", "[1]"},
                                                              {"bookshelfBgCacheIdentifier", "old"}});
    const std::string before = contents(file);
    {
        // Far more failures than the block has reads, so each retry in it fails as well.
        test_faults::FailingReads noMemory(test_faults::FailingReads::next(1000));
        CacheManager* cache = CacheManager::getInstance();
        cache->insertData("new", "bookshelfBgCacheIdentifier");
        EXPECT_EQ(cache->selectData("bookshelfBgCacheIdentifier"), "new");
        // The file does hold "[1]" for this identifier, but until a load succeeds only the texts
        // inserted in this run can be found.
        EXPECT_EQ(cache->selectData("seriesListCacheIdentifier"), "{}");
    }
    EXPECT_EQ(contents(file), before);
    // The next use loads the file; what was inserted meanwhile is newer.
    CacheManager* cache = CacheManager::getInstance();
    // This select triggers the load that now succeeds. The loaded texts fill the gaps only: "[1]"
    // is taken over, while the stored "old" gives way to "new".
    EXPECT_EQ(cache->selectData("seriesListCacheIdentifier"), "[1]");
    EXPECT_EQ(cache->selectData("bookshelfBgCacheIdentifier"), "new");
    cache->insertData("[2]", "announcementCacheIdentifier");
    // The text "new", inserted while the file could not be read, reaches the file at the latest
    // with this insert.
    EXPECT_EQ(DataManager::getInstance()->getDicData("cache", {}),
              (ValueDict{{"seriesListCacheIdentifier", "[1]"},
                         {"bookshelfBgCacheIdentifier", "new"},
                         {"announcementCacheIdentifier", "[2]"}}));
}

TEST_F(CacheManagerTest, InsertsLeaveTheOtherSettingsAlone) {
    // A neighbouring entry in the same file, to show that an insert rewrites "cache" and nothing
    // else.
    DataManager::getInstance()->setIntData("dataOfflineCount", 4);
    CacheManager::getInstance()->insertData("{}", "announcementCacheIdentifier");
    EXPECT_EQ(DataManager::getInstance()->getIntData("dataOfflineCount", 0), 4);
}

// Within a batch, inserts are stored at its end, all at once, as the whole
// cache in memory, the same texts that inserts one by one store; a cache
// first loaded inside the batch takes the batch's read.
TEST_F(CacheManagerTest, InsertsInABatchAreStoredOnceWhenItEnds) {
    DataManager::getInstance()->setDicData("cache", ValueDict{{"seriesListCacheIdentifier", "[1]"}});
    const std::string before = contents(file);
    int reads = 0;
    {
        // With an empty list no read fails; the object only counts them.
        test_faults::FailingReads counting({});
        DataManager::Batch batch;
        // The first getInstance since the reset, so the cache loads here, inside the batch.
        CacheManager* cache = CacheManager::getInstance();
        cache->insertData("[2]", "bookshelfBgCacheIdentifier");
        cache->insertData("[3]", "announcementCacheIdentifier");
        cache->insertData("[4]", "seriesListCacheIdentifier");
        EXPECT_EQ(contents(file), before);
        // Taken before the batch ends, so it covers the batch's own read and the cache's load. A
        // count of 1 means that the two shared one read.
        reads = counting.count();
    }
    EXPECT_EQ(reads, 1);
    // "[4]" has replaced the "[1]" that was loaded from the file, and the other two texts are new.
    const ValueDict all{{"seriesListCacheIdentifier", "[4]"},
                        {"bookshelfBgCacheIdentifier", "[2]"},
                        {"announcementCacheIdentifier", "[3]"}};
    EXPECT_EQ(DataManager::getInstance()->getDicData("cache", {}), all);
    // Drops the copy in memory, so the last check can only be met from the file.
    CacheManager::resetForTests();
    EXPECT_EQ(CacheManager::getInstance()->selectData("announcementCacheIdentifier"), "[3]");
}

}  // namespace
