// Whole-image colour exchange on a 4000 x 3000 noise picture, undo copy and commit included: every
// per-pixel code on one thread and on every core, and "Reduction" to 256 and to 2 colours, against
// a memcpy of the image and the bare row driver in the same run. Each run starts from the noise:
// the one before is undone outside the timing.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchDocument.h"
#include "BenchThreads.h"
#include "colour/Exchange.h"
#include "engine/Document.h"
#include "engine/EditorState.h"
#include "imageio/Stdquant.h"
#include "imageio/Vistelio.h"

namespace {

using korvane::bench::OneThread;
using korvane::bench::Threads;

using namespace korvane;

std::size_t Bytes(const TDocument& doc) {
  return static_cast<std::size_t>(doc.RowStride()) * doc.ImageHeight();
}

TEditorState Editor() {
  TEditorState editor;
  editor.SetDefaultColors();
  SetColorRecord(editor.ForeColor, RGBColor(200, 150, 100));
  SetColorRecord(editor.BackColor, RGBColor(40, 60, 80));
  return editor;
}

void BM_ExchangeMemcpy(benchmark::State& state) {
  const OneThread one;
  TDocument& doc = bench::NoisyDocument();
  std::vector<std::uint8_t> target(Bytes(doc));
  for (auto _ : state) {
    std::memcpy(target.data(), doc.CleanPixels(), target.size());
    benchmark::ClobberMemory();
  }
}

// The driver alone, undo copy and commit included, each row copied: what no code can go below.
// arg: threads (0: every core).
void BM_ExchangeRowsCopy(benchmark::State& state) {
  const Threads threads(state.range(0));
  TDocument& doc = bench::NoisyDocument();
  const TEditorState editor = Editor();
  TNoProgress progress;
  const std::ptrdiff_t stride = doc.RowStride();
  const std::size_t rowBytes = 3 * static_cast<std::size_t>(doc.ImageWidth());
  for (auto _ : state) {
    ApplyImageRows(doc, editor, progress, false,
                   [&](int row, const std::uint8_t* before, std::uint8_t* out, float*) {
                     std::memcpy(out, before + row * stride, rowBytes);
                   });
    benchmark::ClobberMemory();
  }
}

// arg: code, palette size, threads (0: every core).
void BM_ExchangeWholeImage(benchmark::State& state) {
  const Threads threads(state.range(2));
  TDocument& doc = bench::NoisyDocument();
  const TEditorState editor = Editor();
  TNoProgress progress;
  const TExchangeParams params = TExchangeParams::From(
      static_cast<int>(state.range(0)), RGBColor(1, 2, 3), static_cast<int>(state.range(1)),
      editor);
  for (auto _ : state) {
    ApplyExchange(doc, editor, params, progress);
    benchmark::ClobberMemory();
    state.PauseTiming();
    (void)doc.Undo();
    state.ResumeTiming();
  }
}

// Where Reduction's time goes: the quantizer's palette alone, and the whole conversion (palette
// and the mapping of every pixel) on a copy of the noise. arg: palette size.
void BM_ExchangeQuantizerBuild(benchmark::State& state) {
  TDocument& doc = bench::NoisyDocument();
  std::vector<TRGB> palette(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    const TVxQuantizer quantizer(doc.CleanBitmap(), palette.data(), static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(quantizer.PaletteCount());
  }
}

void BM_ExchangeConvertTo(benchmark::State& state) {
  TDocument& doc = bench::NoisyDocument();
  TDib copy;
  if (!copy.Assign(doc.CleanBitmap())) state.SkipWithError("no memory");
  TVistelProc proc;
  proc.SetAttachedBitmap(&copy);
  for (auto _ : state) {
    if (!proc.ConvertTo(static_cast<int>(state.range(0)))) state.SkipWithError("refused");
    benchmark::ClobberMemory();
    state.PauseTiming();
    std::memcpy(copy.Rows(), doc.CleanBitmap().Rows(), copy.ByteSize());
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_ExchangeQuantizerBuild)->Arg(256)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ExchangeConvertTo)->Arg(256)->Arg(2)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ExchangeMemcpy)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ExchangeRowsCopy)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ExchangeWholeImage)
    ->ArgsProduct({benchmark::CreateDenseRange(1, 17, 1), {256}, {1, 0}})
    ->ArgsProduct({{korvane::ExchangeReduction}, {256, 2}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
