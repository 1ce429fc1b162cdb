#pragma once
// A small pool of worker threads that draws the bands of a frame: run()
// hands out items 0..count-1 to the workers and the calling thread, and
// returns when every one is done. Workers start on first use and stop
// when the pool goes.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class BandPool {
public:
    // `threads` counts the calling thread; 1 or less runs everything on it.
    explicit BandPool(int threads);
    ~BandPool();
    BandPool(const BandPool&) = delete;
    BandPool& operator=(const BandPool&) = delete;

    int getThreadCount() const { return static_cast<int>(workers_.size()) + 1; }
    // Calls work(i) once for each i in [0, count), in any order, on any of
    // the pool's threads. Not re-entrant.
    void run(int count, const std::function<void(int)>& work);

private:
    void workerLoop();
    void drain();

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(int)>* work_ = nullptr;
    int count_ = 0, next_ = 0, finished_ = 0;
    unsigned generation_ = 0;
    bool stopping_ = false;
};

}  // namespace engine
