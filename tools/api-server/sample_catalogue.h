#pragma once
// The data the local API server answers from: series in the five
// categories with their books, announcements of every link kind and one
// background. URLs of the server's own media are kept as paths
// ("/media/..."); the answers put the server's origin in front of them.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace api_server {

using Json = nlohmann::ordered_json;

struct MovieAd {
    int id = 0;
    std::string banner;      // picture
    std::string androidUrl;  // page the banner leads to
    bool active = false;
};

struct Book {
    int id = 0;
    std::string title;
    std::optional<std::string> thumbnail;  // null in the answer when empty
    std::optional<std::string> video;      // null: the book has no video
    std::string everyplay;
    int categoryId = 0;
    std::string authorDescription;
};

struct Series {
    int id = 0;        // the parents' screens' id
    int seriesId = 0;  // the kids' doors' id (the same number here)
    int category = 0;  // 1 stories, 2 songs, 3 play, 4 study, 5 videos for parents
    std::string title;
    std::string thumbnail;
    std::string doorTablet;
    std::string doorPhone;
    int seriesCount = 0;
    long long accessTime = 0;
    bool isReload = false;
    std::vector<Book> books;
    std::optional<MovieAd> movieAd;  // left out of the answer when unset
};

struct Announcement {
    int id = 0;
    std::string image;
    bool showChild = true;
    bool showParent = true;
    std::string url;
    std::string androidUrl;
    bool platformJudge = false;
    int bookId = 0;
    std::string videoUrl;
    std::optional<MovieAd> movieAd;  // null in the answer when unset
    bool isPrize = false;
    std::string prizeDigest;
};

struct Background {
    int id = 0;
    std::string music;                                  // "" : no music
    std::vector<std::vector<std::string>> imageLists;  // the first list is shown
};

// Names the sample catalogue uses for the app's links.
struct LinkSettings {
    std::string announcementScheme = "tappolino";  // announcement links: <scheme>://...
    std::string webPageScheme = "tappolinopage";   // close links of the web pages
    std::string homePage = "https://www.tappolino.example/";  // the prize pages' way out
};

// The parents' category (5) of the sample has more series than the others:
// 51 to 58, of which 54 holds 16 books, its fifth without a thumbnail and its
// eighth without a video.
constexpr int kParentsSeriesCount = 8;
constexpr int kLongParentsSeries = 54;
constexpr int kLongParentsSeriesBooks = 16;

struct Catalogue {
    std::vector<Series> series;
    std::vector<Announcement> announcements;
    std::vector<Background> backgrounds;

    // Three series in each of the five categories, four books each (one book
    // without a video, one without a thumbnail), a movie banner on the first
    // series, five announcements (recommended apps, a series, a book, an
    // outside page, a prize) and one background with three pictures and music.
    static Catalogue sample(const LinkSettings& links);

    Series* findSeries(int id);
    const Series* findSeries(int id) const;
    const Book* findBook(int id) const;
    // Every "/media/..." path that the catalogue refers to.
    std::vector<std::string> mediaPaths() const;
};

// Answers, as the web API writes them; `origin` is put in front of media paths.
Json loginAnswer(const Catalogue& catalogue, const std::string& origin);
Json seriesListAnswer(const Catalogue& catalogue, const std::string& origin);
Json announcementsAnswer(const Catalogue& catalogue, const std::string& origin);
Json backgroundsAnswer(const Catalogue& catalogue, const std::string& origin);
// Null when there is no such series.
Json seriesBooksAnswer(const Catalogue& catalogue, int seriesId, const std::string& origin);
Json favoritesAnswer(const Catalogue& catalogue, const std::vector<int>& bookIds, const std::string& origin);
Json bookFileNamesAnswer(const Catalogue& catalogue, int seriesId, const std::string& origin);

// `path` with the origin in front when it is one of the server's own paths.
std::string absoluteUrl(const std::string& path, const std::string& origin);
// The path part of a media path ("/media/x.mp4?v=1" -> "/media/x.mp4").
std::string withoutQuery(const std::string& path);

}  // namespace api_server
