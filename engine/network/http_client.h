#pragma once
// The engine's shared HTTP client. Transfers run off the main thread (on one
// libcurl worker, or on an installed transport); a request's prepare hook
// runs on a worker of the client's own; every completion runs on the main
// thread at the start of a later director step, in the order the transfers
// ended. Main thread only.
#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/base/ref_ptr.h"
#include "engine/network/answer_preparer.h"
#include "engine/network/http_request.h"
#include "engine/network/http_response.h"
#include "engine/network/http_transport.h"

namespace engine::network {

// The certificate authorities that TLS peers are checked against, as a PEM
// bundle path; empty (the default) means the system's bundle. Set by the app's
// build settings before the first request; read at each send.
void setTrustedCertificates(const std::string& caBundlePath);
const std::string& getTrustedCertificates();

class HttpClient {
public:
    static constexpr int kDefaultConnectTimeout = 30;
    static constexpr int kDefaultReadTimeout = 60;

    // Created on first use.
    static HttpClient* getInstance();
    // Drops every request in flight without running its completion, including
    // completions already queued for the main thread and answers still being
    // prepared (waiting for a prepare hook that is running to return), and
    // joins the workers.
    // The next getInstance() makes a new client.
    static void destroyInstance();
    static bool exists();

    // Replaces the transport of this and every later client (for tests); null
    // goes back to libcurl. Requests already in flight keep theirs.
    static void setTransport(std::shared_ptr<HttpTransport> transport);
    static std::shared_ptr<HttpTransport> getTransport();

    // Retains the request until its completion has run (or it is dropped).
    void send(HttpRequest* request);

    void setTimeoutForConnect(int seconds) { connectTimeout_ = seconds; }
    int getTimeoutForConnect() const { return connectTimeout_; }
    // A transfer slower than 1 byte/s for this many seconds is abandoned; 0 never.
    void setTimeoutForRead(int seconds) { readTimeout_ = seconds; }
    int getTimeoutForRead() const { return readTimeout_; }
    // A CA bundle for this client in place of setTrustedCertificates'; peer
    // and host verification stay on whatever is set here.
    void setSSLVerification(const std::string& caBundlePath) { caBundle_ = caBundlePath; }
    const std::string& getSSLVerification() const { return caBundle_; }

    size_t getPendingCount() const { return inFlight_.size(); }

private:
    struct Token {
        HttpClient* client;
    };

    HttpClient();
    ~HttpClient();
    void complete(uint64_t id, HttpResult result, std::any prepared);
    void failNow(uint64_t id, const std::string& error);
    HttpTransport& transportForSend();

    int connectTimeout_ = kDefaultConnectTimeout;
    int readTimeout_ = kDefaultReadTimeout;
    std::string caBundle_;
    std::shared_ptr<Token> token_;
    // Shared with the transports' callbacks, which may still hold it while
    // the client goes; stopped by the client's destructor.
    std::shared_ptr<AnswerPreparer> preparer_;
    std::shared_ptr<HttpTransport> transport_;  // the installed one or our curl one
    struct InFlight {
        RefPtr<HttpRequest> request;
        std::shared_ptr<HttpTransport> transport;
    };
    std::unordered_map<uint64_t, InFlight> inFlight_;
};

}  // namespace engine::network
