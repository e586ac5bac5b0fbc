// Cut into the buffer of a soft marking on 4000 x 3000 (its copy, the clear, the undo step and
// the commit), of the whole picture and of a quarter box, on every core, against one memcpy of
// the picture in the same run. With one undo level the undo copy is a whole-picture copy; with
// the history only the box's tiles are kept.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "BenchDocument.h"
#include "BenchThreads.h"
#include "engine/Document.h"
#include "selection/Imagemover.h"

namespace {

using namespace korvane;

TDocument& Marked() {
  static TDocument* doc = [] {
    auto* d = new TDocument;
    const int w = bench::kWidth, h = bench::kHeight;
    if (!d->LoadOrCreate(w, h, 0)) std::abort();
    std::mt19937 rng(5);
    for (int r = 0; r < h; ++r) {
      std::uint8_t* p = d->WorkBitmap().Row(r);
      std::uint8_t* m = d->MaskPixels() + static_cast<std::ptrdiff_t>(r) * d->RowStride();
      for (int i = 0; i < 3 * w; ++i) p[i] = static_cast<std::uint8_t>(rng() >> 24);
      // A soft marking: every strength, none of them 0.
      for (int c = 0; c < w; ++c) m[3 * c] = static_cast<std::uint8_t>(1 + (r + c) % 255);
    }
    d->CommitWork();
    return d;
  }();
  return *doc;
}

void MemcpyPicture(benchmark::State& state) {
  TDocument& doc = Marked();
  std::vector<std::uint8_t> target(doc.CleanBitmap().ByteSize());
  for (auto _ : state) {
    std::memcpy(target.data(), doc.CleanPixels(), target.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(MemcpyPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

// range(0): 1 the whole picture, 2 a quarter box (half of each side); range(1): undo levels.
void CutToBuffer(benchmark::State& state) {
  const bench::Threads threads(0);
  TDocument& doc = Marked();
  doc.SetUndoLimits(static_cast<int>(state.range(1)), std::int64_t{256} << 20);
  const int div = static_cast<int>(state.range(0));
  const int w = doc.ImageWidth() / div, h = doc.ImageHeight() / div;
  const TMarkedArea area{{0, h, 0, w}, false};
  TColorRecord back;
  SetColorRecord(back, 0x00336699);
  TMoverState mover;
  for (auto _ : state) {
    if (!ClearMarked(doc, area, back, &mover)) std::abort();
    // The step ends as the next command would end it.
    doc.EndStep();
  }
  doc.SetUndoLimits(1, 0);
}
BENCHMARK(CutToBuffer)
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({1, 50})
    ->Args({2, 50})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
