#pragma once
// Counts every allocation made through operator new in the benchmark binary,
// so that a benchmark can report what its steady state allocates. Replaces the
// global operator new: include it in exactly one source file of a binary.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace bench {

inline std::atomic<long long> g_allocations{0};

inline long long allocations() { return g_allocations.load(std::memory_order_relaxed); }

// Sets the "allocs_per_frame" counter: `made` allocations over the run's iterations.
inline void reportAllocationsPerFrame(benchmark::State& state, long long made) {
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(made) / static_cast<double>(state.iterations()));
}

}  // namespace bench

void* operator new(std::size_t size) {
    bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
