#include "selection/Geometry.h"

#include "app/Document.h"

namespace korvane {

int ResampleInterpolation(int interpolation, int w, int h, int nw, int nh) {
  if (interpolation == kInterSuper && (nw > w || nh > h)) return kInterNearest;
  return kResampleInterpolation.Clamp(interpolation);
}

TPoint CanvasOffset(int position, int w, int h, int width, int height) {
  const int dx = width - w;
  const int dy = height - h;
  const int column = kCanvasPosition.Clamp(position) % 3;
  const int row = kCanvasPosition.Clamp(position) / 3;
  return {column * dx / 2, row * dy / 2};
}

bool MarginsLeavePixels(const TMarginParams& m, int w, int h) {
  return w - m.Left - m.Right > 0 && h - m.Top - m.Bottom > 0;
}

namespace {
TGeometryResult NotYet(TDocument& doc) {
  return {doc.HasDocument() ? TApplyOutcome::Failed : TApplyOutcome::NoDocument, "Not built yet."};
}
}  // namespace

TGeometryResult MirrorImage(TDocument& doc, const TMirrorParams&, IProgress&) { return NotYet(doc); }
TGeometryResult FlipImage(TDocument& doc, const TFlipParams&, IProgress&) { return NotYet(doc); }
TGeometryResult NegativeImage(TDocument& doc, const TNegativeParams&, IProgress&) {
  return NotYet(doc);
}
TGeometryResult ResampleImage(TDocument& doc, const TResampleParams&, IProgress&) {
  return NotYet(doc);
}
TGeometryResult RotateImage(TDocument& doc, const TRotateParams&, IProgress&) { return NotYet(doc); }
TGeometryResult EnlargeCanvas(TDocument& doc, const TEnlargeParams&, IProgress&) {
  return NotYet(doc);
}
TGeometryResult CutMargins(TDocument& doc, const TMarginParams&, IProgress&) { return NotYet(doc); }

}  // namespace korvane
