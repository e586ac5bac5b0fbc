// The 3x3 filters on a 4000 x 3000 picture: "Apply" (undo copy and commit included, on every
// core) of "Soften", "MinMax" and "Metal Plate" against one cv::filter2D 3x3 call on one thread
// on the same picture; and a 20-pixel move of the 60-pixel brush with "Soften" against the same
// move with the bare write-back.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <memory>
#include <random>

#include "BenchDocument.h"
#include "BenchStroke.h"
#include "base/Parallel.h"
#include "engine/Document.h"
#include "engine/EditorState.h"
#include "engine/Filter3x3.h"

namespace {

using namespace korvane;

using bench::kHeight;
using bench::kWidth;
using bench::NoisyDocument;

// A noisy picture: no run of equal bytes lets any path off lightly.

// Argument: the threads (0: every core).
void Apply(benchmark::State& state, int entry) {
  SetThreadCount(static_cast<int>(state.range(0)));
  TDocument& doc = NoisyDocument();
  TEditorState editor;
  editor.SetDefaultColors();
  TFilterRecord record;
  LoadPredefined3x3(record, entry);
  TNoProgress progress;
  for (auto _ : state) {
    if (ApplyFilter3x3(doc, editor, record, progress) != TApplyOutcome::Completed) std::abort();
    benchmark::ClobberMemory();
  }
  SetThreadCount(0);
}

void BM_Filter3x3Soften(benchmark::State& state) {
  Apply(state, 0);
}
void BM_Filter3x3MinMax(benchmark::State& state) {
  Apply(state, 17);
}
void BM_Filter3x3MetalPlate(benchmark::State& state) {
  Apply(state, 24);
}

void BM_Filter3x3ReferenceCvFilter2D(benchmark::State& state) {
  TDocument& doc = NoisyDocument();
  const int threads = cv::getNumThreads();
  cv::setNumThreads(1);
  const cv::Mat src(kHeight, kWidth, CV_8UC3, doc.CleanPixels(), doc.RowStride());
  cv::Mat dst(kHeight, kWidth, CV_8UC3);
  const cv::Mat kernel = (cv::Mat_<float>(3, 3) << 1, 1, 1, 1, 9, 1, 1, 1, 1) / 17.0f;
  for (auto _ : state) {
    cv::filter2D(src, dst, -1, kernel, cv::Point(1, 1), 0, cv::BORDER_REPLICATE);
    benchmark::ClobberMemory();
  }
  cv::setNumThreads(threads);
}

void BM_Filter3x3BrushSoften(benchmark::State& state) {
  bench::Moves(state, 60, false, [](TDocument& doc, const TEditorState& editor) {
    TFilterRecord record;
    LoadPredefined3x3(record, 0);
    return MakeFilter3x3Routine(record, editor, doc);
  });
}

void BM_Filter3x3BrushReferenceWriteBack(benchmark::State& state) {
  bench::Moves(state, 60, false,
               [](TDocument&, const TEditorState&) { return bench::BareWriteBack(); });
}

BENCHMARK(BM_Filter3x3ReferenceCvFilter2D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filter3x3Soften)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Filter3x3MinMax)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Filter3x3MetalPlate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Filter3x3BrushReferenceWriteBack)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Filter3x3BrushSoften)->Unit(benchmark::kMicrosecond);

}  // namespace
