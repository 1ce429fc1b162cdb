// Login, series books, favourites and book file names against the local
// API server: what lands in the answer cache and the settings, and which
// stored videos survive.
#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/file.h>
#include <fcntl.h>

#include <algorithm>

#include "net/cache_identifiers.h"
#include "net/device_login_request.h"
#include "net/download_manager.h"
#include "net/download_task.h"
#include "net/favorite_list_request.h"
#include "net/json.h"
#include "net/records/api_response.h"
#include "net/records/book_file_names.h"
#include "net/records/book_info.h"
#include "net/records/series_book_list.h"
#include "net/series_book_names_request.h"
#include "net/series_books_request.h"
#include "services/data_manager.h"
#include "services/tp_string.h"
#include "tests/net/net_fixture.h"
#include "tests/support/settings_faults.h"
#include "tests/support/sync_counts.h"

namespace {

using net_test::NetTest;
using net_test::Recorder;

// This constant and the next are paths without host or query. The tests use them both to script an
// answer with setAnswer and to look up recorded calls, so they have to match what the request
// classes send.
constexpr const char* kLoginPath = "/api/v2/device/login";
constexpr const char* kBooksPath = "/api/v2/series/books";

// Computes the file name expected for a downloaded video: the MD5 of the URL without its query,
// then the text from the last dot on. ".../1101.mp4?v=1" gives MD5(".../1101.mp4") + ".mp4", so a
// changed query gives the same name. A URL without '?' is used whole, because substr accepts npos
// as its length. The part before the query must hold a dot, or the second substr throws.
std::string storedName(const std::string& url) {
    const std::string base = url.substr(0, url.find('?'));
    return TPString::getInstance()->MD5String(base) + base.substr(base.rfind('.'));
}

// Lists the ids in the order of the answer and keeps duplicates, so comparing the result with a
// literal vector checks order as well as content.
std::vector<int> bookIds(const std::string& cachedText) {
    std::vector<int> ids;
    for (const JsonValue& book : SeriesBookList(ApiResponse::parse(cachedText).data()).books()) {
        ids.push_back(BookInfo(book).id());
    }
    return ids;
}

// --- Device login -------------------------------------------------------

TEST_F(NetTest, ALoginAnswerIsSplitIntoItsThreeCacheEntries) {
    Recorder recorder;
    // cached() reads "{}" for an entry that was not stored, so any other text here means the entry
    // was written before the delegate was called.
    recorder.onFinished = [&] {
        // The delegate finds the cache already written.
        EXPECT_NE(cached(kAnnouncementCacheIdentifier), "{}");
    };
    sendAndSettle(new DeviceLoginRequest("Pixel 8"), &recorder, "login");
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_TRUE(recorder.events[0].finished);

    // The expected values come from the text the delegate received, so this comparison does not
    // depend on what the server's catalogue holds.
    const JsonValue data = JsonValue::parse(recorder.events[0].text)["data"];
    const std::pair<const char*, const char*> split[] = {{"background", kBookshelfBgCacheIdentifier},
                                                         {"announcement", kAnnouncementCacheIdentifier},
                                                         {"series", kSeriesListCacheIdentifier}};
    for (const auto& [member, identifier] : split) {
        const std::string text = cached(identifier);
        // This has to stop the test on an empty text, since back() on an empty string is
        // undefined.
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n') << identifier;
        // Without this check the comparison below could pass on nothing: a member the answer lacks
        // is stored as "null" and would equal the null looked up here.
        EXPECT_TRUE(data[member].isObject());
        EXPECT_EQ(JsonValue::parse(text), data[member]) << identifier;
    }
    // Each entry is an answer of its own, with its own "data".
    EXPECT_EQ(ApiResponse::cached(kAnnouncementCacheIdentifier).data()["announcements"].asArray().size(), 8u);

    const auto calls = server.calls(kLoginPath);
    // An assertion rather than an expectation, because the lines below index calls[0].
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "POST");
    // The raw body shows the encoding, with a space sent as %20 and not as '+'. The form map on
    // the next line holds the same value decoded.
    EXPECT_EQ(calls[0].body, "device_name=Pixel%208");
    EXPECT_EQ(calls[0].form.at("device_name"), "Pixel 8");
}

// The name may hold the characters that separate form fields. Sent raw, "a&admin=1" would become
// device_name=a plus a second field admin=1; escaped, '&' is %26 and '=' is %3D. Text outside
// ASCII goes out as its UTF-8 bytes, so "あ" becomes three escapes.
TEST_F(NetTest, ALoginDeviceNameIsOneFormValueWhateverItHolds) {
    struct Case {
        std::string name, body;
    } cases[] = {
        {"", "device_name="},
        {"a&admin=1", "device_name=a%26admin%3D1"},
        {"あ", "device_name=%E3%81%82"},
    };
    for (const auto& c : cases) {
        // Calls add up on the server across the loop, so they are cleared to let each case expect
        // exactly one.
        server.clearCalls();
        Recorder recorder;
        sendAndSettle(new DeviceLoginRequest(c.name), &recorder, "login");
        const auto calls = server.calls(kLoginPath);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].body, c.body);
        // Comparing the whole map, not just one key, also catches an extra field split off from
        // the name.
        EXPECT_EQ(calls[0].form, (std::map<std::string, std::string>{{"device_name", c.name}}));
    }
}

// A missing member overwrites its entry instead of leaving the old one, so announcements from an
// earlier login do not outlive an answer that has none.
TEST_F(NetTest, ALoginWithoutAnnouncementStoresNullAndALineFeed) {
    server.setAnswer("POST", kLoginPath, 200,
                     R"({"is_maintenance":false,"data":{"background":{"data":{}},"series":{"data":{"categories":{}}}}})");
    // Seeded so that the "null\n" expected below can only come from a write made by this login.
    CacheManager::getInstance()->insertData("old announcements", kAnnouncementCacheIdentifier);
    Recorder recorder;
    sendAndSettle(new DeviceLoginRequest("phone"), &recorder, "login");
    EXPECT_EQ(cached(kAnnouncementCacheIdentifier), "null\n");
    EXPECT_EQ(cached(kBookshelfBgCacheIdentifier), "{\"data\":{}}\n");
    // The announcement screens then find an empty payload.
    EXPECT_TRUE(ApiResponse::cached(kAnnouncementCacheIdentifier).data().empty());
}

// The entries keep the answer's own text of each member; whatever its
// layout, repeated names or escapes, each reads back as the member the
// whole answer's parse holds.
TEST_F(NetTest, EachLoginEntryReadsBackAsTheMemberOfTheWholeAnswer) {
    // The first answer mixes odd spacing, a number written 2.50, escapes, a repeated key inside
    // "series" and "series" itself given twice. The second has brackets and an escaped quote
    // within a string, which must not count as structure, and a nested "data" whose "background"
    // of 7 must not be taken for the outer one. The third nests deeply and ends in a line feed.
    // Members absent from the second and third have to read back as null.
    const std::string answers[] = {
        R"({ "data" : { "background" : { "data" : [ 1 , 2.50 , "\u3042\"" ] } ,
             "series" : {"data":{"a":1,"a":2}}, "announcement": null, "series": {"data": {"b": [ ]}} } })",
        R"({"data":{"background":{"data":{"s":"}{\\\"]["}},"data":{"background":7}}})",
        "{\"data\":{\"announcement\":{\"data\":{\"deep\":[[[[{}]]]]}}}}\n",
    };
    for (const std::string& answer : answers) {
        SCOPED_TRACE(answer);
        server.setAnswer("POST", kLoginPath, 200, answer);
        Recorder recorder;
        sendAndSettle(new DeviceLoginRequest("phone"), &recorder, "login");
        // The parser's own reading is the reference, so for a name given twice the stored text
        // must be the occurrence that the parser keeps.
        const JsonValue data = JsonValue::parse(answer)["data"];
        for (const char* member : {"background", "announcement", "series"}) {
            const char* identifier = std::string(member) == "background"     ? kBookshelfBgCacheIdentifier
                                     : std::string(member) == "announcement" ? kAnnouncementCacheIdentifier
                                                                             : kSeriesListCacheIdentifier;
            const std::string text = cached(identifier);
            ASSERT_FALSE(text.empty());
            EXPECT_EQ(text.back(), '\n') << member;
            EXPECT_EQ(JsonValue::parse(text), data[member]) << member;
        }
    }
}

// Whether the delegate hears success and whether the cache is written are separate outcomes. A
// maintenance notice or a "data" that is an array is reported as finished, yet none of the three
// entries changes.
TEST_F(NetTest, ALoginThatIsNoCatalogueLeavesTheOfflineCacheAlone) {
    enum class Heard { Success, Failure };
    struct Case {
        const char* name;
        std::function<void(api_server::ApiServer&)> arrange;
        Heard heard;
    } cases[] = {
        {"503", [](auto& s) { s.setFaults({.status = 503}); }, Heard::Failure},
        {"a portal's page", [](auto& s) { s.setAnswer("POST", kLoginPath, 200, "<html><body>Wi-Fi login</body></html>", "text/html"); },
         Heard::Failure},
        {"a cut answer", [](auto& s) { s.setAnswer("POST", kLoginPath, 200, R"({"data":{"series":)"); }, Heard::Failure},
        {"a maintenance notice", [](auto& s) { s.setMaintenance(true); }, Heard::Success},
        // Sent with an error status it is still the notice, and still not cached.
        {"a maintenance notice with 503",
         [](auto& s) { s.setAnswer("POST", kLoginPath, 503, R"({"is_maintenance":true,"data":{"series":{"data":{}}}})"); },
         Heard::Success},
        {"a 503 that is no maintenance notice",
         [](auto& s) { s.setAnswer("POST", kLoginPath, 503, R"({"is_maintenance":false,"data":{"series":{}}})"); },
         Heard::Failure},
        {"a 500 whose maintenance flag is text",
         [](auto& s) { s.setAnswer("POST", kLoginPath, 500, R"({"is_maintenance":"true"})"); }, Heard::Failure},
        {"data that is not an object", [](auto& s) { s.setAnswer("POST", kLoginPath, 200, R"({"data":[1,2]})"); },
         Heard::Success},
    };
    for (const auto& c : cases) {
        // All three entries are seeded again for each case, each with a text naming its own
        // identifier, so an entry overwritten or stored under another's key would show.
        for (const char* id : {kSeriesListCacheIdentifier, kAnnouncementCacheIdentifier, kBookshelfBgCacheIdentifier}) {
            CacheManager::getInstance()->insertData(std::string("kept ") + id, id);
        }
        // Faults set by an earlier case, such as the forced 503, would otherwise still apply to
        // this one.
        server.clearFaults();
        c.arrange(server);
        Recorder recorder;
        sendAndSettle(new DeviceLoginRequest("phone"), &recorder, "login");
        ASSERT_EQ(recorder.events.size(), 1u) << c.name;
        EXPECT_EQ(recorder.events[0].finished, c.heard == Heard::Success) << c.name << ": " << recorder.events[0].text;
        for (const char* id : {kSeriesListCacheIdentifier, kAnnouncementCacheIdentifier, kBookshelfBgCacheIdentifier}) {
            EXPECT_EQ(cached(id), std::string("kept ") + id) << c.name;
        }
    }
    // The maintenance notice reaches the opening scene as the server wrote
    // it, whatever its status.
    const std::string written = R"({"is_maintenance":true,"title":"メンテナンス","body":"また後で"})";
    // The same notice goes out with 200 and with 503, and the delegate must get identical text
    // both times. The scene can therefore rely on the text alone and need not know the status.
    for (int status : {200, 503}) {
        server.clearFaults();
        server.setAnswer("POST", kLoginPath, status, written);
        Recorder recorder;
        sendAndSettle(new DeviceLoginRequest("phone"), &recorder, "login");
        ASSERT_EQ(recorder.events.size(), 1u);
        EXPECT_TRUE(recorder.events[0].finished) << status;
        EXPECT_EQ(recorder.events[0].text, written) << status;
        const ApiResponse notice = ApiResponse::parse(recorder.events[0].text);
        EXPECT_TRUE(notice.isMaintenance());
        EXPECT_EQ(notice.title(), "メンテナンス");
        EXPECT_EQ(notice.body(), "また後で");
    }
}

// --- Series books ---------------------------------------------------------

class SeriesBooksTest : public NetTest {
protected:
    // Stored files of series 11 as the shelf records them: its first two
    // books' videos and one of a book the series no longer lists.
    void SetUp() override {
        // The base class goes first because the lines below need its server and its stored-files
        // folder.
        NetTest::SetUp();
        const auto catalogue = server.catalogue();
        const std::string origin = server.origin();
        // The lookups are dereferenced unchecked, so the server's catalogue must contain books
        // 1101 and 1102, both with a video.
        first = storedName(origin + *catalogue.findBook(1101)->video);
        second = storedName(origin + *catalogue.findBook(1102)->video);
        // Book 1199 is not among the series' books, which are 1101 to 1104, so this is the file
        // that pruning should remove.
        gone = storedName(origin + "/media/videos/1199.mp4");
        other = storedName(origin + "/media/videos/2101.mp4");  // stored, but not listed for the series
        arrange();
    }
    // Restores the starting state of files and list. Tests call it again inside loops, because a
    // pruning answer deletes files and shortens the list. The stale name sits between the two
    // valid ones, so removing it also shows that the order of the rest is kept.
    void arrange() {
        for (const auto& name : {first, second, gone, other}) writeFile(storedFolder + name, "video");
        engine::ValueDict dict{{"seriesBookFileNameArray", engine::ValueList{first, gone, second}}};
        DataManager::getInstance()->setDicData("series_11", dict);
    }
    // Both lookups fall back to an empty value, so an empty result does not tell a missing record
    // from an emptied list.
    engine::ValueList storedList() {
        return DataManager::getInstance()->getArrayData(DataManager::getInstance()->getDicData("series_11", {}),
                                                        "seriesBookFileNameArray", {});
    }
    // Checks nothing about the outcome, since some callers script answers that fail. They judge by
    // the files, the list and the cache afterwards.
    void fetch(int seriesId = 11) {
        Recorder recorder;
        sendAndSettle(new SeriesBooksRequest(seriesId), &recorder, "seriesBooks");
    }
    std::string first, second, gone, other;
};

TEST_F(SeriesBooksTest, PruningDeletesExactlyTheFilesNoBookNames) {
    // A changed query is the same file: it stays.
    server.editCatalogue([](api_server::Catalogue& c) { c.findSeries(11)->books[1].video = "/media/videos/1102.mp4?v=2"; });
    Recorder recorder;
    recorder.onFinished = [&] { EXPECT_NE(cached(seriesBooksCacheIdentifier(11)), "{}"); };
    sendAndSettle(new SeriesBooksRequest(11), &recorder, "seriesBooks");
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_TRUE(recorder.events[0].finished);

    // Books 1103 and 1104 are in the answer but have no recorded file, and they are not added: an
    // answer can only take names out of this list.
    EXPECT_EQ(storedList(), (engine::ValueList{first, second}));
    EXPECT_TRUE(exists(storedFolder + first));
    EXPECT_TRUE(exists(storedFolder + second));
    EXPECT_FALSE(exists(storedFolder + gone));
    EXPECT_TRUE(exists(storedFolder + other));  // not the series' to prune
    // The whole answer is stored unchanged here, without the line feed that the login entries end
    // in.
    EXPECT_EQ(cached(seriesBooksCacheIdentifier(11)), recorder.events[0].text);
    EXPECT_EQ(bookIds(recorder.events[0].text), (std::vector<int>{1101, 1102, 1103, 1104}));
}

TEST_F(SeriesBooksTest, AFileADownloadStillWritesIsLeftForTheNextAnswer) {
    // A worker holds the lock on the partial file while it writes.
    writeFile(storedFolder + gone + DownloadTask::kPartialSuffix, "part");
    // A flock lock belongs to the open file description, not to the process. The test can
    // therefore stand in for a worker: another open of the same file within this process still
    // finds the lock held. Closing the descriptor releases it.
    const int fd = ::open((storedFolder + gone + DownloadTask::kPartialSuffix).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    fetch();
    // The name has to stay in the list along with the file. Pruning works from this list, so a
    // name dropped now would leave a file on disk that no later answer could find.
    EXPECT_EQ(storedList(), (engine::ValueList{first, gone, second}));
    EXPECT_TRUE(exists(storedFolder + gone));
    EXPECT_TRUE(exists(storedFolder + gone + DownloadTask::kPartialSuffix));
    ::close(fd);
    fetch();  // written out, it goes with the next answer
    EXPECT_EQ(storedList(), (engine::ValueList{first, second}));
    EXPECT_FALSE(exists(storedFolder + gone));
    EXPECT_FALSE(exists(storedFolder + gone + DownloadTask::kPartialSuffix));
    DownloadManager::resetForTests();
}

// In these paths the last dot lies in a folder name, begins "mp4%20copy", or comes before the path
// altogether. Cutting at that dot could put a slash into the file name, so the expected name is
// taken from DownloadManager and not from storedName.
TEST_F(SeriesBooksTest, AFileKeepsTheNameTheDownloadQueueGaveIt) {
    // Videos whose last "." is no plain extension: the queue stored each
    // under its own name for it, and pruning must find it by that name.
    for (const char* path : {"/media/videos/1102.v2/clip", "/media/videos/1102.mp4%20copy", "/media/videos/1102"}) {
        SCOPED_TRACE(path);
        const std::string url = server.origin() + path + "?v=3";
        const std::string stored = DownloadManager::urlMd5String(url);
        writeFile(storedFolder + stored, "video");
        // Replaces the list from SetUp with one valid and one stale name. The stale one proves
        // that pruning ran, so the survival of the other is not just the result of nothing
        // happening.
        DataManager::getInstance()->setDicData(
            "series_11", engine::ValueDict{{"seriesBookFileNameArray", engine::ValueList{stored, gone}}});
        server.editCatalogue([&](api_server::Catalogue& c) { c.findSeries(11)->books[1].video = std::string(path) + "?v=3"; });
        fetch();
        EXPECT_EQ(storedList(), engine::ValueList{stored});
        EXPECT_TRUE(exists(storedFolder + stored));
        EXPECT_FALSE(exists(storedFolder + gone));
        // Pruning has just deleted this file. It is put back so that the next path again has
        // something to remove.
        writeFile(storedFolder + gone, "video");
    }
}

// Caching and pruning have different conditions. An answer with a "data" object is cached even
// when it has no usable "books", but files are deleted only when "books" is an array. An empty
// array counts as a list naming no book and removes all three files, while a missing one says
// nothing about them.
TEST_F(SeriesBooksTest, OnlyAnAnswerWithABooksArrayPrunes) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        bool pruned;  // every stored file of the series deleted
        bool cached;
    } cases[] = {
        {"an empty books array", 200, R"({"data":{"title":"t","books":[]}})", true, true},
        {"no books member", 200, R"({"data":{"title":"t"}})", false, true},
        {"books of another kind", 200, R"({"data":{"books":{"id":1}}})", false, true},
        {"not JSON", 200, "<html>maintenance</html>", false, false},
        {"no data", 200, R"({"error":"busy"})", false, false},
        {"a server error page", 500, R"({"data":{"books":[]}})", false, false},
    };
    for (const auto& c : cases) {
        // Needed for each case, because the first one deletes the files that the later ones expect
        // to find.
        arrange();
        server.setAnswer("GET", kBooksPath, c.status, c.body);
        // The seeded text separates "left alone" from "written", as no case has this as its body.
        CacheManager::getInstance()->insertData("kept", seriesBooksCacheIdentifier(11));
        fetch();
        if (c.pruned) {
            EXPECT_EQ(storedList(), engine::ValueList()) << c.name;
        } else {
            EXPECT_EQ(storedList(), (engine::ValueList{first, gone, second})) << c.name;
        }
        for (const auto& name : {first, second, gone}) EXPECT_EQ(exists(storedFolder + name), !c.pruned) << c.name;
        EXPECT_EQ(cached(seriesBooksCacheIdentifier(11)), c.cached ? c.body : "kept") << c.name;
    }
}

// Whichever one read of the settings fails while an answer is handled (no
// memory for it), nothing stored is forgotten: the series still lists every
// file it has, and the other settings and cached answers stay. Pruning is
// only put off to the next answer.
TEST_F(SeriesBooksTest, ASettingsReadThatFailsWhileAnAnswerIsHandledLosesNothing) {
    DataManager::getInstance()->setArrayData("favoriteArray", engine::ValueList{1101});
    CacheManager::getInstance()->insertData("kept", kSeriesListCacheIdentifier);
    int reads = 0;
    {
        // With an empty set no read fails and the object only counts. The count then gives the
        // range of the loop below.
        test_faults::FailingReads counting({});
        fetch();
        reads = counting.count();
    }
    // If handling an answer ever takes more reads, this stops the test and the number has to be
    // reconsidered; the loop below already covers whatever count is found.
    ASSERT_EQ(reads, 1);  // the answer's one read, for the cache, the banner and pruning
    for (int failing = 1; failing <= reads; ++failing) {
        SCOPED_TRACE("failing read " + std::to_string(failing) + " of " + std::to_string(reads));
        // Done outside the fault's scope, since its own access to the settings would otherwise be
        // counted or fail in place of the answer's.
        arrange();
        {
            test_faults::FailingReads fault({failing});
            fetch();
        }
        // Read after the fault has gone out of scope, so the list seen here is what is really
        // stored.
        const engine::ValueList list = storedList();
        EXPECT_TRUE(exists(storedFolder + first));
        EXPECT_TRUE(exists(storedFolder + second));
        for (const auto& name : {first, second, gone}) {
            // The rule runs one way only: a file that exists must be listed. The stale file may
            // have been deleted or kept, and both are acceptable, but a file on disk without an
            // entry would be forgotten for good.
            if (!exists(storedFolder + name)) continue;
            EXPECT_NE(std::find(list.begin(), list.end(), engine::GenericValue(name)), list.end()) << name;
        }
        EXPECT_EQ(DataManager::getInstance()->getArrayData("favoriteArray", {}), engine::ValueList{1101});
        EXPECT_FALSE(exists(folder + "savedata.db.bad"));
        EXPECT_EQ(cached(kSeriesListCacheIdentifier), "kept");
    }
    // With no fault active the same answer prunes as usual, which shows that the failed attempts
    // only delayed the work.
    arrange();
    fetch();
    EXPECT_EQ(storedList(), (engine::ValueList{first, second}));
    EXPECT_FALSE(exists(storedFolder + gone));
}

// The defaults passed to the getters differ from the values expected, for example -1 where 0 is
// expected and true where false is. A setting that was never written therefore fails the check
// instead of matching by luck.
TEST_F(SeriesBooksTest, TheMovieBannerSettingsFollowTheSeriesFetchedLast) {
    DataManager* settings = DataManager::getInstance();
    fetch(11);  // a series with a banner
    EXPECT_EQ(settings->getIntData("dataMovieBannerId", -1), 7011);
    EXPECT_EQ(settings->getStringData("dataMovieBannerUrl", "?"), server.origin() + "/media/banners/7011.png");
    EXPECT_EQ(settings->getStringData("dataMovieAdUrl", "?"), server.origin() + "/pages/movie_ad/7011");
    EXPECT_TRUE(settings->getBoolData("dataMovieActive", false));

    fetch(12);  // no "movie_ad": all four are reset
    EXPECT_EQ(settings->getIntData("dataMovieBannerId", -1), 0);
    EXPECT_EQ(settings->getStringData("dataMovieBannerUrl", "?"), "");
    EXPECT_EQ(settings->getStringData("dataMovieAdUrl", "?"), "");
    EXPECT_FALSE(settings->getBoolData("dataMovieActive", true));
}

TEST_F(SeriesBooksTest, ARequestWithoutADelegateStillFillsTheCache) {
    // The only reference held here is released right after the start, so the request has to stay
    // alive by itself until its answer has been handled.
    auto* request = new SeriesBooksRequest(21);
    request->startRequest();
    request->release();
    // There is no delegate to signal the end, so the cache entry changing from "{}" is the only
    // sign to wait for.
    ASSERT_TRUE(stepUntil([] { return cached(seriesBooksCacheIdentifier(21)) != "{}"; }));
    EXPECT_EQ(bookIds(cached(seriesBooksCacheIdentifier(21))), (std::vector<int>{2101, 2102, 2103, 2104}));
}

// Each answer costs one read and one write of the settings file (one rename,
// the file's and the folder's fsync), however many entries it changes: the
// login's three cache entries; the series' cache entry, its four banner
// settings and its stored-file list.
TEST_F(NetTest, AnAnswerReadsAndWritesTheSettingsOnce) {
    struct Case {
        const char* name;
        // A factory and not a ready request, so that building the request also falls within the
        // counted scope.
        std::function<BaseRequest*()> make;
        const char* tag;
        const char* identifier;
    } cases[] = {
        {"login", [] { return new DeviceLoginRequest("phone"); }, "login", kSeriesListCacheIdentifier},
        {"series books", [] { return new SeriesBooksRequest(11); }, "seriesBooks", "seriesBooksCacheIdentifier_11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An unrelated entry in the same dictionary. It is written before counting starts, and
        // must still be there after the answer's single write.
        CacheManager::getInstance()->insertData("kept", "favoriteListCacheIdentifier");
        int reads = 0;
        test_sync::Counts made;
        {
            test_faults::FailingReads counting({});
            test_sync::Counter counter;
            Recorder recorder;
            sendAndSettle(c.make(), &recorder, c.tag);
            // Both counts are copied out before the scope ends, and before the checks below read
            // the settings themselves and would add to them.
            reads = counting.count();
            made = counter.made();
        }
        EXPECT_EQ(reads, 1);
        EXPECT_EQ(made.renames, 1);
        EXPECT_EQ(made.fsyncs, 2);
        // Takes the whole cache dictionary from the settings, to show that the new entry and the
        // unrelated one are stored side by side.
        const engine::ValueDict stored = DataManager::getInstance()->getDicData("cache", {});
        EXPECT_EQ(stored.at("favoriteListCacheIdentifier"), engine::GenericValue("kept"));
        EXPECT_EQ(stored.at(c.identifier), engine::GenericValue(cached(c.identifier)));
    }
    // The banner id went out in the same single write as the series' cache entry.
    EXPECT_EQ(DataManager::getInstance()->getIntData("dataMovieBannerId", 0), 7011);
}

// --- Favourites and book file names -------------------------------------

TEST_F(NetTest, TheFavouritesQueryListsTheStoredIdsInOrder) {
    // The ids are joined with '-' in stored order, not sorted: 12, 5, 40 gives "12-5-40". With no
    // favourites the parameter is still sent, with an empty value. Ids that match no book give an
    // answer with an empty list, which is cached like any other.
    struct Case {
        engine::ValueList ids;
        const char* param;
        std::vector<int> books;  // what the cached answer lists
    } cases[] = {
        {{12, 5, 40}, "&favorite=12-5-40&count=true", {}},
        {{}, "&favorite=&count=true", {}},
        {{2203, 1101}, "&favorite=2203-1101&count=true", {2203, 1101}},
    };
    for (const auto& c : cases) {
        // Stored before the request is built, because the URL is read from it before it is sent.
        DataManager::getInstance()->setArrayData("favoriteArray", c.ids);
        // An answer that lists no book must still be told from the cache it replaces.
        CacheManager::getInstance()->insertData("kept", kFavoriteListCacheIdentifier);
        server.clearCalls();
        auto* request = new FavoriteListRequest();
        const std::string url = request->getUrl();
        EXPECT_EQ(url.substr(url.size() - std::string(c.param).size()), c.param);
        // rfind with a start position of 0 can match only at the beginning, so this tests for a
        // prefix.
        EXPECT_EQ(url.rfind(server.apiRoot() + "/series/favorite?platform=android&", 0), 0u) << url;
        Recorder recorder;
        sendAndSettle(request, &recorder, "favoriteList");
        ASSERT_EQ(recorder.events.size(), 1u);
        EXPECT_TRUE(recorder.events[0].finished);
        EXPECT_EQ(cached(kFavoriteListCacheIdentifier), recorder.events[0].text) << c.param;
        // The books come back in the order of the ids asked for, 2203 before 1101, and not in
        // catalogue order.
        EXPECT_EQ(bookIds(cached(kFavoriteListCacheIdentifier)), c.books);
    }
}

// The three bodies fail in different ways: text that is not JSON, an object without "data", and
// valid JSON that is no object. All arrive with status 200, so the content alone has to keep them
// out of the cache.
TEST_F(NetTest, AFavouritesAnswerThatIsNoListLeavesTheCacheAlone) {
    for (const char* body : {"<html>Wi-Fi login</html>", R"({"error":"busy"})", "null"}) {
        CacheManager::getInstance()->insertData("kept", kFavoriteListCacheIdentifier);
        server.setAnswer("GET", "/api/v2/series/favorite", 200, body);
        Recorder recorder;
        sendAndSettle(new FavoriteListRequest(), &recorder, "favoriteList");
        EXPECT_EQ(cached(kFavoriteListCacheIdentifier), "kept") << body;
    }
}

TEST_F(NetTest, BookFileNamesAreReadFromTheBodyAndNotCached) {
    Recorder recorder;
    sendAndSettle(new SeriesBookNamesRequest(13), &recorder);
    ASSERT_EQ(recorder.events.size(), 1u);
    // The names are full URLs with their query, not the hashed names that files are stored under.
    const BookFileNames names(ApiResponse::parse(recorder.events[0].text).data());
    // Series 13's last book has no video.
    EXPECT_EQ(names.bookNames(), (std::vector<std::string>{server.origin() + "/media/videos/1301.mp4?v=1",
                                                           server.origin() + "/media/videos/1302.mp4?v=1",
                                                           server.origin() + "/media/videos/1303.mp4?v=1"}));
    // "{}" means nothing was stored, so fetching the names cannot pass for having fetched the
    // series' books.
    EXPECT_EQ(cached(seriesBooksCacheIdentifier(13)), "{}");
    const auto calls = server.calls("/api/v2/series/book_file_names");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].query.at("series_id"), "13");
}

}  // namespace
