/*
 * Routes the warp panel's mouse events. A press captures the panel's parameters and the write-back
 * settings into one static record tagged with its host and starts a line or circle rubber band.
 * The matching release restores the work bitmap and runs the warp through RunApply. With ROI Warp
 * down, presses, moves and releases go to the region handlers, which keep corners, grabbed corner
 * and source in a TRoiState inside the host's drag state. They show the outline by drawing it onto
 * the work bitmap; drawing it again removes it, so RoiShown must match whether it is on the
 * picture.
 */
#include "warp/WarpTools.h"

#include <QCheckBox>

#include "engine/ToolHost.h"
#include "engine/ToolPanel.h"
#include "warp/RoiWarp.h"
#include "warp/Warp.h"
#include "warp/WarpPanel.h"

using namespace korvane;

namespace {

// What a press took for its release: the panel and the write-back as they were then. One drag
// at a time, of the host that began it.
struct TPressedWarp {
  // Non-null only between a press that captured parameters and the release that uses them; the
  // release compares it with its own host.
  IToolHost* Host = nullptr;
  TWarpParams Params;
};

// A function-local static: one record for every host, so a new press overwrites any earlier one.
TPressedWarp& Pressed() {
  static TPressedWarp pressed;
  return pressed;
}

bool DrawsCircle(int tag) { return tag == wtSplash || tag == wtBlob || tag == wtBlub; }

}  // namespace

void WarpPress(IToolHost& host, TToolPanel* panel, int x, int y) {
  host.Drag().Rubber.RubberPenWidth = 1;
  // Cleared first, so a press that returns early (no panel, or ROI Warp) leaves no stale record
  // for a later release.
  Pressed().Host = nullptr;
  if (!panel) return;
  TWarpParams p = PanelAs<TWarpPanel>(*panel).Capture();
  if (p.Tag == wtRoiWarp) {
    RoiPress(host, x, y);
    return;
  }
  p.Press = {x, y};
  p.WriteBack = TWarpWriteBack::From(host.Editor());
  Pressed() = {&host, p};
  // The overlay mode set here (circle for the radial warps, line otherwise) is what WarpRelease
  // checks before warping.
  host.Drag().Rubber.Begin(host.Editor(), DrawsCircle(p.Tag) ? ovCircle : ovLine, x, y);
}

void WarpMove(IToolHost& host, int x, int y) {
  // Only a grabbed region corner responds to motion here; line and circle drags get nothing from
  // this handler.
  if (host.Editor().OverlayMode == ovRegionOutline) RoiDrag(host, x, y);
}

void WarpRelease(IToolHost& host, int x, int y) {
  TPressedWarp& pressed = Pressed();
  const int overlay = host.Editor().OverlayMode;
  // The region overlays are tested before the record, so a corner drag or a rectangle always ends
  // in RoiRelease.
  if (overlay == ovRegionOutline || overlay == ovRectFilled) {
    RoiRelease(host, x, y);
    return;
  }
  // A release from another host or under another overlay returns without using or clearing the
  // record.
  if (pressed.Host != &host || (overlay != ovLine && overlay != ovCircle)) return;
  TWarpParams p = pressed.Params;
  // Cleared before the warp runs, so a repeated release does nothing.
  pressed.Host = nullptr;
  p.Release = {x, y};
  host.Drag().Rubber.Finish(host.Editor(), x, y);
  // The band goes with the clean copy, which the warp then reads.
  TDocument& doc = host.Document();
  doc.RestoreWork();
  RunApply(host, [&] { return RunWarp(doc, p, host.Progress()); });
}

// --- the region warp ------------------------------------------------------------------------

namespace {

TRoiState& RoiOf(IToolHost& host) { return host.Drag().Tools.Get<TRoiState>(); }

}  // namespace

void RoiPress(IToolHost& host, int x, int y) {
  TEditorState& editor = host.Editor();
  TDragState& drag = host.Drag();
  TRoiState& state = RoiOf(host);
  // Reset on each press, so only a press near a corner leaves something for RoiMoveCorners to
  // move.
  state.Grabbed = kRoiNoCorner;
  if (editor.RoiShown) {
    const int corner = RoiCornerNear(state.Points, {x, y});
    if (corner != kRoiNoCorner) {
      state.Grabbed = corner;
      drag.Rubber.Begin(editor, ovRegionOutline, x, y);
      // The outline is on the picture: the first step removes it before drawing the new one.
      drag.Rubber.RubberDrawn = true;
      return;
    }
    // A press away from every corner removes the shown outline before a new rectangle starts,
    // which leaves RoiShown false for the release.
    RoiEraseOutline(host);
  }
  drag.Rubber.Begin(editor, ovRectFilled, x, y);
}

void RoiDrag(IToolHost& host, int x, int y) {
  TDragState& drag = host.Drag();
  TRoiState& state = RoiOf(host);
  drag.Rubber.RegionOutlineStep(host.Document().WorkBitmap(), state.Points, x, y,
                                [&host](TRoiPoints& roi, int cx, int cy) {
                                  RoiMoveCorners(host, roi, cx, cy);
                                });
  // Only the band's dirty rectangle is repainted, not the whole view.
  host.RefreshRect(drag.Rubber.Dirty());
}

void RoiRelease(IToolHost& host, int x, int y) {
  TEditorState& editor = host.Editor();
  TDragState& drag = host.Drag();
  TRoiState& state = RoiOf(host);
  TRubberBand& rubber = drag.Rubber;
  // End of a corner drag: the outline was redrawn at each step, so only the band is finished and
  // the corner let go.
  if (editor.OverlayMode == ovRegionOutline) {
    rubber.Finish(editor, x, y);
    state.Grabbed = kRoiNoCorner;
    return;
  }
  if (editor.OverlayMode != ovRectFilled) return;
  TDocument& doc = host.Document();
  const TPoint anchor = rubber.RubberAnchor;
  // The band goes by a drawing at the end it was last drawn to, wherever the release is.
  rubber.Erase(editor, doc.WorkBitmap(), state.Points, rubber.RubberEnd.x, rubber.RubberEnd.y);
  rubber.Finish(editor, x, y);
  TRoiPoints roi{};
  TRoiSource source;
  // When the rectangle gives no region, points and source stay as they were and no outline is
  // drawn; the view is refreshed either way.
  if (RoiFromRectangle(anchor, {x, y}, doc.ImageWidth(), doc.ImageHeight(), roi, source)) {
    state.Points = roi;
    state.Source = source;
    TRubberBand::DrawRegionOutline(doc.WorkBitmap(), state.Points);
    editor.RoiShown = true;
  }
  host.RefreshView();
}

void RoiMoveCorners(IToolHost& host, TRoiPoints& roi, int x, int y) {
  const int k = RoiOf(host).Grabbed;
  // Any grabbed value but 0..3 moves nothing, including a press that grabbed no corner.
  if (k < 0 || k > 3) return;
  // The grabbed corner's current position is the start of the move, (x, y) its end; the editor's
  // move mode decides the partners.
  korvane::RoiMoveCorners(roi, k, roi[static_cast<std::size_t>(k)], {x, y},
                          host.Editor().RoiMoveMode);
}

bool RoiNearCorner(IToolHost& host, int x, int y) {
  return host.Editor().RoiShown && RoiCornerNear(RoiOf(host).Points, {x, y}) != kRoiNoCorner;
}

void WarpShown(IToolHost& host, TToolPanel* panel, bool) {
  // Showing the panel only attaches the menu; it never detaches one.
  if (RoiWarpSelected(panel)) host.AttachViewPopup(host.Popup(17));
}

bool RoiWarpSelected(TToolPanel* panel) {
  return panel && PanelAs<TWarpPanel>(*panel).Tag() == wtRoiWarp;
}

void RoiEraseOutline(IToolHost& host) {
  TEditorState& editor = host.Editor();
  if (!editor.RoiShown) return;
  TDocument& doc = host.Document();
  // Without a document only the flag is cleared; there is no bitmap to draw on.
  if (doc.HasDocument()) TRubberBand::DrawRegionOutline(doc.WorkBitmap(), RoiOf(host).Points);
  editor.RoiShown = false;
  // An outline drag in progress ends with the outline's removal.
  if (editor.OverlayMode == ovRegionOutline) editor.OverlayMode = ovNone;
  host.RefreshView();
}

void RoiReset(IToolHost& host) {
  TDocument& doc = host.Document();
  if (!doc.HasDocument()) return;
  RoiEraseOutline(host);
  TRoiState& state = RoiOf(host);
  state.Points = RoiWholeImage(doc.ImageWidth(), doc.ImageHeight());
  state.Grabbed = kRoiNoCorner;
  // A reset source goes with the whole-image figure.
  state.Source = {};
  TRubberBand::DrawRegionOutline(doc.WorkBitmap(), state.Points);
  host.Editor().RoiShown = true;
  host.RefreshView();
}

TApplyOutcome RoiApply(IToolHost& host, TToolPanel* panel, bool fullHouse) {
  TDocument& doc = host.Document();
  if (!doc.HasDocument()) return TApplyOutcome::NoDocument;
  TEditorState& editor = host.Editor();
  // No region to warp: the same answer as a figure the layer refuses.
  if (!editor.RoiShown) return TApplyOutcome::Failed;
  // The outline is removed and RoiShown cleared before the work bitmap is restored and warped, so
  // the drawn figure is not part of what the warp reads.
  RoiEraseOutline(host);
  doc.RestoreWork();
  TRoiState& state = RoiOf(host);
  TRoiWarpParams p;
  for (std::size_t k = 0; k < 4; ++k) p.Corners[k] = state.Points[k];
  p.Source = state.Source;
  p.Method = editor.RoiWarpMethod;
  // Without a panel, antialias and backfill keep TRoiWarpParams' defaults.
  if (panel) {
    const TWarpPanel& warp = PanelAs<TWarpPanel>(*panel);
    p.Antialias = warp.Capture().Antialias;
    p.BackFill = warp.WarpBfill->isChecked();
  }
  p.BackColor = editor.BackColor.Color;
  p.FullHouse = fullHouse;
  // Starts as Failed and stays so unless the busy call's lambda sets it from RoiWarp.
  TApplyOutcome outcome = TApplyOutcome::Failed;
  host.RunBusy([&] { outcome = RoiWarp(doc, p); });
  if (outcome != TApplyOutcome::Completed) {
    // The figure is kept on show, so that the user can mend it.
    TRubberBand::DrawRegionOutline(doc.WorkBitmap(), state.Points);
    editor.RoiShown = true;
    host.RefreshView();
  }
  return outcome;
}
