/*
 * Edits the region warp's outline and runs the warp through the image-processing layer. The
 * outline helpers work on a five-point outline whose last point repeats P0, so each one that
 * rewrites corners also keeps roi[4] equal to roi[0]. RoiWarp reads CleanImage, limited to the
 * source rectangle when one is set, and writes into WorkImage once for the quadrilateral and, with
 * FullHouse, once more for each border figure. It then either restores Work or takes the undo copy
 * and commits.
 */
#include "warp/RoiWarp.h"

#include <algorithm>
#include <cstdlib>

#include "base/Dib.h"
#include "engine/Document.h"
#include "ipl/ipl.h"

namespace korvane {

int RoiCornerNear(const TRoiPoints& roi, TPoint p) {
  // Corners are tried from P0 to P3, so where two lie within reach the lower index wins. Both
  // distances must be strictly below kRoiGrabDistance: with a corner at (100, 50), a press at
  // (109, 41) grabs it and one at (110, 50) does not.
  for (int k = 0; k < 4; ++k) {
    const TPoint c = roi[static_cast<std::size_t>(k)];
    if (std::abs(p.x - c.x) < kRoiGrabDistance && std::abs(p.y - c.y) < kRoiGrabDistance) return k;
  }
  return kRoiNoCorner;
}

void RoiMoveCorners(TRoiPoints& roi, int grabbed, TPoint from, TPoint to, int mode) {
  if (grabbed < 0 || grabbed > 3) return;
  const auto at = [&roi](int k) -> TPoint& { return roi[static_cast<std::size_t>(k)]; };
  // grabbed ^ 1 pairs 0 with 1 and 2 with 3, 3 - grabbed pairs 0 with 3 and 1 with 2, and (grabbed
  // + 2) % 4 is the diagonal. Example, rmXMirror: P0 dragged from (10, 90) to (15, 95) moves P1
  // from (90, 90) to (85, 95).
  TPoint& horizontal = at(grabbed ^ 1);
  TPoint& vertical = at(3 - grabbed);
  TPoint& opposite = at((grabbed + 2) % 4);
  const int dx = to.x - from.x;
  const int dy = to.y - from.y;
  at(grabbed) = to;
  switch (mode) {
    case rmXLengthFixed:
      horizontal.x += dx;
      horizontal.y = to.y;
      break;
    case rmYLengthFixed:
      vertical.x = to.x;
      vertical.y += dy;
      break;
    case rmXMirror:
      horizontal.x -= dx;
      horizontal.y = to.y;
      break;
    case rmYMirror:
      vertical.x = to.x;
      vertical.y -= dy;
      break;
    case rmDiagonalMirror:
      opposite.x -= dx;
      opposite.y -= dy;
      break;
    case rmAllPointsFixed:
      for (int k = 0; k < 4; ++k) {
        if (k == grabbed) continue;
        at(k).x += dx;
        at(k).y += dy;
      }
      break;
    // rmFreePoints and any unknown mode move only the grabbed corner.
    default: break;
  }
  roi[4] = roi[0];
}

bool RoiFromRectangle(TPoint a, TPoint b, int width, int height, TRoiPoints& roi,
                      TRoiSource& source) {
  // Clipped, because the layer refuses a source region that leaves the picture.
  const int minX = std::clamp(std::min(a.x, b.x), 0, width - 1);
  const int maxX = std::clamp(std::max(a.x, b.x), 0, width - 1);
  const int minY = std::clamp(std::min(a.y, b.y), 0, height - 1);
  const int maxY = std::clamp(std::max(a.y, b.y), 0, height - 1);
  // Example: a (-5, 20) and b (50, 10) on a 40 x 100 picture clip to x 0..39 and y 10..20, giving
  // the source {0, 20, 39, 10}. A drag that clips to a single column or row returns here, before
  // anything is written.
  if (maxX <= minX || maxY <= minY) return false;
  roi = {TPoint{minX, maxY}, TPoint{maxX, maxY}, TPoint{maxX, minY}, TPoint{minX, minY},
         TPoint{minX, maxY}};
  source = {minX, maxY, maxX - minX, maxY - minY, true};
  return true;
}

TRoiPoints RoiWholeImage(int width, int height) {
  const int maxX = width - 1, maxY = height - 1;
  return {TPoint{0, maxY}, TPoint{maxX, maxY}, TPoint{maxX, 0}, TPoint{0, 0}, TPoint{0, maxY}};
}

std::array<TPoint, 4> RoiBorderFigure(const std::array<TPoint, 4>& p, int width, int height,
                                      int k) {
  const int maxX = width - 1, maxY = height - 1;
  const TPoint a0{0, maxY}, a1{maxX, maxY}, a2{maxX, 0}, a3{0, 0};
  switch (k) {
    case 0: return {a0, a1, p[1], p[0]};
    case 1: return {p[1], a1, a2, p[2]};
    case 2: return {p[3], p[2], a2, a3};
    // Each figure lists its corners bottom-left, bottom-right, top-right, top-left, like the
    // quadrilateral, so the layer gets the same winding. Any k outside 0..2 gives the left figure.
    default: return {a0, p[0], p[3], a3};
  }
}

TApplyOutcome RoiWarp(TDocument& doc, const TRoiWarpParams& p) {
  if (!doc.HasDocument()) return TApplyOutcome::NoDocument;
  const int maxY = doc.MaxY();
  const int previousMode = iplSetErrMode(IPL_ErrModeSilent);
  // A status left by an earlier call must not count as this warp's refusal.
  iplSetErrStatus(IPL_StsOk);
  if (p.BackFill) FillBitmap(doc.WorkBitmap(), p.BackColor);

  IplImage* clean = doc.CleanImage();
  // The layer counts rows from the bottom: a source bottom of 20 in a 100-row picture (maxY 99)
  // starts the region at layer row 79.
  IplROI region{0, p.Source.Left, maxY - p.Source.Bottom, p.Source.Width, p.Source.Height};
  // region is a local, so clean->roi is set back to null below, before the function returns.
  if (p.Source.Set) clean->roi = &region;
  const int interpolate = p.Antialias ? IPL_INTER_CUBIC : IPL_INTER_NN;
  const auto warp = [&](const std::array<TPoint, 4>& figure) {
    double quad[4][2];
    for (std::size_t k = 0; k < 4; ++k) {
      quad[k][0] = figure[k].x;
      quad[k][1] = maxY - figure[k].y;
    }
    if (p.Method == rwBilinear)
      iplWarpBilinearQ(clean, doc.WorkImage(), quad, IPL_R_TO_Q, interpolate);
    else
      iplWarpPerspectiveQ(clean, doc.WorkImage(), quad, IPL_R_TO_Q, interpolate);
    // A negative status means a refused figure. The full-house loop stops at the first refusal,
    // because accepted stays false from then on.
    return iplGetErrStatus() >= 0;
  };
  bool accepted = warp(p.Corners);
  for (int k = 0; accepted && p.FullHouse && k < 4; ++k)
    accepted = warp(RoiBorderFigure(p.Corners, doc.ImageWidth(), doc.ImageHeight(), k));
  clean->roi = nullptr;
  iplSetErrStatus(IPL_StsOk);
  iplSetErrMode(previousMode);

  if (!accepted) {
    // Discards whatever the figures accepted earlier already wrote into Work.
    doc.RestoreWork();
    return TApplyOutcome::Failed;
  }
  // Only now, so that a refusal keeps the undo of the user's last change. Clean is still the
  // picture before the warp.
  if (!doc.SaveUndo()) {
    doc.RestoreWork();
    return TApplyOutcome::NoUndo;
  }
  doc.CommitWork();
  return TApplyOutcome::Completed;
}

}  // namespace korvane
