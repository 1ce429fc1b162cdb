// The local API server itself: its media as the download queue and the
// picture sprite will fetch them, and the web views' pages.
#include "tools/api-server/api_server.h"

#include <gtest/gtest.h>

#include "engine/textures/image.h"
#include "tests/net/net_fixture.h"

namespace {

using net_test::NetTest;
using net_test::Recorder;

// A GET of bytes with extra header lines.
class FetchRequest : public BaseRequest {
public:
    FetchRequest(const std::string& url, std::vector<std::string> headers = {}) {
        setUrl(url);
        setRequestType(Type::GET);
        setHeaders(std::move(headers));
        setResponseType(kResponseTypeBinary);
        setResponseCallback([this](engine::network::HttpClient*, engine::network::HttpResponse* r) {
            status = r ? r->getResponseCode() : -1;
            if (r) body.assign(r->getResponseDataBytes().begin(), r->getResponseDataBytes().end());
            done = true;
        });
    }
    bool done = false;
    long status = 0;
    std::string body;
};

class ApiServerTest : public NetTest {
protected:
    // Status and body of one fetch.
    std::pair<long, std::string> fetch(const std::string& url, std::vector<std::string> headers = {}) {
        engine::RefPtr<FetchRequest> request(new FetchRequest(url, std::move(headers)));
        request->release();
        request->startRequest();
        EXPECT_TRUE(stepUntil([&] { return request->done; }));
        return {request->status, request->body};
    }
};

TEST_F(ApiServerTest, VideosAreServedWholeOrInRanges) {
    const std::string url = server.origin() + "/media/videos/1101.mp4?v=1";
    const std::string whole = server.mediaBytes(url);
    ASSERT_GT(whole.size(), 1000u);
    EXPECT_EQ(whole.substr(4, 4), "ftyp");

    EXPECT_EQ(fetch(url), std::make_pair(200L, whole));
    EXPECT_EQ(fetch(url, {"Range: bytes=100-199"}), std::make_pair(206L, whole.substr(100, 100)));
    EXPECT_EQ(fetch(url, {"Range: bytes=" + std::to_string(whole.size() - 10) + "-"}),
              std::make_pair(206L, whole.substr(whole.size() - 10)));
    EXPECT_EQ(fetch(url, {"Range: bytes=" + std::to_string(whole.size()) + "-"}).first, 416L);

    server.setFaults({.ignoreRanges = true}, "/media/");
    EXPECT_EQ(fetch(url, {"Range: bytes=100-199"}), std::make_pair(200L, whole));
}

TEST_F(ApiServerTest, EveryPictureTheCatalogueNamesIsARealPng) {
    size_t pictures = 0;
    for (const auto& path : server.catalogue().mediaPaths()) {
        if (path.size() < 4 || path.substr(path.size() - 4) != ".png") continue;
        const std::string bytes = server.mediaBytes(path);
        engine::RefPtr<engine::Image> image(new engine::Image());
        image->release();
        EXPECT_TRUE(image->initWithImageData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) << path;
        ++pictures;
    }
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

}  // namespace
