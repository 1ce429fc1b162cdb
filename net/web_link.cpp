#include "net/web_link.h"

#include <curl/curl.h>

#include <memory>

namespace {

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct PartDeleter {
    void operator()(char* p) const { curl_free(p); }
};

bool hasControlOrSpace(const std::string& url) {
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return true;
    return false;
}

}  // namespace

bool isOpenableWebLink(const std::string& url) {
    // The raw value is what the browser gets, so it is judged as it stands.
    if (url.empty() || hasControlOrSpace(url)) return false;
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed) return false;
    // No default scheme: a value without one is not absolute.
    if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
    char* scheme = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return false;
    std::unique_ptr<char, PartDeleter> schemeHeld(scheme);
    const std::string s(scheme);
    if (s != "http" && s != "https") return false;
    // curl lower-cases the scheme; the raw text must really start with it and "://".
    if (url.size() < s.size() + 3 || url.compare(s.size(), 3, "://") != 0) return false;
    // curl reads "https:///x" as host "x"; a browser may not, so the host must follow at once.
    const char afterSlashes = url.size() > s.size() + 3 ? url[s.size() + 3] : '\0';
    if (afterSlashes == '\0' || afterSlashes == '/' || afterSlashes == '\\' || afterSlashes == '?' ||
        afterSlashes == '#')
        return false;
    char* host = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return false;
    std::unique_ptr<char, PartDeleter> hostHeld(host);
    return host && *host;
}
