#include "net/download_task.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <utility>

#include "app/build_settings.h"
#include "engine/base/log.h"
#include "engine/network/http_client.h"
#include "net/download_manager.h"
#include "services/tp_string.h"

namespace {

// Large reads keep the number of callbacks and small writes down on fast links.
constexpr long kReceiveBufferBytes = 256 * 1024;

std::atomic<int> g_stallSeconds{DownloadTask::kDefaultStallSeconds};

void initialiseCurlOnce() {
    // The engine's HTTP client may have done this already; libcurl counts.
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)result;
}

// What the write callback needs: the file and the transfer, whose status
// tells an answer from an error page.
struct WriteSink {
    std::FILE* file;
    CURL* transfer;
};

bool isSuccessStatus(long status) { return status >= 200 && status < 300; }

}  // namespace

DownloadTask::DownloadTask(std::string url, std::string directory)
    : downloadUrl(std::move(url)), savePath(std::move(directory)) {
    md5Name = DownloadManager::urlMd5String(downloadUrl);
    encodeUrl = TPString::getInstance()->urlEncode(downloadUrl);
}

DownloadTask::~DownloadTask() {
    // Only a task whose worker has ended is released, so nothing is left
    // here; this is for safety only.
    releaseTransfer();
}

std::string DownloadTask::getDownloadUrl() { return downloadUrl; }
void DownloadTask::setDownloadUrl(std::string url) { downloadUrl = std::move(url); }
std::string DownloadTask::getSavePath() { return savePath; }
void DownloadTask::setSavePath(std::string path) { savePath = std::move(path); }
std::string DownloadTask::getEncodeUrl() { return encodeUrl; }
void DownloadTask::setEncodeUrl(std::string url) { encodeUrl = std::move(url); }
std::string DownloadTask::getMd5Name() { return md5Name; }
void DownloadTask::setMd5Name(std::string name) { md5Name = std::move(name); }
DownloadState DownloadTask::getState() { return state.load(std::memory_order_acquire); }
void DownloadTask::setState(DownloadState newState) { state.store(newState, std::memory_order_release); }

void DownloadTask::setStallTimeout(int seconds) { g_stallSeconds = seconds < 1 ? 1 : seconds; }
int DownloadTask::getStallTimeout() { return g_stallSeconds; }

bool DownloadTask::startTask() {
    if (getState() == kDownloadStateDownloading) return false;
    initialiseCurlOnce();
    // Made here rather than on the worker, so that the main thread never
    // sees the record appear while it reads it.
    if (!progress) progress = std::make_unique<DownloadProgressValue>();
    trustedCertificates = buildSettings().certificateBundle;
    if (trustedCertificates.empty()) trustedCertificates = engine::network::getTrustedCertificates();
    stallSeconds = g_stallSeconds;
    cancelled.store(false, std::memory_order_relaxed);
    setState(kDownloadStateDownloading);
    try {
        std::thread worker(&DownloadTask::download, this);
        thread = worker.get_id();
        worker.detach();
    } catch (const std::system_error&) {
        setState(kDownloadStateFailed);
    }
    return true;
}

void DownloadTask::cancel() { cancelled.store(true, std::memory_order_relaxed); }

void* DownloadTask::download(void* arg) {
    auto* task = static_cast<DownloadTask*>(arg);
    const DownloadState outcome = task->runAttempt();
    // The last access: from here on the main thread may release the task.
    task->state.store(outcome, std::memory_order_release);
    return nullptr;
}

size_t DownloadTask::write_data(char* data, size_t size, size_t count, void* sinkPointer) {
    auto* sink = static_cast<WriteSink*>(sinkPointer);
    if (!sink || !sink->file) return 0;
    // An error page (or an unfollowed redirect) is no part of the file:
    // refusing its first byte ends the transfer.
    long status = 0;
    curl_easy_getinfo(sink->transfer, CURLINFO_RESPONSE_CODE, &status);
    if (!isSuccessStatus(status)) return 0;
    return std::fwrite(data, size, count, sink->file) * size;
}

int DownloadTask::progress_download(void* taskPointer, curl_off_t dltotal, curl_off_t dlnow, curl_off_t /*ultotal*/,
                                    curl_off_t /*ulnow*/) {
    auto* task = static_cast<DownloadTask*>(taskPointer);
    DownloadProgressValue& record = *task->progress;
    const std::int64_t base = record.base.load(std::memory_order_relaxed);
    record.current.store(base + dlnow, std::memory_order_relaxed);
    record.total.store(base + dltotal, std::memory_order_relaxed);
    return task->cancelled.load(std::memory_order_relaxed) ? 1 : 0;
}

void DownloadTask::releaseTransfer() {
    if (transfer) {
        curl_easy_cleanup(transfer);
        transfer = nullptr;
    }
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
}

DownloadState DownloadTask::runAttempt() {
    releaseTransfer();
    DownloadProgressValue& record = *progress;
    record.current.store(0, std::memory_order_relaxed);
    record.total.store(0, std::memory_order_relaxed);

    transfer = curl_easy_init();
    if (!transfer) return kDownloadStateFailed;

    const std::string partial = getPartialPath();
    file = std::fopen(partial.c_str(), "ab+");
    if (!file) {
        engine::debugLog("DownloadTask", "cannot open %s", partial.c_str());
        releaseTransfer();
        return kDownloadStateFailed;
    }
    // Only one attempt writes a file at a time, also when a dropped task's
    // worker is still finishing on it (or another process has it).
    if (::flock(::fileno(file), LOCK_EX | LOCK_NB) != 0) {
        releaseTransfer();
        return kDownloadStateFailed;
    }
    if (::fseeko(file, 0, SEEK_END) != 0 || (resumeOffset = ::ftello(file)) < 0) {
        resumeOffset = 0;
        releaseTransfer();
        return kDownloadStateFailed;
    }
    record.base.store(resumeOffset, std::memory_order_relaxed);

    WriteSink sink{file, transfer};
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(transfer, CURLOPT_URL, encodeUrl.c_str());
    curl_easy_setopt(transfer, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(transfer, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(transfer, CURLOPT_WRITEFUNCTION, &DownloadTask::write_data);
    curl_easy_setopt(transfer, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(transfer, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(transfer, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(transfer, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(transfer, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!trustedCertificates.empty()) curl_easy_setopt(transfer, CURLOPT_CAINFO, trustedCertificates.c_str());
    curl_easy_setopt(transfer, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(transfer, CURLOPT_XFERINFOFUNCTION, &DownloadTask::progress_download);
    curl_easy_setopt(transfer, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(transfer, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(transfer, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(transfer, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(transfer, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    // Error statuses end the transfer before their body is read.
    curl_easy_setopt(transfer, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(transfer, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(transfer, CURLOPT_ERRORBUFFER, error);
    if (resumeOffset > 0) curl_easy_setopt(transfer, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(resumeOffset));

    const CURLcode code = curl_easy_perform(transfer);
    long status = 0;
    curl_easy_getinfo(transfer, CURLINFO_RESPONSE_CODE, &status);

    // libcurl takes a 416 to a resume for "already complete"; here it means
    // the partial file does not fit the file on the server, as does a range
    // error (the server ignores the range). Either way the next attempt
    // starts from the first byte.
    const bool misfit = code == CURLE_RANGE_ERROR || (status == 416 && resumeOffset > 0);
    // A complete body counts also when the task was dropped meanwhile: the
    // file is whole, and only the report is left out.
    bool succeeded = code == CURLE_OK && isSuccessStatus(status);
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    if (!flushed) succeeded = false;

    // Renames and removals happen while this attempt still holds the lock.
    if (succeeded) {
        if (std::rename(partial.c_str(), getTargetPath().c_str()) != 0) succeeded = false;
    } else {
        struct stat info {};
        const bool empty = ::fstat(::fileno(file), &info) == 0 && info.st_size == 0;
        if (misfit || empty) ::unlink(partial.c_str());
        if (!cancelled.load(std::memory_order_relaxed)) {
            engine::debugLog("DownloadTask", "%s failed: status %ld, %s", downloadUrl.c_str(), status,
                             error[0] ? error : curl_easy_strerror(code));
        }
    }

    releaseTransfer();
    return succeeded ? kDownloadStateFinished : kDownloadStateFailed;
}
