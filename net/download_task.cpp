#include "net/download_task.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "app/build_settings.h"
#include "engine/base/log.h"
#include "engine/network/http_client.h"
#include "engine/platform/atomic_file.h"
#include "net/download_manager.h"
#include "services/tp_string.h"

namespace {

// Large reads keep the number of callbacks and small writes down on fast links.
constexpr long kReceiveBufferBytes = 256 * 1024;
// How often a waiting attempt looks at its file's lock again.
constexpr auto kLockPoll = std::chrono::milliseconds(10);
// A validator longer than this, or holding a line break, is not kept.
constexpr size_t kMaxValidatorLength = 512;

// 0: the build setting.
std::atomic<int> g_stallSeconds{0};

void initialiseCurlOnce() {
    // The engine's HTTP client may have done this already; libcurl counts.
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)result;
}

bool isSuccessStatus(long status) { return status >= 200 && status < 300; }

// The disk (or the quota, or the largest file allowed) is full: keeping the
// partial file would only hold the space that everything else needs.
bool isOutOfRoom(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

bool startsWithNoCase(const std::string& text, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i) {
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

// A header of the last answer so far; empty when it has none.
std::string lastAnswerHeader(CURL* transfer, const char* name) {
    struct curl_header* header = nullptr;
    if (curl_easy_header(transfer, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK || !header || !header->value) {
        return {};
    }
    return header->value;
}

bool parseNumber(const std::string& text, size_t& at, std::int64_t& value) {
    const char* first = text.data() + at;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    if (error != std::errc() || end == first || value < 0) return false;
    at = static_cast<size_t>(end - text.data());
    return true;
}

// "bytes FIRST-LAST/TOTAL" (TOTAL may be "*": unknown, given as -1).
bool parseContentRange(const std::string& text, std::int64_t& first, std::int64_t& last, std::int64_t& total) {
    if (!startsWithNoCase(text, "bytes ")) return false;
    size_t at = 6;
    if (!parseNumber(text, at, first) || at >= text.size() || text[at++] != '-') return false;
    if (!parseNumber(text, at, last) || at >= text.size() || text[at++] != '/' || last < first) return false;
    if (text.compare(at, std::string::npos, "*") == 0) {
        total = -1;
        return true;
    }
    return parseNumber(text, at, total) && at == text.size() && last < total;
}

bool isUsableValidator(const std::string& value) {
    return !value.empty() && value.size() <= kMaxValidatorLength && value.find_first_of("\r\n") == std::string::npos;
}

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

void DownloadTask::setStallTimeout(int seconds) { g_stallSeconds = seconds < 1 ? 0 : seconds; }
int DownloadTask::getStallTimeout() {
    const int shortened = g_stallSeconds;
    if (shortened > 0) return shortened;
    const long long configured = buildSettings().downloadMinSpeedSeconds;
    return configured < 1 ? 1 : static_cast<int>(configured);
}

void DownloadTask::removePartialFiles(const std::string& targetPath) {
    ::unlink((targetPath + kPartialSuffix).c_str());
    ::unlink((targetPath + kValidatorSuffix).c_str());
}

bool DownloadTask::startTask() {
    if (getState() == kDownloadStateDownloading) return false;
    initialiseCurlOnce();
    // Made here rather than on the worker, so that the main thread never
    // sees the record appear while it reads it.
    if (!progress) progress = std::make_unique<DownloadProgressValue>();
    trustedCertificates = buildSettings().certificateBundle;
    if (trustedCertificates.empty()) trustedCertificates = engine::network::getTrustedCertificates();
    stallSeconds = getStallTimeout();
    minSpeedBytes = static_cast<long>(std::max(1LL, buildSettings().downloadMinSpeedBytes));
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

size_t DownloadTask::write_data(char* data, size_t size, size_t count, void* taskPointer) {
    auto* task = static_cast<DownloadTask*>(taskPointer);
    if (!task || !task->file) return 0;
    // An error page (or an unfollowed redirect) is no part of the file, nor
    // is an answer that does not fit it: refusing its first byte ends the
    // transfer.
    if (!task->answerTaken && !task->takeAnswer()) return 0;
    errno = 0;
    const size_t written = std::fwrite(data, size, count, task->file);
    if (written < count) task->writeError = errno != 0 ? errno : EIO;
    return written * size;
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

bool DownloadTask::openLockedPartial(const std::string& partial) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(stallSeconds);
    for (;;) {
        file = std::fopen(partial.c_str(), "ab+");
        if (!file) {
            engine::debugLog("DownloadTask", "cannot open %s", partial.c_str());
            return false;
        }
        // Only one attempt writes a file at a time. A task dropped from the
        // queue stops at its next progress call, so a new attempt on the
        // same URL waits for it rather than failing.
        const int fd = ::fileno(file);
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) return false;
            if (cancelled.load(std::memory_order_relaxed) || std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(kLockPoll);
        }
        // The holder may have removed the file (a misfit, no room) before
        // letting go: then the name is another file, or none.
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::stat(partial.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            return true;
        }
        std::fclose(file);
        file = nullptr;
    }
}

std::string DownloadTask::readValidator() const {
    std::ifstream in(getValidatorPath(), std::ios::binary);
    std::string value((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return isUsableValidator(value) ? value : std::string();
}

void DownloadTask::storeValidator() {
    // A weak tag does not promise the same bytes: the date then serves.
    std::string value = lastAnswerHeader(transfer, "ETag");
    if (value.rfind("W/", 0) == 0 || !isUsableValidator(value)) value = lastAnswerHeader(transfer, "Last-Modified");
    const std::string path = getValidatorPath();
    if (!isUsableValidator(value) || !engine::writeFileAtomically(path, value.data(), value.size())) {
        // Without one the file resumes unconditionally, as before validators.
        ::unlink(path.c_str());
    }
}

bool DownloadTask::takeAnswer() {
    answerTaken = true;
    long status = 0;
    curl_easy_getinfo(transfer, CURLINFO_RESPONSE_CODE, &status);
    if (!isSuccessStatus(status)) return false;
    if (status == 206) {
        // Only the rest of the file, from where it ends, continues it.
        std::int64_t first = 0, last = 0, total = 0;
        const bool fits = parseContentRange(lastAnswerHeader(transfer, "Content-Range"), first, last, total) &&
                          first == resumeOffset && (total < 0 || last == total - 1);
        if (!fits) answerMisfits = true;
        return fits;
    }
    // A whole body: the server ignored the range, or the file changed since
    // the partial file began. Start it again from the first byte.
    if (resumeOffset > 0) {
        if (::ftruncate(::fileno(file), 0) != 0) {
            writeError = errno;
            return false;
        }
        resumeOffset = 0;
        progress->base.store(0, std::memory_order_relaxed);
    }
    // Kept before the first byte is written, so the bytes on disk are
    // never older than the validator beside them.
    storeValidator();
    return true;
}

DownloadState DownloadTask::runAttempt() {
    releaseTransfer();
    DownloadProgressValue& record = *progress;
    record.current.store(0, std::memory_order_relaxed);
    record.total.store(0, std::memory_order_relaxed);
    answerTaken = false;
    answerMisfits = false;
    writeError = 0;

    transfer = curl_easy_init();
    if (!transfer) return kDownloadStateFailed;

    const std::string partial = getPartialPath();
    if (!openLockedPartial(partial)) {
        releaseTransfer();
        return kDownloadStateFailed;
    }
    if (::fseeko(file, 0, SEEK_END) != 0 || (resumeOffset = ::ftello(file)) < 0) {
        resumeOffset = 0;
        releaseTransfer();
        return kDownloadStateFailed;
    }
    record.base.store(resumeOffset, std::memory_order_relaxed);
    const bool resuming = resumeOffset > 0;

    // The range is asked for and its answer judged here (takeAnswer):
    // libcurl's own resume takes a whole answer for an error, or for
    // "already complete" when its length equals the offset.
    const std::string range = std::to_string(resumeOffset) + "-";
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
    if (resuming) {
        const std::string validator = readValidator();
        if (!validator.empty()) headers.reset(curl_slist_append(nullptr, ("If-Range: " + validator).c_str()));
    }

    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(transfer, CURLOPT_URL, encodeUrl.c_str());
    curl_easy_setopt(transfer, CURLOPT_PROTOCOLS_STR, "http,https");
    // A download asked for over TLS never goes on in plain text.
    curl_easy_setopt(transfer, CURLOPT_REDIR_PROTOCOLS_STR, startsWithNoCase(encodeUrl, "https://") ? "https" : "http,https");
    curl_easy_setopt(transfer, CURLOPT_WRITEFUNCTION, &DownloadTask::write_data);
    curl_easy_setopt(transfer, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(transfer, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(transfer, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(transfer, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(transfer, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!trustedCertificates.empty()) curl_easy_setopt(transfer, CURLOPT_CAINFO, trustedCertificates.c_str());
    curl_easy_setopt(transfer, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(transfer, CURLOPT_XFERINFOFUNCTION, &DownloadTask::progress_download);
    curl_easy_setopt(transfer, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(transfer, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(transfer, CURLOPT_NOSIGNAL, 1L);
    // A server that trickles must not hold a transfer slot for as long as it likes.
    curl_easy_setopt(transfer, CURLOPT_LOW_SPEED_LIMIT, minSpeedBytes);
    curl_easy_setopt(transfer, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    // Error statuses end the transfer before their body is read.
    curl_easy_setopt(transfer, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(transfer, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(transfer, CURLOPT_ERRORBUFFER, error);
    if (resuming) curl_easy_setopt(transfer, CURLOPT_RANGE, range.c_str());
    if (headers) curl_easy_setopt(transfer, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode code = curl_easy_perform(transfer);
    long status = 0;
    curl_easy_getinfo(transfer, CURLINFO_RESPONSE_CODE, &status);

    bool succeeded = code == CURLE_OK && isSuccessStatus(status);
    // An empty body is judged too: a whole one empties the partial file.
    if (succeeded && !answerTaken && !takeAnswer()) succeeded = false;
    // A complete body counts also when the task was dropped meanwhile: the
    // file is whole, and only the report is left out.
    errno = 0;
    if (std::fflush(file) != 0 || std::ferror(file)) {
        succeeded = false;
        if (writeError == 0) writeError = errno != 0 ? errno : EIO;
    }
    if (writeError != 0) succeeded = false;
    // The partial file does not fit the file on the server (416 to the
    // range, or a range from elsewhere): the next attempt starts afresh.
    const bool misfit = answerMisfits || (status == 416 && resuming);
    const bool outOfRoom = isOutOfRoom(writeError);

    // Renames and removals happen while this attempt still holds the lock.
    if (succeeded) {
        if (std::rename(partial.c_str(), getTargetPath().c_str()) != 0) {
            succeeded = false;
        } else {
            ::unlink(getValidatorPath().c_str());
        }
    } else {
        struct stat info {};
        const bool empty = ::fstat(::fileno(file), &info) == 0 && info.st_size == 0;
        if (misfit || outOfRoom || empty) removePartialFiles(getTargetPath());
        if (outOfRoom) {
            engine::debugLog("DownloadTask", "no room for %s: %s; its partial file is removed", downloadUrl.c_str(),
                             std::strerror(writeError));
        } else if (!cancelled.load(std::memory_order_relaxed)) {
            engine::debugLog("DownloadTask", "%s failed: status %ld, %s", downloadUrl.c_str(), status,
                             error[0] ? error : curl_easy_strerror(code));
        }
    }

    releaseTransfer();
    return succeeded ? kDownloadStateFinished : kDownloadStateFailed;
}
