// How many threads the banded operations use while one benchmark runs, and the thread's clock.
#pragma once

#include <time.h>

#include <cstdint>

#include "base/Parallel.h"

namespace korvane::bench {

// n threads (0: every core) for the benchmark's lifetime; every core again for the others.
struct Threads {
  explicit Threads(std::int64_t n) { SetThreadCount(static_cast<int>(n)); }
  ~Threads() { SetThreadCount(0); }
  Threads(const Threads&) = delete;
  Threads& operator=(const Threads&) = delete;
};

struct OneThread : Threads {
  OneThread() : Threads(1) {}
};

// The calling thread's CPU time: what a loaded machine does not stretch.
inline double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

}  // namespace korvane::bench
