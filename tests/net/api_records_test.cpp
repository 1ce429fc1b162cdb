// Readers of the answer records on small texts of the kinds the server may
// send: a member that is missing or of another kind reads as the empty value
// of the kind asked for, and each reader takes what it needs and no more.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/records/announcement_info.h"
#include "net/records/api_response.h"
#include "net/records/background_info.h"
#include "net/records/book_file_names.h"
#include "net/records/book_info.h"
#include "net/records/movie_ad_info.h"
#include "net/records/series_book_list.h"
#include "net/records/series_categories.h"
#include "net/records/series_entry.h"

namespace {

// Each row is one raw answer text, parsed once and then read through the five readers below, so a
// row also shows that one member of an odd kind does not disturb the others. The third row has an
// object, but inside a list, and that gives no payload either.
TEST(ApiRecordsTest, TheTopLevelHasAPayloadOnlyWhenDataIsAnObject) {
    struct Case {
        const char* text;
        bool hasData;
        size_t members;  // of the payload
        bool maintenance;
        std::string title, body;
    } cases[] = {
        {R"({"data":{"a":1,"b":2}})", true, 2, false, "", ""},
        {R"({"data":{}})", true, 0, false, "", ""},
        {R"({"data":[{"a":1}]})", false, 0, false, "", ""},
        {R"({"data":"x"})", false, 0, false, "", ""},
        {"null\n", false, 0, false, "", ""},  // a login answer without that member, cached
        {"<html>", false, 0, false, "", ""},  // not JSON
        {"", false, 0, false, "", ""},
        {R"({"is_maintenance":true,"title":"t","body":"b"})", false, 0, true, "t", "b"},
        {R"({"is_maintenance":"true","title":1,"body":null})", false, 0, false, "", ""},
        {R"({"is_maintenance":1})", false, 0, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ApiResponse answer = ApiResponse::parse(c.text);
        EXPECT_EQ(answer.hasData(), c.hasData);
        // data() may be called without asking hasData() first: where there is no payload it gives
        // an empty one of size 0. {"data":{}} has size 0 as well, so hasData() is what tells an
        // empty payload from none.
        EXPECT_EQ(answer.data().size(), c.members);
        // The flag is true for the JSON value true alone. The text "true" and the number 1 read as
        // false, so neither would be taken for maintenance.
        EXPECT_EQ(answer.isMaintenance(), c.maintenance);
        EXPECT_EQ(answer.title(), c.title);
        EXPECT_EQ(answer.body(), c.body);
    }
}

TEST(ApiRecordsTest, TheLoginPayloadHoldsWholeAnswersThatReadOnTheirOwn) {
    const ApiResponse login = ApiResponse::parse(
        R"({"data":{"series":{"data":{"categories":{"2":[{"series_id":21},{"series_id":22}]}}},
                    "background":{"data":{"backgrounds":[]}}}})");
    // The member series of the login payload is a whole answer with a data member of its own, so
    // it is wrapped in a second ApiResponse. The way down is data, series, data, categories, and
    // skipping the inner data would find no categories.
    const ApiResponse catalogue(login.data()["series"]);
    const SeriesCategories categories(catalogue.data());
    // An assert and not an expect, because the next line indexes the second entry.
    ASSERT_EQ(categories.series(2).size(), 2u);
    EXPECT_EQ(SeriesEntry(categories.series(2)[1]).seriesId(), 22);
    // The list of backgrounds is empty, yet the answer has a payload: what counts is that its data
    // is an object.
    EXPECT_TRUE(ApiResponse(login.data()["background"]).hasData());
    // A login without announcements: the member reads as null, an empty answer.
    EXPECT_FALSE(ApiResponse(login.data()["announcement"]).hasData());
}

TEST(ApiRecordsTest, ACatalogueReadsAnEmptyListForACategoryItLacksOrThatIsNoList) {
    // A category number is looked up as the text of a member name, so 1 finds "1". The other
    // members hold a text, an object and an empty list.
    const SeriesCategories categories(JsonObject::parse(
        R"({"categories":{"1":[{"id":3},{"id":1},{"id":2}],"2":"x","3":{"0":{"id":9}},"5":[]}})"));
    std::vector<int> ids;
    for (const JsonValue& entry : categories.series(1)) ids.push_back(SeriesEntry(entry).id());
    EXPECT_EQ(ids, (std::vector<int>{3, 1, 2}));  // display order kept
    // Category 2 is a text, 3 an object, 5 an empty list, and 4, 0, -1 and 6 are missing. They
    // read alike, so a caller can loop over the result without checking it.
    for (int category : {2, 3, 4, 5, 0, -1, 6}) EXPECT_TRUE(categories.series(category).empty()) << category;

    // In the first text the categories are a list. Category 1 must not be taken as position 1 of
    // it, which would give the entry with id 2.
    for (const char* text : {R"({"categories":[[{"id":1}],[{"id":2}]]})", R"({"categories":null})", "{}"}) {
        EXPECT_TRUE(SeriesCategories(JsonObject::parse(text)).series(1).empty()) << text;
    }
}

TEST(ApiRecordsTest, ASeriesEntryKeepsItsTwoIdsApartAndChoosesItsDoorByDevice) {
    const SeriesEntry entry(JsonValue::parse(
        R"({"id":51,"series_id":7,"title":"どうぶつ","thumbnail":"t.png","door_tablet":"big.png",
            "door_phone":"small.png","series_count":12,"access_time":1700000000123,"is_reload":true})"));
    EXPECT_EQ(entry.id(), 51);
    EXPECT_EQ(entry.seriesId(), 7);
    EXPECT_EQ(entry.title(), "どうぶつ");
    EXPECT_EQ(entry.thumbnail(), "t.png");
    // The argument chooses the member: true reads door_tablet, false reads door_phone. Neither
    // stands in for the other here or in the odd entry below.
    EXPECT_EQ(entry.door(true), "big.png");
    EXPECT_EQ(entry.door(false), "small.png");
    EXPECT_EQ(entry.seriesCount(), 12);
    EXPECT_EQ(entry.accessTime(), 1700000000123);  // more than an int holds
    EXPECT_TRUE(entry.isReload());

    // The same readers on members of the wrong kind. Nothing is converted: series_count "12" reads
    // as 0 and door_tablet 5 as an empty text, not as "5".
    const SeriesEntry odd(JsonValue::parse(
        R"({"id":"51","series_id":null,"title":null,"door_tablet":5,"series_count":"12","is_reload":1})"));
    EXPECT_EQ(odd.id(), 0);        // text where a number is read
    EXPECT_EQ(odd.seriesId(), 0);
    EXPECT_EQ(odd.title(), "");
    EXPECT_EQ(odd.door(true), "");
    EXPECT_EQ(odd.door(false), "");  // missing
    EXPECT_EQ(odd.seriesCount(), 0);
    EXPECT_EQ(odd.accessTime(), 0);
    EXPECT_FALSE(odd.isReload());  // a number where a bool is read
}

TEST(ApiRecordsTest, ABookWithoutAVideoTextHasNoVideo) {
    struct Case {
        const char* text;
        int id;
        bool hasVideo;
        std::string video;
        bool hasThumbnail;
        std::string thumbnail;
        int categoryId;
    } cases[] = {
        {R"({"id":12,"video":"v.mp4","thumbnail":"t.png","category_id":5})", 12, true, "v.mp4", true, "t.png", 5},
        {R"({"id":"12","video":null,"thumbnail":null})", 0, false, "", false, "", 0},
        {R"({"id":12})", 12, false, "", false, "", 0},  // missing reads like null
        {R"({"id":12,"video":7,"thumbnail":["t.png"],"category_id":"5"})", 12, false, "", false, "", 0},
        {R"({"id":12,"video":"","thumbnail":""})", 12, true, "", true, "", 0},  // a text, if empty
        {R"([{"id":12,"video":"v.mp4"}])", 0, false, "", false, "", 0},  // not an object at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The last row hands over a list with a good book inside. The reader does not look into
        // it, so the fields come back empty.
        const BookInfo book(JsonValue::parse(c.text));
        EXPECT_EQ(book.id(), c.id);
        // video() gives an empty text both for a missing video and for one sent as "", so only
        // hasVideo() tells them apart. The number 7 counts as no video, the empty text as one. The
        // thumbnail keeps the same rule.
        EXPECT_EQ(book.hasVideo(), c.hasVideo);
        EXPECT_EQ(book.video(), c.video);
        EXPECT_EQ(book.hasThumbnail(), c.hasThumbnail);
        EXPECT_EQ(book.thumbnail(), c.thumbnail);
        EXPECT_EQ(book.categoryId(), c.categoryId);
    }

    // The remaining text fields and the index, which the table above leaves out.
    const BookInfo book(JsonValue::parse(
        R"({"title":"ねずみ","everyplay":"shelf","author_description":"ぶん・え","index":4})"));
    EXPECT_EQ(book.title(), "ねずみ");
    EXPECT_EQ(book.everyplay(), "shelf");
    EXPECT_EQ(book.authorDescription(), "ぶん・え");
    EXPECT_EQ(book.index(), 4);
}

TEST(ApiRecordsTest, ABookListAndItsBannerReadEmptyWhenMissingOrOfAnotherKind) {
    const SeriesBookList list(JsonObject::parse(
        R"({"title":"どうぶつ","books":[{"id":2},{"id":1}],
            "movie_ad":{"id":7003,"banner":"b.png","android_url":"https://ad","active":true}})"));
    EXPECT_EQ(list.title(), "どうぶつ");
    ASSERT_TRUE(list.hasBooks());
    ASSERT_EQ(list.books().size(), 2u);
    // The first book has id 2 and the second id 1, so the list keeps the order it was sent in and
    // is not sorted by id.
    EXPECT_EQ(BookInfo(list.books()[0]).id(), 2);
    const MovieAdInfo ad(list.movieAd());
    EXPECT_EQ(ad.id(), 7003);
    EXPECT_EQ(ad.banner(), "b.png");
    EXPECT_EQ(ad.androidUrl(), "https://ad");
    EXPECT_TRUE(ad.active());

    // Between them the three texts give books as an object, as null and not at all, and the banner
    // as null, as a list and not at all.
    for (const char* text : {R"({"books":{"0":{"id":1}},"movie_ad":null})", R"({"books":null,"movie_ad":[1]})", "{}"}) {
        SCOPED_TRACE(text);
        const SeriesBookList odd(JsonObject::parse(text));
        EXPECT_EQ(odd.title(), "");
        EXPECT_FALSE(odd.hasBooks());
        EXPECT_TRUE(odd.books().empty());
        // The second text sends the banner as [1]. That it reads as empty shows that a value of
        // another kind is dropped, not handed on as it came.
        EXPECT_TRUE(odd.movieAd().empty());
        // A reader made from the empty banner still works and gives 0, an empty text and false, so
        // no check is needed before making one.
        const MovieAdInfo none(odd.movieAd());
        EXPECT_EQ(none.id(), 0);
        EXPECT_EQ(none.banner(), "");
        EXPECT_FALSE(none.active());
    }
    EXPECT_TRUE(SeriesBookList(JsonObject::parse(R"({"books":[]})")).hasBooks());  // empty, but a list
    EXPECT_FALSE(MovieAdInfo(JsonValue::parse(R"({"active":"true"})")).active());
}

TEST(ApiRecordsTest, ABackgroundTakesTheFirstPictureListAndMusicOnlyFromAnObject) {
    struct Case {
        const char* text;
        std::string music;
        std::vector<std::string> pictures;
    } cases[] = {
        {R"({"background_music":{"data":"m.mp3"},
             "background_images":[[{"image":"a.png"},{"image":""},{"image":"b.png"}],[{"image":"c.png"}]]})",
         "m.mp3", {"a.png", "b.png"}},
        {R"({"background_music":"m.mp3","background_images":[[{"image":"a.png"}]]})", "", {"a.png"}},
        {R"({"background_music":{"data":""}})", "", {}},
        {R"({"background_music":{"data":5}})", "", {}},
        {R"({"background_music":{"url":"m.mp3"}})", "", {}},
        // Entries that are no picture object, or whose image is no text, are left out.
        {R"({"background_images":[["a.png",{"image":7},null,{"image":"b.png"},{}]]})", "", {"b.png"}},
        {R"({"background_images":[{"image":"a.png"},[{"image":"b.png"}]]})", "", {}},  // first is no list
        {R"({"background_images":[]})", "", {}},
        {R"({"background_images":{"0":[{"image":"a.png"}]}})", "", {}},
        {"null", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const BackgroundInfo background(JsonValue::parse(c.text));
        // The music is the text at background_music, then data. A text in place of the object
        // gives none, and neither does a number in data or another member name such as url.
        EXPECT_EQ(background.musicUrl(), c.music);
        // In the first row the second inner list is not read, so c.png is missing, and the entry
        // with an empty image is left out: three entries give two pictures. Lists are not searched
        // for a better one, as the row whose first element is no list shows.
        EXPECT_EQ(background.pictureUrls(), c.pictures);
    }
}

TEST(ApiRecordsTest, AnAnnouncementReadsItsLinkBannerAndPrize) {
    const AnnouncementInfo book(JsonValue::parse(
        R"({"id":12,"image":"s.png","show_child":true,"show_parent":false,"url":"app://bookshelf/book/1101",
            "android_url":"https://play","platform_judge":true,"book_id":1101,"video_url":"v.mp4",
            "movie_ad":{"id":7003},"is_prize":false,"prize_digest":""})"));
    EXPECT_EQ(book.id(), 12);
    EXPECT_EQ(book.image(), "s.png");
    EXPECT_TRUE(book.showChild());
    EXPECT_FALSE(book.showParent());
    EXPECT_EQ(book.url(), "app://bookshelf/book/1101");
    EXPECT_EQ(book.androidUrl(), "https://play");
    EXPECT_TRUE(book.platformJudge());
    EXPECT_EQ(book.bookId(), 1101);
    EXPECT_EQ(book.videoUrl(), "v.mp4");
    // movieAd() hands on the raw value, which is read through a MovieAdInfo of its own.
    EXPECT_EQ(MovieAdInfo(book.movieAd()).id(), 7003);
    EXPECT_FALSE(book.isPrize());

    const AnnouncementInfo prize(JsonValue::parse(
        R"({"id":"4","show_child":"true","platform_judge":1,"book_id":"1101","movie_ad":null,
            "is_prize":true,"prize_digest":"a1b2"})"));
    // The ids come as the texts "4" and "1101" here and read as 0, as in the other records.
    EXPECT_EQ(prize.id(), 0);
    EXPECT_FALSE(prize.showChild());
    EXPECT_FALSE(prize.platformJudge());
    EXPECT_EQ(prize.url(), "");
    EXPECT_EQ(prize.bookId(), 0);
    EXPECT_TRUE(prize.movieAd().isNull());
    // A null banner can be wrapped all the same and reads as id 0.
    EXPECT_EQ(MovieAdInfo(prize.movieAd()).id(), 0);
    EXPECT_TRUE(prize.isPrize());
    EXPECT_EQ(prize.prizeDigest(), "a1b2");
    EXPECT_TRUE(AnnouncementInfo(JsonValue::parse(R"({"id":3})")).movieAd().isNull());  // missing: null too
}

TEST(ApiRecordsTest, BookFileNamesLeaveOutEntriesThatAreNoText) {
    struct Case {
        const char* text;
        std::vector<std::string> names;
    } cases[] = {
        {R"({"book_names":["a.mp4","b.mp4?v=1"]})", {"a.mp4", "b.mp4?v=1"}},
        {R"({"book_names":["a.mp4",null,7,["b.mp4"],"","c.mp4"]})", {"a.mp4", "", "c.mp4"}},
        {R"({"book_names":"a.mp4"})", {}},
        {R"({"names":["a.mp4"]})", {}},
    };
    for (const Case& c : cases) {
        // The second row has six entries, of which null, 7 and the nested list are dropped. The
        // empty text stays, unlike an empty image of a background. Positions can shift: c.mp4
        // moves from index 5 to index 2.
        EXPECT_EQ(BookFileNames(JsonObject::parse(c.text)).bookNames(), c.names) << c.text;
    }
}

}  // namespace
