// The image mover's mouse handlers, called by the mouse routing.
#pragma once

class IToolHost;
class TToolPanel;

void PrepareMover(IToolHost& host);
// True in "Marker" mode, where a press begins a shape stroke instead of a mover drag.
bool MoverMarkerMode(IToolHost& host);
// The press: PrepareMover, then a marking shape stroke or a mover drag.
void MoverPress(IToolHost& host, TToolPanel* panel, int x, int y);
void MoverDown(IToolHost& host, int x, int y);
void MoverMove(IToolHost& host, int x, int y);
void MoverUp(IToolHost& host, int x, int y);
// Hiding the panel takes the mover's display off the picture.
void MoverHide(IToolHost& host);
