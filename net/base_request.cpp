/*
 * Sends one web API call and turns its answer into at most one delegate call: finished with the
 * body, or failed with a message. startRequest() attaches a JSON parse that runs before the
 * completion; onHttpRequestCompleted() sorts out failures, then lends the parsed document to
 * parseResponseData(), which can read it through parsedAnswer(). Set the response type and bind
 * the completion before startRequest(), because it reads both to decide on the parse.
 */
#include "net/base_request.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/app_host.h"
#include "app/build_settings.h"
#include "engine/core/director.h"
#include "services/tp_string.h"

namespace {

using engine::network::HttpClient;
using engine::network::HttpResponse;

// Statuses from here on are the server refusing or failing the call.
constexpr long kFirstErrorStatus = 400;

const char* reasonPhrase(long status) {
    switch (status) {
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 408: return "Request Timeout";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        // Other codes get the name of their class: 418 is a "Client Error", 599 a "Server Error".
        default: return status < 500 ? "Client Error" : "Server Error";
    }
}

std::string failureMessage(int code, const std::string& text) {
    // The first snprintf writes nothing and returns the length without the NUL; the second fills
    // the string, with one more byte allowed for the NUL that std::string already has room for.
    // Code 404 gives "Response code:404, msg:Not Found".
    const int size = std::snprintf(nullptr, 0, "Response code:%d, msg:%s", code, text.c_str());
    std::string message(static_cast<size_t>(size), '\0');
    std::snprintf(message.data(), message.size() + 1, "Response code:%d, msg:%s", code, text.c_str());
    return message;
}

// The body as NUL-terminated text.
std::vector<char> textOf(const std::vector<char>& body) {
    std::vector<char> text;
    text.reserve(body.size() + 1);
    text.assign(body.begin(), body.end());
    // Even an empty body yields one byte, so data() points to a valid empty string.
    text.push_back('\0');
    return text;
}

// Lends a completion's text the document prepared for it, for as long as
// the completion's parse runs.
class PreparedScope {
public:
    PreparedScope(JsonValue& slot, const char*& owner, const HttpResponse& response, const char* text)
        : slot_(slot), owner_(owner) {
        // The pointer form of any_cast returns null instead of throwing when no document came; the
        // owner then stays null and parsedAnswer() parses the text itself.
        if (const auto* document = std::any_cast<JsonValue>(&response.getPrepared())) {
            slot_ = *document;
            owner_ = text;
        }
    }
    ~PreparedScope() {
        // The text buffer is freed soon after; a pointer left behind could match a later buffer at
        // the same address and hand out the wrong document.
        slot_ = JsonValue();
        owner_ = nullptr;
    }
    PreparedScope(const PreparedScope&) = delete;
    PreparedScope& operator=(const PreparedScope&) = delete;

private:
    JsonValue& slot_;
    const char*& owner_;
};

}  // namespace

const char* BaseRequest::hostPath() { return buildSettings().apiRoot.c_str(); }

std::string BaseRequest::defaultParams(bool json) {
    std::string params = "platform=android";
    engine::Size size;
    if (engine::Director::exists()) size = engine::Director::getInstance()->getWinSize();
    // The shorter side decides, so orientation doesn't matter: 1280x720 and 720x1280 both give
    // xhdpi, 800x480 gives hdpi.
    const int side = static_cast<int>(std::min(size.width, size.height));
    if (side >= 720) {
        params += "&resolution=xhdpi";
    } else if (side >= 480) {
        params += "&resolution=hdpi";
    } else {
        params += "&resolution=mdpi";
    }
    AppHost* host = AppHost::getInstance();
    params += "&uuid=" + encodeFormValue(host ? host->getUUID() : std::string());
    params += json ? "&format=json" : "&format=html";
    return TPString::getInstance()->urlEncode(params);
}

std::string BaseRequest::encodeFormValue(const std::string& value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size() * 3);
    // Unsigned, because a negative char would index kHex out of range. The UTF-8 bytes C3 A9
    // become "%C3%A9", and '&' becomes "%26".
    for (unsigned char c : value) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

BaseRequest::BaseRequest() {
    setMaxResponseBytes(buildSettings().maxTextAnswerBytes);
    setTimeLimit(std::chrono::seconds(buildSettings().answerTimeLimitSeconds));
}

BaseRequest::~BaseRequest() { delegate.reset(); }

RequestDelegate* BaseRequest::getDelegate() { return delegate.get(); }

void BaseRequest::setDelegate(RequestDelegate* newDelegate) { delegate = newDelegate; }

int BaseRequest::getResponseCode() { return responseCode; }

void BaseRequest::setResponseCode(int code) { responseCode = code; }

kResponseType BaseRequest::getResponseType() { return responseType; }

void BaseRequest::setResponseType(kResponseType type) { responseType = type; }

void BaseRequest::startRequest() {
    // Nobody hears an answer without a completion: it is not worth a parse.
    const bool parsed = getResponseType() == kResponseTypeText && getCallback();
    setPrepareHook(parsed ? engine::network::HttpPrepareHook(&BaseRequest::prepareTextAnswer) : nullptr);
    HttpClient::getInstance()->send(this);
}

// Static and free of request state, since it runs off the main thread.
std::any BaseRequest::prepareTextAnswer(const std::vector<char>& body) {
    std::string_view text(body.data(), body.size());
    return JsonValue::parse(text.substr(0, text.find('\0')));
}

JsonValue BaseRequest::parsedAnswer(const char* text) const {
    // Compares addresses, not contents: a copy of the answer or a pointer into its middle is
    // parsed afresh.
    if (text && text == preparedText) return prepared;
    return JsonValue::parse(text ? std::string_view(text) : std::string_view());
}

// The bound call is virtual, so a subclass that overrides onHttpRequestCompleted() gets the
// answer.
void BaseRequest::bindCompletion() {
    // The client keeps this request alive until the completion has run.
    setResponseCallback([this](HttpClient* client, HttpResponse* response) { onHttpRequestCompleted(client, response); });
}

void BaseRequest::onHttpRequestCompleted(HttpClient* /*client*/, HttpResponse* response) {
    if (!response) {
        if (RequestDelegate* d = getDelegate()) d->requestDidFailed(this, nullptr);
        return;
    }
    const long status = response->getResponseCode();
    if (response->isSucceed() && status >= kFirstErrorStatus && getResponseType() == kResponseTypeText) {
        std::vector<char> text = textOf(response->getResponseDataBytes());
        const PreparedScope document(prepared, preparedText, *response, text.data());
        if (isAnswerDespiteStatus(text.data())) {
            if (RequestDelegate* d = getDelegate()) d->requestDidFinished(this, text.data());
            return;
        }
    }
    if (!response->isSucceed() || status >= kFirstErrorStatus) {
        // A server's error page is no answer: it must never reach a parse
        // that would cache it or prune stored files by it.
        setResponseCode(static_cast<int>(status));
        const std::string text = response->isSucceed() ? reasonPhrase(status) : response->getErrorText();
        std::string message = failureMessage(static_cast<int>(status), text);
        if (RequestDelegate* d = getDelegate()) d->requestDidFailed(this, message.data());
        return;
    }
    if (getResponseType() == kResponseTypeBinary) {
        if (RequestDelegate* d = getDelegate()) d->requestDidFinished(this, response->getResponseData());
        return;
    }
    std::vector<char> text = textOf(response->getResponseDataBytes());
    // Cleared before the parse so that a rejection from an earlier run of this request doesn't
    // carry over.
    rejected = false;
    {
        // The buffer outlives this scope, which ends before the delegate is called: the loan
        // covers the parse alone.
        const PreparedScope document(prepared, preparedText, *response, text.data());
        parseResponseData(text.data());
    }
    if (rejected) {
        setResponseCode(static_cast<int>(status));
        // An HTTP 200 can still fail here: its message reads "Response code:200, msg:" plus the
        // reason.
        std::string message = failureMessage(static_cast<int>(status), rejection);
        if (RequestDelegate* d = getDelegate()) d->requestDidFailed(this, message.data());
        return;
    }
    if (RequestDelegate* d = getDelegate()) {
        // A fresh copy, because the parse got a writable pointer and may have changed its text.
        std::vector<char> copy = textOf(response->getResponseDataBytes());
        d->requestDidFinished(this, copy.data());
    }
}

const void* BaseRequest::parseResponseData(void* text) { return text; }

bool BaseRequest::isAnswerDespiteStatus(const char* /*text*/) { return false; }

void BaseRequest::rejectAnswer(const std::string& reason) {
    // Just marks the answer; the parse goes on, and a second call replaces the reason.
    rejected = true;
    rejection = reason;
}
