// The request layer: the common query, the three outcomes of a completion,
// byte answers, delegates that die in flight, and certificate checks.
#include "net/base_request.h"

#include <gtest/gtest.h>

#include <any>
#include <thread>

#include "engine/network/scripted_transport.h"
#include "net/cache_identifiers.h"
#include "net/device_login_request.h"
#include "net/ping_request.h"
#include "net/series_books_request.h"
#include "tests/net/net_fixture.h"
#include "tests/support/test_certificates.h"

namespace {

using net_test::NetTest;
using net_test::Recorder;

// A plain GET of the server's own path, text or bytes, counting its parses.
class ProbeRequest : public BaseRequest {
public:
    // bindCompletion() leads the answer through BaseRequest's own completion, which is what these
    // tests are about. The type decides whether parseResponseData() is called on the way.
    ProbeRequest(const std::string& url, kResponseType type) {
        setUrl(url);
        setRequestType(Type::GET);
        setResponseType(type);
        bindCompletion();
    }
    // The returned pointer is what the delegate is given, so returning the text unchanged lets a
    // test compare it with the body. The copy in parsed can still be read once the completion is
    // over.
    const void* parseResponseData(void* text) override {
        ++parses;
        parsed = static_cast<const char*>(text);
        return text;
    }
    int parses = 0;
    std::string parsed;
};

// The 12 is the length of "&resolution=". In "platform=android&resolution=hdpi&uuid=u" the start
// is 16 and the next & is at 32, so 32 - 16 - 12 = 4 characters are taken from 28 on. The search
// goes on from start + 1 so as not to find the same & again.
std::string resolutionOf(const std::string& query) {
    const auto start = query.find("&resolution=");
    return query.substr(start + 12, query.find('&', start + 1) - start - 12);
}

TEST_F(NetTest, TheResolutionClassFollowsTheSmallerDesignSideTruncated) {
    // Below 480 the class is mdpi, from 480 to 719 hdpi, and from 720 on xhdpi. The fractions sit
    // just under a bound: rounded, 479.99 would become 480 and give hdpi, but cut to 479 it gives
    // mdpi.
    struct Case {
        float width, height;
        const char* resolution;
    } cases[] = {
        {960, 719.9f, "hdpi"},   // truncates to 719
        {960, 720, "xhdpi"},
        {1200, 480, "hdpi"},
        {1200, 479.99f, "mdpi"},
        {479, 1200, "mdpi"},      // the smaller side, whichever it is
        {2048, 1536, "xhdpi"},    // tablet design height on a landscape window
        {1136, 640, "hdpi"},      // phone design height
    };
    for (const auto& c : cases) {
        setDesignSize(c.width, c.height);
        EXPECT_EQ(resolutionOf(BaseRequest::defaultParams(true)), c.resolution) << c.width << " x " << c.height;
    }
}

TEST_F(NetTest, TheCommonQueryEncodesTheUuidAsOneValue) {
    // Left unencoded, the & would end the uuid after "a b" and "c=d" would arrive as a field of
    // its own.
    host->setUUID("a b&c=d");
    EXPECT_EQ(BaseRequest::defaultParams(true), "platform=android&resolution=hdpi&uuid=a%20b%26c%3Dd&format=json");
    EXPECT_EQ(BaseRequest::defaultParams(false), "platform=android&resolution=hdpi&uuid=a%20b%26c%3Dd&format=html");

    // The server reads back the same four fields and nothing more.
    Recorder recorder;
    sendAndSettle(new SeriesBooksRequest(11), &recorder, "seriesBooks");
    const auto calls = server.calls("/api/v2/series/books");
    ASSERT_EQ(calls.size(), 1u);
    // The whole map is compared, so a stray field c would fail the test. series_id and count
    // belong to this request, the other four to the common query.
    EXPECT_EQ(calls[0].query, (std::map<std::string, std::string>{{"series_id", "11"},
                                                                  {"platform", "android"},
                                                                  {"resolution", "hdpi"},
                                                                  {"uuid", "a b&c=d"},
                                                                  {"format", "json"},
                                                                  {"count", "true"}}));
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_TRUE(recorder.events[0].finished);
}

TEST_F(NetTest, ATextAnswerIsParsedOnceAndHandedOnAsText) {
    Recorder recorder;
    auto* request = new ProbeRequest(server.apiRoot() + "/ping", kResponseTypeText);
    // This extra reference keeps the request readable after the sending is done with it. The
    // release() at the end of the test pairs with it.
    request->retain();
    sendAndSettle(request, &recorder, "probe");
    EXPECT_EQ(request->parses, 1);
    EXPECT_EQ(request->parsed, R"({"data":{"status":"ok"}})");
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_TRUE(recorder.events[0].finished);
    EXPECT_EQ(recorder.events[0].tag, "probe");
    EXPECT_EQ(recorder.events[0].text, request->parsed);
    EXPECT_EQ(request->getResponseCode(), 0);  // written only on failures
    request->release();
}

// A request that notes whether its completion came with a document parsed
// off the main thread, and what its parse read.
class DocumentProbe : public BaseRequest {
public:
    DocumentProbe(const std::string& url, kResponseType type) {
        setUrl(url);
        setRequestType(Type::GET);
        setResponseType(type);
        bindCompletion();
    }
    // Looks at the response before BaseRequest handles it, then passes it on, so that the normal
    // completion still runs.
    void onHttpRequestCompleted(engine::network::HttpClient* client,
                                engine::network::HttpResponse* response) override {
        // The pointer form of any_cast gives null when there is no JsonValue inside, where the
        // other form would throw. The response can be null too, so it is tested first.
        prepared = response && std::any_cast<JsonValue>(&response->getPrepared()) != nullptr;
        BaseRequest::onHttpRequestCompleted(client, response);
    }
    const void* parseResponseData(void* text) override {
        const char* body = static_cast<const char*>(text);
        parseThread = std::this_thread::get_id();
        // read is what a request's own parse would work with, onTheSpot a fresh parse of the same
        // text to hold it against.
        read = parsedAnswer(body);
        onTheSpot = JsonValue::parse(body);
        return text;
    }
    bool prepared = false;
    std::thread::id parseThread;
    JsonValue read, onTheSpot;
};

TEST_F(NetTest, ATextAnswerComesPreparedOffTheMainThreadAndReadsAsItsOwnParse) {
    std::thread::id heardOn;
    Recorder recorder;
    recorder.onFinished = [&] { heardOn = std::this_thread::get_id(); };
    auto* request = new DocumentProbe(server.apiRoot() + "/ping", kResponseTypeText);
    request->retain();
    sendAndSettle(request, &recorder, "probe");
    EXPECT_TRUE(request->prepared);
    // Only the document is made elsewhere. The request's parse, and the delegate checked below,
    // run on the thread that steps the engine, which is this one.
    EXPECT_EQ(request->parseThread, std::this_thread::get_id());
    EXPECT_EQ(request->read["data"]["status"].asString(), "ok");
    EXPECT_EQ(request->read, request->onTheSpot);
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_TRUE(recorder.events[0].finished);
    EXPECT_EQ(recorder.events[0].text, R"({"data":{"status":"ok"}})");
    EXPECT_EQ(heardOn, std::this_thread::get_id());
    request->release();

    // Bytes are handed on as they are: nothing is parsed for them.
    auto* bytes = new DocumentProbe(server.origin() + "/media/thumbnails/1101.png", kResponseTypeBinary);
    bytes->retain();
    sendAndSettle(bytes, &recorder, "picture");
    EXPECT_FALSE(bytes->prepared);
    bytes->release();
}

TEST_F(NetTest, ThePreparedDocumentIsTheParseOfTheTextThatTheParseIsHanded) {
    // Texts the server may send: the parse made off the main thread must
    // read exactly as a parse of the completion's NUL-terminated text.
    auto scripted = std::make_shared<engine::network::ScriptedTransport>();
    // A script in place of the network lets the test hand over exact bytes, broken ones included.
    engine::network::HttpClient::setTransport(scripted);
    // The second text is built with its length: 11 characters and a NUL make 12, and 600 brackets
    // follow. A parse over the full length would meet the brackets, while one of the
    // NUL-terminated text ends before them, and the two must agree. The long runs of brackets try
    // deep nesting, once closed and once not.
    const std::string texts[] = {
        R"({"data":{"a":1,"a":2,"b":[1.5,-0,18446744073709551615]}})",
        std::string("{\"data\":{}}\0", 12) + std::string(600, '['),  // the text ends at a NUL
        "<html>portal</html>",
        "\"\xff\xfe\"",  // invalid UTF-8
        std::string(600, '[') + std::string(600, ']'),
        "",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        auto* request = new DocumentProbe("https://api.test/api/v2/x", kResponseTypeText);
        request->retain();
        send(request, nullptr);
        ASSERT_TRUE(scripted->answerFirst("/x", engine::network::ScriptedTransport::Answer::ok(text)));
        ASSERT_TRUE(settle());
        EXPECT_TRUE(request->prepared);
        // This holds for the broken texts as well: where a parse fails, both ways have to give the
        // same value.
        EXPECT_EQ(request->read, request->onTheSpot);
        EXPECT_EQ(request->read.getType(), request->onTheSpot.getType());
        request->release();
    }
    // The client goes first, so that none is left working with the script when the transport is
    // set back for the tests that follow.
    engine::network::HttpClient::destroyInstance();
    engine::network::HttpClient::setTransport(nullptr);
}

TEST_F(NetTest, AnAnswerCancelledWhileItIsPreparedReachesNeitherParseNorDelegate) {
    // The delay keeps the answer back long enough for the client to be destroyed before it
    // arrives.
    server.setFaults({.stallBeforeMs = 300}, "/api/v2/device/login");
    Recorder recorder;
    auto* request = new ProbeRequest(server.apiRoot() + "/device/login", kResponseTypeText);
    request->setRequestType(engine::network::HttpRequest::Type::POST);
    request->retain();
    send(request, &recorder, "login");
    // Waits until the server has the call. Otherwise the client might be destroyed before anything
    // was sent, and the test would show nothing about an answer on its way.
    ASSERT_TRUE(server.waitForCalls(1, std::chrono::seconds(5)));
    engine::network::HttpClient::destroyInstance();  // as the restart does
    // Steps on for a while, so that a completion still queued would get its chance to run and be
    // noticed.
    for (int i = 0; i < 30; ++i) engine::Director::getInstance()->step(kFrame);
    EXPECT_EQ(request->parses, 0);
    EXPECT_TRUE(recorder.events.empty());
    request->release();
}

TEST_F(NetTest, AByteAnswerIsNeverParsedAndItsDelegateGetsTheBytes) {
    const std::string path = "/media/thumbnails/1101.png";
    const std::string png = server.mediaBytes(path);
    ASSERT_GT(png.size(), 8u);
    // A PNG file starts with one byte that is no letter, followed by the letters PNG.
    ASSERT_EQ(png.substr(1, 3), "PNG");

    Recorder recorder;
    auto* request = new ProbeRequest(server.origin() + path, kResponseTypeBinary);
    request->retain();
    sendAndSettle(request, &recorder, "picture");
    EXPECT_EQ(request->parses, 0);
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_TRUE(recorder.events[0].finished);
    // Compared by length and not as a C string, since a picture can contain zero bytes and would
    // seem to end at the first one.
    EXPECT_EQ(std::string(recorder.events[0].bytes.begin(), recorder.events[0].bytes.end()), png);
    request->release();
}

TEST_F(NetTest, AnHttpErrorStatusIsAFailureAndReachesNoParse) {
    struct Case {
        int status;
        const char* message;
    } cases[] = {
        {404, "Response code:404, msg:Not Found"},
        {500, "Response code:500, msg:Internal Server Error"},
        {503, "Response code:503, msg:Service Unavailable"},
        {418, "Response code:418, msg:Client Error"},
    };
    for (const auto& c : cases) {
        // Text and byte requests fail alike: the delegate of a byte request also gets the message
        // as text and not the body of the error answer.
        for (kResponseType type : {kResponseTypeText, kResponseTypeBinary}) {
            server.setFaults({.status = c.status});
            Recorder recorder;
            auto* request = new ProbeRequest(server.apiRoot() + "/ping", type);
            request->retain();
            sendAndSettle(request, &recorder);
            EXPECT_EQ(request->parses, 0) << c.status;
            // A failure writes the status into the request, where a success leaves it at 0.
            EXPECT_EQ(request->getResponseCode(), c.status);
            ASSERT_EQ(recorder.events.size(), 1u);
            EXPECT_FALSE(recorder.events[0].finished);
            EXPECT_EQ(recorder.events[0].text, c.message);
            request->release();
        }
    }
}

TEST_F(NetTest, AnswersAreHeldToTheLimitsOfTheBuildSettings) {
    for (const char* id : {kSeriesListCacheIdentifier, kAnnouncementCacheIdentifier, kBookshelfBgCacheIdentifier}) {
        // Marks the three caches that a login answer would fill, so that a write by the refused
        // answer would show.
        CacheManager::getInstance()->insertData("kept", id);
    }
    BuildSettings settings = buildSettings();
    settings.maxTextAnswerBytes = 1000;  // the sample login answer is far longer
    // One second against a ping that is held back for 60, so that it is the client's limit that
    // ends the call.
    settings.answerTimeLimitSeconds = 1;
    overrideBuildSettings(settings);
    server.setFaults({.stallBeforeMs = 60000}, "/api/v2/ping");

    Recorder recorder;
    send(new DeviceLoginRequest("phone"), &recorder, "login");
    send(new PingRequest(), &recorder, "ping");
    ASSERT_TRUE(stepUntil([&] { return recorder.events.size() == 2; }));
    // Both requests are on their way at once and may end in either order, so their events are
    // looked up by tag and not by position.
    std::map<std::string, Recorder::Event> byTag;
    for (const auto& e : recorder.events) byTag[e.tag] = e;

    EXPECT_FALSE(byTag["login"].finished);
    // The status was 200, and still the answer is a failure: one over the limit is dropped whole.
    // Nothing of it reaches the caches, as the next lines check.
    EXPECT_EQ(byTag["login"].text, "Response code:200, msg:answer larger than the limit of 1000 bytes");
    for (const char* id : {kSeriesListCacheIdentifier, kAnnouncementCacheIdentifier, kBookshelfBgCacheIdentifier}) {
        EXPECT_EQ(cached(id), "kept") << id;
    }
    EXPECT_FALSE(byTag["ping"].finished);
    EXPECT_NE(byTag["ping"].text.find("timed out"), std::string::npos) << byTag["ping"].text;
}

TEST_F(NetTest, AnApiCallFollowsRedirectsOnlyWhenItSendsNoBody) {
    // The ping has moved; so has the login, which must not be sent again
    // elsewhere nor read from the redirect's own body.
    server.http().get("/api/v2/old-ping", [](const httplib::Request&, httplib::Response& res) {
        // The redirect carries a readable body of its own. If that were taken for the answer, the
        // probe would have parsed "moved" and not "ok".
        res.set_redirect("/api/v2/ping", 301);
        res.set_content(R"({"data":{"status":"moved"}})", "application/json");
    });
    server.http().post("/api/v2/device/login", [](const httplib::Request&, httplib::Response& res) {
        // A 307 asks for the same method and body at the new address, so following it would post
        // the login a second time.
        res.set_redirect("/api/v2/elsewhere/login", 307);
        res.set_content(R"({"data":{"series":{"data":{}}}})", "application/json");
    });
    CacheManager::getInstance()->insertData("kept", kSeriesListCacheIdentifier);

    Recorder recorder;
    auto* probe = new ProbeRequest(server.apiRoot() + "/old-ping", kResponseTypeText);
    probe->retain();
    sendAndSettle(probe, &recorder, "probe");
    sendAndSettle(new DeviceLoginRequest("phone"), &recorder, "login");
    ASSERT_EQ(recorder.events.size(), 2u);

    EXPECT_TRUE(recorder.events[0].finished);
    // One parse, for the final answer; the redirect on the way there is not handed to the request.
    EXPECT_EQ(probe->parses, 1);
    EXPECT_EQ(probe->parsed, R"({"data":{"status":"ok"}})");
    probe->release();

    EXPECT_FALSE(recorder.events[1].finished);
    EXPECT_EQ(recorder.events[1].responseCode, 307);
    EXPECT_EQ(recorder.events[1].text,
              "Response code:307, msg:HTTP 307 redirect not followed: a POST request follows no redirects");
    // The body sent with the redirect has a series member, which would have replaced this entry
    // had it been read as a login answer.
    EXPECT_EQ(cached(kSeriesListCacheIdentifier), "kept");
    EXPECT_EQ(server.calls("/api/v2/elsewhere/login").size(), 0u);
}

TEST_F(NetTest, AFailedTransferReportsItsCodeAndTheClientsWords) {
    // A connection cut mid-answer: no status worth the name, curl's text.
    server.setFaults({.cutMidBody = true}, "/api/v2/ping");
    Recorder recorder;
    sendAndSettle(new PingRequest(), &recorder, "ping");
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_FALSE(recorder.events[0].finished);
    // rfind with position 0 looks only at the start of the text, so a result of 0 means that it
    // begins with these words.
    EXPECT_EQ(recorder.events[0].text.rfind("Response code:", 0), 0u) << recorder.events[0].text;
    // The wording after the prefix is curl's and is not fixed here. The test only asks that the
    // message is longer than it would be with code 0 and no words.
    EXPECT_GT(recorder.events[0].text.size(), std::string("Response code:0, msg:").size());
}

TEST_F(NetTest, TheCompletionsEdgesGiveTheExactMessageOrNone) {
    Recorder recorder;
    // No network here: the completion is called by hand, with no client and with responses that a
    // server could not be made to give on demand.
    engine::RefPtr<BaseRequest> request(new BaseRequest());
    request->release();
    request->setDelegate(&recorder);

    // No response object at all: a null message, the code untouched.
    request->setResponseCode(7);
    request->onHttpRequestCompleted(nullptr, nullptr);
    // A failed transfer with code 0 and no words.
    engine::RefPtr<engine::network::HttpResponse> response(new engine::network::HttpResponse(request.get()));
    response->release();
    response->setSucceed(false);
    // Here there is a response, so its code, 0, replaces the 7. The message is then a text that
    // ends after "msg:", not a null one.
    request->onHttpRequestCompleted(nullptr, response.get());

    ASSERT_EQ(recorder.events.size(), 2u);
    EXPECT_TRUE(recorder.events[0].nullMessage);
    EXPECT_EQ(recorder.events[0].responseCode, 7);
    EXPECT_FALSE(recorder.events[1].nullMessage);
    EXPECT_EQ(recorder.events[1].text, "Response code:0, msg:");
    EXPECT_EQ(recorder.events[1].responseCode, 0);
}

TEST_F(NetTest, ADelegateDestroyedInFlightIsNeverCalledWhileTheParseStillRuns) {
    server.setFaults({.stallBeforeMs = 300}, "/api/v2/device/login");
    std::vector<Recorder::Event> heard;
    {
        // The recorder lives in this inner block alone. The delay and the wait for the call make
        // sure that the block ends after the login reached the server and before its answer is
        // back.
        auto recorder = std::make_unique<Recorder>();
        send(new DeviceLoginRequest("phone"), recorder.get(), "login");
        ASSERT_TRUE(server.waitForCalls(1, std::chrono::seconds(5)));
        // A copy, because the recorder and its events are gone by the time they are looked at.
        heard = recorder->events;
    }  // the screen goes away while the login is in flight
    ASSERT_TRUE(settle());
    EXPECT_TRUE(heard.empty());
    // An identifier with nothing stored reads as "{}", so another value means that the login's
    // parse ran and filled the cache without a delegate.
    EXPECT_NE(cached("seriesListCacheIdentifier"), "{}");  // the answer was still split
}

TEST_F(NetTest, AServerTheAppDoesNotTrustFailsEveryRequest) {
    CacheManager::getInstance()->insertData("offline catalogue", "seriesListCacheIdentifier");
    test_support::TestCertificates strangers;  // another authority
    ASSERT_TRUE(strangers.ok()) << strangers.error();
    api_server::ApiServer::Options options;
    // The options hold only a pointer. The certificates are declared before the server, so they
    // are destroyed after it.
    options.certificates = &strangers;
    api_server::ApiServer impostor(options);
    ASSERT_TRUE(impostor.start()) << impostor.error();
    useServer(impostor);  // same address scheme, but its authority is not trusted

    Recorder recorder;
    send(new DeviceLoginRequest("phone"), &recorder, "login");
    send(new PingRequest(), &recorder, "ping");
    send(new SeriesBooksRequest(11), &recorder, "seriesBooks");
    // The three requests are sent together and may fail in a different order, which is why the
    // loop below expects the same of each.
    ASSERT_TRUE(stepUntil([&] { return recorder.events.size() == 3; }));
    for (const auto& e : recorder.events) {
        EXPECT_FALSE(e.finished) << e.tag;
        // The code is 0 because the connection was refused before an HTTP status could arrive.
        EXPECT_EQ(e.text.rfind("Response code:0, msg:", 0), 0u) << e.text;
    }
    // A failed login leaves the stored catalogue as it was, so the app can go on with what it had.
    EXPECT_EQ(cached("seriesListCacheIdentifier"), "offline catalogue");
    // "{}" is what an empty entry reads as: nothing was stored for series 11.
    EXPECT_EQ(cached("seriesBooksCacheIdentifier_11"), "{}");
}

}  // namespace
