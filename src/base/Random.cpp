#include "base/Random.h"

namespace korvane {

namespace {
// xorshift64*: fast, full period, good enough for brush effects.
std::uint64_t g_state = 0x9E3779B97F4A7C15ull;
thread_local TRandomStream* t_stream = nullptr;

// splitmix64's finaliser: small, nearby seeds give states far apart, and never zero.
std::uint64_t Mix(std::uint64_t z) {
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return (z ^ (z >> 31)) | 1;
}

std::int32_t Step(std::uint64_t& state) {
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return static_cast<std::int32_t>((state * 0x2545F4914F6CDD1Dull) >> 33);
}
}  // namespace

void RandomSeed(std::uint64_t seed) { g_state = Mix(seed); }

std::int32_t RandomInt() { return t_stream ? t_stream->Next() : Step(g_state); }

TRandomStream::TRandomStream(std::uint64_t seed, std::uint64_t index)
    : state_(Mix(Mix(seed) ^ index)) {}

std::int32_t TRandomStream::Next() { return Step(state_); }

TRandomStreamScope::TRandomStreamScope(TRandomStream& stream) : previous_(t_stream) {
  t_stream = &stream;
}

TRandomStreamScope::~TRandomStreamScope() { t_stream = previous_; }

}  // namespace korvane
