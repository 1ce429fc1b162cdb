/*
 * Queues remote files and drives their transfers from the main thread, while each task's worker
 * thread does the network and disk work. downloadFile appends to two lists kept in step, tasks and
 * downloadList, and starts the task if a place is free. checkTasks then polls each task's state,
 * because workers never call back here: a finished task leaves both lists and lets a waiting one
 * start, and a failed one goes back to waiting for a delayed retry. Reports go through the
 * listener stack, which first tells a listener that has regained the top. Tasks dropped while
 * their worker still runs sit in retired until it ends, since the worker uses the task object.
 */
#include "net/download_manager.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <utility>

#include "app/app_host.h"
#include "engine/core/director.h"
#include "services/audio_engine.h"
#include "services/data_manager.h"
#include "services/tp_string.h"

namespace {

const char kListKey[] = "downloadFileListFile";
const char kMusicFolder[] = "cached_others/";
// This key and the two below name scheduled steps, so that a step can be found or cancelled before
// it is scheduled again.
const char kCheckKey[] = "checkTasks";
const char kRetryKey[] = "redownloadFile";
const char kReleaseKey[] = "cleanCachedObject";
// Failures since the last success after which no retry step follows.
constexpr int kMaxRetries = 4;

// Null before the first getInstance and again once resetForTests lets go, so code that may run at
// either time, such as a listener's destructor, tests it first.
DownloadManager* g_instance = nullptr;

// Written out rather than using isalnum, whose answer depends on the locale and which is undefined
// for negative char values.
bool isAsciiLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Background music is told by the stored name's extension, not by ".mp3"
// somewhere in a query or a host name.
bool isMusicName(const std::string& name) {
    // Expects a name from urlMd5String, where the query is already cut off. Only the two spellings
    // below match; ".Mp3" does not.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string extension = name.substr(dot);
    return extension == ".mp3" || extension == ".MP3";
}

engine::ValueDict eventFor(const std::string& url) {
    engine::ValueDict info;
    info["URL"] = url;
    return info;
}

}  // namespace

DownloadManagerDelegate::~DownloadManagerDelegate() {
    // Still alive here (the tracking flag drops after this body), so the
    // stack finds it by identity.
    if (g_instance) g_instance->removeDelegate(this);
}

DownloadDelegateSlot& DownloadDelegateSlot::operator=(DownloadManagerDelegate* listener) {
    if (!listener) {
        // Leaving while holding the place: the top live entry goes.
        if (DownloadManagerDelegate* top = get()) remove(top);
        // holder_ keeps its old value here; the difference between it and the new top is how
        // settle later knows whom to tell.
        return *this;
    }
    prune();
    // Erasing an earlier entry first keeps each listener in the stack at most once, so one that
    // registers again moves to the top and a single remove takes it out fully.
    stack_.erase(std::remove_if(stack_.begin(), stack_.end(),
                                [listener](const auto& link) { return link.get() == listener; }),
                 stack_.end());
    stack_.emplace_back(listener);
    // Recording the newcomer as holder makes settle see no change, so registering does not count
    // as regaining the place.
    holder_ = listener;
    return *this;
}

// Walks from the top down and skips links whose listener is gone, without erasing them, so it
// gives the right answer even before a prune.
DownloadManagerDelegate* DownloadDelegateSlot::get() const {
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
        if (DownloadManagerDelegate* listener = it->get()) return listener;
    }
    return nullptr;
}

void DownloadDelegateSlot::remove(const DownloadManagerDelegate* listener) {
    if (!listener) return;
    // Has to be asked before the erase, after which the listener can no longer be the top. With A
    // below B, removing A asks for no settle, while removing B does, because A comes up.
    const bool wasTop = get() == listener;
    prune();
    stack_.erase(std::remove_if(stack_.begin(), stack_.end(),
                                [listener](const auto& link) { return link.get() == listener; }),
                 stack_.end());
    // Not told here: this may run inside a destructor (of the listener
    // leaving, or of the screen that owns it and the one below).
    if (wasTop && get() && topLeft_) topLeft_();
}

std::vector<DownloadManagerDelegate*> DownloadDelegateSlot::listeners() const {
    std::vector<DownloadManagerDelegate*> live;
    for (const auto& link : stack_) {
        if (DownloadManagerDelegate* listener = link.get()) live.push_back(listener);
    }
    return live;
}

void DownloadDelegateSlot::prune() {
    stack_.erase(std::remove_if(stack_.begin(), stack_.end(), [](const auto& link) { return !link; }), stack_.end());
}

void DownloadDelegateSlot::settle() {
    // A listener that leaves in its own call hands on to the next one by the
    // loop of the outer call.
    if (settling_) return;
    settling_ = true;
    // Clears the flag on every way out, an exception from a listener included; otherwise all later
    // calls would return at once.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{settling_};
    for (;;) {
        prune();
        DownloadManagerDelegate* top = get();
        // Both sides may be null, when the stack is empty and the last holder is gone or was
        // already replaced by null; the loop ends there too.
        if (top == holder_.get()) return;
        // Set before the call, so a listener is told once. With A, B and C stacked, C leaving
        // tells B; if B leaves inside that call, the next round finds A on top and tells it.
        holder_ = top;
        if (top) top->downloadListenerRegained();
    }
}

DownloadManager* DownloadManager::getInstance() {
    if (!g_instance) {
        g_instance = new DownloadManager();
        g_instance->init();
    }
    return g_instance;
}

void DownloadManager::resetForTests() {
    if (!g_instance) return;
    // Moves the running tasks to retired, which the loop below then waits on.
    g_instance->removeAllQues();
    // Dropped workers stop at their next progress call, well within a second
    // or two; the deadline only guards against a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!g_instance->retired.empty() && std::chrono::steady_clock::now() < deadline) {
        g_instance->sweepRetired();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!g_instance->retired.empty()) {
        // Still running: leaking beats freeing a task its worker uses.
        for (auto& task : g_instance->retired) task->retain();
    }
    // Listeners destroyed from here on find no queue to leave.
    DownloadManager* doomed = g_instance;
    g_instance = nullptr;
    doomed->removeFromParent();
    doomed->release();
}

DownloadManager::DownloadManager() {
    // No queue survives a restart: what an earlier launch left is dropped
    // (its partial files stay and are resumed when queued again).
    DataManager* data = DataManager::getInstance();
    data->getArrayData(kListKey, {});
    // downloadList is still empty at this point, so this overwrites the stored list with an empty
    // one.
    synchronize();
    // The queue is one for the process, but a test makes new ones: the
    // posted step finds the queue there is then (settling is harmless).
    delegate.topLeft_ = [] {
        engine::Director::tryPostToMainThread([] {
            if (g_instance) g_instance->delegate.settle();
        });
    };
}

DownloadManager::~DownloadManager() { stopAllProgress(); }

// "a/b.mp4?v=2" is cut to "a/b.mp4", whose MD5 is followed by ".mp4". URLs that differ only in
// their query therefore share one stored file and count as the same queue entry.
std::string DownloadManager::urlMd5String(std::string url) {
    const std::string base = url.substr(0, url.find('?'));
    const size_t slash = base.rfind('/');
    const std::string segment = slash == std::string::npos ? base : base.substr(slash + 1);
    std::string extension;
    const size_t dot = segment.rfind('.');
    // The length includes the dot, so at most 15 letters or digits may follow it. A trailing dot
    // gives no extension.
    if (dot != std::string::npos && dot + 1 < segment.size() && segment.size() - dot <= kMaxExtensionLength &&
        std::all_of(segment.begin() + static_cast<std::ptrdiff_t>(dot) + 1, segment.end(), isAsciiLetterOrDigit)) {
        extension = segment.substr(dot);
    }
    return TPString::getInstance()->MD5String(base) + extension;
}

void DownloadManager::removeStoredFile(const std::string& path) {
    if (path.empty()) return;
    ::unlink(path.c_str());
    DownloadTask::removePartialFiles(path);
}

// Looks in three places in turn: the queue, the dropped tasks whose worker still runs, and the
// lock on the partial file.
bool DownloadManager::isStoredFileInUse(const std::string& directory, const std::string& name) {
    if (name.empty()) return false;
    // Without this, a dropped task whose worker has already ended would still count as a user of
    // the file.
    sweepRetired();
    auto holds = [&](const engine::RefPtr<DownloadTask>& task) { return task->getMd5Name() == name; };
    // Queued, under any folder: its name is the same file to every screen.
    if (std::any_of(tasks.begin(), tasks.end(), holds)) return true;
    const std::string target = directory + name;
    if (std::any_of(retired.begin(), retired.end(),
                    [&](const engine::RefPtr<DownloadTask>& task) { return task->getTargetPath() == target; })) {
        return true;
    }
    // A worker of another queue (an earlier instance in this process) holds
    // the partial file's lock while it writes.
    const int fd = ::open((target + DownloadTask::kPartialSuffix).c_str(), O_RDONLY | O_CLOEXEC);
    // With no partial file to open there is no lock to test, so the file counts as free.
    if (fd < 0) return false;
    // The lock is only tried, never waited for. It conflicts even within one process, since it
    // belongs to the open file and not to the process; if it is obtained, closing the descriptor
    // gives it back.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

bool DownloadManager::deleteStoredFileNamed(const std::string& directory, const std::string& name) {
    // A slash in the name could lead out of the folder, so such a name is refused.
    if (directory.empty() || name.empty() || name.find('/') != std::string::npos) return false;
    if (isStoredFileInUse(directory, name)) return false;
    removeStoredFile(directory + name);
    return true;
}

bool DownloadManager::deleteStoredFile(const std::string& url, const std::string& directory) {
    // An empty URL would still hash to a name, so it has to be caught before that.
    if (url.empty()) return false;
    return deleteStoredFileNamed(directory, urlMd5String(url));
}

void DownloadManager::removeStalePartialFiles(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    const std::string partialSuffix = DownloadTask::kPartialSuffix, validatorSuffix = DownloadTask::kValidatorSuffix;
    // 30 days make 2,592,000 seconds; a partial file last written before that moment is stale.
    const std::time_t oldest = std::time(nullptr) - static_cast<std::time_t>(kPartialFileMaxAgeDays) * 24 * 60 * 60;
    // The names are collected first, so that nothing is deleted while the directory is still being
    // read.
    std::vector<std::string> names;
    while (const struct dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
    ::closedir(dir);
    auto endsWith = [](const std::string& name, const std::string& suffix) {
        // The strict comparison leaves out a file named exactly like the suffix, which would have
        // an empty target name.
        return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    for (const std::string& name : names) {
        struct stat info {};
        if (endsWith(name, partialSuffix)) {
            const std::string target = prefix + name.substr(0, name.size() - partialSuffix.size());
            if (::lstat((prefix + name).c_str(), &info) == 0 && info.st_mtime < oldest) {
                DownloadTask::removePartialFiles(target);
            }
        } else if (endsWith(name, validatorSuffix)) {
            const std::string target = prefix + name.substr(0, name.size() - validatorSuffix.size());
            // Only a partial file known to be missing condemns its validator; any other lstat
            // error leaves it in place.
            if (::lstat((target + partialSuffix).c_str(), &info) != 0 && errno == ENOENT) {
                ::unlink((prefix + name).c_str());
            }
        }
    }
}

bool DownloadManager::isUrlInDownloadQueue(std::string url) {
    if (url.empty()) return false;
    return indexOfUrl(url) >= 0;
}

// The existence of the file is not enough: while the URL is queued, a file from an earlier
// download may be about to be replaced.
bool DownloadManager::isUrlDownloaded(std::string url, std::string directory) {
    if (url.empty()) return false;
    const std::string path = directory + urlMd5String(url);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::fclose(file);
    return !isUrlInDownloadQueue(url);
}

// True means the URL was newly queued, even if it must wait for a place, or that its waiting task
// was started now. False covers empty arguments, the offline state and a queued URL that cannot be
// started at this moment.
bool DownloadManager::downloadFile(std::string url, std::string directory) {
    if (url.empty() || directory.empty()) return false;
    if (offline) {
        stopAllProgress();
        return false;
    }
    sweepRetired();
    const int running = runningCount();
    const int index = indexOfUrl(url);
    // Already queued, so no second task is made. The folder given with the first call stays in
    // force and this call's folder is ignored.
    if (index >= 0) {
        DownloadTask* task = tasks[static_cast<size_t>(index)].get();
        if (running >= kMaxRunning || task->getState() != kDownloadStateWaiting) return false;
        startTask(task);
        return true;
    }
    engine::ValueDict entry;
    entry["url"] = url;
    entry["directory"] = directory;
    // Entry and task are appended in the same call, since both lists are indexed alike.
    downloadList.emplace_back(std::move(entry));
    synchronize();
    engine::RefPtr<DownloadTask> task(new DownloadTask(url, directory));
    task->release();  // the RefPtr holds the one reference
    // With five running, the sixth task is queued as waiting; a later success, a retry step or
    // another call for its URL starts it.
    if (running < kMaxRunning) startTask(task.get());
    tasks.push_back(std::move(task));
    return true;
}

void DownloadManager::stopAllProgress() {}

void DownloadManager::synchronize() { DataManager::getInstance()->setArrayData(kListKey, downloadList); }

void DownloadManager::startCheckTasks() {
    if (isScheduled(kCheckKey)) return;
    schedule([this](float dt) { checkTasks(dt); }, kCheckInterval, kCheckKey);
}

void DownloadManager::removeAllQues() {
    for (auto* list : {&tasks, &finished}) {
        for (auto& task : *list) {
            if (task->getState() == kDownloadStateDownloading) {
                // cancel only raises a flag that the worker reads at its next progress call or
                // lock wait. The reference in retired keeps the task alive until then.
                task->cancel();
                retired.push_back(task);
            }
        }
    }
    tasks.clear();
    finished.clear();
    downloadList.clear();
    ++generation;
}

void DownloadManager::checkTasks(float /*dt*/) {
    sweepRetired();
    if (offline || tasks.empty()) return;
    // A listener may change the queue while it hears a report: visit a copy,
    // and skip what has left the queue meanwhile.
    const std::vector<engine::RefPtr<DownloadTask>> visit = tasks;
    const unsigned startGeneration = generation;
    for (const auto& task : visit) {
        if (generation != startGeneration) return;
        if (std::find(tasks.begin(), tasks.end(), task) == tasks.end()) continue;
        const std::string url = task->getDownloadUrl();
        // Read once, because the worker may change it at any moment; the whole step acts on this
        // one value, and a later change is seen by the next check.
        const DownloadState state = task->getState();
        if (state == kDownloadStateWaiting) {
            DownloadInfo info = eventFor(url);
            info["CURRENT"] = "0";
            info["TOTAL"] = "0";
            report(&DownloadManagerDelegate::downloadFileWithProgress, std::move(info));
            continue;
        }
        const DownloadProgressValue* progress = task->getProgress();
        if (!progress) continue;
        switch (state) {
            case kDownloadStateDownloading: {
                const std::int64_t current = progress->current.load(std::memory_order_relaxed);
                const std::int64_t total = progress->total.load(std::memory_order_relaxed);
                // Both counts must be known: 4096 bytes received with a total of 0 is reported as
                // "0" and "0", so no real count is ever paired with a zero.
                const bool known = current != 0 && total != 0;
                DownloadInfo info = eventFor(url);
                info["CURRENT"] = known ? std::to_string(current) : std::string("0");
                info["TOTAL"] = known ? std::to_string(total) : std::string("0");
                report(&DownloadManagerDelegate::downloadFileWithProgress, std::move(info));
                break;
            }
            case kDownloadStateFinished: {
                // The new state matches no case of this switch, so a completion is handled once.
                task->setState(kDownloadStateFinishedReported);
                // Takes the task out of the queue before the report below, so a listener that asks
                // isUrlDownloaded in its call is not told that the URL is still queued. The visit
                // copy keeps the task alive.
                downloadSucceed(url);
                if (isMusicName(urlMd5String(url))) {
                    if (AppHost* host = AppHost::getInstance()) {
                        // Built from the fixed music folder, not from the task's own, so music has
                        // to be queued into that folder for this path to lead to it.
                        host->setBGMPath(host->getResPath() + kMusicFolder + urlMd5String(url));
                        AudioEngine* audio = AudioEngine::getInstance();
                        if (!audio->isPlayingBgm()) audio->playBGMWithFileURL(host->getBGMPath().c_str());
                    }
                }
                report(&DownloadManagerDelegate::downloadFileDidComplete, eventFor(url));
                break;
            }
            case kDownloadStateFailed: {
                // The task keeps its place in the queue and becomes startable again, by the retry
                // step, by a success of another task or by downloadFile.
                task->setState(kDownloadStateWaiting);
                // The count is shared by the whole queue. The first four failures since the last
                // success each schedule a retry step; the fifth schedules none.
                if (retryCount < kMaxRetries) {
                    ++retryCount;
                    // Starts the delay anew, so failures close together share one retry step,
                    // which follows the last of them.
                    unschedule(kRetryKey);
                    scheduleOnce([this](float delay) { redownloadFile(delay); }, kRetryDelay, kRetryKey);
                }
                DownloadInfo info = eventFor(url);
                info["retry"] = retryCount < kMaxRetries;
                report(&DownloadManagerDelegate::downloadFileDidFailure, std::move(info));
                break;
            }
            default:
                break;
        }
    }
}

void DownloadManager::downloadSucceed(std::string url) {
    retryCount = 0;
    const int index = indexOfUrl(url);
    if (index >= 0) {
        const auto at = static_cast<std::ptrdiff_t>(index);
        // Kept in finished before it is erased from tasks, so the task is released later by
        // cleanCachedObject rather than here.
        finished.push_back(tasks[static_cast<size_t>(index)]);
        tasks.erase(tasks.begin() + at);
        // Has to remove the same index as the line above, or every later entry would belong to the
        // wrong task.
        downloadList.erase(downloadList.begin() + at);
        synchronize();
        unschedule(kReleaseKey);
        scheduleOnce([this](float delay) { cleanCachedObject(delay); }, kReleaseDelay, kReleaseKey);
    }
    // One success frees one place, so only the first waiting task in queue order is started.
    for (auto& task : tasks) {
        if (task->getState() == kDownloadStateWaiting) {
            startTask(task.get());
            break;
        }
    }
}

void DownloadManager::redownloadFile(float /*dt*/) {
    int running = runningCount();
    // With three running, the loop starts up to three more and stops when the count reaches six;
    // with six running, nothing is started.
    if (running > kMaxRunningAfterRetry) return;
    for (auto& task : tasks) {
        if (task->getState() != kDownloadStateWaiting) continue;
        startTask(task.get());
        if (++running > kMaxRunningAfterRetry) break;
    }
}

void DownloadManager::cleanCachedObject(float /*dt*/) { finished.clear(); }

// A task whose worker has ended no longer counts, even before checkTasks has handled its outcome,
// so its place is free at once.
int DownloadManager::runningCount() const {
    return static_cast<int>(std::count_if(tasks.begin(), tasks.end(), [](const engine::RefPtr<DownloadTask>& task) {
        return task->getState() == kDownloadStateDownloading;
    }));
}

// Compares stored names rather than URLs, so a URL that differs only in its query finds the entry
// already queued.
int DownloadManager::indexOfUrl(const std::string& url) const {
    // Task i belongs to list entry i and carries that entry's stored name.
    const std::string name = urlMd5String(url);
    for (size_t i = 0; i < tasks.size(); ++i) {
        if (tasks[i]->getMd5Name() == name) return static_cast<int>(i);
    }
    return -1;
}

// If no worker thread can be created, the task is left as failed, and the next check handles that
// like any other failure.
void DownloadManager::startTask(DownloadTask* task) { task->startTask(); }

void DownloadManager::sweepRetired() {
    retired.erase(std::remove_if(retired.begin(), retired.end(),
                                 [](const engine::RefPtr<DownloadTask>& task) {
                                     // A worker stores its outcome as its last access to the task,
                                     // so any state other than downloading means the task can be
                                     // released.
                                     return task->getState() != kDownloadStateDownloading;
                                 }),
                  retired.end());
}

void DownloadManager::report(void (DownloadManagerDelegate::*event)(DownloadInfo), DownloadInfo info) {
    // A listener that has just got the place back re-checks its URLs before
    // it hears anything further.
    delegate.settle();
    // The top is looked up after settle, whose calls may have changed it. With no listener the
    // event is dropped, not kept for later.
    if (DownloadManagerDelegate* listener = delegate.get()) (listener->*event)(std::move(info));
}
