// The image mover's mouse handlers, called by the mouse routing, and the clipboard's picture.
#pragma once

#include <string>

class IToolHost;
class TToolPanel;

#include "base/Color.h"

namespace korvane {
class TDib;
}

// Before every press: the transparency as a percentage; in "Marker" mode the marking is
// discarded and the press begins a marking shape stroke.
void PrepareMover(IToolHost& host);
// True in "Marker" mode, where a press begins a shape stroke instead of a mover drag.
bool MoverMarkerMode(IToolHost& host);
// The press: PrepareMover, then a marking shape stroke or a mover drag.
void MoverPress(IToolHost& host, TToolPanel* panel, int x, int y);
// The mover's own press, drag and release; the client point ("Marquee" selects in the view's
// pixels) is the view's point of the bitmap point.
void MoverDown(IToolHost& host, TToolPanel* panel, int x, int y);
void MoverMove(IToolHost& host, int x, int y);
void MoverUp(IToolHost& host, int x, int y);
// Hiding the panel takes the mover's display off the picture.
void MoverHide(IToolHost& host);
// A click of the mover's button starts it marking.
void MoverShown(IToolHost& host, TToolPanel* panel, bool chosen);

// The clipboard's picture as a 24-bit bitmap, a picture with alpha flattened onto `back`. False
// with `why` empty when the clipboard holds no picture; false with the reason when the picture
// is beyond the bitmap limits.
bool ClipboardPicture(korvane::TDib& out, std::string& why, korvane::TColor back);
// A 24-bit bitmap onto the system clipboard, where other programs paste it.
void PutClipboardPicture(const korvane::TDib& picture);

// The panel's selection commands on the marked area (a selection of the view counts as a fully
// marked rectangle); `clipboard`: the system clipboard, else the internal buffer.
void MoverCopy(IToolHost& host, bool clipboard);
// Clear, or with `cut` Copy first.
void MoverCut(IToolHost& host, bool cut, bool clipboard);
void MoverClearOut(IToolHost& host);
// "Paste into", with `bct` "Paste I-BCT" at `tolerance`.
void MoverPasteInto(IToolHost& host, bool clipboard, bool bct, int tolerance);
void MoverCrop(IToolHost& host);
// Asks first; with no document the picture makes one.
void MoverPasteNew(IToolHost& host, bool clipboard);
