// The histogram tab's Apply on a 4000 x 3000 picture: a curve ("Low +") and "Eq. luminance" (undo
// copy and commit included, at one thread and at every core) against one cv::LUT call with a
// three-channel table on one thread. The count with its chart is in HistoChartBench.cpp.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cstdlib>

#include "BenchDocument.h"
#include "BenchThreads.h"
#include "colour/Iplhistogram.h"
#include "engine/EditorState.h"
#include "engine/LibraryTool.h"

namespace {

using namespace korvane;
using bench::NoisyDocument;

struct CvOneThread {
  int threads = cv::getNumThreads();
  CvOneThread() { cv::setNumThreads(1); }
  ~CvOneThread() { cv::setNumThreads(threads); }
};

cv::Mat Picture(TDocument& doc) {
  return cv::Mat(bench::kHeight, bench::kWidth, CV_8UC3, doc.CleanPixels(), doc.RowStride());
}


// Arguments: the mode, then threads (0: every core).
void BM_HistoApply(benchmark::State& state) {
  const bench::Threads threads(state.range(1));
  TDocument& doc = NoisyDocument();
  TEditorState editor;
  editor.SetDefaultColors();
  THistoTables tables;
  if (!ComputeHistogram(doc.CleanImage(), tables)) std::abort();
  const THistoStretch stretch =
      PrepareStretch({static_cast<int>(state.range(0)), 2}, tables, InitLut());
  TNoProgress progress;
  for (auto _ : state) {
    if (ApplyLibraryOperation(doc, editor, progress,
                              [&](IplImage* s, IplImage* d) { ApplyStretch(stretch, s, d); },
                              {}) != TApplyOutcome::Completed)
      std::abort();
    benchmark::ClobberMemory();
  }
}

void BM_HistoLutReference(benchmark::State& state) {
  const CvOneThread one;
  const cv::Mat picture = Picture(NoisyDocument());
  cv::Mat table(1, 256, CV_8UC3);
  for (int i = 0; i < 256; ++i) table.at<cv::Vec3b>(i) = cv::Vec3b(255 - i, i / 2, i * i / 255);
  cv::Mat out(picture.size(), CV_8UC3);
  for (auto _ : state) {
    cv::LUT(picture, table, out);
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_HistoApply)
    ->ArgsProduct({{HistoStrLow, HistoEqLum}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_HistoLutReference)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
