// The histogram tab's count of a 4000 x 3000 picture with the refill of its chart's four lines,
// against cv::calcHist of the picture's three channels on one thread.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <QWidget>

#include <cstdlib>

#include "BenchDocument.h"
#include "colour/Histoform1.h"
#include "colour/Iplhistogram.h"

namespace {

using namespace korvane;

// Times the count and the chart's refill together, so each iteration pays for both, on the
// document's clean image.
void BM_HistoComputeAndChart(benchmark::State& state) {
  TDocument& doc = bench::NoisyDocument();
  QWidget owner;
  // The owner is sized and shown before timing starts, so no iteration pays for creating or
  // showing the widget.
  owner.resize(281, 400);
  THistoForm chart(&owner);
  owner.show();
  THistoTables tables;
  for (auto _ : state) {
    if (!ComputeHistogram(doc.CleanImage(), tables)) std::abort();
    chart.ShowHistogram(tables);
  }
}

void BM_HistoChartCalcHistReference(benchmark::State& state) {
  // Keeps OpenCV's thread count so the end of the function can restore it after this one-thread
  // reference.
  const int threads = cv::getNumThreads();
  cv::setNumThreads(1);
  TDocument& doc = bench::NoisyDocument();
  // Wraps the document's pixels without copying, using the document's row stride as the step.
  const cv::Mat picture(bench::kHeight, bench::kWidth, CV_8UC3, doc.CleanPixels(),
                        doc.RowStride());
  const int size = 256;
  // The upper bound is exclusive, so the 256 bins give each byte value 0..255 its own bin.
  const float range[] = {0, 256};
  const float* ranges[] = {range};
  cv::Mat hist[3];
  for (auto _ : state) {
    for (int c = 0; c < 3; ++c) cv::calcHist(&picture, 1, &c, cv::Mat(), hist[c], 1, &size, ranges);
    benchmark::ClobberMemory();
  }
  cv::setNumThreads(threads);
}

}  // namespace

// Measures wall time rather than CPU time, so both benchmarks report the same kind of figure.
BENCHMARK(BM_HistoComputeAndChart)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_HistoChartCalcHistReference)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
