#pragma once
// Failures that pass, for the tests of the settings store and its callers:
// no free descriptor, and no memory for a read. Each lasts as long as its
// object; only one of a kind at a time.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <pugixml.hpp>
#include <set>
#include <utility>
#include <vector>

namespace test_faults {

// Every descriptor is taken: opening a file fails with EMFILE. The limit is
// lowered first, so that filling it takes a few hundred descriptors.
// Start capturing stderr before, and read it after: capturing needs a file.
class NoFreeDescriptors {
public:
    NoFreeDescriptors() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 256);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                full_ = errno == EMFILE;
                break;
            }
            held_.push_back(fd);
        }
    }
    ~NoFreeDescriptors() {
        for (int fd : held_) ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }
    NoFreeDescriptors(const NoFreeDescriptors&) = delete;
    NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;

    bool full() const { return full_; }

private:
    rlimit saved_{};
    std::vector<int> held_;
    bool full_ = false;
};

// Fails chosen allocations of the XML library's allocator, from which the
// property-list reader takes the buffer of each file it reads: reading one
// of our own files takes exactly that one allocation, so allocation n is the
// n-th read from now. Others (a parse of another writer's file) count too.
class FailingReads {
public:
    // The numbers of the allocations that fail; 1 is the next one.
    explicit FailingReads(std::set<int> failing)
        : savedAllocate_(pugi::get_memory_allocation_function()),
          savedDeallocate_(pugi::get_memory_deallocation_function()) {
        state() = {std::move(failing), 0, savedAllocate_};
        pugi::set_memory_management_functions(&allocate, savedDeallocate_);
    }
    // The next `count` reads fail.
    static std::set<int> next(int count) {
        std::set<int> numbers;
        for (int n = 1; n <= count; ++n) numbers.insert(n);
        return numbers;
    }
    ~FailingReads() { pugi::set_memory_management_functions(savedAllocate_, savedDeallocate_); }
    FailingReads(const FailingReads&) = delete;
    FailingReads& operator=(const FailingReads&) = delete;

    // Allocations asked for so far, failed ones included.
    int count() const { return state().count; }

private:
    struct State {
        std::set<int> failing;
        int count = 0;
        pugi::allocation_function allocate = nullptr;
    };
    static State& state() {
        static State s;
        return s;
    }
    static void* allocate(std::size_t size) {
        State& s = state();
        return s.failing.count(++s.count) ? nullptr : s.allocate(size);
    }

    pugi::allocation_function savedAllocate_;
    pugi::deallocation_function savedDeallocate_;
};

}  // namespace test_faults
