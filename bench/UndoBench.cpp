// The undo history on a 4000 x 3000 picture against one memcpy of the picture in the same run: a
// 100 x 100 stroke's undo work, recording a whole-image step, Undo and Redo of one, and the
// memory the history holds over 200 whole-image steps against its cap.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/Document.h"
#include "engine/EditorState.h"
#include "engine/Stroke.h"
#include "engine/UndoHistory.h"

namespace {

using namespace korvane;

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

std::unique_ptr<TDocument> NewDocument(int levels) {
  auto doc = std::make_unique<TDocument>();
  doc->SetUndoLimits(levels, std::int64_t{UndoMemoryDefaultMB()} << 20);
  if (!doc->LoadOrCreate(kWidth, kHeight, 0x00808080)) std::abort();
  return doc;
}

// Noise over the whole picture: steps that do not pack.
void Noise(TDocument& doc, std::uint64_t& seed) {
  TDib& work = doc.WorkBitmap();
  for (int r = 0; r < work.Height(); ++r) {
    std::uint8_t* p = work.Row(r);
    for (int i = 0; i + 8 <= 3 * work.Width(); i += 8) {
      seed ^= seed << 13;
      seed ^= seed >> 7;
      seed ^= seed << 17;
      std::memcpy(p + i, &seed, 8);
    }
  }
}

// Every byte of the picture different from what it was.
void ChangeAll(TDocument& doc) {
  TDib& work = doc.WorkBitmap();
  for (int r = 0; r < work.Height(); ++r) {
    std::uint8_t* p = work.Row(r);
    for (int i = 0; i < 3 * work.Width(); ++i) p[i] = static_cast<std::uint8_t>(p[i] + 1);
  }
}

void BM_UndoReferenceMemcpy(benchmark::State& state) {
  const std::size_t bytes =
      static_cast<std::size_t>(RowBytes(kWidth, TPixelFormat::pf24bit)) * kHeight;
  std::vector<std::uint8_t> from(bytes, 1), to(bytes, 2);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  }
}

// The history's part of a 100 x 100 stroke: opening its step at the press, keeping the changed
// tiles before the commit and ending the step. The painting and the commit's copy are not timed.
void BM_UndoStrokeWork(benchmark::State& state) {
  auto doc = NewDocument(kUndoLevelsDefault);
  const TRectI box{1900, 1400, 100, 100};
  int k = 0;
  for (auto _ : state) {
    if (!doc->BeginStep()) std::abort();
    state.PauseTiming();
    for (int r = box.Y; r < box.Y + box.Height; ++r)
      std::memset(doc->WorkBitmap().Row(r) + 3 * box.X, ++k & 0xFF, 3 * box.Width);
    state.ResumeTiming();
    doc->PreserveChanged(box);
    state.PauseTiming();
    doc->CommitWork();
    state.ResumeTiming();
    doc->EndStep();
  }
  state.counters["steps"] = doc->History().UndoCount();
}

// The whole stroke through the engine (press, 20 moves, release) with the history and with one
// level, whose press copies the picture: what the user waits for.
void StrokeThrough(benchmark::State& state, int levels) {
  auto doc = NewDocument(levels);
  TEditorState editor;
  editor.SetDefaultColors();
  editor.Brush.BrushSize = 20;
  for (auto _ : state) {
    TStroke stroke(*doc, editor);
    stroke.Pixel = [](TWriteBack& wb) { wb.WriteBrushPixel(); };
    stroke.BeginStroke(1900, 1400);
    for (int i = 1; i <= 20; ++i) stroke.ContinueStroke(1900 + 4 * i, 1400 + 4 * i);
    stroke.EndStroke(1980, 1480);
    benchmark::ClobberMemory();
  }
}
void BM_UndoStrokeWhole(benchmark::State& state) {
  StrokeThrough(state, kUndoLevelsDefault);
}
void BM_UndoStrokeWholeOneLevel(benchmark::State& state) {
  StrokeThrough(state, 1);
}

// Recording a whole-image step: ending the step of a command that changed every pixel. The
// command itself and its undo copy (SaveUndo, the same with one level) are not timed.
void BM_UndoRecordWhole(benchmark::State& state) {
  auto doc = NewDocument(kUndoLevelsDefault);
  for (auto _ : state) {
    state.PauseTiming();
    if (!doc->SaveUndo()) std::abort();
    ChangeAll(*doc);
    doc->CommitWork();
    state.ResumeTiming();
    doc->EndStep();
  }
}

// The undo copy a command takes, with the history (whose steps may have taken the last copy's
// bitmap) and with one level.
void SaveUndoCopy(benchmark::State& state, int levels) {
  auto doc = NewDocument(levels);
  for (auto _ : state) {
    if (!doc->SaveUndo()) std::abort();
    state.PauseTiming();
    ChangeAll(*doc);
    doc->CommitWork();
    doc->EndStep();
    state.ResumeTiming();
  }
}
void BM_UndoSaveUndo(benchmark::State& state) {
  SaveUndoCopy(state, kUndoLevelsDefault);
}
void BM_UndoSaveUndoOneLevel(benchmark::State& state) {
  SaveUndoCopy(state, 1);
}

// Undo, then Redo, of a whole-image step; each is one item.
void BM_UndoUndoRedoWhole(benchmark::State& state) {
  auto doc = NewDocument(kUndoLevelsDefault);
  if (!doc->SaveUndo()) std::abort();
  ChangeAll(*doc);
  doc->CommitWork();
  doc->EndStep();
  for (auto _ : state) {
    if (!doc->Undo()) std::abort();
    if (!doc->Redo()) std::abort();
  }
  state.SetItemsProcessed(2 * state.iterations());
}

// 200 whole-image steps of noise under the default cap: the most the history held after any
// step, and how many steps it kept at the end.
void BM_UndoMemoryOver200Steps(benchmark::State& state) {
  for (auto _ : state) {
    auto doc = NewDocument(kUndoLevelsMax);
    std::size_t most = 0;
    std::uint64_t seed = 88172645463325252ull;
    for (int i = 0; i < 200; ++i) {
      if (!doc->SaveUndo()) std::abort();
      Noise(*doc, seed);
      doc->CommitWork();
      doc->EndStep();
      most = std::max(most, doc->History().MemoryUsed());
    }
    state.counters["cap_MiB"] = static_cast<double>(doc->History().MemoryCap() >> 20);
    state.counters["most_MiB"] = static_cast<double>(most >> 20);
    state.counters["within_cap"] = most <= static_cast<std::size_t>(doc->History().MemoryCap());
    state.counters["steps_kept"] = doc->History().UndoCount();
  }
}

BENCHMARK(BM_UndoReferenceMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoStrokeWork)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoStrokeWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoStrokeWholeOneLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoRecordWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoSaveUndo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoSaveUndoOneLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoUndoRedoWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoMemoryOver200Steps)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
