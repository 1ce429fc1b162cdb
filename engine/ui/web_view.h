#pragma once
// An embedded web view: a node that loads pages through the shared HTTP
// client, asks a should-start callback before every navigation and reports
// each finished or failed load on a later frame. There is no page rendering;
// the page's text is kept for whoever shows it (the desktop host) or checks
// it (tests), and links are followed with navigate().
#include <functional>
#include <string>
#include <vector>

#include "engine/scene/node.h"

namespace engine {

namespace network {
class HttpClient;
class HttpResponse;
}  // namespace network

class WebView : public Node {
public:
    using ShouldStartLoading = std::function<bool(WebView*, const std::string&)>;
    using LoadCallback = std::function<void(WebView*, const std::string&)>;

    // What asked for a navigation.
    enum class Source { Program, User, Redirect, History };

    struct LogEntry {
        enum class Kind { Refused, Started, Finished, Failed };
        Kind kind = Kind::Started;
        std::string url;
        Source source = Source::Program;
        long status = 0;    // the HTTP status, for Finished and Failed
        std::string error;  // for Failed
    };

    // Sees every log entry of every web view, as it is written.
    using Observer = std::function<void(WebView*, const LogEntry&)>;

    static WebView* create();
    bool init() override;
    const char* kindName() const override { return "WebView"; }
    std::string describeExtra() const override;

    // Starts loading on the next frame: the should-start callback is asked
    // then (so one registered right after this call is asked too), and the
    // page is fetched when it agrees.
    void loadURL(const std::string& url);
    // Follows a link now, as a tap on it would: `link` may be relative to the
    // current page. Asks should-start; true when the load started.
    bool navigate(const std::string& link);
    void reload();
    void stopLoading();
    // Back to the page finished before the current one, without asking.
    bool canGoBack() const { return history_.size() > 1; }
    void goBack();

    void setOnShouldStartLoading(ShouldStartLoading callback) { shouldStart_ = std::move(callback); }
    void setOnDidFinishLoading(LoadCallback callback) { didFinish_ = std::move(callback); }
    void setOnDidFailLoading(LoadCallback callback) { didFail_ = std::move(callback); }

    // The address being loaded, or else the page shown; empty before any load.
    const std::string& getURL() const { return url_; }
    bool isLoading() const { return loading_; }
    // The body of the last page that finished loading.
    const std::string& getPageContent() const { return content_; }

    const std::vector<LogEntry>& getLog() const { return log_; }
    void clearLog() { log_.clear(); }

    static void setObserver(Observer observer);

    // `link` read against the page at `base`, as a browser reads an href.
    static std::string resolveURL(const std::string& base, const std::string& link);

private:
    bool begin(const std::string& url, Source source);
    void onResponse(unsigned sequence, Source source, network::HttpResponse* response);
    void fail(const std::string& url, Source source, long status, const std::string& error);
    void record(LogEntry entry);

    ShouldStartLoading shouldStart_;
    LoadCallback didFinish_;
    LoadCallback didFail_;
    std::string url_;
    std::string content_;
    std::string pendingLoad_;
    unsigned pendingSequence_ = 0;
    unsigned sequence_ = 0;  // of the current fetch; answers of older ones are ignored
    bool loading_ = false;
    std::vector<std::string> history_;
    std::vector<LogEntry> log_;
};

}  // namespace engine
