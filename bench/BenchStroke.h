// Brush moves for the stroke benchmarks: the 60-pixel airbrush at 50 % capacity moving 20 pixels
// at a time across the shared document with a given pixel routine.
#pragma once

#include <benchmark/benchmark.h>

#include "BenchDocument.h"
#include "base/Random.h"
#include "engine/Brush.h"
#include "engine/EditorState.h"
#include "engine/Stroke.h"

namespace korvane::bench {

inline constexpr int kMove = 20;

inline TEditorState Airbrush(int size) {
  TEditorState editor;
  editor.SetDefaultColors();
  SetColorRecord(editor.ForeColor, 0x000000FF);
  editor.Brush.BrushStyle = NeonBrush;
  editor.Brush.BrushSize = size;
  editor.Brush.Capacity = CapacityFromPercent(50);
  editor.Brush.FalloffPercent = 100;
  editor.Brush.FalloffStep = ComputeFalloffStep(size, 100);
  return editor;
}

// The bare write-back: what every brush routine costs at least.
inline PixelRoutine BareWriteBack() {
  return [](TWriteBack& wb) { wb.WriteBrushPixel(); };
}

// Moves of kMove pixels across the image in rows a brush apart, so every move paints fresh
// pixels; a new stroke (untimed) when the path has covered the image. `routine` is made for the
// document and the brush; `prepare` sets up the rest of the stroke (a library tool's box
// operation).
template <class MakeRoutine, class Prepare = void (*)(TStroke&)>
void Moves(
    benchmark::State& state, int size, bool circles, MakeRoutine makeRoutine,
    Prepare prepare = [](TStroke&) {}) {
  TDocument& doc = GrayDocument();
  TEditorState editor = Airbrush(size);
  RandomSeed(1);
  TStroke stroke(doc, editor);
  stroke.Pixel = makeRoutine(doc, editor);
  stroke.Circles = circles;
  prepare(stroke);
  const int margin = size;
  int x = margin, y = margin;
  stroke.BeginStroke(x, y);
  for (auto _ : state) {
    x += kMove;
    if (x > kWidth - margin) {
      x = margin;
      y += 2 * size;
      if (y > kHeight - margin) {
        state.PauseTiming();
        stroke.EndStroke(x, y);
        y = margin;
        stroke.BeginStroke(x, y);
        state.ResumeTiming();
      }
      state.PauseTiming();
      stroke.ContinueStroke(x, y);  // the jump to the next row is not a 20-pixel move
      state.ResumeTiming();
      continue;
    }
    stroke.ContinueStroke(x, y);
  }
  stroke.EndStroke(x, y);
}

}  // namespace korvane::bench
