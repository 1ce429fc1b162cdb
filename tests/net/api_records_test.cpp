// Readers of the answer records: the reading rule on texts the server may
// send, and the sample catalogue as the login stores it.
#include <gtest/gtest.h>

#include "net/cache_identifiers.h"
#include "net/device_login_request.h"
#include "net/records/announcement_info.h"
#include "net/records/api_response.h"
#include "net/records/background_info.h"
#include "net/records/book_info.h"
#include "net/records/movie_ad_info.h"
#include "net/records/series_categories.h"
#include "net/records/series_entry.h"
#include "tests/net/net_fixture.h"

namespace {

using net_test::NetTest;
using net_test::Recorder;

TEST(ApiRecordsTest, MissingOrMistypedMembersReadAsEmpty) {
    const BookInfo book(JsonValue::parse(R"({"id":"12","title":7,"thumbnail":null,"category_id":5})"));
    EXPECT_EQ(book.id(), 0);  // text where a number is read
    EXPECT_EQ(book.title(), "");
    EXPECT_FALSE(book.hasThumbnail());
    EXPECT_FALSE(book.hasVideo());  // missing reads like null
    EXPECT_EQ(book.video(), "");
    EXPECT_EQ(book.categoryId(), 5);

    // A cached null (a login without that member) is an empty payload.
    const ApiResponse none = ApiResponse::parse("null\n");
    EXPECT_FALSE(none.hasData());
    EXPECT_TRUE(none.data().empty());
    EXPECT_TRUE(ApiResponse::parse("<html>").data().empty());

    const SeriesCategories categories(JsonObject::parse(R"({"categories":{"1":[{"id":3}],"2":"x"}})"));
    EXPECT_EQ(categories.series(1).size(), 1u);
    EXPECT_TRUE(categories.series(2).empty());  // not an array
    EXPECT_TRUE(categories.series(4).empty());  // missing

    const BackgroundInfo background(JsonValue::parse(
        R"({"background_music":"x.mp3","background_images":[[{"image":"a.png"},{"image":""},{"image":"b.png"}],[{"image":"c.png"}]]})"));
    EXPECT_EQ(background.musicUrl(), "");  // not an object: no music
    EXPECT_EQ(background.pictureUrls(), (std::vector<std::string>{"a.png", "b.png"}));
}

TEST_F(NetTest, TheSampleCatalogueReadsBackFromTheCache) {
    Recorder recorder;
    sendAndSettle(new DeviceLoginRequest("phone"), &recorder, "login");

    const SeriesCategories catalogue(ApiResponse::cached(kSeriesListCacheIdentifier).data());
    for (int category = 1; category <= 5; ++category) {
        const JsonArray series = catalogue.series(category);
        ASSERT_EQ(series.size(), 3u) << category;
        const SeriesEntry first(series[0]);
        EXPECT_EQ(first.id(), category * 10 + 1);
        EXPECT_EQ(first.seriesId(), first.id());
        EXPECT_EQ(first.door(true), server.origin() + "/media/doors/" + std::to_string(first.id()) + "_tablet.png");
    }

    const BackgroundInfo background(ApiResponse::cached(kBookshelfBgCacheIdentifier).data()["backgrounds"][0]);
    EXPECT_EQ(background.musicUrl(), server.origin() + "/media/music/background_1.mp3");
    EXPECT_EQ(background.pictureUrls().size(), 3u);

    // One announcement of each link kind.
    const JsonArray announcements = ApiResponse::cached(kAnnouncementCacheIdentifier).data()["announcements"].asArray();
    ASSERT_EQ(announcements.size(), 5u);
    const std::string p = server.links().announcementScheme + "://";
    EXPECT_EQ(AnnouncementInfo(announcements[0]).url(), p + "pubsub/openRecommendedApps");
    EXPECT_EQ(AnnouncementInfo(announcements[1]).url(), p + "bookshelf/series/51");
    const AnnouncementInfo book(announcements[2]);
    EXPECT_EQ(book.url(), p + "bookshelf/book/1101");
    EXPECT_EQ(book.bookId(), 1101);
    EXPECT_EQ(MovieAdInfo(book.movieAd()).id(), 7003);
    EXPECT_TRUE(AnnouncementInfo(announcements[3]).platformJudge());
    EXPECT_TRUE(AnnouncementInfo(announcements[0]).movieAd().isNull());
    const AnnouncementInfo prize(announcements[4]);
    EXPECT_TRUE(prize.isPrize());
    EXPECT_FALSE(prize.prizeDigest().empty());
}

}  // namespace
