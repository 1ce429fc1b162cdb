// The local API server itself: its media as the download queue and the
// picture sprite will fetch them, the web views' pages, and its record of
// the requests it got.
#include "tools/api-server/api_server.h"

#include <gtest/gtest.h>

#include "engine/textures/image.h"
#include "tests/net/net_fixture.h"

namespace {

using net_test::NetTest;
using net_test::Recorder;

// A GET of bytes with extra header lines; a POST when it has a body.
class FetchRequest : public BaseRequest {
public:
    // The text to post alone decides the method, so an empty body cannot be posted with this
    // class. The answer is asked for as bytes, which lets a video or a picture come through whole.
    FetchRequest(const std::string& url, std::vector<std::string> headers = {}, const std::string& post = "") {
        setUrl(url);
        setRequestType(post.empty() ? Type::GET : Type::POST);
        if (!post.empty()) setRequestData(post.data(), post.size());
        setHeaders(std::move(headers));
        setResponseType(kResponseTypeBinary);
        // The callback holds a bare pointer to this request, so the request must live until it has
        // run. fetch() sees to that by keeping a reference while it steps.
        setResponseCallback([this](engine::network::HttpClient*, engine::network::HttpResponse* r) {
            status = r ? r->getResponseCode() : -1;
            if (r) body.assign(r->getResponseDataBytes().begin(), r->getResponseDataBytes().end());
            // Set last, because fetch() stops waiting on it and then reads the status and body.
            done = true;
        });
    }
    bool done = false;
    // 0 until the callback has run, -1 when it came without a response, otherwise the response's
    // code.
    long status = 0;
    std::string body;
};

class ApiServerTest : public NetTest {
protected:
    // Status and body of one fetch.
    std::pair<long, std::string> fetch(const std::string& url, std::vector<std::string> headers = {},
                                       const std::string& post = "") {
        // The RefPtr holds its own reference and release() gives up the one that came with new.
        // The request then lives to the end of this function, past the reading of its results.
        engine::RefPtr<FetchRequest> request(new FetchRequest(url, std::move(headers), post));
        request->release();
        request->startRequest();
        // If the wait runs out, the test is marked as failed here, and the status is still 0 with
        // an empty body.
        EXPECT_TRUE(stepUntil([&] { return request->done; }));
        return {request->status, request->body};
    }
};

TEST_F(ApiServerTest, VideosAreServedWholeOrInRanges) {
    const std::string url = server.origin() + "/media/videos/1101.mp4?v=1";
    const std::string whole = server.mediaBytes(url);
    // The ranges below reach up to byte 199, so the sample must be longer than that.
    ASSERT_GT(whole.size(), 1000u);
    // An MP4 file starts with a box: four bytes of size, then four of type, and the type of the
    // first one is ftyp.
    EXPECT_EQ(whole.substr(4, 4), "ftyp");

    EXPECT_EQ(fetch(url), std::make_pair(200L, whole));
    // Both ends of a byte range count, so 100-199 is 100 bytes, not 99.
    EXPECT_EQ(fetch(url, {"Range: bytes=100-199"}), std::make_pair(206L, whole.substr(100, 100)));
    // A range without an end runs to the last byte; starting 10 before the size, it gives the last
    // 10 bytes.
    EXPECT_EQ(fetch(url, {"Range: bytes=" + std::to_string(whole.size() - 10) + "-"}),
              std::make_pair(206L, whole.substr(whole.size() - 10)));
    // The last byte has the offset size - 1, so a range that starts at the size has nothing to
    // give and is answered with 416.
    EXPECT_EQ(fetch(url, {"Range: bytes=" + std::to_string(whole.size()) + "-"}).first, 416L);

    // With this fault the server answers a range request with 200 and the whole file. A client
    // that resumes a download has to look at the status before it appends what it got.
    server.setFaults({.ignoreRanges = true}, "/media/");
    EXPECT_EQ(fetch(url, {"Range: bytes=100-199"}), std::make_pair(200L, whole));
}

TEST_F(ApiServerTest, EveryPictureTheCatalogueNamesIsARealPng) {
    size_t pictures = 0;
    for (const auto& path : server.catalogue().mediaPaths()) {
        // The length is tested first: for a shorter path size() - 4 would wrap round to a huge
        // offset and substr would throw.
        if (path.size() < 4 || path.substr(path.size() - 4) != ".png") continue;
        const std::string bytes = server.mediaBytes(path);
        engine::RefPtr<engine::Image> image(new engine::Image());
        image->release();
        EXPECT_TRUE(image->initWithImageData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) << path;
        ++pictures;
    }
    // Without this count the test would also pass if the catalogue named no pictures and the loop
    // checked nothing.
    EXPECT_GT(pictures, 60u);
    // What is served is what mediaBytes says.
    const std::string door = "/media/doors/11_tablet.png";
    EXPECT_EQ(fetch(server.origin() + door), std::make_pair(200L, server.mediaBytes(door)));
    EXPECT_EQ(fetch(server.origin() + "/media/doors/99_tablet.png").first, 404L);
}

TEST_F(ApiServerTest, TheWebPagesOfferTheirCloseLinksAndClickLinks) {
    const auto links = server.links();
    const std::string feed =
        fetch(server.apiRoot() + "/ad/kindelo?feed_type=3&" + BaseRequest::defaultParams(false)).second;
    EXPECT_NE(feed.find(links.webPageScheme + "://pubsub/closeKindelo"), std::string::npos);
    // The link stands in HTML, so its & is written as &amp; and the search text has to carry it in
    // that form.
    EXPECT_NE(feed.find("/news/article?id=301&amp;url=" + server.origin() + "/news/301"), std::string::npos);

    const std::string apps = fetch(server.apiRoot() + "/ad/webview?" + BaseRequest::defaultParams(false)).second;
    EXPECT_NE(apps.find(links.webPageScheme + "://pubsub/closeRecommendedApps"), std::string::npos);
    EXPECT_NE(apps.find("adId=12&amp;url="), std::string::npos);

    const std::string prize = fetch(server.origin() + "/prizes/a1b2c3d4").second;
    EXPECT_NE(prize.find("href=\"" + links.homePage + "\""), std::string::npos);

    // The API refuses calls without the common query, except the ping.
    EXPECT_EQ(fetch(server.apiRoot() + "/series/books?series_id=11").first, 400L);
    EXPECT_EQ(fetch(server.apiRoot() + "/ping").first, 200L);
}

TEST_F(ApiServerTest, TheRecordKeepsTheNewestCallsWithTheStartOfTheirBodies) {
    api_server::ApiServer::Options options;
    // Small limits, so that five posts of 100 bytes overflow both the number of calls and the
    // bytes kept of a body.
    options.keptCalls = 3;
    options.keptBodyBytes = 10;
    api_server::ApiServer small(options);
    ASSERT_TRUE(small.start()) << small.error();
    auto sequences = [](const std::vector<api_server::ApiCall>& calls) {
        std::vector<uint64_t> out;
        for (const auto& call : calls) out.push_back(call.sequence);
        return out;
    };

    // Post i carries one letter 100 times, 'a' + i, so a body tells which post it belongs to: post
    // 3 is all 'd'.
    for (int i = 1; i <= 5; ++i)
        fetch(small.origin() + "/upload/" + std::to_string(i), {}, std::string(100, static_cast<char>('a' + i)));
    // The count takes in the calls that were dropped: 5 were made, though only 3 are kept.
    EXPECT_EQ(small.callCount(), 5u);
    EXPECT_EQ(small.lastSequence(), 5u);
    const auto kept = small.calls();
    EXPECT_EQ(sequences(kept), (std::vector<uint64_t>{3, 4, 5}));
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].path, "/upload/3");
    EXPECT_EQ(kept[0].body, std::string(10, 'd'));
    // bodySize is the length that was sent, while body holds only the first 10 bytes of it.
    EXPECT_EQ(kept[0].bodySize, 100u);
    // The bound itself is left out: since 4 means from 5 on.
    EXPECT_EQ(sequences(small.callsSince(4)), std::vector<uint64_t>{5});
    EXPECT_TRUE(small.calls("/upload/1").empty());  // no longer kept

    // A clear empties the record; the numbers go on.
    small.clearCalls();
    EXPECT_TRUE(small.calls().empty());
    EXPECT_EQ(small.callCount(), 0u);
    fetch(small.apiRoot() + "/ping");
    // With a wait of zero seconds this only looks at the record: the ping was entered by the time
    // its answer arrived.
    EXPECT_TRUE(small.waitForCalls(1, std::chrono::seconds(0)));
    EXPECT_TRUE(small.waitForCallsSince(5, std::chrono::seconds(0)));
    // The ping after the clear has number 6, and nothing has come since 6.
    EXPECT_FALSE(small.waitForCallsSince(6, std::chrono::seconds(0)));
    EXPECT_EQ(sequences(small.calls("/api/v2/ping")), std::vector<uint64_t>{6});
    EXPECT_EQ(small.calls("/api/v2/ping")[0].bodySize, 0u);
    // Let go of the connections first, so that the server stops at once.
    engine::network::HttpClient::destroyInstance();
}

TEST(ApiServerLogTest, ALogLineCarriesTheStartOfALongQueryOrBody) {
    api_server::ApiCall ping;
    ping.method = "GET";
    ping.path = "/api/v2/ping";
    // Without a query there is no question mark, and without a body no body part.
    EXPECT_EQ(api_server::logLine(ping), "GET /api/v2/ping");

    api_server::ApiCall login = ping;
    login.method = "POST";
    login.path = "/api/v2/device/login";
    login.rawQuery = "uuid=u";
    login.body = "device_name=Pixel%208";
    login.bodySize = login.body.size();
    // The body is written as it was sent: %20 is not decoded.
    EXPECT_EQ(api_server::logLine(login), "POST /api/v2/device/login?uuid=u  body: device_name=Pixel%208");

    // A megabyte post of which the record kept the start; a query as long.
    api_server::ApiCall upload = login;
    upload.rawQuery = std::string(1000, 'q');
    upload.body = std::string(api_server::ApiServer::kKeptBodyBytes, 'b');
    upload.bodySize = 1'000'000;
    const std::string target = "/api/v2/device/login?" + upload.rawQuery;
    // Path and query are cut together after 200 characters. The path and its question mark take
    // 21, so 179 of the 1000 q's remain, and the size given is 1021. For the body the size comes
    // from bodySize, 1000000, and not from the length of the part that was kept.
    EXPECT_EQ(api_server::logLine(upload), "POST " + target.substr(0, 200) + "... [cut, " +
                                               std::to_string(target.size()) + " bytes]  body: " +
                                               std::string(200, 'b') + "... [cut, 1000000 bytes]");
}

}  // namespace
