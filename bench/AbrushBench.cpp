// Automatic brushing on a 4000 x 3000 document with grid 10, a 10-pixel solid brush and 20-pixel
// line strokes of "Spread": the whole fast-path pass against one memcpy of the picture, and one
// masked stroke against a stroke-engine move of the same length and brush, in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchDocument.h"
#include "base/Random.h"
#include "engine/Document.h"
#include "engine/EditorState.h"
#include "engine/Stroke.h"
#include "paint/Abrushdraw.h"
#include "paint/Retouch.h"

namespace {

using namespace korvane;

constexpr int kGrid = 10;
constexpr int kSize = 10;
constexpr int kLength = 20;

TEditorState SolidBrush10() {
  TEditorState editor;
  editor.SetDefaultColors();
  editor.Brush.BrushStyle = SolidBrush;
  editor.Brush.BrushSize = kSize;
  editor.Brush.FalloffPercent = 0;
  editor.Brush.FalloffStep = kSolidFalloffStep;
  editor.Brush.Capacity = kFullCapacity;
  editor.Brush.SolidStamp = true;
  return editor;
}

TAutoBrushRun SpreadLines(bool fast) {
  TAutoBrushRun run;
  run.RetouchMode = RetouchSpread;
  run.Params.GridSize = kGrid;
  run.AllowFastPath = fast;
  return run;
}

// A stroke as the retouch press opens it, with "Spread".
void OpenSpread(TStroke& stroke, TDocument& doc, const TEditorState& editor) {
  TRetouchParams params;
  params.RetouchMode = RetouchSpread;
  stroke.Pixel = MakeRetouchRoutine(params, editor, doc);
  stroke.FreeHand = false;
  stroke.BeginStroke(0, 0);
}

void BM_AutoBrushFastPass(benchmark::State& state) {
  TDocument& doc = bench::NoisyDocument();
  const TEditorState editor = SolidBrush10();
  const TAutoBrushRun run = SpreadLines(true);
  if (!AutoBrushFastPath(editor, editor.Brush, run)) {
    state.SkipWithError("the fast path was refused");
    return;
  }
  TStroke stroke(doc, editor);
  OpenSpread(stroke, doc, editor);
  TNoProgress progress;
  for (auto _ : state) RunAutoBrush(stroke, editor, run, {0, 0}, {kLength, 0}, progress);
  doc.RestoreWork();
}

void BM_AutoBrushReferenceMemcpy(benchmark::State& state) {
  TDocument& doc = bench::NoisyDocument();
  const TDib& clean = doc.CleanBitmap();
  std::vector<std::uint8_t> copy(clean.ByteSize());
  for (auto _ : state) {
    std::memcpy(copy.data(), clean.Rows(), copy.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
}

// Grid points one after another across the picture, a fresh start (untimed) at the end.
struct GridWalk {
  int X = 0, Y = 0;
  bool Next() {
    X += kGrid + 1;
    if (X + kLength + kSize < bench::kWidth) return true;
    X = 0;
    Y += kGrid + 1;
    if (Y + kSize >= bench::kHeight) Y = 0;
    return false;
  }
};

void BM_AutoBrushMaskedStroke(benchmark::State& state) {
  TDocument& doc = bench::NoisyDocument();
  const TEditorState editor = SolidBrush10();
  const TAutoBrushRun run = SpreadLines(false);
  RandomSeed(1);
  TStroke stroke(doc, editor);
  OpenSpread(stroke, doc, editor);
  TAutoBrushPass pass{stroke, run};
  pass.Dx = kLength;
  GridWalk walk;
  for (auto _ : state) {
    pass.Gx = stroke.StrokeX1 = walk.X;
    pass.Gy = stroke.StrokeY1 = walk.Y;
    PickRetouchColor(doc, walk.X, walk.Y, pass.Colour);
    AutoLineStep(pass);
    walk.Next();
  }
  doc.RestoreWork();
}

// The same 20-pixel segment as one move of a free-hand stroke.
void BM_AutoBrushReferenceMove(benchmark::State& state) {
  TDocument& doc = bench::NoisyDocument();
  const TEditorState editor = SolidBrush10();
  RandomSeed(1);
  TStroke stroke(doc, editor);
  OpenSpread(stroke, doc, editor);
  GridWalk walk;
  for (auto _ : state) {
    stroke.StrokeX1 = walk.X;
    stroke.StrokeY1 = walk.Y;
    PickRetouchColor(doc, walk.X, walk.Y, stroke.BrushColor);
    stroke.ContinueStroke(walk.X + kLength, walk.Y);
    walk.Next();
  }
  doc.RestoreWork();
}

BENCHMARK(BM_AutoBrushReferenceMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoBrushFastPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoBrushReferenceMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AutoBrushMaskedStroke)->Unit(benchmark::kMicrosecond);

}  // namespace
