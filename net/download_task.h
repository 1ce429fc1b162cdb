#pragma once
// One queued URL of the download queue and the worker that fetches it.
//
// Each attempt runs on its own detached thread, which transfers the URL with
// libcurl straight into "<stored name>.part" in the target folder, appending
// to what an earlier attempt or an earlier launch left there, and renames it
// to the stored name only once the whole body has arrived. Beside the partial
// file it keeps the validator of the answer that began it (a strong ETag,
// else Last-Modified), so that a resume asks for the rest only of that same
// version (If-Range) and starts again when the server has another. The worker shares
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
    static constexpr long kConnectTimeoutSeconds = 20;
    // Redirects a download follows at most.
    static constexpr long kMaxRedirects = 5;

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
    // libcurl's write callback (its data is the task): bytes of a successful
    // answer that fits the partial file go to the attempt's file; anything
    // else ends the transfer with a write error.
    static size_t write_data(char* data, size_t size, size_t count, void* task);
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

    // Where the validator of the partial file is kept.
    std::string getValidatorPath() const { return getTargetPath() + kValidatorSuffix; }

    static constexpr const char* kPartialSuffix = ".part";
    static constexpr const char* kValidatorSuffix = ".validator";
    // Removes the partial file of a stored file's path and its validator
    // (not the stored file itself).
    static void removePartialFiles(const std::string& targetPath);

    // Transfers slower than the build settings' minimum speed for this many
    // seconds end as failed (so do attempts that wait this long for their
    // file's lock). Tests shorten it; 0 or less: the build setting again.
    static void setStallTimeout(int seconds);
    static int getStallTimeout();

private:
    // Steps 1 to 9 of an attempt, on the worker; returns the outcome.
    DownloadState runAttempt();
    // Opens the partial file and takes its lock, waiting while an attempt
    // that was dropped still holds it; false when this attempt is cancelled
    // meanwhile or the wait outlasts the stall time-out.
    bool openLockedPartial(const std::string& partial);
    // Looks at the answer before its first byte is written: a 206 must
    // continue the file where it ends, any other success replaces it (and
    // its validator is kept). False when the answer is to be refused.
    bool takeAnswer();
    void storeValidator();
    std::string readValidator() const;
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
    // Worker only, per attempt: the answer has been looked at; it cannot
    // continue the partial file; the errno of a failed write.
    bool answerTaken = false;
    bool answerMisfits = false;
    int writeError = 0;

    // Fixed by the main thread before each attempt starts.
    std::string trustedCertificates;
    long stallSeconds = 0;
    long minSpeedBytes = 0;
    std::atomic<bool> cancelled{false};
};
