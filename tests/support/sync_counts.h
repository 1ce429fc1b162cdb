#pragma once
// How many fsync and rename calls the process has made, for tests and
// benchmarks that show what a write costs the disk. Linking this in routes
// every fsync and rename of the program (and its static libraries) through
// counters on their way to the C library.
namespace test_sync {

struct Counts {
    long fsyncs = 0;
    long renames = 0;
};

Counts counts();

// The calls made while it lives.
class Counter {
public:
    Counter() : start_(counts()) {}
    Counts made() const {
        const Counts now = counts();
        return {now.fsyncs - start_.fsyncs, now.renames - start_.renames};
    }

private:
    Counts start_;
};

}  // namespace test_sync
