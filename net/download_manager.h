#pragma once
// The one queue through which the app stores remote files: book videos,
// background pictures and background music.
//
// Every stored file is named after its URL (urlMd5String). The queue keeps a
// list of queued URLs with one DownloadTask each, runs up to five transfers
// at once on worker threads (six after a retry step), checks them once a
// second on the main thread, retries failures and reports progress,
// completion and failure to the one registered listener. It is a node so
// that its checks run on the engine's scheduler: only while it is on the
// running scene, while the transfers themselves go on regardless.
// Main thread only.
#include <string>
#include <vector>

#include "engine/base/generic_value.h"
#include "engine/base/ref_ptr.h"
#include "engine/base/trackable.h"
#include "engine/scene/layer.h"
#include "net/download_task.h"

// A download event: "URL" (as queued), "CURRENT" and "TOTAL" (decimal texts
// of byte counts; progress only), "retry" (bool; failure only).
using DownloadInfo = engine::ValueDict;

class DownloadManagerDelegate : public engine::Trackable {
public:
    virtual void downloadFileWithProgress(DownloadInfo /*info*/) {}
    virtual void downloadFileDidComplete(DownloadInfo /*info*/) {}
    virtual void downloadFileDidFailure(DownloadInfo /*info*/) {}

protected:
    // Never deleted through this interface.
    ~DownloadManagerDelegate() = default;
};

// The queue's listener place. Used like a plain pointer (assign, compare,
// call through), but a listener destroyed without clearing it is never
// called: the place then reads null.
class DownloadDelegateSlot {
public:
    DownloadDelegateSlot& operator=(DownloadManagerDelegate* listener) {
        link_ = listener;
        return *this;
    }
    DownloadManagerDelegate* get() const { return link_.get(); }
    DownloadManagerDelegate* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const DownloadManagerDelegate* listener) const { return get() == listener; }

private:
    engine::WeakLink<DownloadManagerDelegate> link_;
};

class DownloadManager : public engine::Layer {
public:
    // Transfers that downloadFile and a success start at most...
    static constexpr int kMaxRunning = 5;
    // ...and the count past which a retry step stops starting more.
    static constexpr int kMaxRunningAfterRetry = 5;
    static constexpr float kCheckInterval = 1.0f;
    static constexpr float kRetryDelay = 3.0f;
    static constexpr float kReleaseDelay = 3.0f;

    // Created on first use and kept for the whole process.
    static DownloadManager* getInstance();
    // Tests only: drops the queue, waits for every worker to end and
    // destroys the instance, so that the next getInstance() is a new launch.
    static void resetForTests();

    // The stored-file name of a URL: the 32 lower-case hexadecimal digits of
    // the MD5 of the URL up to its first "?", followed by the extension of
    // the last path segment of that part, when it is a "." followed by
    // letters and digits only, at most kMaxExtensionLength characters with
    // the "." (else none). The name can never leave the folder it is stored
    // in, nor grow past what a file system allows.
    static std::string urlMd5String(std::string url);
    static constexpr size_t kMaxExtensionLength = 16;

    // Removes a stored file (folder + urlMd5String) together with what its
    // download keeps beside it: the partial file and its validator. Every
    // delete of a stored file goes through here, or those are left for ever.
    static void removeStoredFile(const std::string& path);
    // Launch: removes the partial files of a folder that nothing has written
    // for kPartialFileMaxAgeDays (URLs never queued again), with their
    // validators, and validators whose partial file is gone.
    static void removeStalePartialFiles(const std::string& folder);
    static constexpr int kPartialFileMaxAgeDays = 30;

    const char* kindName() const override { return "DownloadManager"; }

    virtual bool isUrlInDownloadQueue(std::string url);
    // True when directory + urlMd5String(url) exists and the URL is not queued.
    virtual bool isUrlDownloaded(std::string url, std::string directory);
    // Queues a URL for download into a folder (ending in "/"); see the
    // queueing rules in the source.
    virtual bool downloadFile(std::string url, std::string directory);
    virtual void stopAllProgress();
    // Writes the list of queued entries under "downloadFileListFile".
    virtual void synchronize();

    // Schedules the check every second, unless it already is.
    void startCheckTasks();
    void setOffline() { offline = true; }
    // An answered login: downloads are allowed again.
    void setOnline() { offline = false; }
    bool isOffline() const { return offline; }
    // Empties the queue. Tasks whose worker still runs are asked to stop and
    // kept until it has ended; their outcome is never reported.
    void removeAllQues();

    // The steps the scheduler runs.
    void checkTasks(float dt);
    void downloadSucceed(std::string url);
    void redownloadFile(float dt);
    void cleanCachedObject(float dt);

    // The listener, not owned. A screen that registered itself clears the
    // place when it goes away, if it still holds it.
    DownloadDelegateSlot delegate;

    // For tests and benchmarks: the queued tasks, in list order.
    const std::vector<engine::RefPtr<DownloadTask>>& getTasks() const { return tasks; }
    size_t getRetiredCount() const { return retired.size(); }

private:
    DownloadManager();
    ~DownloadManager() override;

    int runningCount() const;
    // The index of the list entry whose URL has url's stored name; -1 when none.
    int indexOfUrl(const std::string& url) const;
    void startTask(DownloadTask* task);
    // Lets go of dropped tasks whose worker has ended.
    void sweepRetired();
    void report(void (DownloadManagerDelegate::*event)(DownloadInfo), DownloadInfo info);

    std::vector<engine::RefPtr<DownloadTask>> tasks;
    engine::ValueList downloadList;
    std::vector<engine::RefPtr<DownloadTask>> finished;
    bool offline = false;
    int retryCount = 0;
    // Dropped by removeAllQues while their worker still ran.
    std::vector<engine::RefPtr<DownloadTask>> retired;
    // Raised by removeAllQues, so that a check interrupted by it stops.
    unsigned generation = 0;
};
