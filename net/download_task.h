#pragma once
// One queued URL of the download queue and the worker that fetches it.
//
// Each attempt runs on its own detached thread, which transfers the URL with
// libcurl straight into "<stored name>.part" in the target folder, appending
// to what an earlier attempt or an earlier launch left there, and renames it
// to the stored name only once the whole body has arrived. The worker shares
// with the main thread only the state and the progress counts, all atomic;
// its store of the final state is its very last access to the task, so the
// main thread may release or restart the task as soon as it sees that state.
//
// The text fields and their setters belong to the main thread and may be
// changed only while no worker runs on the task.
#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "engine/base/ref.h"

enum DownloadState : int {
    kDownloadStateWaiting = 0,
    kDownloadStateDownloading = 1,
    kDownloadStateFinished = 2,
    kDownloadStateFailed = 3,
    kDownloadStateFinishedReported = 4,  // finished, and the queue has told its listener
};

// Byte counts of the running attempt, read by the main thread without a lock.
struct DownloadProgressValue {
    std::atomic<std::int64_t> base{0};     // the size of the file when the attempt began
    std::atomic<std::int64_t> current{0};  // base + bytes received in this attempt
    std::atomic<std::int64_t> total{0};    // base + bytes expected in this attempt (base while unknown)
};

class DownloadTask : public engine::Ref {
public:
    // Transfers slower than 1 byte/s for this long end as failed: a server
    // that stalls after connecting must not hold a transfer slot for ever.
    static constexpr int kDefaultStallSeconds = 30;
    static constexpr long kConnectTimeoutSeconds = 20;

    // `directory` ends in "/"; the file is directory + urlMd5String(url).
    DownloadTask(std::string url, std::string directory);
    ~DownloadTask() override;

    virtual std::string getDownloadUrl();
    virtual void setDownloadUrl(std::string url);
    virtual std::string getSavePath();
    virtual void setSavePath(std::string path);
    virtual std::string getEncodeUrl();
    virtual void setEncodeUrl(std::string url);
    virtual std::string getMd5Name();
    virtual void setMd5Name(std::string name);
    virtual DownloadState getState();
    // Main thread, only while no worker runs on the task.
    virtual void setState(DownloadState state);

    // Sets the state to downloading and starts a detached worker for one
    // attempt; when the thread cannot be made the state becomes failed.
    // False, with nothing changed, while a worker still runs on the task.
    bool startTask();
    // Asks a running attempt to stop soon (the queue drops the task); the
    // attempt then ends as failed, its partial file kept for a later resume.
    void cancel();

    // The thread body of one attempt.
    static void* download(void* task);
    // libcurl's write callback: bytes of a successful (2xx) answer go to the
    // attempt's file; anything else ends the transfer with a write error.
    static size_t write_data(char* data, size_t size, size_t count, void* sink);
    // libcurl's progress callback: publishes current and total; asks libcurl
    // to stop only when the task was cancelled.
    static int progress_download(void* task, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                                 curl_off_t ulnow);

    // Null before the first attempt.
    const DownloadProgressValue* getProgress() const { return progress.get(); }
    // savePath + md5Name, where a complete file is stored.
    std::string getTargetPath() const { return savePath + md5Name; }
    // Where the attempts write until the file is complete.
    std::string getPartialPath() const { return getTargetPath() + kPartialSuffix; }
    std::thread::id getThreadId() const { return thread; }

    static constexpr const char* kPartialSuffix = ".part";

    // The stall time-out of later attempts (tests shorten it); at least 1 s.
    static void setStallTimeout(int seconds);
    static int getStallTimeout();

private:
    // Steps 1 to 9 of an attempt, on the worker; returns the outcome.
    DownloadState runAttempt();
    void releaseTransfer();

    std::string downloadUrl;
    std::string savePath;
    std::string encodeUrl;
    std::string md5Name;
    std::atomic<DownloadState> state{kDownloadStateWaiting};
    std::unique_ptr<DownloadProgressValue> progress;
    CURL* transfer = nullptr;  // worker only
    std::FILE* file = nullptr;  // worker only
    std::thread::id thread;
    std::int64_t resumeOffset = 0;  // worker only

    // Fixed by the main thread before each attempt starts.
    std::string trustedCertificates;
    long stallSeconds = kDefaultStallSeconds;
    std::atomic<bool> cancelled{false};
};
