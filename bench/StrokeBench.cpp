// The stroke engine on a 4000 x 3000 document: one mouse move of 20 pixels with the 60-pixel
// airbrush at 50 % capacity and with the largest brush, and the press's clear of the whole mask,
// against copying the same bytes (memcpy of the move's box, memset of the mask) in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/resource.h>

#include "BenchDocument.h"
#include "BenchStroke.h"
#include "app/Document.h"
#include "app/EditorState.h"
#include "base/Random.h"
#include "paint/Brush.h"
#include "paint/Stroke.h"

namespace {

using namespace korvane;

using bench::kHeight;
using bench::kWidth;

TDocument& Document() { return bench::GrayDocument(); }

using bench::Airbrush;
using bench::kMove;

void Moves(benchmark::State& state, int size, bool circles) {
  bench::Moves(state, size, circles,
               [](TDocument&, const TEditorState&) { return bench::BareWriteBack(); });
}

void BM_StrokeMove60(benchmark::State& state) { Moves(state, 60, false); }
void BM_StrokeMove100(benchmark::State& state) { Moves(state, kBrushSize.Max, false); }
void BM_StrokeMoveCircles60(benchmark::State& state) { Moves(state, 60, true); }

// The least a move can cost: copying its box (the segment with the brush around it) once.
void BM_StrokeMoveReferenceMemcpy(benchmark::State& state) {
  TDocument& doc = Document();
  const int size = static_cast<int>(state.range(0));
  const int rows = size + 4, bytes = 3 * (kMove + size + 4);
  const std::ptrdiff_t stride = doc.RowStride();
  for (auto _ : state) {
    for (int r = 0; r < rows; ++r)
      std::memcpy(doc.WorkPixels() + (1000 + r) * stride + 3000,
                  doc.CleanPixels() + (1000 + r) * stride + 3000, static_cast<std::size_t>(bytes));
    benchmark::ClobberMemory();
  }
}

void BM_StrokePressClear(benchmark::State& state) {
  TDocument& doc = Document();
  for (auto _ : state) {
    ClearStrokePlanes(doc.MaskBitmap());
    benchmark::ClobberMemory();
  }
}

void BM_StrokePressClearReferenceMemset(benchmark::State& state) {
  TDocument& doc = Document();
  for (auto _ : state) {
    std::memset(doc.MaskPixels(), 0, doc.MaskBitmap().ByteSize());
    benchmark::ClobberMemory();
  }
}

// The whole press: the undo copy and the clear.
void BM_StrokePress(benchmark::State& state) {
  TDocument& doc = Document();
  TEditorState editor = Airbrush(60);
  TStroke stroke(doc, editor);
  for (auto _ : state) {
    stroke.BeginStroke(100, 100);
    benchmark::ClobberMemory();
  }
}

// A press on a 6000 x 4000 picture: the first one on a fresh document and a later one, against
// one memcpy of the picture between buffers already in memory. The minor page faults inside the
// timed press are counted; a fresh bitmap's pages come in when it is made, not at the press.
constexpr int kLargeWidth = 6000;
constexpr int kLargeHeight = 4000;

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

void Press6000x4000(benchmark::State& state, bool first) {
  TEditorState editor = Airbrush(60);
  auto doc = std::make_unique<TDocument>();
  if (!doc->LoadOrCreate(kLargeWidth, kLargeHeight, 0x00808080)) std::abort();
  long faults = 0;
  for (auto _ : state) {
    if (first) {
      state.PauseTiming();
      doc = std::make_unique<TDocument>();
      if (!doc->LoadOrCreate(kLargeWidth, kLargeHeight, 0x00808080)) std::abort();
      state.ResumeTiming();
    }
    TStroke stroke(*doc, editor);
    const long before = MinorFaults();
    stroke.BeginStroke(100, 100);
    faults += MinorFaults() - before;
    benchmark::ClobberMemory();
  }
  state.counters["faults"] =
      benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
}
void BM_PressFirst6000x4000(benchmark::State& state) { Press6000x4000(state, true); }
void BM_PressLater6000x4000(benchmark::State& state) { Press6000x4000(state, false); }

void BM_PressReferenceMemcpy6000x4000(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(RowBytes(kLargeWidth, TPixelFormat::pf24bit)) *
                            kLargeHeight;
  std::vector<std::uint8_t> from(bytes, 1), to(bytes, 2);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_PressFirst6000x4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PressLater6000x4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PressReferenceMemcpy6000x4000)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_StrokeMove60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StrokeMove100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StrokeMoveCircles60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StrokeMoveReferenceMemcpy)->Arg(60)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StrokePressClear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrokePressClearReferenceMemset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrokePress)->Unit(benchmark::kMillisecond);

}  // namespace
