// The flood fill's search of the area against a memcpy of the same picture: a picture of one
// colour, and a maze of one-pixel walls and corridors the area winds through ring by ring.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/Document.h"
#include "paint/FloodFill.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr std::ptrdiff_t kStride = 3 * kWidth;

struct TPicture {
  std::vector<std::uint8_t> Pixels = std::vector<std::uint8_t>(kStride * kHeight, 90);
  std::vector<std::uint8_t> Mask = std::vector<std::uint8_t>(kStride * kHeight, 0);
  korvane::TFillPlanes Planes() { return {Pixels.data(), Mask.data(), kWidth, kHeight, kStride}; }
};

// Concentric one-pixel rings two pixels apart, each with a one-pixel door, the doors at
// alternating ends, so that the corridor between them is a single path from the border inwards.
TPicture& Maze() {
  static TPicture maze = [] {
    TPicture p;
    const auto wall = [&p](int x, int y) {
      std::memset(p.Pixels.data() + y * kStride + 3 * x, 0, 3);
    };
    for (int d = 1; 2 * d < kHeight - 1 && 2 * d < kWidth - 1; d += 2) {
      const int x0 = d, y0 = d, x1 = kWidth - 1 - d, y1 = kHeight - 1 - d;
      for (int x = x0; x <= x1; ++x) wall(x, y0), wall(x, y1);
      for (int y = y0; y <= y1; ++y) wall(x0, y), wall(x1, y);
      const int door = (d / 2) % 2 ? x1 - 1 : x0 + 1;
      if (door > x0 && door < x1) std::memset(p.Pixels.data() + y0 * kStride + 3 * door, 90, 3);
    }
    return p;
  }();
  return maze;
}

TPicture& Plain() {
  static TPicture plain;
  return plain;
}

void BM_FillMemcpy(benchmark::State& state) {
  TPicture& p = Plain();
  std::vector<std::uint8_t> copy(p.Pixels.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), p.Pixels.data(), copy.size());
    benchmark::ClobberMemory();
  }
}

void Fill(benchmark::State& state, TPicture& p) {
  for (auto _ : state) {
    state.PauseTiming();
    std::memset(p.Mask.data(), 0, p.Mask.size());
    state.ResumeTiming();
    benchmark::DoNotOptimize(korvane::FloodFillPlane(p.Planes(), 0, 0, 0));
    benchmark::ClobberMemory();
  }
}

void BM_FloodFillOneColour(benchmark::State& state) {
  Fill(state, Plain());
}
void BM_FloodFillMaze(benchmark::State& state) {
  Fill(state, Maze());
}

}  // namespace

BENCHMARK(BM_FillMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloodFillOneColour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloodFillMaze)->Unit(benchmark::kMillisecond);
