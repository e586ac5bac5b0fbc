// The tools on the image-processing layer, on a 4000 x 3000 picture: "Gaussian 7x7" Apply (undo
// copy and commit included, no blend, every core) against one cv::filter2D 7x7 call on one
// thread; the library filters at 3 x 3 and 5 x 5 through the same Apply against the bare OpenCV
// call of their kind on one thread; a 20-pixel move of the 60-pixel brush with "Gaussian 7x7"
// against the same move with the bare write-back.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <random>

#include "BenchDocument.h"
#include "BenchStroke.h"
#include "colour/Colortwister.h"
#include "engine/Document.h"
#include "engine/EditorState.h"
#include "engine/LibraryTool.h"
#include "filters/Convolve7x7.h"
#include "filters/Iplfilters.h"
#include "ipl/ipl.h"

namespace {

using namespace korvane;

using bench::kHeight;
using bench::kWidth;
using bench::NoisyDocument;


void Apply(benchmark::State& state, const BoxOperation& operation, bool banded = true) {
  TDocument& doc = NoisyDocument();
  TEditorState editor;
  editor.SetDefaultColors();
  TNoProgress progress;
  for (auto _ : state) {
    if (ApplyLibraryOperation(doc, editor, progress, operation, {.Banded = banded}) !=
        TApplyOutcome::Completed)
      std::abort();
    benchmark::ClobberMemory();
  }
}

// One thread for OpenCV while `run` runs.
template <class Run>
void OpenCvOneThread(benchmark::State& state, Run run) {
  TDocument& doc = NoisyDocument();
  const int threads = cv::getNumThreads();
  cv::setNumThreads(1);
  const cv::Mat src(kHeight, kWidth, CV_8UC3, doc.CleanPixels(), doc.RowStride());
  cv::Mat dst(kHeight, kWidth, CV_8UC3);
  for (auto _ : state) {
    run(src, dst);
    benchmark::ClobberMemory();
  }
  cv::setNumThreads(threads);
}

void BM_LibraryGaussian7x7(benchmark::State& state) {
  TFilterRecord record;
  LoadPredefined7x7(record, 6);
  Apply(state, [record](IplImage* s, IplImage* d) {
    TFilterRecord r = record;
    Convolve7x7(r, s, d);
  });
}

void BM_LibraryReferenceFilter2D7x7(benchmark::State& state) {
  cv::Mat kernel(7, 7, CV_32F);
  TFilterRecord record;
  LoadPredefined7x7(record, 6);
  for (int k = 0; k < 49; ++k) kernel.at<float>(k / 7, k % 7) = record.Coef[k] / 128.0f;
  OpenCvOneThread(state, [&](const cv::Mat& s, cv::Mat& d) {
    cv::filter2D(s, d, -1, kernel, cv::Point(3, 3), 0, cv::BORDER_CONSTANT);
  });
}

// Argument: the filter's code; sizes 3 x 3 for the neighbourhood filters unless the second
// argument says 5.
void BM_LibraryFilter(benchmark::State& state) {
  const int size = static_cast<int>(state.range(1));
  const TIplFilterParams p = Held({.Code = static_cast<int>(state.range(0)),
                                   .Columns = size,
                                   .Rows = size,
                                   .AnchorX = size / 2,
                                   .AnchorY = size / 2});
  Apply(
      state, [p](IplImage* s, IplImage* d) { korvane::IplFilter(p, s, d); }, IplFilterBanded(p));
}

// The bare OpenCV call of each kind: 0 filter2D, 1 blur, 2 median, 3 dilate, 4 erode.
void BM_LibraryReferenceOpenCv(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const int size = static_cast<int>(state.range(1));
  const cv::Mat kernel = cv::Mat::ones(size, size, CV_32F) / float(size * size);
  const cv::Mat box = cv::Mat::ones(size, size, CV_8U);
  OpenCvOneThread(state, [&](const cv::Mat& s, cv::Mat& d) {
    switch (kind) {
      case 0:
        cv::filter2D(s, d, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_CONSTANT);
        break;
      case 1:
        cv::blur(s, d, cv::Size(size, size), cv::Point(-1, -1), cv::BORDER_CONSTANT);
        break;
      case 2:
        cv::medianBlur(s, d, size);
        break;
      case 3:
        cv::dilate(s, d, box);
        break;
      default:
        cv::erode(s, d, box);
        break;
    }
  });
}

void BM_LibraryBrushGaussian7x7(benchmark::State& state) {
  TFilterRecord record;
  LoadPredefined7x7(record, 6);
  TDocument& doc = bench::GrayDocument();
  if (!doc.CloneCleanIntoScratch()) std::abort();
  bench::Moves(
      state, 60, false, [](TDocument& d, const TEditorState&) { return ScratchPixelRoutine(d); },
      [record](TStroke& stroke) {
        stroke.Stamp = [](TStroke& s) { s.ShapeStampRoutine(); };
        stroke.ProcessedCopy = [record](IplImage* s, IplImage* d) {
          TFilterRecord r = record;
          Convolve7x7(r, s, d);
        };
      });
  doc.ReleaseScratchPixels();
}

void BM_LibraryBrushReferenceWriteBack(benchmark::State& state) {
  bench::Moves(state, 60, false,
               [](TDocument&, const TEditorState&) { return bench::BareWriteBack(); });
}

// Argument: the twist preset ("KillRed" 5 and "Goto Gray" 11 under [-1,1], "Sature a bit" 6 under
// (-256,256)).
void BM_TwistApply(benchmark::State& state) {
  TTwistParams t;
  LoadTwistPreset(t, static_cast<int>(state.range(0)));
  Apply(state, [t](IplImage* s, IplImage* d) { ApplyTwist(t, s, d); });
}

// Grayscale as the command runs it: the undo copy, the twist in place, the commit.
void BM_TwistGrayscale(benchmark::State& state) {
  TDocument& doc = NoisyDocument();
  for (auto _ : state) {
    if (!doc.SaveUndo()) std::abort();
    GrayTwist(33, doc.WorkImage());
    doc.CommitWork();
    benchmark::ClobberMemory();
  }
}

void BM_TwistReferenceTransform(benchmark::State& state) {
  const cv::Matx34f m(0.9f, 0.05f, 0.05f, 1.0f, 0.05f, 0.9f, 0.05f, 2.0f, 0.05f, 0.05f, 0.9f, 3.0f);
  OpenCvOneThread(state, [&](const cv::Mat& s, cv::Mat& d) { cv::transform(s, d, m); });
}

BENCHMARK(BM_TwistReferenceTransform)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwistApply)->Arg(5)->Arg(6)->Arg(11)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TwistGrayscale)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibraryReferenceFilter2D7x7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryGaussian7x7)->Unit(benchmark::kMillisecond)->UseRealTime();
// Gauss 3x3 and 5x5 (fixed kernels), blur, median, maximum, minimum at 3 and 5; erode, dilate.
BENCHMARK(BM_LibraryFilter)
    ->Args({7, 3})
    ->Args({8, 5})
    ->Args({12, 3})
    ->Args({12, 5})
    ->Args({13, 3})
    ->Args({13, 5})
    ->Args({14, 3})
    ->Args({14, 5})
    ->Args({15, 3})
    ->Args({15, 5})
    ->Args({16, 3})
    ->Args({17, 3})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LibraryReferenceOpenCv)
    ->Args({0, 3})
    ->Args({0, 5})
    ->Args({1, 3})
    ->Args({1, 5})
    ->Args({2, 3})
    ->Args({2, 5})
    ->Args({3, 3})
    ->Args({3, 5})
    ->Args({4, 3})
    ->Args({4, 5})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryBrushReferenceWriteBack)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibraryBrushGaussian7x7)->Unit(benchmark::kMicrosecond);

}  // namespace
