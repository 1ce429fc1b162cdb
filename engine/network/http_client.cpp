#include "engine/network/http_client.h"

#include <atomic>

#include "engine/core/director.h"
#include "engine/network/curl_transport.h"

namespace engine::network {

namespace {

HttpClient* g_client = nullptr;
std::shared_ptr<HttpTransport> g_installedTransport;
std::string g_trustedCertificates;
std::atomic<uint64_t> g_nextId{1};

}  // namespace

void setTrustedCertificates(const std::string& caBundlePath) { g_trustedCertificates = caBundlePath; }
const std::string& getTrustedCertificates() { return g_trustedCertificates; }

HttpClient* HttpClient::getInstance() {
    if (!g_client) g_client = new HttpClient();
    return g_client;
}

void HttpClient::destroyInstance() {
    delete g_client;
    g_client = nullptr;
}

bool HttpClient::exists() { return g_client != nullptr; }

void HttpClient::setTransport(std::shared_ptr<HttpTransport> transport) {
    g_installedTransport = std::move(transport);
    if (g_client) g_client->transport_.reset();
}

std::shared_ptr<HttpTransport> HttpClient::getTransport() { return g_installedTransport; }

HttpClient::HttpClient() : token_(std::make_shared<Token>(Token{this})) {
    std::weak_ptr<Token> weak = token_;
    preparer_ = std::make_shared<AnswerPreparer>([weak](uint64_t id, HttpResult result, std::any prepared) {
        // Any thread: Director::getInstance() here could make a director off
        // the main thread, or reach one that the main thread is deleting.
        Director::tryPostToMainThread(
            [weak, id, result = std::move(result), prepared = std::move(prepared)]() mutable {
                if (auto token = weak.lock()) token->client->complete(id, std::move(result), std::move(prepared));
            });
    });
}

HttpClient::~HttpClient() {
    // Results arriving from now on find no token and are dropped; so are
    // those still being prepared, once a running hook has returned.
    token_.reset();
    preparer_->stop();
    for (auto& [id, flight] : inFlight_) flight.transport->cancel(id);
    // Destroying our own curl transport joins its worker; an installed one
    // stays with whoever installed it.
    transport_.reset();
    auto dropped = std::move(inFlight_);
    inFlight_.clear();
    dropped.clear();  // releases the requests, here on the main thread
}

HttpTransport& HttpClient::transportForSend() {
    if (!transport_) {
        transport_ = g_installedTransport ? g_installedTransport : std::make_shared<CurlTransport>();
    }
    return *transport_;
}

void HttpClient::send(HttpRequest* request) {
    if (!request) return;
    // Results come back through the director's queue: make sure there is one
    // to take them (workers never make one).
    Director::getInstance();

    const uint64_t id = g_nextId++;
    HttpTransport& transport = transportForSend();
    inFlight_.emplace(id, InFlight{request, transport_});

    if (request->getRequestType() == HttpRequest::Type::UNKNOWN) {
        failNow(id, "request method not set");
        return;
    }
    if (request->getUrl().empty()) {
        failNow(id, "no URL");
        return;
    }

    HttpTransfer transfer;
    transfer.id = id;
    transfer.url = request->getUrl();
    transfer.method = request->getRequestType();
    transfer.body = request->getRequestDataBytes();
    transfer.headers = request->getHeaders();
    transfer.tag = request->getTag();
    transfer.connectTimeout = connectTimeout_;
    transfer.readTimeout = readTimeout_;
    transfer.timeLimitMs = request->getTimeLimit().count();
    transfer.maxBytes = request->getMaxResponseBytes();
    transfer.maxRedirects = request->redirectsToFollow();
    transfer.caBundle = caBundle_.empty() ? g_trustedCertificates : caBundle_;

    const AnswerRules rules{request->getMaxResponseBytes(), request->getRedirects() == HttpRequest::Redirects::ToCaller,
                            request->redirectsToFollow(), request->getRequestType()};
    std::weak_ptr<AnswerPreparer> preparer = preparer_;
    transport.start(std::move(transfer), [preparer, id, rules, hook = request->getPrepareHook()](HttpResult result) {
        if (auto p = preparer.lock()) p->push(id, std::move(result), rules, hook);
    });
}

void HttpClient::failNow(uint64_t id, const std::string& error) {
    HttpResult result;
    result.code = -1;
    result.error = error;
    // Behind the answers still being prepared, as if its transfer had ended now.
    preparer_->push(id, std::move(result), AnswerRules{}, nullptr);
}

void HttpClient::complete(uint64_t id, HttpResult result, std::any prepared) {
    auto it = inFlight_.find(id);
    if (it == inFlight_.end()) return;
    RefPtr<HttpRequest> request = std::move(it->second.request);
    inFlight_.erase(it);

    auto* response = new HttpResponse(request.get());
    response->setResponseHeader(std::move(result.header));
    response->setSucceed(result.succeed);
    response->setResponseCode(result.code);
    response->setErrorBuffer(result.error);
    response->setResponseData(std::move(result.data));
    response->setPrepared(std::move(prepared));
    // Copied: the completion may replace the request's own callback, and
    // it may destroy this client.
    HttpResponseCallback callback = request->getCallback();
    const std::shared_ptr<AnswerPreparer> preparer = preparer_;
    if (callback) callback(this, response);
    if (response->getReferenceCount() == 1) preparer->dispose(response->takePrepared());
    response->release();
}

}  // namespace engine::network
