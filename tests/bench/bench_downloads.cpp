// The download queue against local HTTPS servers:
// - throughput of the worker (one 256 MB file, and five 50 MB files at once)
//   next to the curl command-line tool fetching the same bodies from the
//   same server, one process per file, taking turns at going first: once
//   from the test server, and once from a private nginx (tests/support/
//   local_nginx.h), which is fast enough that the ratio measures the worker
//   rather than the server;
// - the test server next to that nginx, one stream each to the curl tool;
// - the peak resident size of the process while a 1 GB file downloads, and
//   how much it grows between 10 % and 90 % of the transfer;
// - the main thread's once-a-second check over 100 queued tasks (5 running,
//   95 waiting).
// The test server generates its bodies as it sends them; nginx serves the
// same bytes from files written at start. The files live in a memory-backed
// folder when there is room (/dev/shm), so that the disk is no third party;
// every downloaded file is deleted after its iteration. The default sizes are small (16 MB, 5 x 4 MB, 64 MB)
// so that CI's run stays short; TP_BENCH_FULL=1 in the environment gives the
// full sizes above. Without nginx its benchmarks are skipped with a message.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/build_settings.h"
#include "engine/core/director.h"
#include "engine/platform/file_utils.h"
#include "engine/scene/scene.h"
#include "net/download_manager.h"
#include "net/download_task.h"
#include "tests/support/local_nginx.h"
#include "tests/support/test_certificates.h"
#include "tests/support/test_https_server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr uint64_t kMB = 1024 * 1024;

bool fullSizes() {
    const char* full = std::getenv("TP_BENCH_FULL");
    return full && std::strcmp(full, "1") == 0;
}

// The test server's default body, as a file for nginx to serve.
bool writeGeneratedFile(const std::string& path, uint64_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (uint64_t offset = 0; offset < size && out;) {
        const std::string_view block =
            test_support::TestHttpsServer::generatedBlock(offset, static_cast<size_t>(std::min<uint64_t>(size - offset, kMB)));
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
        offset += block.size();
    }
    out.close();
    return static_cast<bool>(out);
}

// A memory-backed folder when there is one with room for every file at
// once: then a disk's write-back under other load does not decide the rates.
fs::path filesFolderBase() {
    constexpr uint64_t kRoom = 3 * 1024 * kMB;
    const fs::path memory = "/dev/shm";
    std::error_code ec;
    const fs::space_info space = fs::space(memory, ec);
    if (!ec && space.available >= kRoom && ::access(memory.c_str(), W_OK) == 0) return memory;
    return fs::temp_directory_path();
}

// A run that crashed leaves its folder, in memory as likely as not: the
// next run removes those whose process is gone (their names hold its pid).
const std::string kFolderPrefix = "bench-downloads-";
void removeFoldersOfEndedRuns(const fs::path& base) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(base, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kFolderPrefix, 0) != 0) continue;
        const long pid = std::strtol(name.c_str() + kFolderPrefix.size(), nullptr, 10);
        if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code ignored;
        fs::remove_all(entry.path(), ignored);
    }
}

// The servers, the bodies they serve and a folder for the files, made once.
struct Setup {
    test_support::TestHttpsServer server;
    std::string folder;
    std::string caPath;
    uint64_t oneFileSize = 0, fiveFileSize = 0, bigFileSize = 0;
    bool ok = false;
    // Started by the first benchmark that needs it.
    std::unique_ptr<test_support::LocalNginx> nginx;
    std::string nginxError;

    Setup() {
        const bool full = fullSizes();
        oneFileSize = (full ? 256 : 16) * kMB;
        fiveFileSize = (full ? 50 : 4) * kMB;
        bigFileSize = (full ? 1024 : 64) * kMB;
        const fs::path base = filesFolderBase();
        removeFoldersOfEndedRuns(base);
        std::string pattern = (base / (kFolderPrefix + std::to_string(::getpid()) + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) return;
        folder = pattern + "/";
        caPath = test_support::TestCertificates::shared().caPath();
        if (!server.start()) return;
        server.serveGenerated("/one.bin", oneFileSize);
        for (int i = 0; i < 5; ++i) server.serveGenerated("/five" + std::to_string(i) + ".bin", fiveFileSize);
        server.serveGenerated("/big.bin", bigFileSize);
        // The check benchmark's transfers never get an answer.
        server.setFaults("/held/", test_support::ServerFaults{.stallBeforeMs = 10 * 60 * 1000});

        engine::FileUtils::getInstance()->setWritablePath(folder + "writable/");
        BuildSettings settings = builtInSettings();
        settings.certificateBundle = caPath;
        overrideBuildSettings(settings);
        ok = true;
    }
    // The same bodies as the test server's, from nginx; null with nginxError
    // set when it cannot run.
    test_support::LocalNginx* startNginx() {
        if (nginx || !nginxError.empty()) return nginx.get();
        if (test_support::LocalNginx::program().empty()) {
            nginxError = "nginx is not installed (tools/deps.sh installs it)";
            return nullptr;
        }
        const std::string root = folder + "nginx-root";
        std::error_code ec;
        fs::create_directories(root, ec);
        bool written = !ec && writeGeneratedFile(root + "/one.bin", oneFileSize);
        for (int i = 0; written && i < 5; ++i) {
            written = writeGeneratedFile(root + "/five" + std::to_string(i) + ".bin", fiveFileSize);
        }
        if (!written) {
            nginxError = "cannot write nginx's files in " + root;
            return nullptr;
        }
        auto instance = std::make_unique<test_support::LocalNginx>(root);
        if (!instance->start()) {
            nginxError = "nginx: " + instance->error();
            return nullptr;
        }
        nginx = std::move(instance);
        return nginx.get();
    }

    ~Setup() {
        nginx.reset();
        server.stop();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

Setup& setup() {
    static Setup instance;
    return instance;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The worker alone, as the queue starts it; false when any transfer failed.
bool downloadWithWorkers(const std::vector<std::string>& urls, const std::string& folder) {
    std::vector<engine::RefPtr<DownloadTask>> tasks;
    for (const std::string& url : urls) {
        engine::RefPtr<DownloadTask> task(new DownloadTask(url, folder));
        task->release();
        task->startTask();
        tasks.push_back(task);
    }
    bool ok = true;
    for (auto& task : tasks) {
        while (task->getState() == kDownloadStateDownloading) std::this_thread::sleep_for(std::chrono::microseconds(200));
        ok = ok && task->getState() == kDownloadStateFinished;
        std::error_code ignored;
        fs::remove(task->getTargetPath(), ignored);
    }
    return ok;
}

std::string curlTool() {
    for (const char* path : {"/usr/bin/curl", "/usr/local/bin/curl", "/bin/curl"}) {
        if (::access(path, X_OK) == 0) return path;
    }
    return {};
}

// One curl process per URL, all at once; false when any of them failed.
bool downloadWithCurlTool(const std::string& curl, const std::vector<std::string>& urls, const std::string& folder,
                          const std::string& caPath) {
    std::vector<pid_t> children;
    std::vector<std::string> outputs;
    bool ok = true;
    for (size_t i = 0; i < urls.size(); ++i) {
        outputs.push_back(folder + "curl-" + std::to_string(i) + ".bin");
        std::vector<std::string> args = {curl, "-sS", "--fail", "--cacert", caPath, "-o", outputs.back(), urls[i]};
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawn(&pid, curl.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            ok = false;
            continue;
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
    }
    for (const std::string& path : outputs) {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
    return ok;
}

// Times one transfer of `urls` by the worker (ours) and by the curl tool
// (theirs), taking turns at going first so that neither always meets a
// cooler cache; false with `failure` set when a transfer failed.
struct Pair {
    double ours = 0, theirs = 0;
};
template <typename Ours, typename Theirs>
bool timePair(int64_t turn, Ours&& ours, Theirs&& theirs, Pair& pair, const char*& failure) {
    auto timed = [](auto&& run, double& into) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = run();
        into = seconds(std::chrono::steady_clock::now() - start);
        return ok;
    };
    bool oursOk = true, theirsOk = true;
    if (turn % 2 == 0) {
        oursOk = timed(ours, pair.ours);
        theirsOk = oursOk && timed(theirs, pair.theirs);
    } else {
        theirsOk = timed(theirs, pair.theirs);
        oursOk = theirsOk && timed(ours, pair.ours);
    }
    failure = !theirsOk ? "the peer's transfer failed" : !oursOk ? "our transfer failed" : nullptr;
    return failure == nullptr;
}

// The worker and the curl tool on the same bodies from `origin`. The
// benchmark's time is the worker's; the counters give both rates side by
// side and their ratio.
void throughput(benchmark::State& state, const std::string& origin, const std::vector<std::string>& paths,
                uint64_t bytesEach) {
    Setup& s = setup();
    const std::string curl = curlTool();
    std::vector<std::string> urls;
    for (const std::string& path : paths) urls.push_back(origin + path);
    const double bytes = static_cast<double>(bytesEach * paths.size());
    double oursTime = 0, curlTime = 0;
    int64_t turn = 0;
    for (auto _ : state) {
        Pair pair;
        const char* failure = nullptr;
        if (!timePair(
                turn++, [&] { return downloadWithWorkers(urls, s.folder); },
                [&] { return downloadWithCurlTool(curl, urls, s.folder, s.caPath); }, pair, failure)) {
            state.SkipWithError(failure);
            return;
        }
        state.SetIterationTime(pair.ours);
        oursTime += pair.ours;
        curlTime += pair.theirs;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(bytes * iterations));
    state.counters["worker_MBps"] = bytes * iterations / oursTime / kMB;
    state.counters["curl_tool_MBps"] = bytes * iterations / curlTime / kMB;
    state.counters["ratio"] = curlTime / oursTime;  // >= 0.95 against nginx is the target
    state.counters["MB_each"] = static_cast<double>(bytesEach / kMB);
}

// The servers' common skips; false when the benchmark cannot run.
bool ready(benchmark::State& state, bool withNginx) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no local server");
        return false;
    }
    if (curlTool().empty()) {
        state.SkipWithError("the curl command-line tool is missing (tools/deps.sh)");
        return false;
    }
    if (withNginx && !s.startNginx()) {
        state.SkipWithError(s.nginxError.c_str());
        return false;
    }
    return true;
}

std::vector<std::string> fivePaths() {
    std::vector<std::string> paths;
    for (int i = 0; i < 5; ++i) paths.push_back("/five" + std::to_string(i) + ".bin");
    return paths;
}

void BM_ThroughputOneFile(benchmark::State& state) {
    if (ready(state, false)) throughput(state, setup().server.origin(), {"/one.bin"}, setup().oneFileSize);
}

void BM_ThroughputFiveFilesAtOnce(benchmark::State& state) {
    if (ready(state, false)) throughput(state, setup().server.origin(), fivePaths(), setup().fiveFileSize);
}

void BM_ThroughputOneFileFromNginx(benchmark::State& state) {
    if (ready(state, true)) throughput(state, setup().nginx->origin(), {"/one.bin"}, setup().oneFileSize);
}

void BM_ThroughputFiveFilesAtOnceFromNginx(benchmark::State& state) {
    if (ready(state, true)) throughput(state, setup().nginx->origin(), fivePaths(), setup().fiveFileSize);
}

// The test server next to nginx: the curl tool fetches the one-file body
// from each, taking turns at going first. The benchmark's time is the test
// server's; ratio is its rate over nginx's.
void BM_TestServerOneStreamNextToNginx(benchmark::State& state) {
    if (!ready(state, true)) return;
    Setup& s = setup();
    const std::string curl = curlTool();
    const std::vector<std::string> ours = {s.server.url("/one.bin")}, theirs = {s.nginx->url("/one.bin")};
    double oursTime = 0, nginxTime = 0;
    int64_t turn = 0;
    for (auto _ : state) {
        Pair pair;
        const char* failure = nullptr;
        if (!timePair(
                turn++, [&] { return downloadWithCurlTool(curl, ours, s.folder, s.caPath); },
                [&] { return downloadWithCurlTool(curl, theirs, s.folder, s.caPath); }, pair, failure)) {
            state.SkipWithError(failure);
            return;
        }
        state.SetIterationTime(pair.ours);
        oursTime += pair.ours;
        nginxTime += pair.theirs;
    }
    const double bytes = static_cast<double>(s.oneFileSize) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["test_server_MBps"] = bytes / oursTime / kMB;
    state.counters["nginx_MBps"] = bytes / nginxTime / kMB;
    state.counters["ratio"] = nginxTime / oursTime;  // >= 0.8 is the target
    state.counters["MB_each"] = static_cast<double>(s.oneFileSize / kMB);
}

// The resident and peak resident sizes of this process, in bytes.
struct Memory {
    uint64_t rss = 0, peak = 0;
};
Memory memoryNow() {
    Memory memory;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        unsigned long long kb = 0;
        if (std::sscanf(line.c_str(), "VmRSS: %llu kB", &kb) == 1) memory.rss = kb * 1024;
        if (std::sscanf(line.c_str(), "VmHWM: %llu kB", &kb) == 1) memory.peak = kb * 1024;
    }
    return memory;
}

// Runs first, so that the process's peak resident size is this download's.
void BM_MemoryWhileDownloadingABigFile(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no local server");
        return;
    }
    const double size = static_cast<double>(s.bigFileSize);
    uint64_t peakSample = 0, atTenth = 0, atNinetieth = 0, hwm = 0;
    for (auto _ : state) {
        engine::RefPtr<DownloadTask> task(new DownloadTask(s.server.url("/big.bin"), s.folder));
        task->release();
        task->startTask();
        while (task->getState() == kDownloadStateDownloading) {
            const Memory now = memoryNow();
            peakSample = std::max(peakSample, now.rss);
            const DownloadProgressValue* progress = task->getProgress();
            const double done = progress ? static_cast<double>(progress->current.load()) / size : 0;
            if (!atTenth && done >= 0.1) atTenth = now.rss;
            if (!atNinetieth && done >= 0.9) atNinetieth = now.rss;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const bool ok = task->getState() == kDownloadStateFinished;
        std::error_code ignored;
        fs::remove(task->getTargetPath(), ignored);
        if (!ok) {
            state.SkipWithError("the transfer failed");
            return;
        }
        hwm = memoryNow().peak;
    }
    state.SetBytesProcessed(static_cast<int64_t>(size) * state.iterations());
    state.counters["file_MB"] = size / kMB;
    state.counters["peak_rss_MB"] = static_cast<double>(peakSample) / kMB;       // < 40 is the target
    state.counters["process_peak_MB"] = static_cast<double>(hwm) / kMB;         // VmHWM
    state.counters["growth_10_to_90_MB"] =                                       // ~0: does not grow
        (static_cast<double>(atNinetieth) - static_cast<double>(atTenth)) / kMB;
}

class NullListener : public DownloadManagerDelegate {
public:
    void downloadFileWithProgress(DownloadInfo info) override { bytes += info["CURRENT"].asString().size(); }
    size_t bytes = 0;
};

// Runs last: its held transfers are cancelled at its end.
void BM_CheckTasksWithHundredQueued(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no local server");
        return;
    }
    engine::Director* director = engine::Director::getInstance();
    engine::Scene* scene = engine::Scene::create();
    director->runWithScene(scene);
    director->step(1.0f / 60);
    DownloadManager* queue = DownloadManager::getInstance();
    scene->addChild(queue);
    NullListener listener;
    queue->delegate = &listener;
    const std::string folder = s.folder + "held/";
    fs::create_directories(folder);
    for (int i = 0; i < 100; ++i) queue->downloadFile(s.server.url("/held/" + std::to_string(i) + ".mp4"), folder);

    for (auto _ : state) queue->checkTasks(1.0f);

    int running = 0;
    for (auto& task : queue->getTasks()) running += task->getState() == kDownloadStateDownloading;
    state.counters["queued"] = static_cast<double>(queue->getTasks().size());
    state.counters["running"] = running;
    DownloadManager::resetForTests();
    engine::Director::destroyInstance();
}

}  // namespace

BENCHMARK(BM_MemoryWhileDownloadingABigFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ThroughputOneFile)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ThroughputFiveFilesAtOnce)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ThroughputOneFileFromNginx)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ThroughputFiveFilesAtOnceFromNginx)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_TestServerOneStreamNextToNginx)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_CheckTasksWithHundredQueued)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
