// The warp panel's mouse handlers, called by the mouse routing.
#pragma once

#include "app/RubberBand.h"

class IToolHost;
class TToolPanel;

void WarpPress(IToolHost& host, TToolPanel* panel, int x, int y);
// A drag of the region outline's grabbed corner.
void WarpMove(IToolHost& host, int x, int y);
void WarpRelease(IToolHost& host, int x, int y);
// Moves the grabbed corner of the region outline to (x, y), its partners by the movement setting.
void RoiMoveCorners(IToolHost& host, korvane::TRoiPoints& roi, int x, int y);
// Whether (x, y) is close enough to a corner of the shown region outline to grab it.
bool RoiNearCorner(IToolHost& host, int x, int y);
