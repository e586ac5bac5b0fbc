#include "selection/Geometry.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/Dib.h"
#include "base/Parallel.h"
#include "engine/Document.h"
#include "ipl/ipl.h"

namespace korvane {

int ResampleInterpolation(int interpolation, int w, int h, int nw, int nh) {
  if (interpolation == kInterSuper && (nw > w || nh > h)) return kInterNearest;
  return kResampleInterpolation.Clamp(interpolation);
}

TPoint CanvasOffset(int position, int w, int h, int width, int height) {
  const int at = kCanvasPosition.Clamp(position);
  const int dx = width - w;
  const int dy = height - h;
  return {at % 3 * dx / 2, at / 3 * dy / 2};
}

bool MarginsLeavePixels(const TMarginParams& m, int w, int h) {
  return w - m.Left - m.Right > 0 && h - m.Top - m.Bottom > 0;
}

namespace {

TGeometryResult Outcome(TApplyOutcome outcome, std::string message = {}) {
  return {outcome, std::move(message)};
}

std::string LayerRefused() {
  return std::string("The picture could not be processed: ") + iplGetErrMessage();
}

// A header over memory rows [from, to) of a bitmap.
TIplHeader BandHeader(TDib& bitmap, int from, int to) {
  return CreateImageHeader(bitmap.Width(), to - from, bitmap.Row(from));
}

// Rows [from, to) of Work onto Clean.
void CommitRows(TDocument& doc, int from, int to) {
  std::memcpy(doc.CleanBitmap().Row(from), doc.WorkBitmap().Row(from),
              static_cast<std::size_t>(to - from) * doc.CleanBitmap().Stride());
}

// Rows [from, to) of a bitmap in one colour: one row painted, the others copied from it.
void FillRows(TDib& bitmap, int from, int to, TColor color) {
  if (from >= to) return;
  const std::uint8_t pixel[3] = {BlueOf(color), GreenOf(color), RedOf(color)};
  std::uint8_t* first = bitmap.Row(from);
  for (int x = 0; x < bitmap.Width(); ++x) std::memcpy(first + 3 * x, pixel, 3);
  for (int r = from + 1; r < to; ++r)
    std::memcpy(bitmap.Row(r), first, static_cast<std::size_t>(3) * bitmap.Width());
}

// What the layer refused inside a band; it reaches the caller through ForEachBand.
struct TLayerRefusal {
  std::string message;
};

// A command that keeps the size: the undo copy, then `band` computes memory rows [from, to) of
// WorkImage's band header from the undo copy (the picture as it was), and each band is committed
// as soon as it is done. A stop or a refusal by the layer puts the picture back as it was.
template <class Band>
TGeometryResult SameSize(TDocument& doc, IProgress& progress, Band band) {
  if (!doc.HasDocument()) return Outcome(TApplyOutcome::NoDocument);
  if (!doc.SaveUndo()) return Outcome(TApplyOutcome::NoUndo);
  const int rows = doc.ImageHeight();
  TGeometryResult result = Outcome(TApplyOutcome::Completed);
  try {
    if (ForEachBand(rows, progress, [&](int from, int to) {
          TIplHeader target = BandHeader(doc.WorkBitmap(), from, to);
          iplSetErrStatus(IPL_StsOk);
          iplOnThisThread([&] { band(target.get(), from, to); });
          if (iplGetErrStatus() < 0) throw TLayerRefusal{LayerRefused()};
          CommitRows(doc, from, to);
        }) < rows)
      result = Outcome(TApplyOutcome::Stopped);
  } catch (const TLayerRefusal& refusal) {
    result = Outcome(TApplyOutcome::Failed, refusal.message);
  }
  if (result.Outcome == TApplyOutcome::Completed) return result;
  DrawBitmap(doc.UndoBitmap(), doc.CleanBitmap());
  doc.RestoreWork();
  return result;
}

// The picture `result`, of another size, becomes the document's: the undo copy, the new size,
// the pixels, the commit.
TGeometryResult TakeResized(TDocument& doc, const TDib& result) {
  if (!doc.SaveUndo()) return Outcome(TApplyOutcome::NoUndo);
  if (TStatus s = doc.ResizeDocument(result.Width(), result.Height(), true); !s)
    return Outcome(TApplyOutcome::Failed, s.message());
  DrawBitmap(result, doc.WorkBitmap());
  doc.CommitWork();
  return Outcome(TApplyOutcome::Completed);
}

// `target` (filled with `background` first when given) receives the committed picture with its
// top-left corner at `offset` (pixels as seen, possibly negative), in bands of target rows. False
// when the user stopped.
bool PlaceClean(TDocument& doc, TDib& target, TPoint offset, const TColor* background,
                IProgress& progress) {
  const int w = doc.ImageWidth();
  const int h = doc.ImageHeight();
  const int x0 = std::max(0, offset.x);
  const int x1 = std::min(target.Width(), offset.x + w);
  const TDib& clean = doc.CleanBitmap();
  const int rows = target.Height();
  const int done = ForEachBand(rows, progress, [&](int from, int to) {
    if (background) FillRows(target, from, to, *background);
    for (int r = from; r < to; ++r) {
      std::uint8_t* row = target.Row(r);
      // Target row r is y = rows - 1 - r from the top; the picture's row there is y - offset.y.
      const int y = rows - 1 - r - offset.y;
      if (y < 0 || y >= h || x1 <= x0) continue;
      std::memcpy(row + 3 * x0, clean.ScanLine(y) + 3 * (x0 - offset.x),
                  static_cast<std::size_t>(3) * (x1 - x0));
    }
  });
  return done == rows;
}

// The whole command for a new size built by `build` into a picture of (width, height).
template <class Build>
TGeometryResult NewSize(TDocument& doc, int width, int height, Build build) {
  TDib result;
  if (TStatus s = result.SetSize(width, height); !s)
    return Outcome(TApplyOutcome::Failed, s.message());
  if (TGeometryResult r = build(result); r.Outcome != TApplyOutcome::Completed) return r;
  return TakeResized(doc, result);
}

}  // namespace

TGeometryResult MirrorImage(TDocument& doc, const TMirrorParams&, IProgress& progress) {
  return SameSize(doc, progress, [&](IplImage* target, int from, int to) {
    TIplHeader source = BandHeader(doc.UndoBitmap(), from, to);
    iplMirror(source.get(), target, 1);
  });
}

TGeometryResult FlipImage(TDocument& doc, const TFlipParams&, IProgress& progress) {
  return SameSize(doc, progress, [&](IplImage* target, int from, int to) {
    const int rows = doc.ImageHeight();
    TIplHeader source = BandHeader(doc.UndoBitmap(), rows - to, rows - from);
    iplMirror(source.get(), target, 0);
  });
}

TGeometryResult NegativeImage(TDocument& doc, const TNegativeParams&, IProgress& progress) {
  return SameSize(doc, progress, [&](IplImage* target, int from, int to) {
    TIplHeader source = BandHeader(doc.UndoBitmap(), from, to);
    iplXorS(source.get(), target, 255);
  });
}

TGeometryResult RotateImage(TDocument& doc, const TRotateParams& params, IProgress& progress) {
  if (!doc.HasDocument()) return Outcome(TApplyOutcome::NoDocument);
  // The layer turns anticlockwise as seen on the bottom-up picture: a clockwise turn is its
  // negative angle.
  const double angle = -static_cast<double>(kRotateAngle.Clamp(params.Angle)) /
                       kRotateDivFactor.Clamp(params.DivFactor);
  const auto centre = [](int value, int max) { return value < 0 ? max / 2 : std::min(value, max); };
  // The fields count pixels; the layer's coordinates count pixel corners, so a pixel's centre
  // is half a unit further. Turned about its middle pixel an odd square stays in place.
  const double cx = centre(params.CenterX, doc.MaxX()) + 0.5;
  const double cy = centre(params.CenterY, doc.MaxY()) + 0.5;
  double xShift = 0;
  double yShift = 0;
  iplGetRotateShift(cx, cy, angle, &xShift, &yShift);
  const int interpolation = kRotateInterpolation.Clamp(params.Interpolation);
  const TColor background = params.Background;
  return SameSize(doc, progress, [&](IplImage* target, int from, int to) {
    FillRows(doc.WorkBitmap(), from, to, background);
    // The band's first row is row 0 of its header.
    iplRotate(doc.UndoImage(), target, angle, xShift, yShift - from, interpolation);
  });
}

TGeometryResult ResampleImage(TDocument& doc, const TResampleParams& params, IProgress& progress) {
  if (!doc.HasDocument()) return Outcome(TApplyOutcome::NoDocument);
  const int w = doc.ImageWidth();
  const int h = doc.ImageHeight();
  if (params.Width == w && params.Height == h) return Outcome(TApplyOutcome::Completed);
  const int interpolation = ResampleInterpolation(params.Interpolation, w, h, params.Width,
                                                  params.Height);
  return NewSize(doc, params.Width, params.Height, [&](TDib& result) {
    TIplHeader target = CreateImageHeader(result.Width(), result.Height(), result.Rows());
    if (!target) return Outcome(TApplyOutcome::Failed, LayerRefused());
    iplSetErrStatus(IPL_StsOk);
    const bool completed = iplWithProgress(progress, [&] {
      iplResize(doc.CleanImage(), target.get(), result.Width(), w, result.Height(), h,
                interpolation);
    });
    if (iplGetErrStatus() < 0) return Outcome(TApplyOutcome::Failed, LayerRefused());
    if (!completed) return Outcome(TApplyOutcome::Stopped);
    progress.ReportProgress(1, 1);
    return Outcome(TApplyOutcome::Completed);
  });
}

TGeometryResult EnlargeCanvas(TDocument& doc, const TEnlargeParams& params, IProgress& progress) {
  if (!doc.HasDocument()) return Outcome(TApplyOutcome::NoDocument);
  const int w = doc.ImageWidth();
  const int h = doc.ImageHeight();
  if (params.Width < w || params.Height < h)
    return Outcome(TApplyOutcome::Failed, "The canvas cannot be smaller than the picture.");
  if (params.Width == w && params.Height == h) return Outcome(TApplyOutcome::Completed);
  const TPoint offset = CanvasOffset(params.Position, w, h, params.Width, params.Height);
  return NewSize(doc, params.Width, params.Height, [&](TDib& result) {
    return Outcome(PlaceClean(doc, result, offset, &params.Background, progress)
                       ? TApplyOutcome::Completed
                       : TApplyOutcome::Stopped);
  });
}

TGeometryResult CutMargins(TDocument& doc, const TMarginParams& params, IProgress& progress) {
  if (!doc.HasDocument()) return Outcome(TApplyOutcome::NoDocument);
  TMarginParams m = params;
  m.Left = std::max(0, m.Left);
  m.Right = std::max(0, m.Right);
  m.Top = std::max(0, m.Top);
  m.Bottom = std::max(0, m.Bottom);
  const int w = doc.ImageWidth();
  const int h = doc.ImageHeight();
  if (!MarginsLeavePixels(m, w, h)) return Outcome(TApplyOutcome::Failed, kMarginsLeaveNothing);
  if (m.Left + m.Right + m.Top + m.Bottom == 0) return Outcome(TApplyOutcome::Completed);
  return NewSize(doc, w - m.Left - m.Right, h - m.Top - m.Bottom, [&](TDib& result) {
    return Outcome(PlaceClean(doc, result, {-m.Left, -m.Top}, nullptr, progress)
                       ? TApplyOutcome::Completed
                       : TApplyOutcome::Stopped);
  });
}

}  // namespace korvane
