// The stroke engine on a 4000 x 3000 document: one mouse move of 20 pixels with the 60-pixel
// airbrush at 50 % capacity and with the largest brush, and the press's clear of the whole mask,
// against copying the same bytes (memcpy of the move's box, memset of the mask) in the same run.
// On a 24-megapixel picture: a recorded fast circle, every position stamped, and the time from
// the press to the first paint against the same on a 0.25-megapixel one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include <sys/resource.h>

#include "BenchDocument.h"
#include "BenchStroke.h"
#include "base/Random.h"
#include "engine/Brush.h"
#include "engine/Document.h"
#include "engine/EditorState.h"
#include "engine/Stroke.h"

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

// A fast drag on a photo-sized picture: the circle a pointer reported in about 150 ms (48
// positions after the press), fed to the stroke on 6000 x 4000 (24 MP) and on 500 x 500
// (0.25 MP). Counted: the positions fed and those the stroke stamped (AppliedPlane set under
// them), which must be all. Timed, apart: the press and the first move's paint, after an
// ordinary stroke as the user makes one after another, on both sizes; the small picture is the
// reference the large one is held to.
constexpr int kCircleSteps = 48;

struct TPhotoStroke {
  TEditorState Editor;
  std::unique_ptr<TDocument> Doc = std::make_unique<TDocument>();
  std::vector<TPoint> Circle;

  TPhotoStroke(int width, int height) {
    Editor.SetDefaultColors();
    SetColorRecord(Editor.ForeColor, 0x00FFFFFF);
    Editor.Brush.BrushStyle = SolidBrush;
    Editor.Brush.SolidStamp = true;
    Editor.Brush.BrushSize = 3;
    Editor.Brush.FalloffStep = kSolidFalloffStep;
    if (!Doc->LoadOrCreate(width, height, 0)) std::abort();
    for (int k = 0; k <= kCircleSteps; ++k) {
      const double a = 2 * std::numbers::pi * k / kCircleSteps;
      Circle.push_back({200 + static_cast<int>(std::lround(120 * std::cos(a))),
                        200 + static_cast<int>(std::lround(120 * std::sin(a)))});
    }
  }
  int Stamped() const {
    const TDib& mask = std::as_const(*Doc).MaskBitmap();
    int n = 0;
    for (std::size_t k = 1; k < Circle.size(); ++k)
      n += mask.ScanLine(Circle[k].y)[3 * Circle[k].x + AppliedPlane] > 0;
    return n;
  }
};

void FastCircle(benchmark::State& state, int width, int height) {
  TPhotoStroke p(width, height);
  TStroke stroke(*p.Doc, p.Editor);
  stroke.Pixel = bench::BareWriteBack();
  long fed = 0, stamped = 0;
  for (auto _ : state) {
    stroke.BeginStroke(p.Circle.front().x, p.Circle.front().y);
    for (std::size_t k = 1; k < p.Circle.size(); ++k) stroke.ContinueStroke(p.Circle[k].x, p.Circle[k].y);
    state.PauseTiming();
    fed += kCircleSteps;
    stamped += p.Stamped();
    stroke.EndStroke(p.Circle.back().x, p.Circle.back().y);
    state.ResumeTiming();
  }
  state.counters["fed"] = benchmark::Counter(static_cast<double>(fed), benchmark::Counter::kAvgIterations);
  state.counters["stamped"] =
      benchmark::Counter(static_cast<double>(stamped), benchmark::Counter::kAvgIterations);
}
void BM_FastCircle24MP(benchmark::State& state) { FastCircle(state, kLargeWidth, kLargeHeight); }
void BM_FastCircleReference025MP(benchmark::State& state) { FastCircle(state, 500, 500); }

// Between strokes the caches are flushed alike for both sizes (as the pointer's travel to the
// next stroke and everything else the program does meanwhile would): otherwise the untimed
// release of the large picture, which commits all of it, would leave the press a colder cache
// than the small picture's release does, and that would be measured instead of the press.
void EvictCaches() {
  static std::vector<std::uint8_t> other(std::size_t{128} << 20);
  static std::uint8_t value = 0;
  std::memset(other.data(), ++value, other.size());
  benchmark::ClobberMemory();
}

void PressToFirstPaint(benchmark::State& state, int width, int height) {
  TPhotoStroke p(width, height);
  TStroke stroke(*p.Doc, p.Editor);
  stroke.Pixel = bench::BareWriteBack();
  const TPoint a = p.Circle[0], b = p.Circle[1];
  for (auto _ : state) {
    stroke.BeginStroke(a.x, a.y);
    stroke.ContinueStroke(b.x, b.y);
    state.PauseTiming();
    stroke.EndStroke(b.x, b.y);
    EvictCaches();
    state.ResumeTiming();
  }
}
void BM_PressToFirstPaint24MP(benchmark::State& state) {
  PressToFirstPaint(state, kLargeWidth, kLargeHeight);
}
void BM_PressToFirstPaintReference025MP(benchmark::State& state) {
  PressToFirstPaint(state, 500, 500);
}

// A fixed count: the untimed end of each stroke commits the whole picture.
BENCHMARK(BM_FastCircle24MP)->Iterations(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FastCircleReference025MP)->Iterations(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PressToFirstPaint24MP)->Iterations(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PressToFirstPaintReference025MP)->Iterations(40)->Unit(benchmark::kMicrosecond);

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
