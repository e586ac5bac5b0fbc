// The release of a shape stroke on a 4000 x 3000 document: a 2000 x 2000 filled rectangle with a
// solid brush (the rubber band removed with the clean copy, the stamp, the pixel routine over it,
// the mask cleared and the stroke committed), against copying the whole image once in the same
// run. Also the whole-image "Apply".
#include <benchmark/benchmark.h>

#include <cstring>

#include "BenchDocument.h"
#include "app/Document.h"
#include "app/EditorState.h"
#include "paint/ShapeCodes.h"
#include "paint/Draw.h"
#include "paint/Shape.h"
#include "paint/Stroke.h"

namespace {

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

void BM_DrawApplyWholeImage(benchmark::State& state) {
  TDocument& doc = Document();
  TEditorState editor = SolidBrush(10);
  TDrawParams params;
  params.DrawOperation = static_cast<int>(state.range(0));
  TNoProgress progress;
  for (auto _ : state) {
    ApplyDraw(doc, editor, params, progress);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_DrawFilledRectangleRelease)->Arg(ShiftNormal)->Arg(ShiftXor)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawReferenceImageMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawApplyWholeImage)->Arg(ShiftNormal)->Arg(ShiftXor)
    ->Unit(benchmark::kMillisecond);

}  // namespace
