#include "warp/WarpTools.h"

#include "app/ToolHost.h"
#include "app/ToolPanel.h"
#include "warp/Warp.h"
#include "warp/WarpPanel.h"

using namespace korvane;

namespace {

// What a press took for its release: the panel and the write-back as they were then. One drag
// at a time, of the host that began it.
struct TPressedWarp {
  IToolHost* Host = nullptr;
  TWarpParams Params;
};

TPressedWarp& Pressed() {
  static TPressedWarp pressed;
  return pressed;
}

bool DrawsCircle(int tag) { return tag == wtSplash || tag == wtBlob || tag == wtBlub; }

}  // namespace

void WarpPress(IToolHost& host, TToolPanel* panel, int x, int y) {
  host.Drag().Rubber.RubberPenWidth = 1;
  Pressed().Host = nullptr;
  if (!panel) return;
  TWarpParams p = PanelAs<TWarpPanel>(*panel).Capture();
  // The region warp has handlers of its own.
  if (p.Tag == wtRoiWarp) return;
  p.Press = {x, y};
  p.WriteBack = TWarpWriteBack::From(host.Editor());
  Pressed() = {&host, p};
  host.Drag().Rubber.Begin(host.Editor(), DrawsCircle(p.Tag) ? ovCircle : ovLine, x, y);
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

void WarpRelease(IToolHost& host, int x, int y) {
  TPressedWarp& pressed = Pressed();
  const int overlay = host.Editor().OverlayMode;
  if (pressed.Host != &host || (overlay != ovLine && overlay != ovCircle)) return;
  TWarpParams p = pressed.Params;
  pressed.Host = nullptr;
  p.Release = {x, y};
  host.Drag().Rubber.Finish(host.Editor(), x, y);
  // The band goes with the clean copy, which the warp then reads.
  TDocument& doc = host.Document();
  doc.RestoreWork();
  host.RunBusy([&] { RunWarp(doc, p, host.Progress()); });
  host.RefreshView();
}

void RoiMoveCorners(IToolHost&, TRoiPoints&, int, int) {}
bool RoiNearCorner(IToolHost&, int, int) { return false; }
