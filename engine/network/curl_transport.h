#pragma once
// The real transport: libcurl's multi interface on one worker thread.
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/network/http_transport.h"

namespace engine::network {

class CurlTransport : public HttpTransport {
public:
    CurlTransport();
    // Abandons every transfer still running and joins the worker.
    ~CurlTransport() override;

    void start(HttpTransfer transfer, Done done) override;
    void cancel(uint64_t id) override;

private:
    struct Job;
    static size_t onHeader(char* data, size_t size, size_t count, void* job);
    static size_t onBody(char* data, size_t size, size_t count, void* job);
    void run();
    void addJob(std::unique_ptr<Job> job);
    struct Finished {
        Done done;
        HttpResult result;
    };
    // Takes the job off the running ones and adds what it tells to `finished`.
    void finishJob(Job* job, int curlCode, std::vector<Finished>& finished);
    // Takes the job's handle off the multi handle and keeps it for a later
    // transfer (worker only).
    void retire(Job& job);

    void* multi_ = nullptr;  // CURLM*
    void* share_ = nullptr;  // CURLSH*: TLS sessions and addresses, worker only
    std::mutex mutex_;
    std::vector<std::unique_ptr<Job>> incoming_;
    std::vector<uint64_t> cancels_;
    bool stopping_ = false;
    bool wakePending_ = false;  // a wakeup is on its way that the worker has not yet seen
    std::unordered_map<void*, std::unique_ptr<Job>> running_;  // by CURL*; worker only
    std::vector<void*> idle_;  // CURL* handles reset for reuse; worker only
    std::thread worker_;
};

}  // namespace engine::network
