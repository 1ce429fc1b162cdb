/*
 * Builds the sample catalogue in memory and turns a catalogue into the JSON bodies the server
 * answers with. Paths on the server itself stay without an origin in the catalogue and get one
 * only while JSON is written, so the same data works on whatever port the server has. Small
 * helpers write one record each, and the answer functions collect those records under a "data"
 * key. No state is kept between calls. The lookups return pointers into the catalogue's own
 * vectors, so a pointer must not be used after series or books have been added or removed.
 */
#include "tools/api-server/sample_catalogue.h"

#include <set>

namespace api_server {

namespace {

// Indexed by category number; the empty first entry lets categories 1 to 5 be used without
// subtracting one.
const char* const kCategoryNames[] = {"", "おはなし", "うた", "あそび", "まなび", "パパとママ"};

// An unset path gives an empty string here, so a caller that wants a JSON null has to test the
// optional first, as bookJson does.
std::string mediaUrl(const std::optional<std::string>& path, const std::string& origin) {
    return path ? absoluteUrl(*path, origin) : std::string();
}

Json movieAdJson(const MovieAd& ad, const std::string& origin) {
    return Json{{"id", ad.id},
                {"banner", absoluteUrl(ad.banner, origin)},
                {"android_url", absoluteUrl(ad.androidUrl, origin)},
                {"active", ad.active}};
}

Json bookJson(const Book& book, const std::string& origin) {
    Json j;
    j["id"] = book.id;
    j["title"] = book.title;
    // Both branches are wrapped in Json because the conditional operator needs one common type.
    // The key is written even when the picture is unset.
    j["thumbnail"] = book.thumbnail ? Json(mediaUrl(book.thumbnail, origin)) : Json(nullptr);
    j["video"] = book.video ? Json(mediaUrl(book.video, origin)) : Json(nullptr);
    j["everyplay"] = book.everyplay;
    j["category_id"] = book.categoryId;
    j["author_description"] = book.authorDescription;
    return j;
}

// Neither the books nor the category are written: the books come from seriesBooksAnswer, and
// seriesListAnswer uses the category as the key the series is filed under.
Json seriesJson(const Series& s, const std::string& origin) {
    return Json{{"id", s.id},
                {"series_id", s.seriesId},
                {"title", s.title},
                {"thumbnail", absoluteUrl(s.thumbnail, origin)},
                {"door_tablet", absoluteUrl(s.doorTablet, origin)},
                {"door_phone", absoluteUrl(s.doorPhone, origin)},
                {"series_count", s.seriesCount},
                {"access_time", s.accessTime},
                {"is_reload", s.isReload}};
}

Json announcementJson(const Announcement& a, const std::string& origin) {
    Json j;
    j["id"] = a.id;
    j["image"] = absoluteUrl(a.image, origin);
    j["show_child"] = a.showChild;
    j["show_parent"] = a.showParent;
    // Empty links stay empty and links with a scheme pass unchanged; only those starting with "/"
    // get the origin.
    j["url"] = absoluteUrl(a.url, origin);
    j["android_url"] = absoluteUrl(a.androidUrl, origin);
    j["platform_judge"] = a.platformJudge;
    j["book_id"] = a.bookId;
    j["video_url"] = absoluteUrl(a.videoUrl, origin);
    j["movie_ad"] = a.movieAd ? movieAdJson(*a.movieAd, origin) : Json(nullptr);
    j["is_prize"] = a.isPrize;
    j["prize_digest"] = a.prizeDigest;
    return j;
}

// The inner pair of braces is a key and a value, so the result is an object with the single key
// "data" and not an array.
Json answer(Json data) { return Json{{"data", std::move(data)}}; }

}  // namespace

std::string absoluteUrl(const std::string& path, const std::string& origin) {
    return !path.empty() && path[0] == '/' ? origin + path : path;
}

// Without a "?" find returns npos, and substr then copies the whole string.
std::string withoutQuery(const std::string& path) { return path.substr(0, path.find('?')); }

namespace {

// A series of `books` books with the sample's pictures, videos and texts.
Series sampleSeries(int id, int category, const std::string& title, int books) {
    Series s;
    s.id = s.seriesId = id;
    s.category = category;
    s.title = title;
    const std::string name = std::to_string(id);
    s.thumbnail = "/media/series/" + name + ".png";
    s.doorTablet = "/media/doors/" + name + "_tablet.png";
    s.doorPhone = "/media/doors/" + name + "_phone.png";
    // Taken from the argument and not counted again, so a later edit of the books has to update
    // this number as well.
    s.seriesCount = books;
    s.accessTime = 1700000000 + id;
    for (int k = 1; k <= books; ++k) {
        Book b;
        // Series 11 gets books 1101, 1102 and so on. The numbers stay distinct between series as
        // long as a series has fewer than 100 books.
        b.id = id * 100 + k;
        b.title = title + "-" + std::to_string(k);
        b.thumbnail = "/media/thumbnails/" + std::to_string(b.id) + ".png";
        // The query is part of the stored link and reaches the answers, but mediaPaths drops it
        // before listing the file.
        b.video = "/media/videos/" + std::to_string(b.id) + ".mp4?v=1";
        b.everyplay = "sample";
        b.categoryId = category;
        b.authorDescription = "さく・え " + title;
        s.books.push_back(std::move(b));
    }
    return s;
}

}  // namespace

// The order of the steps matters: series are added first, then looked up by id and changed, and
// the announcements come last because one copies a book's video link. The lookups are dereferenced
// without a test, so removing or renumbering a series or book named here means changing those
// lines too.
Catalogue Catalogue::sample(const LinkSettings& links) {
    Catalogue c;
    for (int category = 1; category <= 5; ++category) {
        for (int i = 1; i <= 3; ++i) {
            // Category 2 with i = 3 gives series 23, whose four books are 2301 to 2304.
            c.series.push_back(sampleSeries(category * 10 + i, category,
                                            std::string(kCategoryNames[category]) + " " + std::to_string(i), 4));
        }
    }
    // Books as the screens must also cope with them.
    c.findSeries(13)->books[2].thumbnail.reset();
    // Indexes start at 0 and book numbers at 1, so books[3] is book 1304; the book without a
    // picture is 1303.
    c.findSeries(13)->books[3].video.reset();
    c.findSeries(11)->movieAd = MovieAd{7011, "/media/banners/7011.png", "/pages/movie_ad/7011", true};

    // The parents' videos: enough series that the parents' choosers loop on
    // phones and tablets (eight: four columns), and a long series for the
    // looping wall, with a book without a thumbnail and one without a video.
    for (int i = 4; i <= kParentsSeriesCount; ++i) {
        // The loop above already made 51 to 53, so i starts at 4 and continues with 54.
        const int id = 50 + i;
        c.series.push_back(sampleSeries(id, 5, std::string(kCategoryNames[5]) + " " + std::to_string(i),
                                        id == kLongParentsSeries ? kLongParentsSeriesBooks : 4));
    }
    // Book 5405 loses its picture and book 5408 its video.
    c.findSeries(kLongParentsSeries)->books[4].thumbnail.reset();
    c.findSeries(kLongParentsSeries)->books[7].video.reset();

    // A longer play series for the management of stored videos: eight books,
    // the fourth without a video, enough rows to scroll on every window.
    c.series.push_back(sampleSeries(kStorageSeriesId, 3, std::string(kCategoryNames[3]) + " 4", 8));
    c.findSeries(kStorageSeriesId)->books[3].video.reset();

    const std::string p = links.announcementScheme + "://";
    // The picture's name is built from the id, so the id must be set before this is called. The
    // announcement is taken by value, which leaves the caller's copy unchanged.
    auto add = [&c](Announcement a) {
        a.image = "/media/announcements/" + std::to_string(a.id) + ".png";
        c.announcements.push_back(std::move(a));
    };
    {
        Announcement a;
        a.id = 1;
        a.url = p + "pubsub/openRecommendedApps";
        add(a);
    }
    {
        Announcement a;
        a.id = 2;
        a.url = p + "bookshelf/series/51";
        add(a);
    }
    {
        Announcement a;
        a.id = 3;
        a.url = p + "bookshelf/book/1101";
        a.bookId = 1101;
        // Book 1101 must still have its video at this point, as the optional is read without a
        // test. The file is then referred to twice, and mediaPaths lists it once.
        a.videoUrl = *c.findBook(1101)->video;
        a.movieAd = MovieAd{7003, "/media/banners/7003.png", "/pages/movie_ad/7003", true};
        add(a);
    }
    {
        Announcement a;
        a.id = 4;
        a.showChild = false;
        a.url = "/pages/outside";
        a.androidUrl = "/pages/outside?from=android";
        a.platformJudge = true;
        add(a);
    }
    {
        Announcement a;
        a.id = 5;
        a.showParent = false;
        a.isPrize = true;
        a.prizeDigest = "a1b2c3d4";
        add(a);
    }
    // Links the slides must refuse or read carefully.
    {
        Announcement a;  // no web address: reports the click, opens nothing
        a.id = 6;
        a.url = "javascript:alert(1)";
        add(a);
    }
    {
        Announcement a;  // a digest that would change the prize page's address
        a.id = 7;
        a.isPrize = true;
        a.prizeDigest = "../../api/v2?x=1#y";
        add(a);
    }
    {
        Announcement a;  // a series by "url" while "android_url" is a web page
        a.id = 8;
        a.url = p + "bookshelf/series/52?from=slide";
        a.androidUrl = "/pages/outside?from=series";
        a.platformJudge = true;
        add(a);
    }

    Background bg;
    bg.id = 1;
    bg.music = "/media/music/background_1.mp3";
    bg.imageLists = {{"/media/backgrounds/1_1.png", "/media/backgrounds/1_2.png", "/media/backgrounds/1_3.png"}};
    c.backgrounds.push_back(bg);
    return c;
}

// Matches either number and returns the first hit, or null. Because one argument is compared with
// both, a series whose two numbers differ must not share either with another series.
Series* Catalogue::findSeries(int id) {
    for (auto& s : series) {
        if (s.id == id || s.seriesId == id) return &s;
    }
    return nullptr;
}

// The search itself changes nothing, so casting const away only reuses the loop; the result is
// const again for the caller.
const Series* Catalogue::findSeries(int id) const { return const_cast<Catalogue*>(this)->findSeries(id); }

const Book* Catalogue::findBook(int id) const {
    for (const auto& s : series) {
        for (const auto& b : s.books) {
            if (b.id == id) return &b;
        }
    }
    return nullptr;
}

// Paths come out in the order they are first met, without repeats: the set remembers what was
// seen, while the vector keeps the order.
std::vector<std::string> Catalogue::mediaPaths() const {
    std::set<std::string> seen;
    std::vector<std::string> out;
    auto note = [&](const std::string& url) {
        // Lets through only links that begin with "/media/", which leaves out empty strings, pages
        // and links with a scheme.
        if (url.rfind("/media/", 0) != 0) return;
        std::string path = withoutQuery(url);
        // The query is already gone here, so two links that differ only after the "?" count as one
        // file.
        if (seen.insert(path).second) out.push_back(path);
    };
    for (const auto& s : series) {
        note(s.thumbnail);
        note(s.doorTablet);
        note(s.doorPhone);
        if (s.movieAd) note(s.movieAd->banner);
        for (const auto& b : s.books) {
            if (b.thumbnail) note(*b.thumbnail);
            if (b.video) note(*b.video);
        }
    }
    for (const auto& a : announcements) {
        note(a.image);
        note(a.videoUrl);
        if (a.movieAd) note(a.movieAd->banner);
    }
    for (const auto& bg : backgrounds) {
        note(bg.music);
        for (const auto& list : bg.imageLists) {
            for (const auto& image : list) note(image);
        }
    }
    return out;
}

Json seriesListAnswer(const Catalogue& catalogue, const std::string& origin) {
    Json categories = Json::object();
    // Every category gets an empty array in advance, so one without series still appears in the
    // answer, and the keys keep the order 1 to 5.
    for (int category = 1; category <= 5; ++category) categories[std::to_string(category)] = Json::array();
    for (const auto& s : catalogue.series) {
        categories[std::to_string(s.category)].push_back(seriesJson(s, origin));
    }
    return answer(Json{{"categories", std::move(categories)}});
}

Json announcementsAnswer(const Catalogue& catalogue, const std::string& origin) {
    Json list = Json::array();
    for (const auto& a : catalogue.announcements) list.push_back(announcementJson(a, origin));
    return answer(Json{{"announcements", std::move(list)}});
}

Json backgroundsAnswer(const Catalogue& catalogue, const std::string& origin) {
    Json list = Json::array();
    for (const auto& bg : catalogue.backgrounds) {
        Json lists = Json::array();
        for (const auto& images : bg.imageLists) {
            Json pictures = Json::array();
            for (const auto& image : images) pictures.push_back(Json{{"image", absoluteUrl(image, origin)}});
            lists.push_back(std::move(pictures));
        }
        list.push_back(Json{{"id", bg.id},
                            {"background_music", Json{{"data", absoluteUrl(bg.music, origin)}}},
                            {"background_images", std::move(lists)}});
    }
    return answer(Json{{"backgrounds", std::move(list)}});
}

// Each part is a complete answer with its own "data", so the series of category 1 are found under
// data, series, data, categories, "1".
Json loginAnswer(const Catalogue& catalogue, const std::string& origin) {
    Json data;
    data["background"] = backgroundsAnswer(catalogue, origin);
    data["announcement"] = announcementsAnswer(catalogue, origin);
    data["series"] = seriesListAnswer(catalogue, origin);
    return Json{{"is_maintenance", false}, {"title", ""}, {"body", ""}, {"data", std::move(data)}};
}

Json seriesBooksAnswer(const Catalogue& catalogue, int seriesId, const std::string& origin) {
    const Series* s = catalogue.findSeries(seriesId);
    // The null JSON value lets a caller tell an unknown series from a known one without books,
    // which gives an object with an empty "books" array.
    if (!s) return nullptr;
    Json books = Json::array();
    for (const auto& b : s->books) books.push_back(bookJson(b, origin));
    Json data{{"title", s->title}, {"books", std::move(books)}};
    if (s->movieAd) data["movie_ad"] = movieAdJson(*s->movieAd, origin);
    return answer(std::move(data));
}

// Books follow the order of the ids given. An unknown id is skipped, a repeated id gives its book
// again, and an empty list gives an empty array.
Json favoritesAnswer(const Catalogue& catalogue, const std::vector<int>& bookIds, const std::string& origin) {
    Json books = Json::array();
    for (int id : bookIds) {
        if (const Book* b = catalogue.findBook(id)) books.push_back(bookJson(*b, origin));
    }
    return answer(Json{{"title", "お気に入り"}, {"books", std::move(books)}});
}

Json bookFileNamesAnswer(const Catalogue& catalogue, int seriesId, const std::string& origin) {
    const Series* s = catalogue.findSeries(seriesId);
    if (!s) return nullptr;
    Json names = Json::array();
    for (const auto& b : s->books) {
        // Books without a video are left out and not written as null, so positions here need not
        // match those in seriesBooksAnswer: series 13 has four books but three names.
        if (b.video) names.push_back(absoluteUrl(*b.video, origin));
    }
    return answer(Json{{"book_names", std::move(names)}});
}

}  // namespace api_server
