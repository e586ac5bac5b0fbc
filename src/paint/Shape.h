// Shapes: what a shape stroke applies at the release, by the shape code of the shape popup
// (the same codes as the rubber band's overlay). Every tool that paints through shapes uses it:
// the stroke carries the tool's pixel routine, this places the stamps.
//
// The stroke was opened at the press point (StrokeX1, StrokeY1) and nothing moved it since. The
// shape is applied to the image as it was at the press (the rubber band is removed with the clean
// copy first); the caller ends the stroke, which commits it as one undo step. Shapes work on the
// stroke's own copy of the brush, so the brush settings are the same afterwards.
#pragma once

#include "base/Progress.h"
#include "engine/EditorState.h"

namespace korvane {

class TStroke;

// What a release paints with besides the stroke's routine: the colours of the two-colour codes
// (12, 13, 14), the fill, then the outline; and the flood fill's tolerance.
struct TShapeColours {
  TColorRecord Fill;
  TColorRecord Outline;
  int FillTolerance = 0;
};

// Applies the shape of `code` from the press point to (x, y). Returns true when the user stopped
// "Apply on Contour" (the rows it finished stay painted). Free hand (22) applies nothing here;
// the text piece (6) is stamped through the stroke's Piece renderer.
bool ApplyShape(TStroke& stroke, int code, int x, int y, const TShapeColours& colours,
                IProgress& progress);

// "Apply on Contour": the contour's values become the stamp intensities and the pixel routine
// runs over the whole image, row by row, reporting each row. Returns true when stopped.
bool ApplyOnContour(TStroke& stroke, IProgress& progress);

}  // namespace korvane
