/*
 * Shares out item numbers under one mutex. run() publishes a job and raises the generation,
 * workers wake on that change, and they and the calling thread loop in drain() until no item is
 * left. The mutex is held on entry to and exit from drain(); only the work itself runs unlocked.
 */
#include "engine/render/band_pool.h"

namespace engine {

BandPool::BandPool(int threads) {
    // With threads = 4 this starts three workers; the thread calling run() is the fourth.
    for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { workerLoop(); });
}

BandPool::~BandPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

// Takes items until none are left; called with the lock held.
void BandPool::drain() {
    std::unique_lock<std::mutex> lock(mutex_, std::adopt_lock);
    while (next_ < count_) {
        int item = next_++;
        const auto* work = work_;
        lock.unlock();
        (*work)(item);
        lock.lock();
        if (++finished_ == count_) done_.notify_all();
    }
    // Gives up ownership without unlocking, so the caller still holds the mutex and adopts it
    // again.
    lock.release();
}

void BandPool::workerLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    unsigned seen = generation_;
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        lock.release();
        drain();
        lock = std::unique_lock<std::mutex>(mutex_, std::adopt_lock);
    }
}

void BandPool::run(int count, const std::function<void(int)>& work) {
    if (count <= 0) return;
    if (workers_.empty()) {
        for (int i = 0; i < count; ++i) work(i);
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    work_ = &work;
    count_ = count;
    next_ = finished_ = 0;
    ++generation_;
    wake_.notify_all();
    lock.release();
    drain();
    lock = std::unique_lock<std::mutex>(mutex_, std::adopt_lock);
    done_.wait(lock, [&] { return finished_ == count_; });
    work_ = nullptr;
    // A worker that wakes only now finds next_ < count_ false and takes nothing.
    count_ = 0;
}

}  // namespace engine
