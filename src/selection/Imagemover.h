// The image mover: marks part of the picture and drags copies of it about ("Clone"), scales it
// ("Resize") or turns it ("Rotate") about its centre, or drops a picture onto the image ("Paste",
// "Paste BCT"). The marked area is a per-pixel alpha in AppliedPlane (copied into StampPlane) with
// its box in StrokeBox.
//
// A piece may lie partly or wholly outside the image: its position is kept as it is, and every
// step computes only the part of it that falls inside, so nothing is ever larger than the image.
// Previews are nearest-neighbour and redraw only the piece's region; the release transforms once
// with cubic interpolation. A piece is mixed into the picture by its mask:
// out = (A * alpha + B * (255 - alpha) + 127) / 255, with B the committed picture.
//
// x is a bitmap column, y a top-down image row, "row" a memory row counted from the bottom.
#pragma once

#include <cstdint>
#include <functional>

#include "base/Color.h"
#include "base/Dib.h"
#include "base/Geometry.h"
#include "base/Param.h"
#include "colour/Writeback.h"
#include "paint/Stroke.h"

namespace korvane {

class TDocument;
struct TEditorState;

enum TMoverMode : int {
  MoverMarker = 1,
  MoverMarquee = 2,
  MoverClone = 3,
  MoverResize = 4,
  MoverRotate = 5,
  MoverPaste = 6,
  MoverPasteBct = 7,
};

// "BCT": how far from the background colour a pasted pixel still turns (partly) transparent; the
// tolerance is this plus 1.
inline constexpr TParamDecl kBctTolerance{nullptr, "BCT", 0, 255, 0};

struct TSizeI {
  int w = 0;
  int h = 0;
};

struct TPointD {
  double x = 0;
  double y = 0;
};

struct TMoverState {
  int MoverMode = MoverMarker;
  TStampBox StrokeBox;   // the marked area's box; empty: nothing marked
  TPoint DragStart;      // (x, y) of the press
  TPoint DragOffset;     // mouse movement since the press
  TSizeI PieceSize;      // the picked-up piece
  TSizeI PieceSizeNow;   // while resizing
  TPoint PiecePos;       // lower-left (x, row) of the piece now; may lie outside the image
  TPointD PieceCentre;   // (x, row) centre of the piece when picked up
  double RotateHalf = 0;   // half side of the square a turned piece may cover
  double RotateAngle = 0;  // degrees, anticlockwise as seen
  TPoint MarqueeStart;   // client point of a Marquee press
  int Transparency = 0;  // percent, read at each press

  // The piece in the air: its pixels and its alpha (byte 0 of each mask pixel).
  TDib PieceImage;
  TDib PieceMask;
  // The internal buffer a paste takes when "Clipboard" is off.
  TDib BufferImage;
  TDib BufferMask;

  TPoint PieceOrigin;   // lower-left (x, row) where the piece was picked up
  TStampBox Preview;    // what the last preview drew, inside the image
  bool Dragging() const { return !PieceImage.Empty(); }
};

// The largest picture a paste accepts, per side.
inline constexpr int kMaxPasteSide = 30000;

// Forgets the marking and any piece in the air: for a new picture or a change of size.
void ResetMover(TMoverState& state, int width, int height);

// The box of a selection given in bitmap coordinates (corners in any order, half-open), clamped
// to the image; empty when nothing of it lies inside.
TStampBox SelectionToBox(int x1, int y1, int x2, int y2, int width, int height);

// The marker's pixel routine: the pixel shifted left by one bit XOR white, mixed by the brush,
// its strength kept in AppliedPlane.
PixelRoutine MakeMarkerRoutine(const TEditorState& editor);
// The end of a marking stroke: StampPlane gets AppliedPlane, whose bounding box becomes
// StrokeBox.
void FinishMarking(TDocument& doc, TMoverState& state);

// Clone, Resize, Rotate: picks up the marked area at the press (the undo copy is taken here).
// `opaque`: the marking is a rectangle selection, so the whole box is taken at full strength.
// False, with nothing done, when nothing is marked.
bool BeginPieceDrag(TDocument& doc, TMoverState& state, int x, int y, bool opaque);
// Paste, Paste BCT: `picture` centred on the press; `mask` the alpha of each pixel in byte 0 or
// null for opaque; with `bct`, pixels within `tolerance` of `back` turn transparent in proportion
// to their distance. False, with nothing done, for an empty picture.
bool BeginPaste(TDocument& doc, TMoverState& state, int x, int y, const TDib& picture,
                const TDib* mask, bool bct, int tolerance, const TColorRecord& back);
// A drag: the previous preview erased, the piece shown at the mouse. Returns the image rectangle
// (y down) to repaint.
TRectI MoverDrag(TDocument& doc, TMoverState& state, int x, int y);
// The release: the piece transformed once, mixed in and committed; the marking follows it (a
// pasted piece is not left marked). With `showMarking`, the marked area is shown XOR-ed on
// WorkBitmap only. `shadow`, when given, casts the moved marking's shadow into WorkBitmap before
// the commit and returns the box it changed.
void MoverRelease(TDocument& doc, TMoverState& state, int x, int y, bool showMarking,
                  const std::function<TStampBox(const TStampBox&)>& shadow = {});
// The marked area shown on WorkBitmap (each byte XOR its alpha), CleanBitmap untouched.
void ShowMarking(TDocument& doc, const TStampBox& box);

// The piece as it is now mixed into WorkBitmap over the visible part of its box, from
// CleanBitmap; nearest-neighbour or cubic. Returns that part.
TStampBox RenderPiece(TDocument& doc, const TMoverState& state, bool cubic);

// The box the piece covers now, unclamped (columns and memory rows, half-open).
TStampBox PieceTargetBox(const TMoverState& state);

}  // namespace korvane
