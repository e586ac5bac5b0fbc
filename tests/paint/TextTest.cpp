// The text piece: made from glyphs (reduced, turned, blurred), floating over the picture in XOR,
// stamped by the text shape with the panel's colour only where the glyphs have ink.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/Random.h"
#include "engine/Document.h"
#include "engine/EditorState.h"
#include "engine/RubberBand.h"
#include "engine/ShapeCodes.h"
#include "engine/Stroke.h"
#include "paint/Draw.h"
#include "paint/Shape.h"
#include "paint/Text.h"
#include "support/Pixels.h"

using namespace korvane;

namespace {

constexpr TColor kWhite = 0x00FFFFFF;
constexpr TColor kRed = 0x000000FF;

// Glyphs drawn by hand: rows top-down, 0 background, ink where the caller puts it.
struct Glyphs {
  int Width, Height;
  std::vector<std::uint8_t> Bytes;
  Glyphs(int w, int h) : Width(w), Height(h), Bytes(static_cast<std::size_t>(w) * h, 0) {}
  void Ink(int x0, int y0, int x1, int y1, std::uint8_t v = 255) {  // inclusive
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) Bytes[static_cast<std::size_t>(y) * Width + x] = v;
  }
  TGlyphRaster Raster() const { return {Bytes.data(), Width, Width, Height}; }
};

// The inked box of a bitmap's red bytes (inclusive), from the top.
struct Box {
  int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;
  int Width() const { return Right - Left + 1; }
  int Height() const { return Bottom - Top + 1; }
};
Box InkBox(const TDib& b, std::uint8_t threshold = 128) {
  Box box;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (b.ScanLine(y)[3 * x + 2] >= threshold) {
        box.Left = std::min(box.Left, x);
        box.Right = std::max(box.Right, x);
        box.Top = std::min(box.Top, y);
        box.Bottom = std::max(box.Bottom, y);
      }
  return box;
}

std::uint8_t PieceAt(const TDib& piece, int x, int y) { return piece.ScanLine(y)[3 * x + 2]; }

struct Canvas {
  TDocument Doc;
  TEditorState Editor;
  TRubberBand Rubber;
  TNoProgress NoProgress;

  Canvas() {
    EXPECT_TRUE(Doc.LoadOrCreate(120, 90, kWhite));
    Editor.SetDefaultColors();
    SetColorRecord(Editor.ForeColor, kRed);
    RandomSeed(5);
  }

  TTextPieceOutcome Make(const Glyphs& g, int w, int h, TTextPieceParams p = {}) {
    return MakeTextPiece(Doc, g.Raster(), w, h, p, Editor.Brush);
  }
  TTextPieceOutcome Make(const Glyphs& g, TTextPieceParams p = {}) {
    return Make(g, g.Width, g.Height, p);
  }

  // The click that places the floating piece, pressed and released at (x, y), with Draw.
  void Place(int x, int y) {
    const TDrawSetup setup = MakeDrawSetup({}, Editor);
    TStroke stroke(Doc, Editor);
    stroke.Pixel = setup.Pixel;
    stroke.Stamp = [](TStroke& s) { s.ShapeStampRoutine(); };
    stroke.Piece = [this](TStroke& s) { return text::StampTextPiece(s, Rubber); };
    stroke.BrushColor = setup.BrushColor;
    stroke.FreeHand = false;
    Rubber.TextStampPending = false;
    stroke.BeginStroke(x, y);
    ApplyShape(stroke, ovTextStamp, x, y, {Editor.ForeColor, Editor.BackColor}, NoProgress);
    stroke.EndStroke(x, y);
  }

  bool WorkEqualsClean() const {
    return std::memcmp(Doc.WorkBitmap().Rows(), Doc.CleanBitmap().Rows(),
                       Doc.WorkBitmap().ByteSize()) == 0;
  }
};

TEST(TextPiece, IsTheGlyphsHeldByTheirCentreAndFloatsInXor) {
  Canvas c;
  Glyphs g(21, 11);
  g.Ink(3, 2, 17, 8);
  ASSERT_TRUE(c.Make(g).Status);
  const TDib& piece = c.Doc.PieceBitmap();
  ASSERT_EQ(piece.Width(), 21);
  ASSERT_EQ(piece.Height(), 11);
  EXPECT_EQ(PieceAt(piece, 3, 2), 255);
  EXPECT_EQ(PieceAt(piece, 2, 2), 0);
  EXPECT_EQ(PieceAt(piece, 17, 8), 255);
  EXPECT_EQ(PieceAt(piece, 17, 9), 0);

  // Held at (50, 40) by (10, 5): the ink lands at 43..57 x 37..43, inverted.
  const TRectI drawn = ShowTextPiece(c.Doc, c.Editor, c.Rubber, 50, 40);
  EXPECT_EQ(drawn.X, 40);
  EXPECT_EQ(drawn.Y, 35);
  EXPECT_EQ(c.Editor.OverlayMode, ovTextStamp);
  EXPECT_TRUE(c.Rubber.TextStampPending);
  const Box ink = [&] {
    Box b;
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 120; ++x)
        if (test::ColorAt(c.Doc.WorkBitmap(), x, y) != kWhite) {
          b.Left = std::min(b.Left, x), b.Right = std::max(b.Right, x);
          b.Top = std::min(b.Top, y), b.Bottom = std::max(b.Bottom, y);
        }
    return b;
  }();
  EXPECT_EQ(ink.Left, 43);
  EXPECT_EQ(ink.Right, 57);
  EXPECT_EQ(ink.Top, 37);
  EXPECT_EQ(ink.Bottom, 43);
  EXPECT_EQ(test::ColorAt(c.Doc.WorkBitmap(), 50, 40), 0u);
  EXPECT_TRUE(c.WorkEqualsClean() == false);

  // A move takes it along; dropping it leaves the picture as it was.
  c.Rubber.TextStampStep(c.Doc.WorkBitmap(), c.Doc.PieceBitmap(), 10, 80);
  EXPECT_EQ(test::ColorAt(c.Doc.WorkBitmap(), 50, 40), kWhite);
  DropTextPiece(c.Doc, c.Editor, c.Rubber);
  EXPECT_TRUE(c.WorkEqualsClean());
  EXPECT_EQ(c.Editor.OverlayMode, ovNone);
  EXPECT_FALSE(c.Rubber.TextStampPending);
  // Dropping twice draws nothing back.
  DropTextPiece(c.Doc, c.Editor, c.Rubber);
  EXPECT_TRUE(c.WorkEqualsClean());
}

TEST(TextPiece, TurnsClockwiseIntoTheSquareAndAFullTurnIsUpright) {
  // A bar 31 x 5 with a knob at its right end, in a 41 x 11 piece.
  Glyphs g(41, 11);
  g.Ink(5, 3, 35, 7);
  g.Ink(33, 0, 35, 10);
  const int side = RotationSquareSide(41, 11);
  EXPECT_EQ(side, 2 * static_cast<int>(21.2249 * 1.1));

  struct Case {
    int Angle;
    bool Swaps;
  };
  for (const Case& k : {Case{90, true}, Case{-90, true}, Case{360, false}, Case{-360, false}}) {
    SCOPED_TRACE(k.Angle);
    Canvas c;
    ASSERT_TRUE(c.Make(g, {1, true, k.Angle}).Status);
    const TDib& piece = c.Doc.PieceBitmap();
    ASSERT_EQ(piece.Width(), side);
    ASSERT_EQ(piece.Height(), side);
    const Box ink = InkBox(piece);
    if (k.Swaps) {
      EXPECT_NEAR(ink.Width(), 11, 1);
      EXPECT_NEAR(ink.Height(), 31, 1);
      // The knob, at the right end before, is at the bottom after a clockwise quarter turn.
      const int knobRow = k.Angle > 0 ? ink.Bottom - 1 : ink.Top + 1;
      const int barRow = k.Angle > 0 ? ink.Top + 1 : ink.Bottom - 1;
      EXPECT_GE(PieceAt(piece, side / 2 + 4, knobRow), 128);
      EXPECT_LT(PieceAt(piece, side / 2 + 4, barRow), 128);
    } else {
      // The glyphs as they were, centred by whole pixels (the odd one below, in memory order).
      const int ox = (side - 41) / 2, oy = side - 11 - (side - 11) / 2;
      int differ = 0;
      for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 41; ++x)
          differ += PieceAt(piece, ox + x, oy + y) != g.Bytes[y * 41 + x];
      EXPECT_EQ(differ, 0);
      EXPECT_EQ(ink.Width(), 31);
      EXPECT_EQ(ink.Height(), 11);
    }
  }
}

TEST(TextPiece, ThirtyDegreesTurnTheRightEndDown) {
  Glyphs g(61, 5);
  g.Ink(0, 0, 60, 4);
  Canvas c;
  ASSERT_TRUE(c.Make(g, {1, true, 30}).Status);
  const TDib& piece = c.Doc.PieceBitmap();
  const int s = piece.Width();
  // Right of the centre the bar runs below it, left of it above.
  const Box right = [&] {
    Box b;
    for (int y = 0; y < s; ++y)
      if (PieceAt(piece, s / 2 + 20, y) >= 128) b.Top = std::min(b.Top, y);
    return b;
  }();
  EXPECT_NEAR(right.Top, s / 2 + 20 * 0.577 - 2.5 / 0.866, 2);
}

TEST(TextPiece, SuperSamplingGivesPartialInkAtTheEdges) {
  // Drawn twice as large: an ink edge on an odd column falls inside a piece pixel.
  Glyphs g(40, 20);
  g.Ink(5, 5, 30, 14);
  Canvas c;
  ASSERT_TRUE(c.Make(g, 20, 10, {2, false, 0}).Status);
  const TDib& piece = c.Doc.PieceBitmap();
  ASSERT_EQ(piece.Width(), 20);
  EXPECT_EQ(PieceAt(piece, 1, 4), 0);
  EXPECT_GT(PieceAt(piece, 2, 4), 0);  // half of its columns inked
  EXPECT_LT(PieceAt(piece, 2, 4), 255);
  EXPECT_EQ(PieceAt(piece, 8, 4), 255);
}

TEST(TextPiece, TheStampBlurSoftensThePiece) {
  Glyphs g(20, 12);
  g.Ink(5, 3, 14, 8);
  Canvas c;
  c.Editor.Brush.BlurStamp = true;
  c.Editor.Brush.BlurKernel = 3;
  ASSERT_TRUE(c.Make(g).Status);
  const std::uint8_t edge = PieceAt(c.Doc.PieceBitmap(), 5, 5);
  EXPECT_GT(edge, 0);
  EXPECT_LT(edge, 255);
  EXPECT_GT(PieceAt(c.Doc.PieceBitmap(), 4, 5), 0);
}

TEST(TextPiece, SidesBeyondTheLimitMakeNoPiece) {
  Canvas c;
  Glyphs small(6, 4);
  small.Ink(1, 1, 4, 2);
  ASSERT_TRUE(c.Make(small).Status);
  struct Case {
    int GlyphW, GlyphH, W, H;
    TTextPieceParams Params;
  };
  // The piece, the render drawn N times as large, and the rotation square of a wide piece.
  for (const Case& k : {Case{10000, 2, 10000, 2, {}}, Case{10000, 4, 5000, 2, {2, false, 0}},
                        Case{9100, 2, 9100, 2, {1, true, 10}}}) {
    Glyphs g(k.GlyphW, k.GlyphH);
    const TTextPieceOutcome out = c.Make(g, k.W, k.H, k.Params);
    EXPECT_FALSE(out.Status);
    EXPECT_NE(out.Status.message().find("9999"), std::string::npos);
    EXPECT_EQ(c.Doc.PieceBitmap().Width(), 6);  // the old piece stays
  }
  EXPECT_TRUE(CheckPieceSide(9999, 9999));
}

TEST(TextStamp, PaintsTheColourOnlyWhereTheGlyphsHaveInkAndLeavesNoOverlay) {
  Canvas c;
  Glyphs g(21, 11);
  g.Ink(3, 2, 17, 8);
  g.Ink(9, 4, 11, 6, 0);  // a hole
  ASSERT_TRUE(c.Make(g).Status);
  ShowTextPiece(c.Doc, c.Editor, c.Rubber, 30, 20);
  c.Rubber.TextStampStep(c.Doc.WorkBitmap(), c.Doc.PieceBitmap(), 60, 50);
  c.Place(61, 50);  // released a pixel beside the last overlay: the overlay's place counts
  EXPECT_TRUE(c.WorkEqualsClean());
  int red = 0, other = 0;
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 120; ++x) {
      const TColor p = test::ColorAt(c.Doc.CleanBitmap(), x, y);
      const bool ink = x >= 53 && x <= 67 && y >= 47 && y <= 53 && !(x >= 59 && x <= 61 && y >= 49 && y <= 51);
      if (p == kRed && ink) ++red;
      if (p != (ink ? kRed : kWhite)) ++other;
    }
  EXPECT_EQ(red, 15 * 7 - 9);
  EXPECT_EQ(other, 0);
}

TEST(TextStamp, AnEmptyPieceOrAPieceOffThePicturePaintsNothing) {
  Canvas c;
  Glyphs blank(12, 9);
  ASSERT_TRUE(c.Make(blank).Status);
  ShowTextPiece(c.Doc, c.Editor, c.Rubber, 30, 20);
  c.Place(30, 20);
  Glyphs g(12, 9);
  g.Ink(0, 0, 11, 8);
  ASSERT_TRUE(c.Make(g).Status);
  ShowTextPiece(c.Doc, c.Editor, c.Rubber, 500, -300);
  c.Place(500, -300);
  EXPECT_TRUE(c.WorkEqualsClean());
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 120; ++x) ASSERT_EQ(test::ColorAt(c.Doc.CleanBitmap(), x, y), kWhite);
}

}  // namespace
