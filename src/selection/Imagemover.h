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
#include "base/Status.h"
#include "engine/Stroke.h"
#include "engine/Writeback.h"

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

// The selection commands. They work only on the marked area's box, in row bands, and write
// CleanBitmap and WorkBitmap alike (no write-back: transparency, channels and limits do not
// apply). The area is a rectangle selection, marked fully, or the marking in AppliedPlane.
struct TMarkedArea {
  TStampBox Box;  // inside the image; empty: nothing marked, the commands do nothing
  bool Selection = false;
};
// A selection's box when there is one (`selection` non-null), else StrokeBox with its marking.
TMarkedArea CommandArea(const TDocument& doc, const TMoverState& state,
                        const TStampBox* selection);

// Copy for the clipboard: a picture of the box's size, the marked pixels mixed by their strength
// over `back`, so that unmarked ones show the background colour.
TStatus CopyMarked(const TDocument& doc, const TMarkedArea& area, const TColorRecord& back,
                   TDib& picture);
// Copy into the buffer: the box's pixels and, in byte 0 of BufferMask, their strengths (255
// with a selection). The old buffer is replaced only when the new one could be made.
TStatus CopyToBuffer(const TDocument& doc, const TMarkedArea& area, TMoverState& state);
// Clear: marked pixels give way to `back` by their strength, as one undo step. With `toBuffer`
// (Cut into the buffer) the copy is taken in the same pass. False, with nothing changed, for
// an empty area or when the undo copy cannot be made.
bool ClearMarked(TDocument& doc, const TMarkedArea& area, const TColorRecord& back,
                 TMoverState* toBuffer = nullptr);
// Clear out: everything but the marked pixels gives way to `back`, as one undo step.
bool ClearOutside(TDocument& doc, const TMarkedArea& area, const TColorRecord& back);
// Paste into: `picture` (with `mask`, alpha in byte 0, or opaque) stretched into the box, super-
// sampled when the box is smaller both ways and cubic otherwise, weakened by `transparency`
// percent and, with `bct`, transparent near `back` as in BeginPaste; one undo step.
bool PasteInto(TDocument& doc, const TMarkedArea& area, const TDib& picture, const TDib* mask,
               int transparency, bool bct, int tolerance, const TColorRecord& back);
// Whether Paste into super-samples a source of (w0, h0) into a box of (w, h).
bool PasteIntoSuperSamples(int w, int h, int w0, int h0);
// Crop: the marked area, unmarked pixels in `back`, becomes the whole picture; one undo step.
// A size the document cannot take is refused with its reason and changes nothing.
TStatus CropToMarked(TDocument& doc, const TMarkedArea& area, const TColorRecord& back);
// Paste new into an open document: the picture (mixed by `mask` over `back` when given) becomes
// the whole picture at its own size; one undo step, refused like Crop.
TStatus ReplaceWithPicture(TDocument& doc, const TDib& picture, const TDib* mask,
                           const TColorRecord& back);
// `picture` mixed by `mask` (byte 0) over `back`, or a plain copy without a mask.
TStatus Flatten(const TDib& picture, const TDib* mask, const TColorRecord& back, TDib& out);

}  // namespace korvane
