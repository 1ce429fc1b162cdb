/*
 * Serves a sample API, its web pages and generated media over http_, and records the requests for
 * callers to inspect or wait for. The constructor installs the recording hook and the routes, so
 * they are in place before start(). An API request is answered by a preset answer if there is one,
 * then by the maintenance notice, then by the common query check, and only then by its handler.
 * mutex_ guards the catalogue, the preset answers, the maintenance state and the set of served
 * paths, while callsMutex_ guards the recorded calls and their counters.
 */
#include "tools/api-server/api_server.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "engine/base/log_limits.h"
#include "tools/api-server/sample_media.h"
#include "tools/api-server/web_pages.h"

namespace api_server {

namespace {

// Going through unsigned char matters: tolower is undefined for negative values, which a plain
// char can hold for non-ASCII bytes.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A whole decimal number; false for anything else.
bool readInt(const std::string& text, int& out) {
    // from_chars takes a leading minus but no plus sign or spaces, and reports overflow as an
    // error. For "12a" it stops at the a, so the result is false although out already holds 12;
    // callers that ignore the result see that value.
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end && !text.empty();
}

// A missing parameter and an empty one both come back as an empty string.
std::string param(const httplib::Request& req, const std::string& name) {
    return req.has_param(name.c_str()) ? req.get_param_value(name.c_str()) : std::string();
}

struct PictureSize {
    const char* part;
    int width, height;
};

// Picture sizes by where they are shown; the first matching part wins.
constexpr PictureSize kPictureSizes[] = {
    {"_tablet.png", 300, 420},       {"_phone.png", 150, 210},       {"/media/thumbnails/", 160, 120},
    {"/media/series/", 200, 200},    {"/media/announcements/", 640, 360}, {"/media/backgrounds/", 512, 384},
    {"/media/banners/", 320, 50},    {"/media/prizes/", 400, 300},   {"/media/apps/", 120, 120},
};

// The size check comes first because the subtraction would wrap around for a text shorter than the
// tail.
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string makeSmallMedia(const std::string& path) {
    if (endsWith(lower(path), ".mp3")) return makeSilentMp3(40);
    int width = 128, height = 128;
    // Parts match anywhere in the path, and the two file name endings stand first in the table: a
    // picture under /media/series/ ending in _phone.png is 150 by 210, not 200 by 200. Without a
    // match it stays 128 by 128.
    for (const auto& size : kPictureSizes) {
        if (path.find(size.part) != std::string::npos) {
            width = size.width;
            height = size.height;
            break;
        }
    }
    return makePng(width, height, path);
}

// The body and type of a picture or music file; false for other paths.
// Bodies depend on the path alone, so every server of the process shares
// them: encoding the pictures is what a new server would spend its time on.
bool smallMedia(const std::string& path, std::string& body, std::string& type) {
    const std::string name = lower(path);
    if (endsWith(name, ".png")) {
        type = "image/png";
    } else if (endsWith(name, ".mp3")) {
        type = "audio/mpeg";
    } else {
        return false;
    }
    static std::mutex mutex;
    static std::map<std::string, std::string> made;
    // Held while the media is made as well, so two servers asking for the same path at once encode
    // it only once. Entries stay for the life of the process.
    std::lock_guard lock(mutex);
    auto it = made.find(path);
    if (it == made.end()) it = made.emplace(path, makeSmallMedia(path)).first;
    body = it->second;
    return true;
}

bool isVideo(const std::string& path) { return endsWith(lower(path), ".mp4"); }

}  // namespace

std::string logLine(const ApiCall& call) {
    std::string target = call.path;
    if (!call.rawQuery.empty()) target += "?" + call.rawQuery;
    std::string line = call.method + " " + engine::logExcerpt(target);
    // The kept body may have been cut when the call was recorded, so the full size is passed
    // beside it.
    if (call.bodySize > 0) line += "  body: " + engine::logExcerpt(call.body, engine::kLogExcerptBytes, call.bodySize);
    return line;
}

// Names compare without regard to case. With repeated headers the first in the container's order
// is returned, and an absent one gives an empty string.
std::string ApiCall::header(const std::string& name) const {
    const std::string want = lower(name);
    for (const auto& [key, value] : headers) {
        if (lower(key) == want) return value;
    }
    return {};
}

// Turns "a%2Fb+c" into "a/b c": 2 and F make 2 * 16 + 15 = 47, the slash. A percent sign without
// two hex digits after it is kept as it stands, so "100%" comes through unchanged.
std::string decodeFormComponent(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Splits at & and at the first = before decoding, so an encoded %26 or %3D stays inside its name
// or value. "a=1=2" gives a the value "1=2", a part without = gets an empty value, empty parts are
// skipped, and the last of repeated names wins.
std::map<std::string, std::string> decodeForm(const std::string& text) {
    std::map<std::string, std::string> out;
    size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(start, end - start);
        if (!part.empty()) {
            const size_t eq = part.find('=');
            if (eq == std::string::npos) {
                out[decodeFormComponent(part)] = "";
            } else {
                out[decodeFormComponent(part.substr(0, eq))] = decodeFormComponent(part.substr(eq + 1));
            }
        }
        // After the last part this is one past the size, which ends the loop. A trailing & gives
        // one more round with an empty part.
        start = end + 1;
    }
    return out;
}

ApiServer::ApiServer() : ApiServer(Options()) {}

ApiServer::ApiServer(Options options)
    : options_(std::move(options)),
      certificates_(options_.certificates ? *options_.certificates : test_support::TestCertificates::shared()),
      http_(certificates_),
      catalogue_(Catalogue::sample(options_.links)) {
    http_.recordWith([this](const httplib::Request& req) { record(req); });
    installRoutes();
}

// The recording hook and many route handlers hold this, so serving has to stop while the members
// they use still exist.
ApiServer::~ApiServer() { stop(); }

bool ApiServer::start() { return options_.port > 0 ? http_.start(options_.port) : http_.start(); }

void ApiServer::stop() { http_.stop(); }

// Returns a copy, so changing it does not affect the server; editCatalogue does that.
Catalogue ApiServer::catalogue() const {
    std::lock_guard lock(mutex_);
    return catalogue_;
}

// The edit runs with mutex_ held and must not call methods that lock it. serveMedia locks it too,
// which is why the paths are collected first and served after the block. Paths that an edit
// removes from the catalogue go on being served.
void ApiServer::editCatalogue(const std::function<void(Catalogue&)>& edit) {
    std::vector<std::string> paths;
    {
        std::lock_guard lock(mutex_);
        edit(catalogue_);
        paths = catalogue_.mediaPaths();
        for (const auto& a : catalogue_.announcements) {
            if (!a.prizeDigest.empty()) paths.push_back("/media/prizes/" + a.prizeDigest + ".png");
        }
    }
    for (const auto& path : paths) serveMedia(path);
}

// An empty prefix sets the faults for the whole server, any other only for the paths under it.
void ApiServer::setFaults(const test_support::ServerFaults& faults, const std::string& pathPrefix) {
    if (pathPrefix.empty()) {
        http_.setFaults(faults);
    } else {
        http_.setFaults(pathPrefix, faults);
    }
}

// Also ends maintenance and forgets the preset answers, but leaves the catalogue and the recorded
// calls as they are.
void ApiServer::clearFaults() {
    http_.clearFaults();
    std::lock_guard lock(mutex_);
    maintenance_ = false;
    answers_.clear();
}

// Only routes made by api() look at this; those made by page() go on answering.
void ApiServer::setMaintenance(bool on, const std::string& title, const std::string& body) {
    std::lock_guard lock(mutex_);
    maintenance_ = on;
    maintenanceTitle_ = title;
    maintenanceBody_ = body;
}

// The key is the exact method and path without the query, such as "GET /prizes/abc", and for API
// routes the path includes kApiPath. It takes effect only where a route exists, since the route's
// own handler looks it up. Setting the same key again replaces the answer.
void ApiServer::setAnswer(const std::string& method, const std::string& path, int status, const std::string& body,
                          const std::string& contentType) {
    std::lock_guard lock(mutex_);
    answers_[method + " " + path] = Answer{status, body, contentType};
}

void ApiServer::record(const httplib::Request& req) {
    ApiCall call;
    call.method = req.method;
    call.path = req.path;
    const size_t question = req.target.find('?');
    if (question != std::string::npos) call.rawQuery = req.target.substr(question + 1);
    call.bodySize = req.body.size();
    // Only the first keptBodyBytes are kept, and form is decoded from that part, so fields beyond
    // the cut are absent. bodySize still tells the full length.
    call.body = req.body.substr(0, options_.keptBodyBytes);
    call.headers = req.headers;
    call.query = decodeForm(call.rawQuery);
    call.form = decodeForm(call.body);
    {
        std::lock_guard lock(callsMutex_);
        // Numbering and storing under one lock keeps calls_ in sequence order. When the list grows
        // past keptCalls the oldest calls drop out, but their numbers still count.
        call.sequence = ++sequence_;
        calls_.push_back(std::move(call));
        while (calls_.size() > options_.keptCalls) calls_.pop_front();
    }
    callsChanged_.notify_all();
}

// Numbers are raised before use, so the first call has 1 and asking from 0 returns each call still
// kept.
std::vector<ApiCall> ApiServer::calls() const { return callsSince(0); }

std::vector<ApiCall> ApiServer::calls(const std::string& path) const {
    std::lock_guard lock(callsMutex_);
    std::vector<ApiCall> out;
    for (const auto& call : calls_) {
        if (call.path == path) out.push_back(call);
    }
    return out;
}

std::vector<ApiCall> ApiServer::callsSince(uint64_t sequence) const {
    std::lock_guard lock(callsMutex_);
    std::vector<ApiCall> out;
    for (const auto& call : calls_) {
        if (call.sequence > sequence) out.push_back(call);
    }
    return out;
}

// Counts from the counters and not from the list, so dropped calls are included: with 100 kept and
// 130 received since the last clear this is 130, while calls() returns 100.
size_t ApiServer::callCount() const {
    std::lock_guard lock(callsMutex_);
    return static_cast<size_t>(sequence_ - clearedAt_);
}

uint64_t ApiServer::lastSequence() const {
    std::lock_guard lock(callsMutex_);
    return sequence_;
}

// sequence_ runs on, so a number taken earlier from lastSequence() still works with callsSince and
// waitForCallsSince.
void ApiServer::clearCalls() {
    std::lock_guard lock(callsMutex_);
    calls_.clear();
    clearedAt_ = sequence_;
}

// Counts from the last clearCalls(). It returns at once if enough calls have already come, and
// false if the time runs out first.
bool ApiServer::waitForCalls(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(callsMutex_);
    return callsChanged_.wait_for(lock, timeout, [&] { return sequence_ - clearedAt_ >= count; });
}

// Take lastSequence() before triggering the request: a call that arrives before the wait begins is
// then still noticed.
bool ApiServer::waitForCallsSince(uint64_t sequence, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(callsMutex_);
    return callsChanged_.wait_for(lock, timeout, [&] { return sequence_ > sequence; });
}

// Accepts a path or a full URL on this server, with or without a query. Paths not being served
// give an empty string, even if a picture could be made for them.
std::string ApiServer::mediaBytes(const std::string& pathOrUrl) const {
    std::string path = withoutQuery(pathOrUrl);
    const std::string origin = this->origin();
    if (path.rfind(origin, 0) == 0) path = path.substr(origin.size());
    {
        std::lock_guard lock(mutex_);
        if (!served_.count(path)) return {};
    }
    if (isVideo(path)) return makeVideo(path);
    std::string body, type;
    return smallMedia(path, body, type) ? body : std::string();
}

void ApiServer::serveMedia(const std::string& path) {
    {
        std::lock_guard lock(mutex_);
        // Marking the path before registering it makes repeated calls harmless and lets only one
        // of two threads go on to register it.
        if (!served_.emplace(path, true).second) return;
    }
    if (isVideo(path)) {
        // Video is produced piece by piece for the requested offset and length instead of being
        // held in memory. The reader keeps its own copy of path because it outlives this call.
        http_.serveGenerated(
            path, videoSize(path),
            [path](uint64_t offset, size_t length, std::string& out) { readVideo(path, offset, length, out); },
            "video/mp4");
        return;
    }
    std::string body, type;
    if (smallMedia(path, body, type)) {
        http_.serveBody(path, std::move(body), type);
    } else {
        std::lock_guard lock(mutex_);
        // Neither video, picture nor music, so the mark is taken back and mediaBytes does not
        // treat the path as served.
        served_.erase(path);
    }
}

void ApiServer::json(httplib::Response& res, const Json& body, int status) {
    res.status = status;
    res.set_content(body.dump(), "application/json; charset=utf-8");
}

bool ApiServer::replaced(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    auto it = answers_.find(req.method + " " + req.path);
    if (it == answers_.end()) return false;
    res.status = it->second.status;
    res.set_content(it->second.body, it->second.contentType.c_str());
    return true;
}

// Handlers run without mutex_ held and lock it themselves when they need the catalogue. The
// pattern is a regular expression appended to kApiPath.
void ApiServer::api(const std::string& method, const std::string& pattern, bool needsQuery, Handler handler) {
    http_.handle(method, std::string(kApiPath) + pattern,
                 [this, needsQuery, handler](const httplib::Request& req, httplib::Response& res) {
                     if (replaced(req, res)) return;
                     {
                         std::unique_lock lock(mutex_);
                         if (maintenance_) {
                             Json answer{{"is_maintenance", true},
                                         {"title", maintenanceTitle_},
                                         {"body", maintenanceBody_}};
                             // The answer has its own copies of the title and body by now, so the
                             // lock is not needed while it is written out.
                             lock.unlock();
                             json(res, answer);
                             return;
                         }
                     }
                     if (needsQuery && (param(req, "uuid").empty() || param(req, "platform").empty())) {
                         json(res, Json{{"error", "the common query is missing"}}, 400);
                         return;
                     }
                     handler(req, res);
                 });
}

// Preset answers apply here too, but neither maintenance nor the common query check does.
void ApiServer::page(const std::string& method, const std::string& pattern, Handler handler) {
    http_.handle(method, pattern, [this, handler](const httplib::Request& req, httplib::Response& res) {
        if (replaced(req, res)) return;
        handler(req, res);
    });
}

void ApiServer::installRoutes() {
    const Json ok = Json{{"data", Json::object()}};
    auto acknowledge = [ok](const httplib::Request&, httplib::Response& res) { json(res, ok); };
    auto html = [](httplib::Response& res, const std::string& body) {
        res.status = 200;
        res.set_content(body, "text/html; charset=utf-8");
    };

    api("POST", "/device/login", true, [this](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        // The lock covers building the answer because the catalogue is read in place. origin() is
        // called under it, here and in other handlers, so it must not lock mutex_.
        json(res, loginAnswer(catalogue_, origin()));
    });
    api("GET", "/series/books", true, [this](const httplib::Request& req, httplib::Response& res) {
        int id = 0;
        Json answer;
        if (readInt(param(req, "series_id"), id)) {
            std::lock_guard lock(mutex_);
            answer = seriesBooksAnswer(catalogue_, id, origin());
        }
        // An id that does not parse leaves the answer null and ends in the same 404 as a null from
        // seriesBooksAnswer.
        if (answer.is_null()) return json(res, Json{{"error", "no such series"}}, 404);
        json(res, answer);
    });
    api("GET", "/series/favorite", true, [this](const httplib::Request& req, httplib::Response& res) {
        std::vector<int> ids;
        const std::string list = param(req, "favorite");
        size_t start = 0;
        // Ids are separated by dashes and unreadable pieces are skipped: "3-12--x-7" gives 3, 12
        // and 7. An empty list is still answered, with no ids.
        while (start < list.size()) {
            size_t end = list.find('-', start);
            if (end == std::string::npos) end = list.size();
            int id = 0;
            if (readInt(list.substr(start, end - start), id)) ids.push_back(id);
            start = end + 1;
        }
        std::lock_guard lock(mutex_);
        json(res, favoritesAnswer(catalogue_, ids, origin()));
    });
    api("GET", "/series/book_file_names", true, [this](const httplib::Request& req, httplib::Response& res) {
        int id = 0;
        Json answer;
        if (readInt(param(req, "series_id"), id)) {
            std::lock_guard lock(mutex_);
            answer = bookFileNamesAnswer(catalogue_, id, origin());
        }
        if (answer.is_null()) return json(res, Json{{"error", "no such series"}}, 404);
        json(res, answer);
    });
    api("GET", "/ping", false, [](const httplib::Request&, httplib::Response& res) {
        json(res, Json{{"data", Json{{"status", "ok"}}}});
    });
    api("POST", "/impression_logs", true, [ok](const httplib::Request& req, httplib::Response& res) {
        int id = 0;
        // Decodes the request's whole body, not the shortened recorded copy. A missing field reads
        // as an empty string, which readInt refuses.
        if (!readInt(decodeForm(req.body)["impression_id"], id)) {
            return json(res, Json{{"error", "impression_id is missing"}}, 400);
        }
        json(res, ok);
    });
    api("POST", "/ad/adid", true, acknowledge);
    api("GET", R"(/announcements/\d+/(impression|click))", true, acknowledge);
    api("POST", "/ad/feed/impression", true, acknowledge);
    api("PUT", R"(/ad/feed/click/\d+)", true, acknowledge);
    api("GET", "/ad/click/.*", true, acknowledge);  // the id comes encoded
    api("POST", "/ad/impression", true, acknowledge);

    // The web views' pages carry the common query in its html form.
    page("GET", std::string(kApiPath) + "/ad/kindelo", [this, html](const httplib::Request& req, httplib::Response& res) {
        int feedType = 0;
        // The result is ignored on purpose of the default: without a feed_type, feedType stays 0.
        readInt(param(req, "feed_type"), feedType);
        if (feedType == kRedirectingFeedType) return res.set_redirect(origin() + "/news/moved", 302);
        html(res, feedPage(feedType, origin(), options_.links, origin() + req.target));
    });
    page("GET", std::string(kApiPath) + "/ad/webview", [this, html](const httplib::Request& req, httplib::Response& res) {
        html(res, recommendedAppsPage(origin(), options_.links, origin() + req.target));
    });
    page("GET", "/prizes/([A-Za-z0-9_-]+)", [this, html](const httplib::Request& req, httplib::Response& res) {
        // The pattern allows no slash after /prizes/, so the rest of the path is the digest. One
        // with the redirecting prefix is sent on to the same address without it.
        const std::string digest = req.path.substr(std::string("/prizes/").size());
        const std::string moved = kRedirectingPrizePrefix;
        if (digest.rfind(moved, 0) == 0) return res.set_redirect(origin() + "/prizes/" + digest.substr(moved.size()), 302);
        html(res, prizePage(digest, origin(), options_.links, origin() + req.target));
    });
    page("GET", "/prizes/[A-Za-z0-9_-]+/terms", [this, html](const httplib::Request& req, httplib::Response& res) {
        std::string digest = req.path.substr(std::string("/prizes/").size());
        // "/prizes/abc/terms" has become "abc/terms" by now, and cutting at the slash leaves
        // "abc".
        digest = digest.substr(0, digest.find('/'));
        html(res, prizeTermsPage(digest, origin()));
    });
    page("GET", "/(news|apps|pages)/.*", [html](const httplib::Request& req, httplib::Response& res) {
        html(res, plainPage("ページ", req.path));
    });

    // An edit that changes nothing still serves the media of the sample catalogue.
    editCatalogue([](Catalogue&) {});
    for (int id = 11; id <= 14; ++id) serveMedia("/media/apps/" + std::to_string(id) + ".png");
}

}  // namespace api_server
