// The program's one pseudo-random generator. Seeded from the clock at first activation; tests
// seed it to make results reproducible. Not thread-safe: it belongs to the UI thread. Whole-image
// work on several threads draws from a stream per band instead (TRandomStreamScope), so that its
// picture does not depend on the number of threads.
#pragma once

#include <cstdint>

namespace korvane {

void RandomSeed(std::uint64_t seed);
// A fresh non-negative integer, uniform over 0 .. 2^31 - 1.
std::int32_t RandomInt();
// RandomInt() mod n for n > 0, else 0.
inline std::int32_t RandomMod(std::int32_t n) { return n > 0 ? RandomInt() % n : 0; }

// A generator of its own for one band of whole-image work: the same seed and index give the same
// numbers on whichever thread runs it.
class TRandomStream {
 public:
  TRandomStream(std::uint64_t seed, std::uint64_t index);
  std::int32_t Next();  // uniform over 0 .. 2^31 - 1

 private:
  std::uint64_t state_;
};

// While it lives, RandomInt on this thread draws from `stream`.
class TRandomStreamScope {
 public:
  explicit TRandomStreamScope(TRandomStream& stream);
  ~TRandomStreamScope();
  TRandomStreamScope(const TRandomStreamScope&) = delete;
  TRandomStreamScope& operator=(const TRandomStreamScope&) = delete;

 private:
  TRandomStream* previous_;
};

}  // namespace korvane
