/*
 * Loads pages one at a time for a view and keeps their text, history and log. A programmatic load
 * waits for a main-thread task, while links, going back and redirects start at once; all meet in
 * begin(), whose answer comes back through onResponse() and ends in content_ or in fail(). Two
 * counters cancel stale work: pendingSequence_ for loads still waiting, sequence_ for the fetch
 * under way. Raising one makes tasks and answers that hold an older number return without effect.
 */
#include "engine/ui/web_view.h"

#include <cctype>

#include "engine/base/ref_ptr.h"
#include "engine/core/director.h"
#include "engine/network/http_client.h"

namespace engine {

namespace {

WebView::Observer g_observer;

bool isFetchable(const std::string& url) { return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0; }

// The scheme in lower case ("https", "http", "app"); empty when there is none.
std::string schemeOf(const std::string& url) {
    const size_t end = url.find("://");
    if (end == std::string::npos) return {};
    std::string scheme = url.substr(0, end);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

// "scheme:" at the start, as in "https://..." or the app's own "app:..." links.
bool hasScheme(const std::string& link) {
    size_t colon = link.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    if (!std::isalpha(static_cast<unsigned char>(link[0]))) return false;
    for (size_t i = 1; i < colon; ++i) {
        char c = link[i];
        // A character such as '/' or '?' before the colon means the colon belongs to a path or
        // query: "page?t=a:b" stops at '?' and stays a relative link.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// Drops "." and ".." segments from an absolute path.
std::string removeDots(const std::string& path) {
    std::vector<std::string> out;
    size_t start = 1;
    // The `<=` lets a trailing slash yield one last empty segment, which keeps it: "/a/" gives "a"
    // and "", joined again as "/a/".
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string segment = path.substr(start, end - start);
        bool last = end == path.size();
        if (segment == "..") {
            // A ".." with nothing left to drop is ignored, so a path can't climb above the root:
            // "/../a" becomes "/a".
            if (!out.empty()) out.pop_back();
            // A closing ".." or "." names a directory, so an empty segment keeps the slash:
            // "/a/b/.." becomes "/a/".
            if (last) out.emplace_back();
        } else if (segment == ".") {
            if (last) out.emplace_back();
        } else {
            out.push_back(segment);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string& s : out) result += "/" + s;
    return result.empty() ? "/" : result;
}

}  // namespace

WebView* WebView::create() { return createAutoreleased(&WebView::init); }

bool WebView::init() { return Node::init(); }

std::string WebView::describeExtra() const { return "url=" + url_; }

void WebView::setObserver(Observer observer) { g_observer = std::move(observer); }

void WebView::record(LogEntry entry) {
    log_.push_back(entry);
    if (g_observer) g_observer(this, log_.back());
}

void WebView::loadURL(const std::string& url) {
    pendingLoad_ = url;
    // The task carries this number instead of the address. Two loads in one frame post two tasks;
    // the first finds a newer number and quits, the second takes the address stored last.
    const unsigned ticket = ++pendingSequence_;
    WeakRef<WebView> self(this);
    Director::getInstance()->postToMainThread([self, ticket] {
        WebView* view = self.get();
        if (!view || view->pendingSequence_ != ticket) return;  // gone, or a newer load replaced it
        RefPtr<WebView> keep(view);
        std::string url = std::move(view->pendingLoad_);
        view->pendingLoad_.clear();
        if (url.empty()) {
            view->fail(url, Source::Program, 0, "empty address");
            return;
        }
        view->begin(url, Source::Program);
    });
}

bool WebView::navigate(const std::string& link) {
    if (link.empty()) return false;
    ++pendingSequence_;  // a link followed now wins over a load still waiting for its frame
    RefPtr<WebView> keep(this);
    return begin(resolveURL(url_, link), Source::User);
}

void WebView::reload() {
    if (!url_.empty()) loadURL(url_);
}

void WebView::stopLoading() {
    ++pendingSequence_;
    // A fetch already sent isn't aborted here; its answer arrives with an old number and is
    // dropped.
    ++sequence_;
    loading_ = false;
}

void WebView::goBack() {
    if (!canGoBack()) return;
    // With history A, B this drops B, takes A off too and loads it; finishing pushes A again,
    // leaving just A.
    history_.pop_back();
    std::string previous = history_.back();
    history_.pop_back();  // finishing it puts it back on top
    ++pendingSequence_;
    RefPtr<WebView> keep(this);
    begin(previous, Source::History);
}

bool WebView::begin(const std::string& url, Source source) {
    // A refusal leaves url_, loading_ and sequence_ untouched, so a fetch already running goes on
    // and can still finish.
    if (source != Source::History && shouldStart_ && !shouldStart_(this, url)) {
        record({LogEntry::Kind::Refused, url, source, 0, {}});
        return false;
    }
    const unsigned sequence = ++sequence_;
    url_ = url;
    loading_ = true;
    record({LogEntry::Kind::Started, url, source, 0, {}});

    WeakRef<WebView> self(this);
    if (!isFetchable(url)) {
        // Not a page address (the app's own link scheme, a typo): fails on the
        // next frame, as a fetch would.
        Director::getInstance()->postToMainThread([self, sequence, source, url] {
            WebView* view = self.get();
            // The same check as for a real answer: stopLoading() or a newer navigation silences
            // this failure.
            if (!view || view->sequence_ != sequence) return;
            RefPtr<WebView> keep(view);
            view->loading_ = false;
            view->fail(url, source, 0, "unsupported address");
        });
        // True means the load started, even though this address will be reported as failed later.
        return true;
    }

    auto* request = new network::HttpRequest();
    request->setUrl(url);
    request->setRequestType(network::HttpRequest::Type::GET);
    request->setHeaders({"Accept: text/html,application/xhtml+xml,*/*"});
    request->setTag("WebView");
    // Redirects come back here: each is a navigation of its own.
    request->setRedirects(network::HttpRequest::Redirects::ToCaller);
    request->setResponseCallback([self, sequence, source](network::HttpClient*, network::HttpResponse* response) {
        if (WebView* view = self.get()) view->onResponse(sequence, source, response);
    });
    network::HttpClient::getInstance()->send(request);
    // Drops the reference from `new`; the client holds its own until the callback has run.
    request->release();
    return true;
}

void WebView::onResponse(unsigned sequence, Source source, network::HttpResponse* response) {
    if (sequence != sequence_) return;  // stopped, or another page was asked for since
    RefPtr<WebView> keep(this);          // a callback may remove the view
    loading_ = false;
    // A copy, because a callback may start another load and change url_ while this address is
    // still in use.
    const std::string url = url_;
    const long status = response->getResponseCode();
    if (!response->isSucceed()) {
        fail(url, source, status, response->getErrorText());
        return;
    }
    if (status >= 300 && status < 400) {
        std::string location = response->getHeaderValue("Location");
        if (!location.empty()) {
            const std::string next = resolveURL(url, location);
            // A page that came over https never goes on over plain http.
            if (schemeOf(url) == "https" && schemeOf(next) == "http") {
                fail(url, source, status, "refused a redirect from https to plain http: " + next);
                return;
            }
            // A redirect is another navigation: should-start is asked for it.
            begin(next, Source::Redirect);
            return;
        }
    }
    // A 3xx answer without a Location also ends here, for example as "HTTP status 304".
    if (status < 200 || status >= 300) {
        fail(url, source, status, "HTTP status " + std::to_string(status));
        return;
    }
    content_ = response->getResponseDataString();
    // Reloading the page on top adds no second entry, so one step back leaves it.
    if (history_.empty() || history_.back() != url) history_.push_back(url);
    record({LogEntry::Kind::Finished, url, source, status, {}});
    if (didFinish_) didFinish_(this, url);
}

void WebView::fail(const std::string& url, Source source, long status, const std::string& error) {
    record({LogEntry::Kind::Failed, url, source, status, error});
    if (didFail_) didFail_(this, url);
}

std::string WebView::resolveURL(const std::string& base, const std::string& link) {
    if (link.empty()) return base;
    if (hasScheme(link)) return link;
    size_t schemeEnd = base.find("://");
    if (schemeEnd == std::string::npos) return link;
    if (link.rfind("//", 0) == 0) return base.substr(0, schemeEnd + 1) + link;

    size_t pathStart = base.find_first_of("/?#", schemeEnd + 3);
    std::string origin = base.substr(0, pathStart);
    std::string rest = pathStart == std::string::npos ? std::string() : base.substr(pathStart);
    std::string path = rest.substr(0, rest.find_first_of("?#"));
    if (path.empty()) path.push_back('/');  // not = "/": GCC 12 warns falsely (-Wrestrict) on that

    if (link[0] == '#') return base.substr(0, base.find('#')) + link;
    if (link[0] == '?') return origin + path + link;

    // The query and fragment are split off first so that dots and slashes in them aren't taken for
    // path segments.
    std::string linkPath = link.substr(0, link.find_first_of("?#"));
    std::string linkTail = link.substr(linkPath.size());
    if (link[0] == '/') return origin + removeDots(linkPath) + linkTail;
    // The last path segment is dropped before joining: on a page at "/a/b?x=1", "../c?y=2" gives
    // "/a/" + "../c", cleaned to "/c", and the link's query goes back on.
    std::string dir = path.substr(0, path.rfind('/') + 1);
    return origin + removeDots(dir + linkPath) + linkTail;
}

}  // namespace engine
