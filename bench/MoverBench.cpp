// The image mover on a noisy picture: a preview step of a 1000 x 1000 piece (Clone, Resize,
// Rotate) on 4000 x 3000 and 8000 x 6000, each step erasing the previous preview and drawing the
// next; and the release's cubic rotation of that piece by 30 degrees on every core and on one,
// against cv::warpAffine (cubic, two threads) of the piece into the same square plus one
// composite by the mask (cv::blendLinear).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "BenchThreads.h"
#include "engine/Document.h"
#include "selection/Imagemover.h"

namespace {

using namespace korvane;

constexpr int kPiece = 1000;

TDocument& Noisy(int scale) {
  static TDocument* docs[3] = {};
  TDocument*& doc = docs[scale];
  if (!doc) {
    doc = new TDocument;
    const int w = 4000 * scale, h = 3000 * scale;
    if (!doc->LoadOrCreate(w, h, 0)) std::abort();
    std::mt19937 rng(3);
    for (int r = 0; r < h; ++r)
      for (int i = 0; i < 3 * w; ++i) doc->WorkBitmap().Row(r)[i] = static_cast<std::uint8_t>(rng() >> 24);
    doc->CommitWork();
    doc->SetUndoLimits(1, 0);
    // A soft marking over the piece.
    for (int r = 1000; r < 1000 + kPiece; ++r)
      for (int c = 1000; c < 1000 + kPiece; ++c)
        doc->MaskPixels()[static_cast<std::ptrdiff_t>(r) * doc->RowStride() + 3 * c] =
            static_cast<std::uint8_t>((r + c) & 255);
  }
  return *doc;
}

// The piece picked up at the press, at (1000, 1000) from the bottom-left.
void PickUp(TDocument& doc, TMoverState& mover, int mode) {
  ResetMover(mover, doc.ImageWidth(), doc.ImageHeight());
  mover.MoverMode = mode;
  mover.StrokeBox = {1000, 1000 + kPiece, 1000, 1000 + kPiece};
  if (!BeginPieceDrag(doc, mover, 1500, doc.ImageHeight() - 1500, false)) std::abort();
}

void Preview(benchmark::State& state, int mode) {
  const bench::Threads threads(0);
  TDocument& doc = Noisy(static_cast<int>(state.range(0)));
  TMoverState mover;
  PickUp(doc, mover, mode);
  const int y0 = doc.ImageHeight() - 1500;
  int step = 0;
  for (auto _ : state) {
    const int d = 20 + (step++ & 7) * 15;  // somewhere new each time
    MoverDrag(doc, mover, 1500 + d, y0 - d);
    benchmark::ClobberMemory();
  }
  doc.RestoreWork();
}

void BM_MoverPreviewClone(benchmark::State& state) { Preview(state, MoverClone); }
void BM_MoverPreviewResize(benchmark::State& state) { Preview(state, MoverResize); }
void BM_MoverPreviewRotate(benchmark::State& state) { Preview(state, MoverRotate); }

void Release(benchmark::State& state) {
  const bench::Threads threads(state.range(0));
  TDocument& doc = Noisy(1);
  TMoverState mover;
  PickUp(doc, mover, MoverRotate);
  mover.RotateAngle = 30;
  for (auto _ : state) {
    RenderPiece(doc, mover, true);
    benchmark::ClobberMemory();
  }
  doc.RestoreWork();
}
void BM_MoverReleaseRotateCubic(benchmark::State& state) { Release(state); }

// The same square: cv::warpAffine of the piece, then the piece mixed into the picture by its
// turned mask, the weights made beforehand.
void BM_MoverReferenceWarpAffineCubic(benchmark::State& state) {
  TDocument& doc = Noisy(1);
  const int threads = cv::getNumThreads();
  cv::setNumThreads(2);
  TMoverState mover;
  PickUp(doc, mover, MoverRotate);
  const double r = mover.RotateHalf;
  const int x0 = static_cast<int>(std::floor(mover.PieceCentre.x - r));
  const int y0 = static_cast<int>(std::floor(mover.PieceCentre.y - r));
  const int side = static_cast<int>(std::ceil(mover.PieceCentre.x + r)) - x0;
  const cv::Mat piece(kPiece, kPiece, CV_8UC3, mover.PieceImage.Rows(), mover.PieceImage.Stride());
  cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(kPiece * 0.5f, kPiece * 0.5f), -30, 1.0);
  m.at<double>(0, 2) += mover.PieceCentre.x - kPiece * 0.5 - x0;
  m.at<double>(1, 2) += mover.PieceCentre.y - kPiece * 0.5 - y0;
  cv::Mat turned(side, side, CV_8UC3, cv::Scalar::all(0));
  cv::Mat wA(side, side, CV_32F, cv::Scalar::all(0.5)), wB(side, side, CV_32F, cv::Scalar::all(0.5));
  const cv::Mat clean(doc.ImageHeight(), doc.ImageWidth(), CV_8UC3, doc.CleanPixels(), doc.RowStride());
  cv::Mat work(doc.ImageHeight(), doc.ImageWidth(), CV_8UC3, doc.WorkPixels(), doc.RowStride());
  const cv::Rect square(x0, y0, side, side);
  cv::Mat out = work(square);
  for (auto _ : state) {
    cv::warpAffine(piece, turned, m, turned.size(), cv::INTER_CUBIC, cv::BORDER_CONSTANT);
    cv::blendLinear(turned, clean(square), wA, wB, out);
    benchmark::ClobberMemory();
  }
  cv::setNumThreads(threads);
  doc.RestoreWork();
}

}  // namespace

BENCHMARK(BM_MoverPreviewClone)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MoverPreviewResize)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MoverPreviewRotate)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MoverReleaseRotateCubic)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MoverReferenceWarpAffineCubic)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
