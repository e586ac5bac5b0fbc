// The shape stroke that brush tools paint with (the tool table's default mouse handlers), and the
// retouch handlers.
#pragma once

#include "engine/Stroke.h"

class IToolHost;
class TToolPanel;

// Ends a stroke whose release never came, before anything else touches the document: a shape
// goes with its rubber band, free-hand paint stays; Work and Clean agree again.
void CloseStroke(IToolHost& host);
// Takes the text piece floating over the picture away, if one waits for its click.
void DropTextPiece(IToolHost& host);

// A shape stroke: begins at the press with the shape code, follows a free-hand drag, and ends
// (removing the rubber band) at the release. With a capture, the stroke carries its pixel
// routine from the press to the release; without one the press only takes the undo copy, clears
// the stroke planes and shows the rubber band.
void DrawPress(IToolHost& host, int x, int y, int code, const korvane::TToolCapture* capture);
void DrawMove(IToolHost& host, int x, int y);
void DrawRelease(IToolHost& host, int x, int y);
// The default press: the capture, then a shape stroke with the shape popup's code.
void BeginShapeStroke(IToolHost& host, const korvane::TToolCapture& capture, int x, int y);

void RetouchPress(IToolHost& host, TToolPanel* panel, int x, int y);
void RetouchMove(IToolHost& host, int x, int y);
void RetouchRelease(IToolHost& host, int x, int y);
// The autobrush grid goes with the retouch panel, and comes back with it while automatic
// brushing is the panel's application (hidden otherwise).
void RetouchHide(IToolHost& host);
void RetouchShowGrid(IToolHost& host, TToolPanel* panel);
void RetouchShown(IToolHost& host, TToolPanel* panel, bool chosen);
// The retouch popup back to "Free Hand (connected)", as if chosen (nothing when it is chosen).
void RetouchToFreeHand(IToolHost& host);
