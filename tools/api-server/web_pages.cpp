/*
 * Builds complete HTML pages as strings, without reading files or keeping state. The public
 * functions put together a body from fixed markup and escaped values, mostly through link(), and
 * hand it to page(), which adds the document shell. page() escapes the title itself but inserts
 * the body untouched, so the body must already be HTML. Addresses are joined from the origin and
 * ids as they stand, without percent-encoding.
 */
#include "tools/api-server/web_pages.h"

namespace api_server {

namespace {

// Runs once over the bytes, so the ampersands it adds are not escaped again. Single quotes stay as
// they are, so attribute values built from this must stand in double quotes.
std::string escapeHtml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" + escapeHtml(title) + "</title></head>\n<body>\n" + body + "</body></html>\n";
}

// The ampersands between query parameters are escaped too; the browser turns them back when it
// reads the attribute.
std::string link(const std::string& href, const std::string& text) {
    return "<a href=\"" + escapeHtml(href) + "\">" + escapeHtml(text) + "</a>";
}

// Types without a case, the odd-links one among them, share the default heading.
const char* feedName(int feedType) {
    switch (feedType) {
        case 2: return "くらし";
        case 3: return "ビューティ";
        case 4: return "フード";
        default: return "ニュース";
    }
}

}  // namespace

std::string feedPage(int feedType, const std::string& origin, const LinkSettings& links, const std::string& self) {
    std::string body = "<h1>" + escapeHtml(feedName(feedType)) + "</h1>\n<ul>\n";
    if (feedType == kOddLinksFeedType) {
        // Values a browser must never be handed, and ones that open nothing.
        const char* values[] = {"javascript:alert(1)", "intent://scan/#Intent;scheme=zxing;end",
                                "file:///etc/passwd", "abc", ""};
        // Type 97 starts from 9700 and counts up before use: the listed values get 9701 to 9705,
        // and the last entry, which has no url parameter at all, gets 9706.
        int id = feedType * 100;
        for (const char* value : values) {
            ++id;
            body += "<li>" + link(origin + "/news/article?id=" + std::to_string(id) + "&url=" + value,
                                  std::string("url=") + value) + "</li>\n";
        }
        body += "<li>" + link(origin + "/news/article?id=" + std::to_string(++id), "no url") + "</li>\n";
    } else {
        for (int i = 1; i <= 5; ++i) {
            // Type 3 gives 301 to 305. The same id stands in the query and at the end of the
            // target address.
            const std::string id = std::to_string(feedType * 100 + i);
            body += "<li>" + link(origin + "/news/article?id=" + id + "&url=" + origin + "/news/" + id,
                                  std::string(feedName(feedType)) + "の記事 " + std::to_string(i)) +
                    "</li>\n";
        }
    }
    body += "</ul>\n";
    // An empty self, which is the default, leaves this paragraph out.
    if (!self.empty()) body += "<p>" + link(self, "このページ") + "</p>\n";
    body += "<p>" + link(links.webPageScheme + "://pubsub/closeKindelo", "とじる") + "</p>\n";
    return page(feedName(feedType), body);
}

std::string recommendedAppsPage(const std::string& origin, const LinkSettings& links, const std::string& self) {
    std::string body = "<h1>おすすめアプリ</h1>\n<ul>\n";
    for (int id = 11; id <= 14; ++id) {
        const std::string n = std::to_string(id);
        body += "<li><img src=\"" + escapeHtml(origin + "/media/apps/" + n + ".png") + "\" alt=\"\">" +
                link(origin + "/apps/click?adId=" + n + "&url=" + origin + "/apps/" + n, "アプリ " + n) + "</li>\n";
    }
    // Ids that would rewrite the report's path or query unless encoded.
    for (const char* id : {"12/../x", "12?x"}) {
        // link() escapes for HTML alone, so the slashes, dots and question mark of these ids stay
        // in the address as written.
        body += "<li>" + link(origin + "/apps/click?adId=" + id + "&url=javascript:alert(1)", std::string("adId=") + id) +
                "</li>\n";
    }
    // Here 15 appears in the target alone; the click itself carries no adId.
    body += "<li>" + link(origin + "/apps/click?url=" + origin + "/apps/15", "adId なし") + "</li>\n";
    body += "</ul>\n";
    if (!self.empty()) body += "<p>" + link(self, "このページ") + "</p>\n";
    body += "<p>" + link(links.webPageScheme + "://pubsub/closeRecommendedApps", "とじる") + "</p>\n";
    return page("おすすめアプリ", body);
}

std::string prizePage(const std::string& digest, const std::string& origin, const LinkSettings& links,
                      const std::string& self) {
    std::string body = "<h1>プレゼント</h1>\n<p><img src=\"" + escapeHtml(origin + "/media/prizes/" + digest + ".png") +
                       "\" alt=\"\"></p>\n<p>" + link(origin + "/prizes/" + digest + "/terms", "応募規約") +
                       "</p>\n<p>" + link(links.homePage, "ホームへ") + "</p>\n";
    if (!self.empty()) body += "<p>" + link(self, "このページ") + "</p>\n";
    body += "<p>" + link("javascript:alert(1)", "javascript") + " " + link("file:///etc/passwd", "file") + "</p>\n";
    return page("プレゼント", body);
}

// The way back from the terms link of prizePage: both pages build each other's address from the
// same digest.
std::string prizeTermsPage(const std::string& digest, const std::string& origin) {
    return page("応募規約", "<h1>応募規約</h1>\n<p>" + link(origin + "/prizes/" + digest, "もどる") + "</p>\n");
}

std::string plainPage(const std::string& title, const std::string& text) {
    return page(title, "<h1>" + escapeHtml(title) + "</h1>\n<p>" + escapeHtml(text) + "</p>\n");
}

}  // namespace api_server
