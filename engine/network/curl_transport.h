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
    void finishJob(Job* job, int curlCode);

    void* multi_ = nullptr;  // CURLM*
    std::mutex mutex_;
    std::vector<std::unique_ptr<Job>> incoming_;
    std::vector<uint64_t> cancels_;
    bool stopping_ = false;
    std::unordered_map<void*, std::unique_ptr<Job>> running_;  // by CURL*; worker only
    std::thread worker_;
};

}  // namespace engine::network
