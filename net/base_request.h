#pragma once
// One call of the product's web API: URL, method, form body and tag on the
// engine's HTTP request, plus the completion that parses a text answer and
// reports to a RequestDelegate on the main thread.
//
// A sender creates a request, sets the delegate and the tag, calls
// startRequest() and drops its reference at once; the HTTP client keeps the
// request alive until its completion has run.
#include <any>
#include <string>
#include <vector>

#include "engine/base/trackable.h"
#include "engine/network/http_client.h"
#include "engine/network/http_request.h"
#include "engine/network/http_response.h"
#include "net/json.h"
#include "net/request_delegate.h"

enum kResponseType {
    kResponseTypeText = 0,    // the body is parsed and handed on as text
    kResponseTypeBinary = 1,  // the body bytes are handed on unparsed
};

class BaseRequest : public engine::network::HttpRequest {
public:
    // The API root: an HTTPS address whose path ends in "/api/v2", without
    // a slash at the end.
    static const char* hostPath();
    // The query every API call but the ping carries: platform, resolution
    // class of the design size, device UUID and "format=json" (or
    // "format=html" for the web views' pages).
    static std::string defaultParams(bool json);
    // A value from outside (a device name, an id) for a query or a form
    // body: every byte but letters, digits and "-._~" as an upper-case
    // percent escape (a space as "%20"), so that it cannot add or change a field.
    static std::string encodeFormValue(const std::string& value);

    // A plain request: no URL, method unset, no completion, no delegate, text
    // answers; the size limit of text answers and the time limit of answers
    // from the build settings.
    BaseRequest();
    ~BaseRequest() override;

    virtual RequestDelegate* getDelegate();
    virtual void setDelegate(RequestDelegate* delegate);
    virtual int getResponseCode();
    virtual void setResponseCode(int code);
    virtual kResponseType getResponseType();
    virtual void setResponseType(kResponseType type);

    // Hands the request to the engine's shared HTTP client. A text answer
    // that someone will hear is parsed as JSON off the main thread on its way
    // (prepareTextAnswer), for parseResponseData to read through parsedAnswer.
    virtual void startRequest();
    // The completion the request classes bind: a missing answer, a failed
    // transfer (a redirect left over and an answer past the size limit
    // included) and an HTTP status of 400 or above are failures, unless
    // isAnswerDespiteStatus takes the text; anything else is parsed (text
    // answers) and handed to the delegate.
    virtual void onHttpRequestCompleted(engine::network::HttpClient* client, engine::network::HttpResponse* response);
    // Called with the NUL-terminated body of a successful text answer before
    // the delegate hears of it, with or without a delegate. The base returns
    // its argument.
    virtual const void* parseResponseData(void* text);

    // The prepare hook of text answers: the body, up to a NUL byte as the
    // completion's text ends there, parsed as a JsonValue.
    static std::any prepareTextAnswer(const std::vector<char>& body);

protected:
    // Binds onHttpRequestCompleted as the completion.
    void bindCompletion();
    // Asked about the NUL-terminated body of a text answer that came with an
    // HTTP error status: true hands it to the delegate as an answer, without
    // parsing it (so nothing is cached). The base says false.
    virtual bool isAnswerDespiteStatus(const char* text);
    // Called by a parse that finds the text is no answer at all: the
    // delegate then hears requestDidFailed with `reason` as the message's text.
    void rejectAnswer(const std::string& reason);
    // `text` read as JSON: during the completion, for the answer's own text,
    // the document the client parsed off the main thread; otherwise (no
    // document came, or another text) a parse of `text` here.
    JsonValue parsedAnswer(const char* text) const;

private:
    // The document the client prepared for the answer being completed, and
    // the completion's text it belongs to; cleared when the completion ends.
    JsonValue prepared;
    const char* preparedText = nullptr;

    bool rejected = false;
    std::string rejection;
    engine::WeakLink<RequestDelegate> delegate;
    int responseCode = 0;
    kResponseType responseType = kResponseTypeText;
};
