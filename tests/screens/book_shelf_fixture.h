#pragma once
// A book shelf on a phone (or tablet) window: fresh settings and storage, the
// packaged resources, the local API server for the thumbnails and videos,
// the answer cache filled from its catalogue, and the download queue on the
// running scene so that its checks run.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/gl_view.h"
#include "engine/network/http_client.h"
#include "engine/ui/progress_timer.h"
#include "net/cache_identifiers.h"
#include "net/download_manager.h"
#include "screens/children/book_shelf_layer.h"
#include "screens/children/book_shelf_scroll_layer.h"
#include "services/cache_manager.h"
#include "services/data_manager.h"
#include "tests/support/local_api_settings.h"
#include "tests/support/stored_screen_test.h"
#include "tools/api-server/api_server.h"
#include "widgets/tp_image_sprite.h"

namespace book_shelf_test {

namespace fs = std::filesystem;
using engine::testing::TestDriver;

class BookShelfTest : public test_support::StoredScreenTest {
protected:
    BookShelfTest() : StoredScreenTest("book-shelf-test") {}

    void SetUp() override {
        StoredScreenTest::SetUp();
        setWindow(1136, 640, false);

        ASSERT_TRUE(server.start()) << server.error();
        test_support::useLocalApi(server.origin(), server.caPath());
        scene->addChild(DownloadManager::getInstance(), 10);
    }

    void TearDown() override {
        shelf.reset();
        StoredScreenTest::TearDown();
        server.stop();
        test_support::restoreBuildSettings();
    }

    // The series' answer as the series books request would have stored it.
    void cacheSeries(int seriesId) {
        CacheManager::getInstance()->insertData(
            api_server::seriesBooksAnswer(server.catalogue(), seriesId, server.origin()).dump(),
            seriesBooksCacheIdentifier(seriesId));
    }
    // A series answer of our own: `books` is the JSON text of its "books".
    static void cacheBooks(int seriesId, const std::string& books) {
        CacheManager::getInstance()->insertData(R"({"data":{"title":"t","books":)" + books + "}}",
                                                seriesBooksCacheIdentifier(seriesId));
    }
    // Books without pictures (nothing to fetch): ids first .. first + count - 1,
    // videos under the local server.
    std::string plainBooks(int first, int count) const {
        std::string list;
        for (int id = first; id < first + count; ++id) {
            list += (list.empty() ? "" : ",") + ("{\"id\":" + std::to_string(id) + ",\"video\":\"" + videoUrl(id) +
                                                 "\",\"everyplay\":\"sample\",\"category_id\":1}");
        }
        return "[" + list + "]";
    }
    std::string videoUrl(int bookId) const {
        return server.origin() + "/media/videos/" + std::to_string(bookId) + ".mp4?v=1";
    }

    BookShelfLayer* openShelf(int seriesId) {
        shelf = BookShelfLayer::create(seriesId, [this](float delta, SCROLL_CALLBACK_TYPE type) {
            scrolls.push_back({delta, type});
        });
        if (shelf) scene->addChild(shelf.get(), 80);
        TestDriver::stepFrames();
        return shelf.get();
    }

    // As if an earlier download had stored the book's video.
    void storeVideo(const std::string& url) { std::ofstream(others + DownloadManager::urlMd5String(url)) << "video"; }

    std::vector<TPImageSprite*> copiesOf(int bookId) const {
        std::vector<TPImageSprite*> found;
        for (TPImageSprite* t : shelf->getShelf()->thumbnails())
            if (t->getTag() >= 0 && t->getBookInfo()["id"].asInt() == bookId) found.push_back(t);
        return found;
    }
    static bool hasBar(TPImageSprite* t) {
        return t->getChildByTag(TPImageSprite::kProgressBackgroundTag) ||
               t->getChildByTag(TPImageSprite::kProgressBarTag);
    }
    static float barPercent(TPImageSprite* t) {
        auto* bar = dynamic_cast<engine::ProgressTimer*>(t->getChildByTag(TPImageSprite::kProgressBarTag));
        return bar ? bar->getPercentage() : -1;
    }
    // The stored file names recorded for a series.
    static std::vector<std::string> recorded(int seriesId) {
        DataManager* data = DataManager::getInstance();
        const engine::ValueDict series = data->getDicData("series_" + std::to_string(seriesId), {});
        std::vector<std::string> names;
        for (const auto& name : data->getArrayData(series, "seriesBookFileNameArray", {})) names.push_back(name.asString());
        return names;
    }

    // Taps the thumbnail where it stands on the screen.
    static void tapThumbnail(TPImageSprite* t) { TestDriver::tap(TestDriver::centreOf(t)); }


    struct Scroll {
        float delta;
        SCROLL_CALLBACK_TYPE type;
    };

    api_server::ApiServer server;
    engine::RefPtr<BookShelfLayer> shelf;
    std::vector<Scroll> scrolls;
};

}  // namespace book_shelf_test
