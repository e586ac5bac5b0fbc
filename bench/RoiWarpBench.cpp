// The region warp's "Apply" on a 4000 x 3000 picture after "Set ROI to image" with the top-right
// corner pulled in to (3700, 250): the whole Apply (warp, undo copy, commit) and the layer's call
// alone, perspective with cubic and nearest interpolation against cv::warpPerspective with the
// same matrix and interpolation, and bilinear (cubic) against cv::remap over a map of the same
// warp made beforehand. Ours on every core, OpenCV on two; pixels outside the figure are left
// alone by both.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdlib>

#include "BenchDocument.h"
#include "BenchThreads.h"
#include "engine/Document.h"
#include "ipl/ipl.h"
#include "warp/RoiWarp.h"

namespace {

using namespace korvane;

using bench::kHeight;
using bench::kWidth;
using bench::NoisyDocument;

constexpr int kMaxX = kWidth - 1;
constexpr int kMaxY = kHeight - 1;
const std::array<TPoint, 4> kCorners{TPoint{0, kMaxY}, TPoint{kMaxX, kMaxY}, TPoint{3700, 250},
                                     TPoint{0, 0}};

// The corners as the layer gets them: rows from the bottom.
cv::Point2d Layer(TPoint p) { return {double(p.x), double(kMaxY - p.y)}; }

TRoiWarpParams Params(int method, bool antialias) {
  TRoiWarpParams p;
  p.Corners = kCorners;
  p.Method = method;
  p.Antialias = antialias;
  return p;
}

void Apply(benchmark::State& state, int method, bool antialias) {
  const bench::Threads threads(0);
  TDocument& doc = NoisyDocument();
  const TRoiWarpParams p = Params(method, antialias);
  for (auto _ : state) {
    if (RoiWarp(doc, p) != TApplyOutcome::Completed) std::abort();
    benchmark::ClobberMemory();
  }
}

void LayerAlone(benchmark::State& state, int interpolate) {
  const bench::Threads threads(0);
  TDocument& doc = NoisyDocument();
  double quad[4][2];
  for (std::size_t k = 0; k < 4; ++k) {
    quad[k][0] = Layer(kCorners[k]).x;
    quad[k][1] = Layer(kCorners[k]).y;
  }
  for (auto _ : state) {
    iplWarpPerspectiveQ(doc.CleanImage(), doc.WorkImage(), quad, IPL_R_TO_Q, interpolate);
    if (iplGetErrStatus() < 0) std::abort();
    benchmark::ClobberMemory();
  }
  doc.RestoreWork();
}

void BM_RoiApplyPerspectiveCubic(benchmark::State& state) { Apply(state, rwPerspective, true); }
void BM_RoiApplyPerspectiveNearest(benchmark::State& state) { Apply(state, rwPerspective, false); }
void BM_RoiApplyBilinearCubic(benchmark::State& state) { Apply(state, rwBilinear, true); }
void BM_RoiLayerPerspectiveCubic(benchmark::State& state) { LayerAlone(state, IPL_INTER_CUBIC); }
void BM_RoiLayerPerspectiveNearest(benchmark::State& state) { LayerAlone(state, IPL_INTER_NN); }

// OpenCV on two threads over the document's memory, as the program's cores.
template <class Fn>
void OnTwoThreads(benchmark::State& state, Fn run) {
  TDocument& doc = NoisyDocument();
  const int threads = cv::getNumThreads();
  cv::setNumThreads(2);
  const cv::Mat src(kHeight, kWidth, CV_8UC3, doc.CleanPixels(), doc.RowStride());
  cv::Mat dst(kHeight, kWidth, CV_8UC3, doc.WorkPixels(), doc.RowStride());
  for (auto _ : state) {
    run(src, dst);
    benchmark::ClobberMemory();
  }
  cv::setNumThreads(threads);
  doc.RestoreWork();
}

// The source rectangle's corners onto the figure, pixel edges as the layer counts them.
cv::Mat Perspective() {
  const cv::Point2f from[4] = {{0, 0}, {kWidth, 0}, {kWidth, kHeight}, {0, kHeight}};
  cv::Point2f to[4];
  for (std::size_t k = 0; k < 4; ++k) to[k] = Layer(kCorners[k]);
  return cv::getPerspectiveTransform(from, to);
}

void WarpPerspective(benchmark::State& state, int interpolation) {
  const cv::Mat m = Perspective();
  OnTwoThreads(state, [&](const cv::Mat& src, cv::Mat& dst) {
    cv::warpPerspective(src, dst, m, dst.size(), interpolation, cv::BORDER_TRANSPARENT);
  });
}

void BM_RoiReferenceWarpPerspectiveCubic(benchmark::State& state) {
  WarpPerspective(state, cv::INTER_CUBIC);
}
void BM_RoiReferenceWarpPerspectiveNearest(benchmark::State& state) {
  WarpPerspective(state, cv::INTER_NEAREST);
}

// The bilinear warp's map: for each pixel centre q of the figure, the (u, v) of the unit square
// with q = a + b u + c v + d u v, found from the quadratic in v; outside the figure -1, which
// the transparent border skips.
cv::Mat BilinearMap() {
  const cv::Point2d a = Layer(kCorners[0]);
  const cv::Point2d b = Layer(kCorners[1]) - a;
  const cv::Point2d c = Layer(kCorners[3]) - a;
  const cv::Point2d d = a - Layer(kCorners[1]) + Layer(kCorners[2]) - Layer(kCorners[3]);
  cv::Mat map(kHeight, kWidth, CV_32FC2);
  for (int y = 0; y < kHeight; ++y) {
    auto* row = map.ptr<cv::Vec2f>(y);
    for (int x = 0; x < kWidth; ++x) {
      const cv::Point2d e = cv::Point2d(x + 0.5, y + 0.5) - a;
      const double k2 = -c.cross(d), k1 = e.cross(d) - c.cross(b), k0 = e.cross(b);
      double v = -1;
      if (std::abs(k2) < 1e-12) {
        v = -k0 / k1;
      } else {
        const double disc = k1 * k1 - 4 * k2 * k0;
        if (disc >= 0) {
          const double r1 = (-k1 + std::sqrt(disc)) / (2 * k2);
          const double r2 = (-k1 - std::sqrt(disc)) / (2 * k2);
          v = r1 >= 0 && r1 <= 1 ? r1 : r2;
        }
      }
      const cv::Point2d along = b + d * v;
      const cv::Point2d rest = e - c * v;
      const double u = std::abs(along.x) >= std::abs(along.y) ? rest.x / along.x : rest.y / along.y;
      const bool inside = u >= 0 && u <= 1 && v >= 0 && v <= 1;
      row[x] = inside ? cv::Vec2f(float(u * kWidth - 0.5), float(v * kHeight - 0.5))
                      : cv::Vec2f(-1, -1);
    }
  }
  return map;
}

void BM_RoiReferenceRemapBilinearCubic(benchmark::State& state) {
  static const cv::Mat map = BilinearMap();
  OnTwoThreads(state, [&](const cv::Mat& src, cv::Mat& dst) {
    cv::remap(src, dst, map, cv::noArray(), cv::INTER_CUBIC, cv::BORDER_TRANSPARENT);
  });
}

// Wall time is what the user waits for; figures are medians of five runs.
#define KORVANE_ROI_BENCH(fn)         \
  BENCHMARK(fn)                       \
      ->Unit(benchmark::kMillisecond) \
      ->UseRealTime()                 \
      ->Repetitions(5)                \
      ->ReportAggregatesOnly(true)

KORVANE_ROI_BENCH(BM_RoiApplyPerspectiveCubic);
KORVANE_ROI_BENCH(BM_RoiLayerPerspectiveCubic);
KORVANE_ROI_BENCH(BM_RoiReferenceWarpPerspectiveCubic);
KORVANE_ROI_BENCH(BM_RoiApplyPerspectiveNearest);
KORVANE_ROI_BENCH(BM_RoiLayerPerspectiveNearest);
KORVANE_ROI_BENCH(BM_RoiReferenceWarpPerspectiveNearest);
KORVANE_ROI_BENCH(BM_RoiApplyBilinearCubic);
KORVANE_ROI_BENCH(BM_RoiReferenceRemapBilinearCubic);

}  // namespace
