#include "services/cache_manager.h"

#include <gtest/gtest.h>

#include "services/data_manager.h"
#include "tests/services/settings_fixture.h"

namespace {

using engine::ValueDict;

class CacheManagerTest : public services_test::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        CacheManager::resetForTests();
    }
    void TearDown() override {
        CacheManager::resetForTests();
        SettingsTest::TearDown();
    }
};

TEST_F(CacheManagerTest, AnIdentifierNeverWrittenReadsAsAnEmptyObject) {
    EXPECT_EQ(CacheManager::getInstance()->selectData("seriesListCacheIdentifier"), "{}");
}

TEST_F(CacheManagerTest, InsertedTextsSurviveARestart) {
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
    char series1[64], series12[64];
    std::snprintf(series1, sizeof series1, "seriesBooksCacheIdentifier_%d", 1);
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
    DataManager::getInstance()->setDicData("cache", ValueDict{{"favoriteListCacheIdentifier", "[2]"}});

    EXPECT_EQ(cache->selectData("seriesListCacheIdentifier"), "[1]");
    EXPECT_EQ(cache->selectData("favoriteListCacheIdentifier"), "{}");
    // The next insert writes the cache in memory over the edit.
    cache->insertData("[3]", "bookshelfBgCacheIdentifier");
    EXPECT_EQ(DataManager::getInstance()->getDicData("cache", {}),
              (ValueDict{{"seriesListCacheIdentifier", "[1]"}, {"bookshelfBgCacheIdentifier", "[3]"}}));
}

TEST_F(CacheManagerTest, InsertsLeaveTheOtherSettingsAlone) {
    DataManager::getInstance()->setIntData("dataOfflineCount", 4);
    CacheManager::getInstance()->insertData("{}", "announcementCacheIdentifier");
    EXPECT_EQ(DataManager::getInstance()->getIntData("dataOfflineCount", 0), 4);
}

}  // namespace
