/*
 * Turns a caller's top-down glyph raster into the document's piece bitmap, and puts that piece on
 * and takes it off the work bitmap through the rubber band. MakeTextPiece checks every size before
 * it allocates anything. It then copies the glyphs into a bottom-up gray IPL image and reduces,
 * turns and blurs that image in this order. Last, it writes each gray byte three times into the
 * piece. ShowTextPiece records the hot point and anchor and sets the pending flag and overlay
 * mode. DropTextPiece and text::StampTextPiece both reuse that anchor, so the piece is taken off,
 * or stamped into the mask, exactly where it was shown.
 */
#include "paint/Text.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/Brush.h"
#include "engine/Document.h"
#include "engine/EditorState.h"
#include "engine/RubberBand.h"
#include "engine/ShapeCodes.h"
#include "engine/Stroke.h"
#include "engine/XorCanvas.h"
#include "ipl/ipl.h"

namespace korvane {

namespace {

// One channel, bottom-up like the piece, black; null when the layer could not give it pixels.
TIplHeader GrayImage(int width, int height) {
  TIplHeader image(iplCreateImageHeader(1, 0, IPL_DEPTH_8U, "GRAY", "GRAY", IPL_DATA_ORDER_PIXEL,
                                        IPL_ORIGIN_BL, IPL_ALIGN_4BYTES, width, height));
  // Null comes back both when the header cannot be made and when its pixel buffer cannot be
  // allocated; callers treat either as out of memory.
  if (!image) return nullptr;
  iplAllocateImage(image.get(), 1, 0);
  if (!image->imageData) return nullptr;
  // Beyond the edges the piece is background, for the blur as for the turn.
  iplSetBorderMode(image.get(), IPL_BORDER_CONSTANT, IPL_SIDE_ALL, 0);
  return image;
}

TStatus NoMemory() {
  return TStatus::Error("Not enough memory for the text piece: no piece was made");
}

}  // namespace

// The side limit applies to each side on its own, so a 9999 x 9999 piece passes.
TStatus CheckPieceSide(int width, int height) {
  if (width <= kMaxPieceSide && height <= kMaxPieceSide) return TStatus::Ok();
  return TStatus::Error("The text piece would be " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels; a side may have at most " +
                        std::to_string(kMaxPieceSide) + ": no piece was made");
}

// Worked example: 300 x 400 has a diagonal of 500, so r = 250 and r + r*0.1 = 275, giving a side
// of 550. Truncating before doubling makes the side even.
int RotationSquareSide(int width, int height) {
  const double w = width, h = height;
  const double r = std::sqrt(w * w + h * h) / 2;
  return 2 * static_cast<int>(r + r * 0.1);
}

TTextPieceOutcome MakeTextPiece(TDocument& doc, const TGlyphRaster& glyphs, int width, int height,
                                const TTextPieceParams& params, const BrushSettings& brush) {
  TTextPieceOutcome out;
  // Empty sizes or missing pixels are refused before any image is allocated, so the existing piece
  // is kept.
  if (width <= 0 || height <= 0 || !glyphs.Pixels || glyphs.Width <= 0 || glyphs.Height <= 0) {
    out.Status = TStatus::Error("The text has no size: no piece was made");
    return out;
  }
  const int angle = kTextAngle.Clamp(params.Angle);
  const bool turn = params.Rotate && angle != 0;
  // Without a turn the side is 0, and the square check below passes trivially.
  const int side = turn ? RotationSquareSide(width, height) : 0;
  // The glyph raster, the final piece and the rotation square are checked in that order; the first
  // refusal is returned before anything is allocated.
  for (const TStatus& s : {CheckPieceSide(glyphs.Width, glyphs.Height),
                           CheckPieceSide(width, height), CheckPieceSide(side, side)}) {
    if (!s) {
      out.Status = s;
      return out;
    }
  }
  try {
    TIplHeader piece = GrayImage(glyphs.Width, glyphs.Height);
    if (!piece) {
      out.Status = NoMemory();
      return out;
    }
    // The raster is top-down and the image is bottom-up, so glyph row y goes to image row
    // height-1-y. The copy goes row by row because widthStep includes the 4-byte alignment
    // padding.
    for (int y = 0; y < glyphs.Height; ++y)
      std::memcpy(piece->imageData + std::ptrdiff_t{piece->height - 1 - y} * piece->widthStep,
                  glyphs.Pixels + y * glyphs.Stride, static_cast<std::size_t>(glyphs.Width));
    // The sizes differ only when the glyphs were drawn enlarged; IPL_INTER_SUPER averages areas,
    // so 200 x 60 glyphs reduce to a 100 x 30 piece.
    if (glyphs.Width != width || glyphs.Height != height) {
      TIplHeader reduced = GrayImage(width, height);
      if (!reduced) {
        out.Status = NoMemory();
        return out;
      }
      iplResize(piece.get(), reduced.get(), width, glyphs.Width, height, glyphs.Height,
                IPL_INTER_SUPER);
      piece = std::move(reduced);
    }
    if (turn) {
      TIplHeader square = GrayImage(side, side);
      if (!square) {
        out.Status = NoMemory();
        return out;
      }
      // The layer turns anticlockwise as seen on a bottom-up image; the piece's centre goes to
      // the square's, by whole pixels, so that a full turn gives the glyphs back unchanged.
      const double a = -angle;
      double xShift = 0, yShift = 0;
      iplGetRotateShift(width / 2.0, height / 2.0, a, &xShift, &yShift);
      // Example: side 550 and width 300 add 125 pixels, centring the piece in the square.
      xShift += (side - width) / 2;
      yShift += (side - height) / 2;
      // The status is cleared first, so a failure read afterwards belongs to this rotate call
      // alone.
      iplSetErrStatus(IPL_StsOk);
      iplRotate(piece.get(), square.get(), a, xShift, yShift, IPL_INTER_CUBIC);
      // A failed turn is not a refusal: the square is blanked to black, it still becomes the
      // piece, and the caller is told through the flag.
      if (iplGetErrStatus() < 0) {
        iplSetErrStatus(IPL_StsOk);
        iplSet(square.get(), 0);
        out.RotationFailed = true;
      }
      piece = std::move(square);
    }
    if (brush.BlurStamp) {
      const int k = kBlurKernel.Clamp(brush.BlurKernel);
      // The blur runs in place with its anchor at the kernel centre; k = 5 gives anchor (2, 2).
      iplBlur(piece.get(), piece.get(), k, k, (k - 1) / 2, (k - 1) / 2);
    }
    // Any failure to create the piece bitmap is reported as the memory message, whatever status
    // came back.
    if (const TStatus s = doc.CreatePiece(piece->width, piece->height); !s) {
      out.Status = NoMemory();
      return out;
    }
    TDib& target = doc.PieceBitmap();
    for (int r = 0; r < piece->height; ++r) {
      const std::uint8_t* src = piece->imageData + std::ptrdiff_t{r} * piece->widthStep;
      std::uint8_t* dst = target.Row(r);
      // Rows are copied in the same order, because the image and the piece are both bottom-up.
      for (int x = 0; x < piece->width; ++x, dst += 3) dst[0] = dst[1] = dst[2] = src[x];
    }
  } catch (const std::bad_alloc&) {
    out.Status = NoMemory();
  }
  return out;
}

TRectI ShowTextPiece(TDocument& doc, TEditorState& editor, TRubberBand& rubber, int x, int y) {
  const TDib& piece = doc.PieceBitmap();
  rubber.PieceHotX = piece.Width() / 2;
  rubber.PieceHotY = piece.Height() / 2;
  rubber.RubberAnchor = {x, y};
  rubber.DrawPiece(doc.WorkBitmap(), piece);
  rubber.TextStampPending = true;
  editor.OverlayMode = ovTextStamp;
  return PieceRect(piece, doc.WorkBitmap(), x - rubber.PieceHotX, y - rubber.PieceHotY);
}

TRectI DropTextPiece(TDocument& doc, TEditorState& editor, TRubberBand& rubber) {
  // With nothing pending, nothing is drawn and the rectangle is empty.
  if (!rubber.TextStampPending) return {};
  rubber.TextStampPending = false;
  // The overlay mode is reset only while it is still the text stamp's, so a mode set in the
  // meantime is kept.
  if (editor.OverlayMode == ovTextStamp) editor.OverlayMode = ovNone;
  const TDib& piece = doc.PieceBitmap();
  // The pending flag is already cleared here, so without a document the piece is forgotten without
  // being drawn.
  if (!doc.HasDocument()) return {};
  rubber.DrawPiece(doc.WorkBitmap(), piece);
  return PieceRect(piece, doc.WorkBitmap(), rubber.RubberAnchor.x - rubber.PieceHotX,
                   rubber.RubberAnchor.y - rubber.PieceHotY);
}

TRectI text::StampTextPiece(TStroke& stroke, TRubberBand& rubber) {
  TDocument& doc = stroke.Document();
  TDib& piece = doc.PieceBitmap();
  TDib& mask = doc.MaskBitmap();
  rubber.StampPieceIntoMask(piece, mask);
  // The same anchor minus hot point as ShowTextPiece, so the stamp covers the area the overlay
  // last showed.
  return PieceRect(piece, mask, rubber.RubberAnchor.x - rubber.PieceHotX,
                   rubber.RubberAnchor.y - rubber.PieceHotY);
}

}  // namespace korvane
