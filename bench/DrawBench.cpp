// The release of a shape stroke on a 4000 x 3000 document: a 2000 x 2000 filled rectangle with a
// solid brush (the rubber band removed with the clean copy, the stamp, the pixel routine over it,
// the mask cleared and the stroke committed), against copying the whole image once in the same
// run. Also the whole-image "Apply" of every operation on one thread, on a picture that starts as
// noise, against a memcpy of the image in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchDocument.h"
#include "BenchThreads.h"
#include "base/Parallel.h"
#include "base/Random.h"
#include "engine/Document.h"
#include "engine/EditorState.h"
#include "engine/ShapeCodes.h"
#include "engine/Stroke.h"
#include "paint/Draw.h"
#include "paint/Shape.h"

namespace {

using korvane::bench::OneThread;
using korvane::bench::Threads;

using namespace korvane;

TDocument& Document() { return bench::GrayDocument(); }

TEditorState SolidBrush(int size) {
  TEditorState editor;
  editor.SetDefaultColors();
  SetColorRecord(editor.ForeColor, 0x000000FF);
  editor.Brush.BrushStyle = korvane::SolidBrush;
  editor.Brush.BrushSize = size;
  editor.Brush.FalloffStep = kSolidFalloffStep;
  editor.Brush.SolidStamp = true;
  return editor;
}

// arg: the drawing operation.
void BM_DrawFilledRectangleRelease(benchmark::State& state) {
  TDocument& doc = Document();
  TEditorState editor = SolidBrush(10);
  TDrawParams params;
  params.DrawOperation = static_cast<int>(state.range(0));
  const TDrawSetup setup = MakeDrawSetup(params, editor);
  TNoProgress progress;
  for (auto _ : state) {
    state.PauseTiming();
    TStroke stroke(doc, editor);
    stroke.Pixel = setup.Pixel;
    stroke.BrushColor = setup.BrushColor;
    stroke.FreeHand = false;
    stroke.BeginStroke(1000, 500);
    state.ResumeTiming();
    ApplyShape(stroke, ovRectFilled, 2999, 2499, {editor.ForeColor, editor.BackColor}, progress);
    stroke.EndStroke(2999, 2499);
    benchmark::ClobberMemory();
  }
}

void BM_DrawReferenceImageMemcpy(benchmark::State& state) {
  TDocument& doc = Document();
  const std::size_t bytes = doc.WorkBitmap().ByteSize();
  for (auto _ : state) {
    std::memcpy(doc.WorkPixels(), doc.CleanPixels(), bytes);
    benchmark::ClobberMemory();
  }
}


// Noise, so that no operation's outcome is predictable from pixel to pixel.
struct NoisePicture {
  TDocument doc;
  NoisePicture() {
    if (!doc.LoadOrCreate(bench::kWidth, bench::kHeight, clBlack)) std::abort();
    RandomSeed(42);
    const std::size_t bytes = doc.WorkBitmap().ByteSize();
    for (std::size_t i = 0; i < bytes; ++i)
      doc.WorkPixels()[i] = static_cast<std::uint8_t>(RandomInt());
    doc.CommitWork();
  }
};

NoisePicture& Noise() {
  static NoisePicture picture;
  return picture;
}

void BM_DrawApplyMemcpy(benchmark::State& state) {
  const OneThread one;
  NoisePicture& p = Noise();
  std::vector<std::uint8_t> target(p.doc.CleanBitmap().ByteSize());
  for (auto _ : state) {
    std::memcpy(target.data(), p.doc.CleanPixels(), target.size());
    benchmark::ClobberMemory();
  }
}

// arg: the drawing operation, then complement with a shift of -1 (1) or the pixel as it is (0),
// then threads (0: every core).
void BM_DrawApplyWholeImage(benchmark::State& state) {
  const Threads threads(state.range(2));
  NoisePicture& p = Noise();
  TEditorState editor = SolidBrush(10);
  SetColorRecord(editor.ForeColor, RGBColor(200, 90, 30));
  TDrawParams params;
  params.DrawOperation = static_cast<int>(state.range(0));
  params.DrawComplement = state.range(1) != 0;
  params.DrawShift = state.range(1) != 0 ? -1 : 0;
  TNoProgress progress;
  for (auto _ : state) {
    ApplyDraw(p.doc, editor, params, progress);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_DrawFilledRectangleRelease)->Arg(ShiftNormal)->Arg(ShiftXor)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawReferenceImageMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawApplyMemcpy)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_DrawApplyWholeImage)
    ->ArgsProduct({benchmark::CreateDenseRange(0, kDrawOperationCount - 1, 1), {0}, {1, 0}})
    ->ArgsProduct({{ShiftXor, ShiftAdd, ShiftMinMax}, {1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
