// The brush warps on a 4000 x 3000 picture: full-image "Ripples" with antialias and "Full twirl"
// against cv::remap (bilinear) over a map of the same warp made beforehand, both on two cores
// (ours also on one); a 50-pixel "Smear" release (undo copy, restore, warp, commit) against one
// memcpy of the picture.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

#include "BenchDocument.h"
#include "BenchThreads.h"
#include "engine/Document.h"
#include "warp/Warp.h"

namespace {

using namespace korvane;

using bench::kHeight;
using bench::kWidth;
using bench::NoisyDocument;

// Every warp here is pressed at the centre of the 4000 x 3000 picture; the reference maps read it
// back through the params.
constexpr TPoint kPress{2000, 1500};

// The strength starts at the tool's default for the tag; tags at or after wtRipples in the enum
// take kWarpPiFactor and earlier ones kWarpUnitFactor.
TWarpParams Params(int tag, TPoint release) {
  TWarpParams p;
  p.Tag = tag;
  p.Strength = WarpButton(tag).Strength.Default;
  p.BaseFactor = tag >= wtRipples ? kWarpPiFactor : kWarpUnitFactor;
  p.Antialias = true;
  p.Press = kPress;
  p.Release = release;
  return p;
}

// The release sets each warp's size: ripples 30 right and 20 down of the press, twirl 40 right and
// 60 down.
const TWarpParams kRipples = Params(wtRipples, {2030, 1520});
const TWarpParams kTwirl = Params(wtFullTwirl, {2040, 1560});

// Argument: our thread count (0: every core).
void Warp(benchmark::State& state, const TWarpParams& p) {
  // The thread setting holds for this whole benchmark and ends when threads goes out of scope.
  const bench::Threads threads(state.range(0));
  TDocument& doc = NoisyDocument();
  TNoProgress progress;
  for (auto _ : state) {
    // The warp reads the clean bitmap and writes the work one, so every iteration warps the same
    // input; an incomplete run aborts rather than timing partial work.
    if (!WarpImage(doc.CleanBitmap(), doc.WorkBitmap(), p, progress).Completed) std::abort();
    benchmark::ClobberMemory();
  }
  doc.RestoreWork();
}

void BM_WarpRipples(benchmark::State& state) { Warp(state, kRipples); }
void BM_WarpFullTwirl(benchmark::State& state) { Warp(state, kTwirl); }

// The map of a warp in memory rows and columns, as our loops compute it.
struct TMap {
  // One float per pixel: 4000 x 3000 x 4 bytes = 48 MB per plane, two planes per map.
  cv::Mat x = cv::Mat(kHeight, kWidth, CV_32F);
  cv::Mat y = cv::Mat(kHeight, kWidth, CV_32F);
};

TMap RipplesMap(const TWarpParams& p) {
  TMap m;
  // For kRipples, dx = 30 and dr = -20, so t = sqrt(1300) / pi ≈ 11.48 and w = trunc(2999 - 1500 +
  // 18.03) = 1517.
  const double dx = p.Release.x - p.Press.x, dr = p.Press.y - p.Release.y;
  const double t = std::sqrt(dx * dx + dr * dr) / std::numbers::pi;
  const double w = std::trunc(kHeight - 1 - p.Press.y + t * std::numbers::pi / 2);
  const double f = p.Factor();
  for (int i = 0; i < kHeight; ++i)
    for (int j = 0; j < kWidth; ++j) {
      // The shift (dx, dr) times f is scaled by a sine along columns and one along rows, so it is
      // zero wherever either sine is.
      const double e = std::sin((j - p.Press.x) / t), d = std::sin((i - w) / t);
      m.x.at<float>(i, j) = static_cast<float>(j - dx * f * e * d);
      m.y.at<float>(i, j) = static_cast<float>(i - dr * f * e * d);
    }
  return m;
}

TMap TwirlMap(const TWarpParams& p) {
  TMap m;
  const double x1 = p.Press.x, y1 = p.Press.y;
  // ax and ay reach the farther column and row from the press; for (2000, 1500) they are 1999 and
  // 1499, so reach = ceil(2498.6) = 2499.
  const double ax = x1 <= kWidth / 2.0 ? kWidth - 1 - x1 : x1;
  const double ay = y1 <= kHeight / 2.0 ? kHeight - 1 - y1 : y1;
  const double reach = std::ceil(std::sqrt(ax * ax + ay * ay));
  // For kTwirl, atan2(-60, 40) ≈ -56.31 degrees, so step ≈ -0.0225 degrees per pixel.
  const double angle = std::atan2(y1 - p.Release.y, p.Release.x - x1) * 180 / std::numbers::pi;
  const double step = angle / reach;
  for (int i = 0; i < kHeight; ++i)
    for (int j = 0; j < kWidth; ++j) {
      // Memory rows are turned to count upward from the bottom for the rotation, and the result is
      // turned back when stored.
      const double y = kHeight - 1 - i, across = j - x1, up = y1 - y;
      // Share is clamped at zero, so pixels beyond reach stay put; at the press the turn is reach
      // * step, the whole angle.
      const double share = std::max(0.0, reach - std::sqrt(across * across + up * up));
      const double turn = -(share * step) * std::numbers::pi / 180;
      const double px = x1 + std::cos(turn) * across - std::sin(turn) * up;
      const double py = y1 - (up * std::cos(turn) + across * std::sin(turn));
      m.x.at<float>(i, j) = static_cast<float>(px);
      m.y.at<float>(i, j) = static_cast<float>(kHeight - 1 - py);
    }
  return m;
}

void Remap(benchmark::State& state, const TMap& map) {
  TDocument& doc = NoisyDocument();
  // OpenCV's thread count is set to 2 for the reference and restored afterwards.
  const int threads = cv::getNumThreads();
  cv::setNumThreads(2);
  // The Mats wrap the document's own buffers with its row stride, so remap reads clean and writes
  // work as the warp does.
  const cv::Mat src(kHeight, kWidth, CV_8UC3, doc.CleanPixels(), doc.RowStride());
  cv::Mat dst(kHeight, kWidth, CV_8UC3, doc.WorkPixels(), doc.RowStride());
  for (auto _ : state) {
    cv::remap(src, dst, map.x, map.y, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    benchmark::ClobberMemory();
  }
  cv::setNumThreads(threads);
  doc.RestoreWork();
}

void BM_WarpReferenceRemapRipples(benchmark::State& state) {
  // Built once, on the first run and before the timed loop.
  static const TMap map = RipplesMap(kRipples);
  Remap(state, map);
}

void BM_WarpReferenceRemapTwirl(benchmark::State& state) {
  static const TMap map = TwirlMap(kTwirl);
  Remap(state, map);
}

// A 50-pixel "Smear" release as the tool runs it: the band erased by restoring, then RunWarp.
void BM_WarpSmearRelease(benchmark::State& state) {
  const bench::Threads threads(state.range(0));
  TDocument& doc = NoisyDocument();
  // 30 right and 40 down: a drag of exactly 50 pixels.
  const TWarpParams p = Params(wtSmear, {kPress.x + 30, kPress.y + 40});
  TNoProgress progress;
  for (auto _ : state) {
    // Restoring is timed with the warp, since the tool erases the band by restoring before each
    // release.
    doc.RestoreWork();
    if (RunWarp(doc, p, progress) != TApplyOutcome::Completed) std::abort();
    benchmark::ClobberMemory();
  }
}

void BM_WarpReferenceMemcpy(benchmark::State& state) {
  TDocument& doc = NoisyDocument();
  const std::size_t bytes = doc.CleanBitmap().ByteSize();
  for (auto _ : state) {
    std::memcpy(doc.WorkPixels(), doc.CleanPixels(), bytes);
    benchmark::ClobberMemory();
  }
}

// Real time, since the warps run on worker threads that the main thread's CPU time would not show.
BENCHMARK(BM_WarpReferenceRemapRipples)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WarpRipples)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WarpReferenceRemapTwirl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WarpFullTwirl)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WarpReferenceMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WarpSmearRelease)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
