// Whole-image Adjust (every mode) and Shift (every operation) on 4000 x 3000 on one thread and on
// every core, undo copy and commit included, against a memcpy of the same image in the same run. Each run works on
// what the one before left, as the memcpy reads what it read before.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchThreads.h"
#include "base/Parallel.h"
#include "colour/Adjust.h"
#include "colour/Bitshift.h"
#include "engine/Document.h"

namespace {

using korvane::bench::OneThread;
using korvane::bench::Threads;

struct Picture {
  korvane::TDocument doc;
  korvane::TEditorState editor;
  Picture() {
    editor.SetDefaultColors();
    if (!doc.LoadOrCreate(4000, 3000, korvane::clBlack)) std::abort();
    const std::size_t bytes = Bytes();
    for (std::size_t i = 0; i < bytes; ++i)
      doc.WorkPixels()[i] = static_cast<std::uint8_t>(i * 7 + (i >> 12));
    doc.CommitWork();
  }
  std::size_t Bytes() const {
    return static_cast<std::size_t>(doc.RowStride()) * doc.ImageHeight();
  }
};


Picture& Shared() {
  static Picture picture;
  return picture;
}

void BM_AdjustMemcpy(benchmark::State& state) {
  const OneThread one;
  Picture& p = Shared();
  std::vector<std::uint8_t> target(p.Bytes());
  for (auto _ : state) {
    std::memcpy(target.data(), p.doc.CleanPixels(), target.size());
    benchmark::ClobberMemory();
  }
}

// The driver alone: undo copy, each row copied from the undo copy into the image, commit. What no
// operation through it can go below.
void BM_ApplyRowsCopy(benchmark::State& state) {
  const OneThread one;
  Picture& p = Shared();
  korvane::TNoProgress progress;
  const std::ptrdiff_t stride = p.doc.RowStride();
  const std::size_t rowBytes = 3 * static_cast<std::size_t>(p.doc.ImageWidth());
  for (auto _ : state) {
    korvane::ApplyImageRows(p.doc, p.editor, progress, false,
                            [&](int row, const std::uint8_t* before, std::uint8_t* out, float*) {
                              std::memcpy(out, before + row * stride, rowBytes);
                            });
    benchmark::ClobberMemory();
  }
}

// arg: mode 1..5, from 255 (1) or from the channel's value (0), then threads (0: every core).
void BM_AdjustWholeImage(benchmark::State& state) {
  const Threads threads(state.range(2));
  Picture& p = Shared();
  korvane::TNoProgress progress;
  const auto params = korvane::TAdjustParams::FromPercents(
      static_cast<int>(state.range(0)), state.range(1) != 0, 10, -10, 5);
  for (auto _ : state) {
    korvane::ApplyAdjust(p.doc, p.editor, params, progress);
    benchmark::ClobberMemory();
  }
}

// arg: operation, then complement with a shift of 2 (1) or the pixel as it is (0), then threads
// (0: every core).
void BM_ShiftWholeImage(benchmark::State& state) {
  const Threads threads(state.range(2));
  Picture& p = Shared();
  korvane::TNoProgress progress;
  korvane::TShiftParams params;
  params.ShiftOffsetX = 3;
  params.ShiftOffsetY = -2;
  params.ShiftOperation = static_cast<int>(state.range(0));
  params.ShiftComplement = state.range(1) != 0;
  params.ShiftBits = state.range(1) != 0 ? 2 : 0;
  for (auto _ : state) {
    korvane::ApplyShift(p.doc, p.editor, params, progress);
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_AdjustMemcpy)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ApplyRowsCopy)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AdjustWholeImage)
    ->ArgsProduct({benchmark::CreateDenseRange(1, 5, 1), {1, 0}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ShiftWholeImage)
    ->ArgsProduct(
        {benchmark::CreateDenseRange(0, korvane::kShiftOperationCount - 1, 1), {0}, {1, 0}})
    ->ArgsProduct({{korvane::ShiftXor, korvane::ShiftAdd, korvane::ShiftMinMax}, {1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
