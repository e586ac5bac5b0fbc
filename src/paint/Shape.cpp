#include "paint/Shape.h"

#include <algorithm>
#include <cstdlib>

#include "base/Parallel.h"
#include "engine/Document.h"
#include "engine/ShapeCodes.h"
#include "engine/Stroke.h"
#include "paint/FloodFill.h"

namespace korvane {

namespace {

void Stamp(TStroke& stroke, int shape, const TColorRecord& colour) {
  stroke.WriteBack().BrushColor = colour;
  stroke.StampShape = shape;
  stroke.ShapeStampRoutine();
}

// A rectangle or ellipse in the box from the press point to (x, y).
void BoxShape(TStroke& stroke, int shape, int x, int y, const TColorRecord& colour) {
  stroke.StrokeX2 = x;
  stroke.StrokeY2 = y;
  Stamp(stroke, shape, colour);
}

// A disc of radius r centred on the press point, given by the extent the disc renderer reads.
void DiscShape(TStroke& stroke, int shape, int cx, int cy, int r, const TColorRecord& colour) {
  stroke.StampRadius = r;
  stroke.StrokeX1 = cx - (r + 2);
  stroke.StrokeY1 = cy - (r + 2);
  stroke.StrokeX2 = cx + (r + 2);
  stroke.StrokeY2 = cy + (r + 2);
  Stamp(stroke, shape, colour);
}

}  // namespace

bool ApplyShape(TStroke& stroke, int code, int x, int y, const TShapeColours& colours,
                IProgress& progress) {
  if (!stroke.Open() || code == ovFreeHand) return false;
  if (code == ovThinLine) return ApplyOnContour(stroke, progress);
  TDocument& doc = stroke.Document();
  // Whatever the rubber band left goes with the clean copy.
  doc.RestoreWork();
  x = HoldNear(x);
  y = HoldNear(y);
  const int px = stroke.StrokeX1, py = stroke.StrokeY1;
  const int dx = std::abs(x - px), dy = std::abs(y - py);
  const TColorRecord colour = stroke.BrushColor;
  // The outline of a two-colour shape lies on its fill, which the fill's stamp marked applied at
  // full strength: the fill's box is cleared so that the outline is applied afresh there.
  switch (code) {
    case ovLine:
      BoxShape(stroke, StampSegmentShape, x, y, colour);
      break;
    case ovRectFilled:
    case ovEllipseFilled:
    case ovRectTwoColor:
    case ovEllipseTwoColor: {
      const bool rect = code == ovRectFilled || code == ovRectTwoColor;
      const bool twoColour = code == ovRectTwoColor || code == ovEllipseTwoColor;
      stroke.StampRadius = std::min(dx, dy) / 2;
      if (stroke.StampRadius > 0) {
        BoxShape(stroke, rect ? StampFilledRect : StampFilledEllipse, x, y,
                 twoColour ? colours.Fill : colour);
        if (twoColour) ClearStrokePlanes(doc.MaskBitmap(), stroke.StampBox);
      }
      if (twoColour)
        BoxShape(stroke, rect ? StampOutlinedRect : StampOutlinedEllipse, x, y, colours.Outline);
      break;
    }
    case ovRectOutlined:
    case ovEllipseOutlined:
      stroke.StampRadius = std::max(1, std::min(dx, dy) / 2);
      BoxShape(stroke, code == ovRectOutlined ? StampOutlinedRect : StampOutlinedEllipse, x, y,
               colour);
      break;
    case ovCircleFilled:
    case ovCircleOutlined:
    case ovCircleTwoColor: {
      const int r = std::max(dx, dy);
      if (r == 0) break;
      if (code == ovCircleTwoColor) {
        DiscShape(stroke, StampDisc, px, py, r, colours.Fill);
        ClearStrokePlanes(doc.MaskBitmap(), stroke.StampBox);
        DiscShape(stroke, StampHollowDisc, px, py, r, colours.Outline);
      } else {
        DiscShape(stroke, code == ovCircleFilled ? StampDisc : StampHollowDisc, px, py, r,
                  colour);
      }
      break;
    }
    case ovFloodFill:
      // A click fills: the press point is the seed wherever the release happens.
      FloodFillShape(stroke, px, py, colours.FillTolerance);
      break;
    case ovTextStamp: {
      // The stamp's box is the piece held by its centre at the release; the stroke's renderer
      // draws it where the overlay last showed it, a move away at most.
      const TDib& piece = doc.PieceBitmap();
      stroke.StrokeX1 = x - piece.Width() / 2;
      stroke.StrokeY1 = y - piece.Height() / 2;
      stroke.StrokeX2 = stroke.StrokeX1 + piece.Width();
      stroke.StrokeY2 = stroke.StrokeY1 + piece.Height();
      Stamp(stroke, StampTextPiece, colour);
      break;
    }
    default:
      break;
  }
  return false;
}

bool ApplyOnContour(TStroke& stroke, IProgress& progress) {
  if (!stroke.Open()) return false;
  TDocument& doc = stroke.Document();
  doc.RestoreWork();  // the rubber band's thin line goes
  doc.CopyPlane(doc.MaskPixels(), doc.MaskPixels(), ContourPlane, StampPlane);
  const int width = doc.ImageWidth(), rows = doc.ImageHeight();
  const TStampBox whole{0, rows, 0, width};
  stroke.ProcessBox(whole);
  GrowBox(stroke.StrokeBox, whole);
  const int done = ForEachBand(rows, progress, [&](int from, int to) {
    TWriteBack wb = stroke.WriteBack();
    stroke.ApplyStampRows({from, to, 0, width}, wb);
  });
  stroke.StampBox = whole;
  return done < rows;
}

}  // namespace korvane
