// The ping and the impression reports against the local API server.
#include <gtest/gtest.h>

#include "net/impression_ids.h"
#include "net/ping_request.h"
#include "net/post_impression_request.h"
#include "tests/net/net_fixture.h"

namespace {

using net_test::NetTest;
using net_test::Recorder;

// Unlike the impression report below, whose query has a format and a uuid, the ping's address ends
// at its path.
TEST_F(NetTest, ThePingCarriesNoQueryAtAll) {
    Recorder recorder;
    auto* ping = new PingRequest();
    // Read before sending, because sendAndSettle gives up the test's reference to the request.
    EXPECT_EQ(ping->getUrl(), server.apiRoot() + "/ping");
    EXPECT_EQ(ping->getRequestType(), engine::network::HttpRequest::Type::GET);
    sendAndSettle(ping, &recorder, "ping");
    const auto calls = server.calls("/api/v2/ping");
    // Fatal, since the lines below index the first call.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rawQuery, "");
    EXPECT_TRUE(calls[0].query.empty());
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_TRUE(recorder.events[0].finished);
    EXPECT_EQ(recorder.events[0].tag, "ping");
}

TEST_F(NetTest, AnImpressionCarriesADeviceNameAsOneFieldWhateverItHolds) {
    const std::string name = "My Phone あ & x=1";
    Recorder recorder;
    // The name holds a blank, a non-ASCII character, an ampersand and an equals sign. Unescaped,
    // the last two would split it into a further field named x.
    auto* report = new PostImpressionRequest(announcementTapImpression(12), 1101, "", false, name);
    EXPECT_FALSE(report->getCallback());  // fire and forget
    sendAndSettle(report, &recorder);

    const auto calls = server.calls("/api/v2/impression_logs");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "POST");
    // The encoding is checked on the raw body and undone in the form below, where the name must
    // come back whole. The false passed above appears as count=true.
    EXPECT_EQ(calls[0].body,
              "impression_id=300012&app_id=1&device_name=My%20Phone%20%E3%81%82%20%26%20x%3D1"
              "&coupon_code=&book_id=1101&count=true");
    EXPECT_EQ(calls[0].form, (std::map<std::string, std::string>{{"impression_id", "300012"},
                                                                 {"app_id", "1"},
                                                                 {"device_name", name},
                                                                 {"coupon_code", ""},
                                                                 {"book_id", "1101"},
                                                                 {"count", "true"}}));
    EXPECT_EQ(calls[0].query.at("format"), "json");
    // The UUID is the one the fixture's SetUp gave to AppHost.
    EXPECT_EQ(calls[0].query.at("uuid"), "test-uuid");
    // The recorder was set as delegate, but with getCallback false it hears neither success nor
    // failure.
    EXPECT_TRUE(recorder.events.empty());  // nobody is told
}

// Doors count from 110000 and slides from 300000, so series 1234 gives 111234. The largest slide
// tried, 99999, gives 399999.
TEST(ReportsTest, IdsOfDoorsAndSlidesAddTheirNumberToTheirBase) {
    struct Case {
        const char* what;
        int id;
        int expected;
    } cases[] = {
        {"door of series 7", seriesDoorImpression(7), 110007},
        {"door of series 0", seriesDoorImpression(0), 110000},
        {"door of series 1234", seriesDoorImpression(1234), 111234},
        {"slide of announcement 12", announcementTapImpression(12), 300012},
        {"slide of announcement 0", announcementTapImpression(0), 300000},
        {"slide of announcement 99999", announcementTapImpression(99999), 399999},
    };
    for (const Case& c : cases) EXPECT_EQ(c.id, c.expected) << c.what;
}

// formBody is called without a request or a server. Empty texts and a book id of 0 are still
// written as fields, not left out, and a false flag becomes count=true.
TEST(ReportsTest, TheBodyCarriesItsFieldsInOrderWithTheCountFlagInverted) {
    struct Case {
        int impressionId;
        const char* deviceName;
        const char* coupon;
        int bookId;
        bool flag;
        const char* body;
    } cases[] = {
        {100001, "", "", 0, false, "impression_id=100001&app_id=1&device_name=&coupon_code=&book_id=0&count=true"},
        {100001, "", "", 0, true, "impression_id=100001&app_id=1&device_name=&coupon_code=&book_id=0&count=false"},
        {0, "Pixel 8", "", 1101, false,
         "impression_id=0&app_id=1&device_name=Pixel%208&coupon_code=&book_id=1101&count=true"},
        {6000, "x", "", 42, false, "impression_id=6000&app_id=1&device_name=x&coupon_code=&book_id=42&count=true"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PostImpressionRequest::formBody(c.impressionId, c.deviceName, c.coupon, c.bookId, c.flag), c.body);
    }
}

}  // namespace
