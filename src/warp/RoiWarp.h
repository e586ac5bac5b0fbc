// The region warp: a rectangle of the picture (or the whole picture) mapped onto a four-cornered
// figure the user shapes, by the image-processing layer's perspective or bilinear quadrilateral
// warp; and the rules by which the figure's corners are grabbed and moved.
//
// Corners are image points (y down): P0 bottom-left, P1 bottom-right, P2 top-right, P3 top-left of
// the starting rectangle. The layer counts rows from the bottom, so a corner goes to it as
// (x, MaxY - y); the source rectangle [left, left + width) x [bottom - height, bottom) in the
// same terms. A rectangle left as it was therefore maps onto itself, and the whole picture onto
// 0..MaxX x 0..MaxY, one pixel smaller.
//
// The warp computes from CleanBitmap into WorkBitmap and takes the undo copy only when the layer
// accepted every figure: a refused figure leaves the picture and the undo copy as they were.
#pragma once

#include <array>

#include "base/Color.h"
#include "base/Geometry.h"
#include "engine/ApplyRows.h"
#include "engine/RubberBand.h"

namespace korvane {

class TDocument;

inline constexpr const char* kRoiWarpErrorCaption = "ROI Warp error ...";
inline constexpr const char* kRoiWarpRefused =
    "Qudrangle concave, or degradation to line/point occured. Press any button to continue !";

// The "Warp method" items.
enum TRoiWarpMethod : int { rwPerspective = 0, rwBilinear = 1 };

// The "Movement settings" items: what the other corners do when one is dragged.
enum TRoiMoveMode : int {
  rmFreePoints = 1,
  rmXLengthFixed = 2,
  rmYLengthFixed = 3,
  rmXMirror = 4,
  rmYMirror = 5,
  rmDiagonalMirror = 6,
  rmAllPointsFixed = 7,
};

// No corner grabbed.
inline constexpr int kRoiNoCorner = -1;
// How close a press must come to a corner to grab it: |dx| and |dy| below this.
inline constexpr int kRoiGrabDistance = 10;

// The rectangle the warp maps, in image terms: left column, bottom row (its image y), width and
// height. Not set: the whole picture.
struct TRoiSource {
  int Left = 0;
  int Bottom = 0;
  int Width = 0;
  int Height = 0;
  bool Set = false;
};

// The region outline between drags: its corners, the corner a drag of it moves, and what the
// warp maps (not set: the whole picture).
struct TRoiState {
  TRoiPoints Points{};
  int Grabbed = kRoiNoCorner;
  TRoiSource Source;
};

struct TRoiWarpParams {
  std::array<TPoint, 4> Corners{};
  TRoiSource Source;
  int Method = rwPerspective;
  bool Antialias = true;  // cubic; nearest neighbour otherwise
  bool BackFill = false;  // the picture outside the figure becomes BackColor
  TColor BackColor = 0;
  bool FullHouse = false;  // the four figures between the quadrilateral and the border as well
};

// The first corner, P0 to P3, within the grab distance of p; kRoiNoCorner when none is.
int RoiCornerNear(const TRoiPoints& roi, TPoint p);

// Corner `grabbed` moves from `from` to `to`; the others follow by `mode` (1..7; others: free).
// Partners: horizontal P0-P1, P2-P3; vertical P0-P3, P1-P2; opposite P0-P2, P1-P3. The closing
// point follows P0.
void RoiMoveCorners(TRoiPoints& roi, int grabbed, TPoint from, TPoint to, int mode);

// The corners of a rectangle dragged from `a` to `b`, clipped to a width x height picture:
// P0 bottom-left, P1 bottom-right, P2 top-right, P3 top-left, and the source it maps. False (and
// nothing written) when the clipped rectangle has no area.
bool RoiFromRectangle(TPoint a, TPoint b, int width, int height, TRoiPoints& roi,
                      TRoiSource& source);

// The corners "Set ROI to image" gives: the picture's corner pixels.
TRoiPoints RoiWholeImage(int width, int height);

// The figure between the quadrilateral and the picture's border for "Apply Full House", k 0..3:
// below, right of, above and left of it.
std::array<TPoint, 4> RoiBorderFigure(const std::array<TPoint, 4>& corners, int width, int height,
                                      int k);

// The warp, its commit and its undo step. Failed: the layer refused a figure (concave, bow tie,
// flat, or a source outside the picture); nothing changed. NoUndo: the undo copy could not be
// made; nothing changed.
TApplyOutcome RoiWarp(TDocument& doc, const TRoiWarpParams& p);

}  // namespace korvane
