#pragma once
// The one queue through which the app stores remote files: book videos,
// background pictures and background music.
//
// Every stored file is named after its URL (urlMd5String). The queue keeps a
// list of queued URLs with one DownloadTask each, runs up to five transfers
// at once on worker threads (six after a retry step), checks them once a
// second on the main thread, retries failures and reports progress,
// completion and failure to the current listener: the top of a stack of
// registered ones, so that a screen opened over another and closed again
// gives the place back to the one below. It is a node so that its checks
// run on the engine's scheduler: only while it is on the running scene,
// while the transfers themselves go on regardless.
// Main thread only.
#include <functional>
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

// A listener of the queue. Reports go only to the listener on top of the
// queue's stack (see DownloadDelegateSlot), and every report is about some
// queued URL, not necessarily one of its own: a listener acts only on the
// URLs it needs, whether it queued them or found them already queued.
class DownloadManagerDelegate : public engine::Trackable {
public:
    virtual void downloadFileWithProgress(DownloadInfo /*info*/) {}
    virtual void downloadFileDidComplete(DownloadInfo /*info*/) {}
    virtual void downloadFileDidFailure(DownloadInfo /*info*/) {}
    // This listener is the top again because the ones registered above it
    // left or were destroyed; never called on its own registration. Reports
    // of its URLs may have gone to those above meanwhile, so it re-checks
    // them here: a stored one counts as complete, one neither stored nor
    // queued as failed. Main thread, once per regain: at the start of the
    // frame after the removal, also while the queue's checks pause (never
    // inside the removal itself, which may be a destructor of this or of
    // another screen), and in any case before the next report.
    virtual void downloadListenerRegained() {}

protected:
    // Never deleted through this interface. Takes the listener out of the
    // queue's stack wherever it stands.
    ~DownloadManagerDelegate();
};

// The queue's listener place: a stack of registered listeners, of which the
// top live one holds the place. Reads like a plain pointer to that one
// (get, ->, bool, ==); the screens register and leave by assignment:
//   delegate = this;                      registers: puts `this` on top (moves
//                                         it there when already registered)
//   if (delegate == this) delegate = nullptr;
//                                         leaves while holding the place:
//                                         removes the top live entry
// and DownloadManager::removeDelegate removes a listener wherever it stands.
// Entries are weak links: a destroyed listener is out of the stack and never
// called. When the top leaves, the listener below gets
// downloadListenerRegained (see there for when).
class DownloadDelegateSlot {
public:
    DownloadDelegateSlot() = default;
    DownloadDelegateSlot(const DownloadDelegateSlot&) = delete;
    DownloadDelegateSlot& operator=(const DownloadDelegateSlot&) = delete;

    DownloadDelegateSlot& operator=(DownloadManagerDelegate* listener);
    DownloadManagerDelegate* get() const;
    DownloadManagerDelegate* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const DownloadManagerDelegate* listener) const { return get() == listener; }

    // Takes a listener out wherever it stands; nothing when it is not in.
    void remove(const DownloadManagerDelegate* listener);
    // The live listeners, bottom first.
    std::vector<DownloadManagerDelegate*> listeners() const;

private:
    friend class DownloadManager;
    void prune();
    // Tells a listener that has come back to the top (and the next one, when
    // that one leaves in its call). Safe to call at any time on the main
    // thread outside a destructor; does nothing when the top has not changed.
    void settle();

    std::vector<engine::WeakLink<DownloadManagerDelegate>> stack_;
    // The listener last known to hold the place: a registered one, or one
    // already told it regained it.
    engine::WeakLink<DownloadManagerDelegate> holder_;
    // Set by the queue: asks for a settle at the start of the next frame.
    std::function<void()> topLeft_;
    bool settling_ = false;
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

    // The one way to delete the stored file of a URL in a folder (ending in
    // "/"), with its partial file and validator: only while nothing writes
    // it, that is while the URL is not queued and no worker, one dropped from
    // the queue included, holds its partial file (such a worker would rename
    // a complete body into place after the delete, and a partial file left
    // behind would be resumed by the next download). True when it was
    // deleted (a missing file counts); false, deleting nothing, when refused.
    bool deleteStoredFile(const std::string& url, const std::string& directory);
    // The same for a stored-file name (urlMd5String), for callers that keep
    // names rather than URLs.
    bool deleteStoredFileNamed(const std::string& directory, const std::string& name);
    // Whether deleteStoredFileNamed would refuse now.
    bool isStoredFileInUse(const std::string& directory, const std::string& name);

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

    // The current listener (the top of the stack of registered ones), not
    // owned; see DownloadDelegateSlot for registering and leaving.
    DownloadDelegateSlot delegate;
    // Takes a listener out of the stack wherever it stands (a screen's
    // destructor). Its destruction does the same by itself.
    void removeDelegate(DownloadManagerDelegate* listener) { delegate.remove(listener); }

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
