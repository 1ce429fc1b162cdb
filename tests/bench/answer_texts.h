#pragma once
// The two big answers of the web API that the benchmarks read, a device
// login of about 1 MB (the catalogue of a large library) and the books of a
// series with 500 books, and a settings folder to handle them in.
#include <stdlib.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_host.h"
#include "engine/platform/file_utils.h"
#include "net/json.h"
#include "net/records/api_response.h"
#include "net/records/book_info.h"
#include "net/records/series_book_list.h"
#include "services/cache_manager.h"
#include "services/data_manager.h"
#include "services/tp_string.h"
#include "tools/api-server/sample_catalogue.h"

namespace bench_texts {

constexpr char kOrigin[] = "https://cdn.tappolino.example";
constexpr std::size_t kLoginBytes = 1'000'000;
constexpr int kSeriesId = 11;
constexpr int kBooks = 500;

// The sample catalogue grown to a login answer of at least kLoginBytes:
// more series in every category, and more announcements.
inline std::string loginText() {
    api_server::Catalogue catalogue = api_server::Catalogue::sample(api_server::LinkSettings());
    const std::vector<api_server::Series> models = catalogue.series;
    const std::vector<api_server::Announcement> notices = catalogue.announcements;
    for (int n = 0; n < 40; ++n) {
        api_server::Announcement a = notices[n % notices.size()];
        a.id = 100 + n;
        a.image = "/media/announcements/" + std::to_string(a.id) + ".png";
        catalogue.announcements.push_back(a);
    }
    std::string text;
    for (int n = 0;; ++n) {
        // Formatting the whole answer is only worth it now and then.
        if (n % 500 == 0) {
            text = api_server::loginAnswer(catalogue, kOrigin).dump();
            if (text.size() >= kLoginBytes) return text;
        }
        api_server::Series s = models[n % models.size()];
        s.id = s.seriesId = 1000 + n;
        const std::string id = std::to_string(s.id);
        s.title += " " + id;
        s.thumbnail = "/media/series/" + id + ".png";
        s.doorTablet = "/media/doors/" + id + "_tablet.png";
        s.doorPhone = "/media/doors/" + id + "_phone.png";
        s.accessTime = 1700000000 + s.id;
        s.books.clear();  // a login lists series, not their books
        catalogue.series.push_back(std::move(s));
    }
}

// One series of kBooks books with a movie banner; a few books have no
// thumbnail or no video, as the shelf must cope with.
inline std::string seriesBooksText() {
    api_server::Catalogue catalogue = api_server::Catalogue::sample(api_server::LinkSettings());
    api_server::Series* series = catalogue.findSeries(kSeriesId);
    series->books.clear();
    for (int k = 1; k <= kBooks; ++k) {
        api_server::Book b;
        b.id = kSeriesId * 1000 + k;
        const std::string id = std::to_string(b.id);
        b.title = series->title + " だい" + std::to_string(k) + "わ「もりの なかまたち」";
        if (k % 50 != 0) b.thumbnail = "/media/thumbnails/" + id + ".png";
        if (k % 40 != 0) b.video = "/media/videos/" + id + ".mp4?v=3";
        b.everyplay = "https://everyplay.tappolino.example/videos/" + id;
        b.categoryId = series->category;
        b.authorDescription = "さく・え やまだ はなこ / おはなし " + series->title +
                              "。ちいさな もりで くらす どうぶつたちの いちにちを えがいた えほんです。";
        series->books.push_back(std::move(b));
    }
    return api_server::seriesBooksAnswer(catalogue, kSeriesId, kOrigin).dump();
}

// The stored-file name the download queue gives a video URL.
inline std::string storedFileName(const std::string& url) {
    const std::string base = url.substr(0, url.find('?'));
    return TPString::getInstance()->MD5String(base) + base.substr(base.rfind('.'));
}

// A settings folder of its own, an AppHost with a storage root, the two
// answer texts, and the series' list of stored videos (every listed video
// downloaded, so a parse deletes nothing and runs the same every time).
struct Setup {
    Setup() : login(loginText()), seriesBooks(seriesBooksText()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-answers-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        folder = pattern + "/";
        engine::FileUtils::getInstance()->setWritablePath(folder);
        CacheManager::resetForTests();
        host = std::make_unique<AppHost>();
        host->setResPath(folder + "storage/");
        std::filesystem::create_directories(folder + "storage/cached_others/");

        engine::ValueList stored;
        for (const JsonValue& book : SeriesBookList(ApiResponse::parse(seriesBooks).data()).books()) {
            const BookInfo info(book);
            if (info.hasVideo()) stored.push_back(storedFileName(info.video()));
        }
        storedFiles = stored.size();
        DataManager::getInstance()->setDicData("series_" + std::to_string(kSeriesId),
                                               engine::ValueDict{{"seriesBookFileNameArray", stored}});
    }
    ~Setup() {
        host.reset();
        CacheManager::resetForTests();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    const std::string& text(int which) const { return which == 0 ? login : seriesBooks; }

    std::string login;
    std::string seriesBooks;
    std::string folder;
    std::unique_ptr<AppHost> host;
    std::size_t storedFiles = 0;
};

inline Setup& setup() {
    static Setup s;
    return s;
}

}  // namespace bench_texts
