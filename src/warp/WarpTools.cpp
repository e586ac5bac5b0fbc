#include "warp/WarpTools.h"

#include "app/ToolHost.h"

using namespace korvane;

// The warps fill these in when they arrive.
void WarpPress(IToolHost& host, TToolPanel*, int, int) {
  host.Drag().Rubber.RubberPenWidth = 1;
}

void WarpMove(IToolHost& host, int x, int y) {
  if (host.Editor().OverlayMode != ovRegionOutline) return;
  TDragState& drag = host.Drag();
  drag.Rubber.RegionOutlineStep(host.Document().WorkBitmap(), drag.RoiPoints, x, y,
                                [&host](TRoiPoints& roi, int cx, int cy) {
                                  RoiMoveCorners(host, roi, cx, cy);
                                });
  host.RefreshRect(drag.Rubber.Dirty());
}

void WarpRelease(IToolHost&, int, int) {}
void RoiMoveCorners(IToolHost&, TRoiPoints&, int, int) {}
bool RoiNearCorner(IToolHost&, int, int) { return false; }
