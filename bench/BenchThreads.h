// How many threads the banded operations use while one benchmark runs.
#pragma once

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

}  // namespace korvane::bench
