#include "selection/MoverTools.h"

#include "app/ToolHost.h"
#include "paint/PaintTools.h"

using namespace korvane;

// The mover fills these in when it arrives; until then every press marks.
void PrepareMover(IToolHost&) {}
bool MoverMarkerMode(IToolHost&) { return true; }

void MoverPress(IToolHost& host, TToolPanel*, int x, int y) {
  PrepareMover(host);
  if (MoverMarkerMode(host))
    BeginShapeStroke(host, TToolCapture{}, x, y);
  else
    MoverDown(host, x, y);
  host.Drag().Rubber.RubberPenWidth = host.Editor().Brush.BrushSize;
}

void MoverDown(IToolHost&, int, int) {}
void MoverMove(IToolHost&, int, int) {}
void MoverUp(IToolHost& host, int x, int y) {
  if (MoverMarkerMode(host)) DrawRelease(host, x, y);
}

void MoverHide(IToolHost& host) {
  if (!host.Document().HasDocument()) return;
  host.Document().RestoreWork();
  host.RefreshView();
}
