// Automatic brushing: one stroke shown by a drag, repeated at every point of a regular grid over
// the whole picture, each time in the colour under the point, with the retouch stroke's pixel or
// stamp routine and brush.
//
// Solid "Spread" strokes that the mask could not change take a fast path: the stroke's span shape
// filled in its colour straight into WorkBitmap. It is taken only when it gives the masked path's
// pixels (the brush at full capacity, every channel on, limits 0..255, no chalk, variation, bump
// or inversion); the line patterns of styles 3 to 6 are their stamp's pixels of full intensity,
// opaque.
#pragma once

#include <memory>

#include "base/Dib.h"
#include "base/Geometry.h"
#include "base/Param.h"
#include "base/Progress.h"
#include "engine/EditorState.h"
#include "engine/Stroke.h"
#include "paint/Retouch.h"

namespace korvane {

enum TAutoStrokeStyle : int { AutoLines = 0, AutoCircles = 1, AutoRects = 2 };
enum TAutoJitterTarget : int { JitterBothEnds = 0, JitterStartOnly = 1, JitterEndOnly = 2 };

// The dialog's settings, kept in the dialog for the run (not between runs).
inline constexpr TParamDecl kAutoGridSize{nullptr, "GridSize", 2, 100, 10};
inline constexpr TParamDecl kAutoStrokeStyle{nullptr, "StrokeStyle", AutoLines, AutoRects,
                                             AutoLines};
inline constexpr TParamDecl kAutoJitterTarget{nullptr, "JitterTarget", JitterBothEnds,
                                              JitterEndOnly, JitterBothEnds};

struct TAutoBrushParams {
  int GridSize = kAutoGridSize.Default;  // grid points lie GridSize + 1 pixels apart
  int StrokeStyle = kAutoStrokeStyle.Default;
  int JitterTarget = kAutoJitterTarget.Default;
  bool CopyBack = false;         // later strokes see what earlier ones painted
  bool PickAtJitter = true;      // the colour under the jittered start
  bool DrawOverPrevious = true;  // each stroke applied in full over the ones before
};

// The grid overlay: XOR lines on WorkBitmap every `spacing` pixels from 0. Spacing 0: not shown.
// It remembers the spacing it was drawn with, so it is always removed as it was drawn.
struct TAutoBrushGrid {
  int Spacing = 0;
  bool Shown() const { return Spacing > 0; }
};
// Inverts every pixel of the rows and columns 0, spacing, 2 x spacing, ...; twice restores.
void InvertGridLines(TDib& work, int spacing);
// Shows the grid of a grid size (removing one shown with another spacing first).
void ShowAutoBrushGrid(TDib& work, TAutoBrushGrid& grid, int gridSize);
void HideAutoBrushGrid(TDib& work, TAutoBrushGrid& grid);

// What the dialog and the grid keep between drags.
struct TAutoBrushState {
  TAutoBrushParams Params;
  TAutoBrushGrid Grid;
};

// One pass: the dialog's settings, the retouch mode (for the fast path; "Push" and "Smudge"
// bring their stamp routines in the stroke) and "Watch".
struct TAutoBrushRun {
  TAutoBrushParams Params;
  int RetouchMode = RetouchSoften;
  bool Watch = false;
  std::shared_ptr<TPushStamp> Push;  // "Push": grabbed anew at every grid point
  bool AllowFastPath = true;         // false: every stroke through the mask, for comparisons
};

// Whether strokes may be filled straight into the picture and give the masked path's pixels.
bool AutoBrushFastPath(const TEditorState& editor, const BrushSettings& brush,
                       const TAutoBrushRun& run);

// The state of a pass from one grid point to the next.
struct TAutoBrushPass {
  TAutoBrushPass(TStroke& stroke, const TAutoBrushRun& run) : Stroke(stroke), Run(run) {}
  TStroke& Stroke;
  const TAutoBrushRun& Run;
  double Dx = 0, Dy = 0;  // the drag, Q - P
  int Gx = 0, Gy = 0;     // the grid point, moved by jitter
  TColorRecord Colour;    // the colour under the grid point
  bool Fast = false;
  TStampBox Touched;  // what this grid point painted, for "Watch"
};

// The step routines, one per stroke style, from the stroke's (StrokeX1, StrokeY1) = G.
void AutoLineStep(TAutoBrushPass& pass);
void AutoCircleStep(TAutoBrushPass& pass);
void AutoRectStep(TAutoBrushPass& pass);
// One stroke at the stroke's current segment or extent.
void AutoStamp(TAutoBrushPass& pass);

// The pass over the whole picture for a drag from p to q, on a stroke opened at the press (its
// pixel or stamp routine, brush and write-back). Grid rows report progress; Escape stops before
// the next row and what was painted stays for the stroke's end to commit. Returns false for a
// drag of zero length (nothing painted) or a stop.
bool RunAutoBrush(TStroke& stroke, const TEditorState& editor, const TAutoBrushRun& run, TPoint p,
                  TPoint q, IProgress& progress);

}  // namespace korvane
