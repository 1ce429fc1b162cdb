#include "widgets/tp_image_sprite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/textures/texture_cache.h"
#include "engine/ui/progress_timer.h"
#include "engine/platform/atomic_file.h"
#include "tests/downloads/download_fixture.h"
#include "tests/support/sync_counts.h"

namespace downloads_test {
namespace {

using test_support::ServerFaults;

class TPImageSpriteTest : public DownloadTest {
protected:
    // A sprite on the scene showing the placeholder.
    TPImageSprite* makeSprite() {
        TPImageSprite* sprite = TPImageSprite::create("placeholder.png");
        scene->addChild(sprite);
        return sprite;
    }
    static bool settle() {
        return stepUntil([] {
            return !engine::network::HttpClient::exists() ||
                   engine::network::HttpClient::getInstance()->getPendingCount() == 0;
        });
    }
    std::string cached(const std::string& url) const { return images + DownloadManager::urlMd5String(url); }
    static engine::Texture2D* textureOf(const std::string& path) {
        return engine::TextureCache::getInstance()->getTextureForKey(path);
    }
    engine::Texture2D* placeholder() const {
        return engine::TextureCache::getInstance()->addImage(folder + "res/placeholder.png");
    }
};

TEST_F(TPImageSpriteTest, ALoadFetchesStoresAndAppliesThePictureOnce) {
    server.serveBody("/img/cover.png", pictureBytes(40, 30));
    const std::string url = server.url("/img/cover.png?size=large");
    TPImageSprite* sprite = makeSprite();
    const engine::Size placeholderSize = sprite->getContentSize();
    EXPECT_FALSE(sprite->loaded);

    sprite->loadImageWithURLString(url.c_str());
    EXPECT_FALSE(sprite->loaded);
    sprite->loadImageWithURLString(url.c_str());  // the same URL: no second request
    EXPECT_TRUE(sprite->loaded);
    ASSERT_TRUE(settle());

    EXPECT_EQ(requestsFor("/img/cover.png").size(), 1u);
    EXPECT_EQ(requestsFor("/img/cover.png")[0].query, "size=large");
    EXPECT_TRUE(sprite->loaded);
    EXPECT_EQ(sprite->getUrlString(), url);
    EXPECT_EQ(sprite->urlMd5String(), DownloadManager::urlMd5String(url));
    ASSERT_TRUE(exists(cached(url)));
    EXPECT_TRUE(contents(cached(url)) == pictureBytes(40, 30));
    ASSERT_NE(textureOf(cached(url)), nullptr);
    EXPECT_EQ(sprite->getTexture(), textureOf(cached(url)));
    // The placeholder's size and area stay.
    EXPECT_EQ(sprite->getContentSize().width, placeholderSize.width);
    EXPECT_EQ(sprite->getContentSize().height, placeholderSize.height);

    // A later sprite (or launch) finds the stored picture without a request.
    TPImageSprite* again = makeSprite();
    again->loadImageWithURLString(url.c_str());
    EXPECT_TRUE(again->loaded);
    EXPECT_EQ(again->getTexture(), textureOf(cached(url)));
    ASSERT_TRUE(settle());
    EXPECT_EQ(requestsFor("/img/cover.png").size(), 1u);
}

// A picture that a power cut cuts short fails the image test or its decode
// and is fetched again, so storing one costs no fsync: a shelf of thumbnails
// must not flush the disk a hundred times on the frame thread. It still
// appears whole, by one rename, with nothing else left in the folder.
TEST_F(TPImageSpriteTest, AStoredPictureIsRenamedIntoPlaceWithoutFsync) {
    server.serveBody("/img/thumb.png", pictureBytes(64, 48));
    const std::string url = server.url("/img/thumb.png");
    TPImageSprite* sprite = makeSprite();
    test_sync::Counter counter;
    sprite->loadImageWithURLString(url.c_str());
    ASSERT_TRUE(settle());
    const test_sync::Counts made = counter.made();
    EXPECT_EQ(made.fsyncs, 0);
    EXPECT_EQ(made.renames, 1);
    EXPECT_TRUE(contents(cached(url)) == pictureBytes(64, 48));
    EXPECT_EQ(sprite->getTexture(), textureOf(cached(url)));
    for (const auto& entry : std::filesystem::directory_iterator(images))
        EXPECT_FALSE(engine::isAtomicWriteLeftover(entry.path().filename())) << entry.path();
}

TEST_F(TPImageSpriteTest, TwoSpritesOfOneUrlShareTheFileTheFirstAnswerWrote) {
    // Each answer is another picture, and the second is held until the first
    // has been applied, so the file shows that the second did not overwrite it.
    auto served = std::make_shared<std::atomic<int>>(0);
    const std::string red = pictureBytes(20, 20, 250), blue = pictureBytes(20, 20, 10);
    server.get("/img/shared.png", [this, served, red, blue](const httplib::Request&, httplib::Response& res) {
        const bool firstAnswer = (*served)++ == 0;
        if (!firstAnswer) gates.wait("second answer");
        res.set_content(firstAnswer ? red : blue, "image/png");
    });
    const std::string url = server.url("/img/shared.png");
    TPImageSprite* first = makeSprite();
    TPImageSprite* second = makeSprite();
    first->loadImageWithURLString(url.c_str());
    second->loadImageWithURLString(url.c_str());
    ASSERT_TRUE(stepUntil([&] { return first->loaded || second->loaded; }));
    ASSERT_TRUE(contents(cached(url)) == red);
    gates.open("second answer");
    ASSERT_TRUE(settle());

    EXPECT_EQ(requestsFor("/img/shared.png").size(), 2u);
    EXPECT_TRUE(first->loaded && second->loaded);
    EXPECT_TRUE(contents(cached(url)) == red);
    EXPECT_EQ(first->getTexture(), second->getTexture());
    EXPECT_EQ(first->getTexture(), textureOf(cached(url)));
}

TEST_F(TPImageSpriteTest, TheImageTestWantsAPngSignatureAndANinthByteOrAJpegStart) {
    const std::string png = "\x89PNG\r\n\x1a\n";
    const struct {
        const char* name;
        std::string bytes;
        bool passes;
    } cases[] = {
        {"8 bytes of PNG signature", png, false},
        {"PNG signature and one byte", png + "x", true},
        {"FF D8 and nothing else", "\xFF\xD8", true},
        {"FF D8 and anything", std::string("\xFF\xD8") + "not really a jpeg", true},
        {"FF alone", "\xFF", false},
        {"a GIF", "GIF89a\x01\x00\x01\x00", false},
        {"text", "<html>not found</html>", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        const std::string path = folder + "probe.bin";
        writeFile(path, c.bytes);
        EXPECT_EQ(TPImageSprite::isImageFile(path), c.passes) << c.name;
    }
    EXPECT_FALSE(TPImageSprite::isImageFile(folder + "missing.png"));
}

TEST_F(TPImageSpriteTest, AStoredFileThatIsNoPictureIsFetchedAgain) {
    server.serveBody("/img/short.png", pictureBytes(10, 10));
    const std::string url = server.url("/img/short.png");
    writeFile(cached(url), "\x89PNG\r\n\x1a\n");  // 8 bytes

    TPImageSprite* sprite = makeSprite();
    sprite->loadImageWithURLString(url.c_str());
    ASSERT_TRUE(settle());
    EXPECT_EQ(requestsFor("/img/short.png").size(), 1u);
    EXPECT_TRUE(contents(cached(url)) == pictureBytes(10, 10));
    EXPECT_EQ(sprite->getTexture(), textureOf(cached(url)));
}

TEST_F(TPImageSpriteTest, AFilePassingTheTestThatDoesNotDecodeIsDeleted) {
    const struct {
        const char* name;
        std::string bytes;
        bool stored;  // already in the cache, or the server's answer
    } cases[] = {
        {"stored JPEG start", std::string("\xFF\xD8") + "garbage", true},
        {"answered PNG start", std::string("\x89PNG\r\n\x1a\n") + "garbage", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/img/broken" + std::to_string(n++) + ".png";
        server.serveBody(path, c.bytes);
        const std::string url = server.url(path);
        if (c.stored) writeFile(cached(url), c.bytes);
        TPImageSprite* sprite = makeSprite();
        sprite->loadImageWithURLString(url.c_str());
        ASSERT_TRUE(settle());
        EXPECT_EQ(requestsFor(path).size(), c.stored ? 0u : 1u);
        EXPECT_TRUE(sprite->loaded);
        EXPECT_FALSE(exists(cached(url)));
        EXPECT_EQ(sprite->getTexture(), placeholder());
    }
}

TEST_F(TPImageSpriteTest, AnAnswerThatIsNoPictureIsStoredButNotShown) {
    server.serveBody("/img/page.png", "<html>oops</html>", "text/html");
    const std::string url = server.url("/img/page.png");
    TPImageSprite* sprite = makeSprite();
    sprite->loadImageWithURLString(url.c_str());
    ASSERT_TRUE(settle());
    EXPECT_TRUE(sprite->loaded);
    EXPECT_EQ(sprite->getTexture(), placeholder());
    EXPECT_EQ(contents(cached(url)), "<html>oops</html>");

    // The next load deletes it and asks again.
    server.serveBody("/img/page.png", pictureBytes(8, 8));
    TPImageSprite* next = makeSprite();
    next->loadImageWithURLString(url.c_str());
    ASSERT_TRUE(settle());
    EXPECT_EQ(requestsFor("/img/page.png").size(), 2u);
    EXPECT_EQ(next->getTexture(), textureOf(cached(url)));
}

TEST_F(TPImageSpriteTest, AFailedRequestKeepsThePlaceholder) {
    server.setFaults("/img/", ServerFaults{.status = 404});
    const std::string url = server.url("/img/missing.png");
    TPImageSprite* sprite = makeSprite();
    sprite->loadImageWithURLString(url.c_str());
    ASSERT_TRUE(settle());
    EXPECT_TRUE(sprite->loaded);
    EXPECT_FALSE(exists(cached(url)));
    EXPECT_EQ(sprite->getTexture(), placeholder());

    // Nothing to load settles at once.
    TPImageSprite* empty = makeSprite();
    empty->loadImageWithURLString("");
    EXPECT_TRUE(empty->loaded);
    TPImageSprite* null = makeSprite();
    null->loadImageWithURLString(nullptr);
    EXPECT_TRUE(null->loaded);
}

TEST_F(TPImageSpriteTest, APictureBehindARedirectIsShown) {
    server.serveBody("/cdn/moved.png", pictureBytes(12, 12));
    server.get("/img/moved.png", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/cdn/moved.png", 302);
    });
    const std::string url = server.url("/img/moved.png");
    TPImageSprite* sprite = makeSprite();
    sprite->loadImageWithURLString(url.c_str());
    ASSERT_TRUE(settle());
    EXPECT_TRUE(contents(cached(url)) == pictureBytes(12, 12));
    EXPECT_EQ(sprite->getTexture(), textureOf(cached(url)));
}

TEST_F(TPImageSpriteTest, APicturePastTheSizeLimitIsNeitherStoredNorShown) {
    const std::string big = pictureBytes(64, 64, 77);
    BuildSettings settings = buildSettings();
    settings.maxPictureBytes = static_cast<long long>(big.size()) - 1;
    overrideBuildSettings(settings);
    server.serveBody("/img/big.png", big);
    const std::string url = server.url("/img/big.png");
    TPImageSprite* sprite = makeSprite();
    sprite->loadImageWithURLString(url.c_str());
    ASSERT_TRUE(settle());
    EXPECT_TRUE(sprite->loaded);
    EXPECT_FALSE(exists(cached(url)));
    EXPECT_EQ(sprite->getTexture(), placeholder());

    // One byte more is allowed.
    settings.maxPictureBytes = static_cast<long long>(big.size());
    overrideBuildSettings(settings);
    TPImageSprite* next = makeSprite();
    next->loadImageWithURLString(url.c_str());
    ASSERT_TRUE(settle());
    EXPECT_TRUE(contents(cached(url)) == big);
    EXPECT_EQ(next->getTexture(), textureOf(cached(url)));
}

TEST_F(TPImageSpriteTest, ASpriteDestroyedWhileItsRequestIsInFlightHearsNothing) {
    serveHeld("/img/late.png", pictureBytes(12, 12));
    const std::string url = server.url("/img/late.png");
    TPImageSprite* sprite = makeSprite();
    sprite->loadImageWithURLString(url.c_str());
    ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(10)));
    sprite->removeFromParent();
    step();
    gates.open("/img/late.png");
    ASSERT_TRUE(settle());
    EXPECT_FALSE(exists(cached(url)));
}

TEST_F(TPImageSpriteTest, ARequestDroppedWithTheClientSettlesAsAFailedOne) {
    serveHeld("/img/dropped.png", pictureBytes(12, 12));
    const std::string url = server.url("/img/dropped.png");
    // Another sprite of the URL showing a picture stored meanwhile keeps it.
    TPImageSprite* sprite = makeSprite();
    sprite->loadImageWithURLString(url.c_str());
    TPImageSprite* other = makeSprite();
    other->loadImageWithURLString(server.url("/img/dropped.png?size=2").c_str());
    ASSERT_TRUE(server.waitForRequests(2, std::chrono::seconds(10)));

    // A screen's close drops every request in flight.
    engine::network::HttpClient::destroyInstance();
    EXPECT_TRUE(sprite->loaded);
    EXPECT_TRUE(other->loaded);
    EXPECT_EQ(sprite->getTexture(), placeholder());
    gates.open("/img/dropped.png");
    step();
    EXPECT_FALSE(exists(cached(url)));

    // A sprite that moved on to another URL is not settled by the old one's drop.
    serveHeld("/img/first.png", pictureBytes(12, 12));
    serveHeld("/img/second.png", pictureBytes(12, 12));
    TPImageSprite* moved = makeSprite();
    moved->loadImageWithURLString(server.url("/img/first.png").c_str());
    ASSERT_TRUE(server.waitForRequests(3, std::chrono::seconds(10)));
    moved->loadImageWithURLString(server.url("/img/second.png").c_str());
    ASSERT_TRUE(server.waitForRequests(4, std::chrono::seconds(10)));
    engine::network::HttpClient::destroyInstance();
    EXPECT_TRUE(moved->loaded) << "its own request went too";
    gates.open("/img/first.png");
    gates.open("/img/second.png");
}

TEST_F(TPImageSpriteTest, ALateAnswerForAnEarlierUrlIsStoredNotShown) {
    serveHeld("/img/old.png", pictureBytes(12, 12, 30));
    const std::string oldUrl = server.url("/img/old.png");
    const std::string newUrl = server.url("/img/new.png");
    writeFile(cached(newUrl), pictureBytes(14, 14, 60));
    TPImageSprite* sprite = makeSprite();
    sprite->loadImageWithURLString(oldUrl.c_str());
    ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(10)));
    sprite->loadImageWithURLString(newUrl.c_str());
    EXPECT_EQ(sprite->getTexture(), textureOf(cached(newUrl)));

    gates.open("/img/old.png");
    ASSERT_TRUE(settle());
    EXPECT_TRUE(exists(cached(oldUrl)));
    EXPECT_EQ(sprite->getTexture(), textureOf(cached(newUrl)));
    EXPECT_EQ(sprite->getUrlString(), newUrl);
}

TEST_F(TPImageSpriteTest, DestroyingASpriteReleasesItsCacheEntries) {
    const std::string url = server.url("/img/stored.png");
    writeFile(cached(url), pictureBytes(16, 16));
    TPImageSprite* sprite = makeSprite();
    sprite->loadImageWithURLString(url.c_str());
    ASSERT_NE(textureOf(cached(url)), nullptr);
    sprite->removeFromParent();
    step();
    EXPECT_EQ(textureOf(cached(url)), nullptr);
    EXPECT_TRUE(exists(cached(url)));
}

TEST_F(TPImageSpriteTest, ProgressBarsGoToTheSpritesOfTheVideoWhateverItsQuery) {
    auto bookWithVideo = [](const std::string& video) {
        JsonObject book;
        book.set("id", 7);
        book.set("video", video);
        return book;
    };
    TPImageSprite* match = makeSprite();
    match->setBookInfo(bookWithVideo("https://cdn.example/v/7.mp4?token=abc"));
    TPImageSprite* other = makeSprite();
    other->setBookInfo(bookWithVideo("https://cdn.example/v/8.mp4?token=abc"));
    TPImageSprite* none = makeSprite();  // no record
    const std::vector<TPImageSprite*> shelf{match, other, none, nullptr};

    TPImageSprite::setProgressBar("https://cdn.example/v/7.mp4?token=xyz", 40, shelf);
    auto* background = match->getChildByTag(TPImageSprite::kProgressBackgroundTag);
    auto* bar = match->getChildByTag<engine::ProgressTimer>(TPImageSprite::kProgressBarTag);
    ASSERT_NE(background, nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(other->getChildrenCount(), 0u);
    EXPECT_EQ(none->getChildrenCount(), 0u);

    // The layout on a phone: centred less 5 ((160 - 100) / 2 - 5), at y 50,
    // filling from the left.
    const float x = 25;
    EXPECT_FLOAT_EQ(background->getAnchorPoint().x, 0);
    EXPECT_FLOAT_EQ(background->getAnchorPoint().y, 0.5f);
    EXPECT_FLOAT_EQ(background->getPositionX(), x);
    EXPECT_FLOAT_EQ(background->getPositionY(), 50);
    EXPECT_EQ(bar->getType(), engine::ProgressTimer::Type::BAR);
    EXPECT_FLOAT_EQ(bar->getAnchorPoint().x, 0);
    EXPECT_FLOAT_EQ(bar->getAnchorPoint().y, 0.5f);
    EXPECT_FLOAT_EQ(bar->getPositionX(), x);
    EXPECT_FLOAT_EQ(bar->getPositionY(), 50);
    EXPECT_FLOAT_EQ(bar->getMidpoint().x, 0);
    EXPECT_FLOAT_EQ(bar->getMidpoint().y, 0);
    EXPECT_FLOAT_EQ(bar->getBarChangeRate().x, 1);
    EXPECT_FLOAT_EQ(bar->getBarChangeRate().y, 0);
    step(7);
    EXPECT_FLOAT_EQ(bar->getPercentage(), 40);

    // Again: the same bar, moved over another 0.1 s.
    TPImageSprite::setProgressBar("https://cdn.example/v/7.mp4", 70, shelf);
    EXPECT_EQ(match->getChildByTag(TPImageSprite::kProgressBarTag), bar);
    EXPECT_EQ(match->getChildrenCount(), 2u);
    step(3);
    EXPECT_GT(bar->getPercentage(), 40);
    EXPECT_LT(bar->getPercentage(), 70);
    step(4);
    EXPECT_FLOAT_EQ(bar->getPercentage(), 70);

    match->setOpacity(120);
    TPImageSprite::removeProgressBar("https://cdn.example/v/8.mp4", shelf);
    EXPECT_EQ(match->getChildrenCount(), 2u);
    TPImageSprite::removeProgressBar("https://cdn.example/v/7.mp4?done", shelf);
    EXPECT_EQ(match->getChildrenCount(), 0u);
    EXPECT_EQ(match->getOpacity(), 255);
}

TEST_F(TPImageSpriteTest, OnATabletTheBarStandsEightPointsLeftOfCentre) {
    engine::Director::getInstance()->getOpenGLView()->setDesignResolutionSize(2048, 1536, engine::ResolutionPolicy::EXACT_FIT);
    host->setTablet(true);
    host->setUiResRoot("tablet/");
    writePicture(folder + "res/tablet/main/progress_bar_bk.png", 200, 24);
    writePicture(folder + "res/tablet/main/progress_bar.png", 196, 20);
    writePicture(folder + "res/tablet_placeholder.png", 320, 240);
    TPImageSprite* thumbnail = TPImageSprite::create("tablet_placeholder.png");
    scene->addChild(thumbnail);
    JsonObject book;
    book.set("video", "https://cdn.example/v/7.mp4");
    thumbnail->setBookInfo(book);

    TPImageSprite::setProgressBar("https://cdn.example/v/7.mp4", 30, {thumbnail});
    auto* background = thumbnail->getChildByTag(TPImageSprite::kProgressBackgroundTag);
    auto* bar = thumbnail->getChildByTag<engine::ProgressTimer>(TPImageSprite::kProgressBarTag);
    ASSERT_NE(background, nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_FLOAT_EQ(background->getContentSize().width, 200);  // the tablet's picture
    // (320 - 200) / 2 - 8: the phone's inset would give 55.
    for (engine::Node* part : {background, static_cast<engine::Node*>(bar)}) {
        EXPECT_FLOAT_EQ(part->getPositionX(), 52);
        EXPECT_FLOAT_EQ(part->getPositionY(), 50);
        EXPECT_FLOAT_EQ(part->getAnchorPoint().x, 0);
        EXPECT_FLOAT_EQ(part->getAnchorPoint().y, 0.5f);
    }
}

TEST_F(TPImageSpriteTest, AnnouncementProgressBarsIgnoreTheUrl) {
    TPImageSprite* slide = makeSprite();  // no record at all
    TPImageSprite::setProgressBarToAnnouncement("https://anything", 25, slide);
    auto* bar = slide->getChildByTag<engine::ProgressTimer>(TPImageSprite::kProgressBarTag);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(slide->getChildByTag(TPImageSprite::kProgressBackgroundTag), nullptr);
    step(7);
    EXPECT_FLOAT_EQ(bar->getPercentage(), 25);
    slide->setOpacity(10);
    TPImageSprite::removeProgressBarFromAnnouncement("https://else", slide);
    EXPECT_EQ(slide->getChildrenCount(), 0u);
    EXPECT_EQ(slide->getOpacity(), 255);
    TPImageSprite::setProgressBarToAnnouncement("x", 10, nullptr);
    TPImageSprite::removeProgressBarFromAnnouncement("x", nullptr);
}

}  // namespace
}  // namespace downloads_test
