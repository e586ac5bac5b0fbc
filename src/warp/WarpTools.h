// The warp panel's mouse handlers, called by the mouse routing, and the region warp's handlers
// and commands (its outline, corners and "Apply"), called by the routing and the main window.
#pragma once

#include "engine/ApplyRows.h"
#include "engine/RubberBand.h"

class IToolHost;
class TToolPanel;

void WarpPress(IToolHost& host, TToolPanel* panel, int x, int y);
// A drag of the region outline's grabbed corner.
void WarpMove(IToolHost& host, int x, int y);
void WarpRelease(IToolHost& host, int x, int y);

// The region warp's mouse handlers while "ROI Warp" is down: a press near a corner of the shown
// outline grabs it, anywhere else starts a rectangle; a drag moves the grabbed corner; the
// release of a rectangle makes it the region and shows its outline.
void RoiPress(IToolHost& host, int x, int y);
void RoiDrag(IToolHost& host, int x, int y);
void RoiRelease(IToolHost& host, int x, int y);
// Moves the grabbed corner of the region outline to (x, y), its partners by the movement setting.
void RoiMoveCorners(IToolHost& host, korvane::TRoiPoints& roi, int x, int y);
// Whether (x, y) is close enough to a corner of the shown region outline to grab it.
bool RoiNearCorner(IToolHost& host, int x, int y);

// Whether the panel's "ROI Warp" button is down.
bool RoiWarpSelected(TToolPanel* panel);
// The region warp's menu goes with its button, which stays down while the panel is hidden.
void WarpShown(IToolHost& host, TToolPanel* panel, bool chosen);
// Removes a shown outline by drawing it once more.
void RoiEraseOutline(IToolHost& host);
// "Set ROI to image": the whole picture is the source and the figure, shown.
void RoiReset(IToolHost& host);
// "Apply" ("Apply Full House" with fullHouse) of the region shown, busy. Failed when there is no
// region or the layer refused the figure: the picture and the undo copy are as they were and
// the outline is shown again for mending; the caller tells the user.
korvane::TApplyOutcome RoiApply(IToolHost& host, TToolPanel* panel, bool fullHouse);
