// The contour and the shadow. "Create" in Sobel style on a 4000 x 3000 noise picture (edge
// filter, gain, plane copy and maximum) against one bare cv::filter2D 3 x 3 over the same pixels
// in the same run; and a 500 x 500 filled-rectangle release on a 1000 x 1000 picture with a
// blurred drop shadow (kernel 9) against the same release without one.
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <random>

#include "BenchDocument.h"
#include "engine/Contour.h"
#include "engine/Document.h"
#include "engine/EditorState.h"
#include "engine/Shadow.h"
#include "engine/ShapeCodes.h"
#include "engine/Stroke.h"
#include "ipl/ipl.h"
#include "paint/Draw.h"
#include "paint/Shape.h"

namespace {

using namespace korvane;

// A noise picture of its own: "Create" writes WorkBitmap and the mask, which the shared
// documents' other benchmarks read.
TDocument& ContourDocument() {
  static TDocument* doc = [] {
    auto* d = new TDocument;
    if (!d->LoadOrCreate(bench::kWidth, bench::kHeight, 0)) std::abort();
    std::mt19937 rng(5);
    for (int r = 0; r < bench::kHeight; ++r)
      for (int i = 0; i < 3 * bench::kWidth; ++i)
        d->WorkBitmap().Row(r)[i] = static_cast<std::uint8_t>(rng() >> 24);
    d->CommitWork();
    return d;
  }();
  return *doc;
}

void BM_ContourCreateSobel(benchmark::State& state) {
  TDocument& doc = ContourDocument();
  TContourState contour;
  for (auto _ : state) {
    CreateContour(doc, contour, ContourSobelH, kContourGray.Default);
    benchmark::ClobberMemory();
  }
}

void BM_ContourReferenceFilter2D(benchmark::State& state) {
  TDocument& doc = ContourDocument();
  const cv::Mat src(doc.ImageHeight(), doc.ImageWidth(), CV_8UC3, doc.CleanPixels(),
                    static_cast<std::size_t>(doc.RowStride()));
  cv::Mat dst(doc.ImageHeight(), doc.ImageWidth(), CV_8UC3, doc.WorkPixels(),
              static_cast<std::size_t>(doc.RowStride()));
  const cv::Mat kernel = (cv::Mat_<float>(3, 3) << 1, 2, 1, 0, 0, 0, -1, -2, -1);
  for (auto _ : state) {
    cv::filter2D(src, dst, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_CONSTANT);
    benchmark::ClobberMemory();
  }
}

// The layer's Sobel alone: what "Create" costs before its gain and plane pass.
void BM_ContourLayerSobelOnly(benchmark::State& state) {
  TDocument& doc = ContourDocument();
  for (auto _ : state) {
    iplFixedFilter(doc.CleanImage(), doc.WorkImage(), IPL_SOBEL_3x3_H);
    benchmark::ClobberMemory();
  }
}

TDocument& ShadowDocument() {
  static TDocument* doc = [] {
    auto* d = new TDocument;
    if (!d->LoadOrCreate(1000, 1000, 0x00FFFFFF)) std::abort();
    d->SetUndoLimits(1, 0);
    return d;
  }();
  return *doc;
}

// arg: 1 with the drop shadow, 0 without.
void BM_ShadowFilledRectangleRelease(benchmark::State& state) {
  TDocument& doc = ShadowDocument();
  TEditorState editor;
  editor.SetDefaultColors();
  SetColorRecord(editor.ForeColor, 0x000000FF);
  editor.Brush.BrushStyle = SolidBrush;
  editor.Brush.BrushSize = 10;
  editor.Brush.FalloffStep = kSolidFalloffStep;
  editor.Brush.SolidStamp = true;
  const TDrawSetup setup = MakeDrawSetup({}, editor);
  TShadowSettings shadow;
  shadow.ShadowType = state.range(0) ? ShadowDrop : ShadowNone;
  shadow.ShadowBlur = true;
  shadow.ShadowKernel = 9;
  TNoProgress progress;
  for (auto _ : state) {
    state.PauseTiming();
    TStroke stroke(doc, editor);
    stroke.Pixel = setup.Pixel;
    stroke.BrushColor = setup.BrushColor;
    stroke.FreeHand = false;
    stroke.EndActions = [&stroke, &shadow] { CastStrokeShadow(stroke, shadow); };
    stroke.BeginStroke(200, 200);
    state.ResumeTiming();
    ApplyShape(stroke, ovRectFilled, 699, 699, {editor.ForeColor, editor.BackColor}, progress);
    stroke.EndStroke(699, 699);
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_ContourCreateSobel)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ContourReferenceFilter2D)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ContourLayerSobelOnly)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ShadowFilledRectangleRelease)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);
