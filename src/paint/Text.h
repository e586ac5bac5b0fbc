// The text tool's engine: the rendered glyphs become the piece (reduced when super-sampled,
// turned into a square, blurred), the piece floats over WorkBitmap in XOR until the next click,
// and the click stamps it: its glyph intensities become StampPlane, so any shape panel paints
// the text with its own colour and combining.
//
// The glyphs come from the caller as an 8-bit raster, rows top-down, white ink on black; fonts
// and their rasterising are the UI's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/Geometry.h"
#include "base/Param.h"
#include "base/Status.h"

namespace korvane {

class TDocument;
class TRubberBand;
class TStroke;
struct BrushSettings;
struct TEditorState;

inline constexpr TParamDecl kTextSuperN{nullptr, "SuperN", 2, 5, 2};
inline constexpr TParamDecl kTextAngle{nullptr, "Angle", -360, 360, 0};
// The largest piece, super-sampled render or rotation square, a side.
inline constexpr int kMaxPieceSide = 9999;

inline constexpr const char* kRotationError = "Rotation error ...";

struct TTextPieceParams {
  int SuperN = 1;  // 1: the glyphs are the piece; 2..5: they were drawn N times as large
  bool Rotate = false;
  int Angle = kTextAngle.Default;  // degrees, positive turning clockwise as seen
};

// The glyphs as drawn: Width x Height bytes, rows Stride apart, top row first.
struct TGlyphRaster {
  const std::uint8_t* Pixels = nullptr;
  std::ptrdiff_t Stride = 0;
  int Width = 0;
  int Height = 0;
};

// Refuses a piece, render or square side beyond kMaxPieceSide, with the message to show.
TStatus CheckPieceSide(int width, int height);
// The side of the square a w x h piece turns in: twice half its diagonal plus a tenth.
int RotationSquareSide(int width, int height);

struct TTextPieceOutcome {
  TStatus Status = TStatus::Ok();  // refused: no piece was made, the old one is as it was
  bool RotationFailed = false;     // the piece is the black square; kRotationError to show
};

// Makes the document's PieceBitmap from the glyphs: reduced to width x height by area
// averaging when super-sampled, turned by the angle about its centre into the rotation square
// when asked (and the angle is not 0), blurred with the brush's stamp blur when it is on. Its
// bytes are blue = green = red = the glyph intensity.
TTextPieceOutcome MakeTextPiece(TDocument& doc, const TGlyphRaster& glyphs, int width, int height,
                                const TTextPieceParams& params, const BrushSettings& brush);

// The piece floating over WorkBitmap: held by its centre at (x, y), drawn in XOR, the overlay
// mode the text stamp's, waiting for its click. Returns the image area drawn.
TRectI ShowTextPiece(TDocument& doc, TEditorState& editor, TRubberBand& rubber, int x, int y);
// Takes a floating piece off WorkBitmap (the overlay mode back to none); returns the area it
// covered, empty when none floated. A piece whose click has come is the stroke's to remove.
TRectI DropTextPiece(TDocument& doc, TEditorState& editor, TRubberBand& rubber);

// The text shape's stamp (the stroke's renderer of the stamp shape of the same name): the
// piece's glyph intensities ORed into StampPlane where the overlay last showed it; returns the
// image area it covers.
namespace text {
TRectI StampTextPiece(TStroke& stroke, TRubberBand& rubber);
}

}  // namespace korvane
