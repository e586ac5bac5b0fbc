// Whole-image geometry on 4000 x 3000 noise, each command whole (undo copy, bands, commit) on one
// thread and on every core, against the bare OpenCV call on the same threads: Negative against
// cv::bitwise_not, Mirror and Flip against cv::flip, Resample to 3000 x 2250 against cv::resize,
// Rotate 30 degrees against cv::warpAffine, both with the same interpolation; the undo copy
// alone beside them. Argument 0: the threads (0 every core).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>

#include "BenchDocument.h"
#include "BenchThreads.h"
#include "base/Dib.h"
#include "engine/Document.h"
#include "selection/Geometry.h"

namespace {

using namespace korvane;
using bench::kHeight;
using bench::kWidth;
using bench::NoisyDocument;

constexpr int kResampleWidth = 3000;
constexpr int kResampleHeight = 2250;
constexpr int kAngle = 30;

template <class Params>
void Command(benchmark::State& state,
             TGeometryResult (*command)(TDocument&, const Params&, IProgress&), Params params) {
  const bench::Threads threads(state.range(0));
  TDocument& doc = NoisyDocument();
  TNoProgress progress;
  for (auto _ : state) {
    if (command(doc, params, progress).Outcome != TApplyOutcome::Completed) std::abort();
    benchmark::ClobberMemory();
  }
}

template <class Run>
void Reference(benchmark::State& state, cv::Size size, Run run) {
  const bench::Threads threads(state.range(0));
  TDocument& doc = NoisyDocument();
  const cv::Mat src(kHeight, kWidth, CV_8UC3, doc.CleanPixels(), doc.RowStride());
  cv::Mat dst(size, CV_8UC3);
  run(src, dst);  // the layer's thread sharing is in place before the first timing
  for (auto _ : state) {
    run(src, dst);
    benchmark::ClobberMemory();
  }
}

int CvInter(int interpolation) {
  return interpolation == kInterCubic ? cv::INTER_CUBIC : cv::INTER_LINEAR;
}

// The undo copy every command takes first, for reading the commands' own share.
void BM_GeometryUndoCopy(benchmark::State& state) {
  const bench::Threads threads(state.range(0));
  TDocument& doc = NoisyDocument();
  for (auto _ : state) {
    if (!doc.SaveUndo()) std::abort();
    benchmark::ClobberMemory();
  }
}

void BM_GeometryNegative(benchmark::State& state) {
  Command(state, &NegativeImage, TNegativeParams{});
}
void BM_GeometryReferenceBitwiseNot(benchmark::State& state) {
  Reference(state, {kWidth, kHeight}, [](const cv::Mat& s, cv::Mat& d) { cv::bitwise_not(s, d); });
}

void BM_GeometryMirror(benchmark::State& state) { Command(state, &MirrorImage, TMirrorParams{}); }
void BM_GeometryFlip(benchmark::State& state) { Command(state, &FlipImage, TFlipParams{}); }
void BM_GeometryReferenceFlip(benchmark::State& state) {
  const int code = static_cast<int>(state.range(1));
  Reference(state, {kWidth, kHeight}, [code](const cv::Mat& s, cv::Mat& d) { cv::flip(s, d, code); });
}

void BM_GeometryRotate(benchmark::State& state) {
  Command(state, &RotateImage,
          TRotateParams{.Angle = kAngle, .Interpolation = static_cast<int>(state.range(1))});
}
void BM_GeometryReferenceWarpAffine(benchmark::State& state) {
  const int inter = CvInter(static_cast<int>(state.range(1)));
  const cv::Mat m = cv::getRotationMatrix2D({kWidth / 2.0f, kHeight / 2.0f}, kAngle, 1.0);
  Reference(state, {kWidth, kHeight}, [&](const cv::Mat& s, cv::Mat& d) {
    cv::warpAffine(s, d, m, d.size(), inter, cv::BORDER_CONSTANT, cv::Scalar::all(0));
  });
}

// The resample changes the document's size: each run starts from the noise again, untimed.
void BM_GeometryResample(benchmark::State& state) {
  const bench::Threads threads(state.range(0));
  const TDocument& noise = NoisyDocument();
  TDocument doc;
  doc.SetUndoLimits(1, 0);
  TNoProgress progress;
  const TResampleParams params{.Width = kResampleWidth,
                               .Height = kResampleHeight,
                               .Interpolation = static_cast<int>(state.range(1))};
  for (auto _ : state) {
    state.PauseTiming();
    TDib picture;
    if (!picture.Assign(noise.CleanBitmap()) || !doc.LoadOrCreate(std::move(picture))) std::abort();
    state.ResumeTiming();
    if (ResampleImage(doc, params, progress).Outcome != TApplyOutcome::Completed) std::abort();
    benchmark::ClobberMemory();
  }
}
void BM_GeometryReferenceResize(benchmark::State& state) {
  const int inter = CvInter(static_cast<int>(state.range(1)));
  Reference(state, {kResampleWidth, kResampleHeight}, [&](const cv::Mat& s, cv::Mat& d) {
    cv::resize(s, d, d.size(), 0, 0, inter);
  });
}

}  // namespace

#define KORVANE_GEOMETRY_BENCH(fn) \
  BENCHMARK(fn)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)

KORVANE_GEOMETRY_BENCH(BM_GeometryUndoCopy)->Arg(1);
KORVANE_GEOMETRY_BENCH(BM_GeometryNegative)->Arg(1)->Arg(0);
KORVANE_GEOMETRY_BENCH(BM_GeometryReferenceBitwiseNot)->Arg(1)->Arg(0);
KORVANE_GEOMETRY_BENCH(BM_GeometryMirror)->Arg(1)->Arg(0);
KORVANE_GEOMETRY_BENCH(BM_GeometryFlip)->Arg(1)->Arg(0);
KORVANE_GEOMETRY_BENCH(BM_GeometryReferenceFlip)->Args({1, 1})->Args({0, 1})->Args({1, 0})->Args({0, 0});
KORVANE_GEOMETRY_BENCH(BM_GeometryRotate)->Args({1, kInterLinear})->Args({0, kInterLinear})->Args({1, kInterCubic})->Args({0, kInterCubic});
KORVANE_GEOMETRY_BENCH(BM_GeometryReferenceWarpAffine)->Args({1, kInterLinear})->Args({0, kInterLinear})->Args({1, kInterCubic})->Args({0, kInterCubic});
KORVANE_GEOMETRY_BENCH(BM_GeometryResample)->Args({1, kInterLinear})->Args({0, kInterLinear});
KORVANE_GEOMETRY_BENCH(BM_GeometryReferenceResize)->Args({1, kInterLinear})->Args({0, kInterLinear});
