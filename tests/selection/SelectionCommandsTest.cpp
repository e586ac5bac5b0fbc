// The selection commands on a hand-made 6 x 4 picture, for a rectangle selection, a soft brush
// marking and nothing marked, against a per-pixel reference: what each pixel becomes, the
// picture's size, the buffer, and Undo taking each command back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/Color.h"
#include "engine/Document.h"
#include "ipl/ipl.h"
#include "selection/Imagemover.h"

using namespace korvane;

namespace {

// Size of the hand-made picture; every fixture check walks all W x H pixels of it.
constexpr int W = 6;
constexpr int H = 4;

using TPixel = std::array<std::uint8_t, 3>;

// (x, memory row): blue, green, red.
TPixel Original(int x, int row) {
  // Each channel is a different linear function of x and memory row, so no two pixels match and
  // every value stays within 0..255. For example, x = 2 and row = 1 give blue 90, green 80 and red
  // 250 - 40 - 30 = 180.
  return {static_cast<std::uint8_t>(10 + 40 * x), static_cast<std::uint8_t>(30 + 50 * row),
          static_cast<std::uint8_t>(250 - 20 * x - 30 * row)};
}

// Mixes a over b with strength alpha out of 255, rounding to nearest through the +127. Alpha 255
// gives a exactly and 0 gives b. For example, a = 200, b = 100, alpha = 128 gives (25600 + 12700 +
// 127) / 255 = 150.
std::uint8_t Over(int a, int b, int alpha) {
  return static_cast<std::uint8_t>((a * alpha + b * (255 - alpha) + 127) / 255);
}
// The same mix, done channel by channel on a whole pixel.
TPixel Over(const TPixel& a, const TPixel& b, int alpha) {
  return {Over(a[0], b[0], alpha), Over(a[1], b[1], alpha), Over(a[2], b[2], alpha)};
}

// The three parameter rows of the fixture: a rectangle selection, a soft brush marking, or nothing
// marked at all.
enum class TKind { Selection, Brush, Nothing };

// The selection's rectangle and the brush marking's bounds (memory rows).
constexpr TStampBox kSelectionBox{1, 3, 1, 5};
// The field order is RowFrom, RowTo, ColFrom, ColTo, with the ends exclusive. So the selection
// covers rows 1..2 and columns 1..4, and the brush bounds cover rows 0..2 and columns 1..3.
constexpr TStampBox kBrushBox{0, 3, 1, 4};
// A soft marking: full, half, faint and unmarked pixels side by side.
int BrushAlpha(int x, int row) {
  // The brush box starts at row 0, so only the upper row bound needs testing.
  if (x < kBrushBox.ColFrom || x >= kBrushBox.ColTo || row >= kBrushBox.RowTo) return 0;
  static constexpr int kLevels[4] = {255, 128, 40, 0};
  // The level steps with x and jumps two places per row, so unmarked pixels also lie inside the
  // box. For example, (1,0) is 255, (2,0) is 128, (3,0) is 40 and (1,1) is 0.
  return kLevels[(x + 2 * row) % 4];
}

// One fixture per TKind. It holds the document, the mover state, the background colour and the
// marked area, and the constructor builds the area once before each test.
struct SelectionCommands : ::testing::TestWithParam<TKind> {
  TDocument Doc;
  TMoverState State;
  TColorRecord Back;
  TMarkedArea Area;

  SelectionCommands() {
    // The 6 x 4 document holds up to 8 undo steps within 64 << 20.
    EXPECT_TRUE(Doc.LoadOrCreate(W, H, 0));
    Doc.SetUndoLimits(8, std::int64_t{64} << 20);
    // Original is written into Clean only. RestoreWork then brings Work in line, so the "both
    // bitmaps" checks in ExpectPicture start from equal pictures.
    for (int r = 0; r < H; ++r)
      for (int x = 0; x < W; ++x) std::memcpy(Clean(x, r), Original(x, r).data(), 3);
    Doc.RestoreWork();
    // The background colour that Clear, Copy, Crop and the paste commands mix with.
    SetColorRecord(Back, RGBColor(5, 90, 200));
    ResetMover(State, W, H);
    const TStampBox selection = kSelectionBox;
    // A selection hands its rectangle to CommandArea. A brush marking instead writes its strengths
    // into both mask planes and sets StrokeBox before CommandArea reads it. Nothing passes
    // neither.
    switch (GetParam()) {
      case TKind::Selection: Area = CommandArea(Doc, State, &selection); break;
      case TKind::Brush:
        for (int r = 0; r < H; ++r)
          for (int x = 0; x < W; ++x)
            Mask(x, r)[AppliedPlane] = Mask(x, r)[StampPlane] =
                static_cast<std::uint8_t>(BrushAlpha(x, r));
        State.StrokeBox = kBrushBox;
        Area = CommandArea(Doc, State, nullptr);
        // The marking shows on Work, as after a marking stroke.
        ShowMarking(Doc, State.StrokeBox);
        break;
      case TKind::Nothing: Area = CommandArea(Doc, State, nullptr); break;
    }
  }

  // All three bitmaps share RowStride; each pixel is 3 bytes (blue, green, red) in memory row r.
  std::uint8_t* Clean(int x, int r) { return Doc.CleanPixels() + r * Doc.RowStride() + 3 * x; }
  std::uint8_t* Work(int x, int r) { return Doc.WorkPixels() + r * Doc.RowStride() + 3 * x; }
  std::uint8_t* Mask(int x, int r) { return Doc.MaskPixels() + r * Doc.RowStride() + 3 * x; }
  // The colour record's first three bytes, in the same byte order as a pixel.
  TPixel BackPixel() const { return {Back.PixelBytes[0], Back.PixelBytes[1], Back.PixelBytes[2]}; }
  bool Marked() const { return GetParam() != TKind::Nothing; }

  // How strongly pixel (x, row) is marked.
  static int Alpha(int x, int row) {
    // The reference strength per pixel: 255 inside the selection rectangle with a hard edge, the
    // soft BrushAlpha levels for a brush, and 0 everywhere when nothing is marked.
    switch (GetParam()) {
      case TKind::Selection: {
        const TStampBox& b = kSelectionBox;
        return x >= b.ColFrom && x < b.ColTo && row >= b.RowFrom && row < b.RowTo ? 255 : 0;
      }
      case TKind::Brush: return BrushAlpha(x, row);
      case TKind::Nothing: break;
    }
    return 0;
  }
  // Half-open on both axes, the same way as the TStampBox ends.
  static bool InBox(const TStampBox& b, int x, int r) {
    return x >= b.ColFrom && x < b.ColTo && r >= b.RowFrom && r < b.RowTo;
  }

  // Clean is `expect(x, row)` everywhere, and so is Work.
  template <class Fn>
  void ExpectPicture(Fn expect, const char* what) {
    // A command that changed the picture's size stops here, before the loop reads pixels at the
    // old size.
    ASSERT_EQ(Doc.ImageWidth(), W) << what;
    for (int r = 0; r < H; ++r)
      for (int x = 0; x < W; ++x) {
        const TPixel e = expect(x, r);
        EXPECT_EQ(0, std::memcmp(Clean(x, r), e.data(), 3)) << what << " at " << x << ", " << r;
        EXPECT_EQ(0, std::memcmp(Work(x, r), e.data(), 3)) << what << " at " << x << ", " << r;
      }
  }
  void ExpectOriginal(const char* what) { ExpectPicture(Original, what); }
  // A command's one undo step takes it back; nothing marked leaves no step at all.
  void ExpectUndoRestores() {
    // A command with nothing marked must not push an undo step. Otherwise exactly one Undo must
    // give back Original in both bitmaps.
    if (!Marked()) {
      EXPECT_FALSE(Doc.CanUndo());
      return;
    }
    ASSERT_TRUE(Doc.Undo());
    ExpectOriginal("after Undo");
  }
};

// Inside the marked box, the copy mixes each original pixel over the background by its strength.
// An unmarked brush pixel inside the box therefore comes out as the background itself.
TEST_P(SelectionCommands, CopyForTheClipboardShowsTheBackgroundWhereUnmarked) {
  TDib picture;
  const TStatus status = CopyMarked(Doc, Area, Back, picture);
  ASSERT_EQ(bool(status), Marked());
  if (!Marked()) return;
  const TStampBox& b = Area.Box;
  ASSERT_EQ(picture.Width(), b.ColTo - b.ColFrom);
  ASSERT_EQ(picture.Height(), b.RowTo - b.RowFrom);
  for (int r = b.RowFrom; r < b.RowTo; ++r)
    for (int x = b.ColFrom; x < b.ColTo; ++x) {
      const TPixel e = Over(Original(x, r), BackPixel(), Alpha(x, r));
      EXPECT_EQ(0, std::memcmp(picture.Row(r - b.RowFrom) + 3 * (x - b.ColFrom), e.data(), 3))
          << x << ", " << r;
    }
  EXPECT_FALSE(Doc.CanUndo());  // Copy changes nothing
}

// The buffer keeps the raw pixels, unmixed, and stores each strength in the first byte of the mask
// pixel.
TEST_P(SelectionCommands, CopyIntoTheBufferKeepsPixelsAndStrengths) {
  ASSERT_EQ(bool(CopyToBuffer(Doc, Area, State)), Marked());
  if (!Marked()) {
    EXPECT_TRUE(State.BufferImage.Empty());
    return;
  }
  const TStampBox& b = Area.Box;
  for (int r = b.RowFrom; r < b.RowTo; ++r)
    for (int x = b.ColFrom; x < b.ColTo; ++x) {
      EXPECT_EQ(0, std::memcmp(State.BufferImage.Row(r - b.RowFrom) + 3 * (x - b.ColFrom),
                               Original(x, r).data(), 3));
      EXPECT_EQ(State.BufferMask.Row(r - b.RowFrom)[3 * (x - b.ColFrom)], Alpha(x, r));
    }
}

// The inverse mix of Copy: the background goes over the original by strength, so fully marked
// pixels become the background and unmarked ones stay as they were.
TEST_P(SelectionCommands, ClearGivesMarkedPixelsToTheBackground) {
  EXPECT_EQ(ClearMarked(Doc, Area, Back), Marked());
  if (Marked())
    ExpectPicture([&](int x, int r) { return Over(BackPixel(), Original(x, r), Alpha(x, r)); },
                  "Clear");
  else
    EXPECT_FALSE(Doc.CanUndo());
  ExpectUndoRestores();
}

// Cut into the buffer, then Paste of the buffer onto the same place: the piece comes back with
// its soft edges, mixed over what the cut left.
TEST_P(SelectionCommands, CutThenBufferPasteBringsBackTheSoftEdges) {
  // Passing the state makes this Clear a cut, which also fills the buffer that the paste below
  // uses.
  ASSERT_EQ(ClearMarked(Doc, Area, Back, &State), Marked());
  if (!Marked()) return;
  const TStampBox b = Area.Box;
  const int w = b.ColTo - b.ColFrom, h = b.RowTo - b.RowFrom;
  State.MoverMode = MoverPaste;
  // The press that centres the piece on the box.
  const int x = b.ColFrom + (w + 1) / 2, y = (H - 1) - (b.RowFrom + (h + 1) / 2);
  ASSERT_TRUE(BeginPaste(Doc, State, x, y, State.BufferImage, &State.BufferMask, false, 1, Back));
  // Releasing at the press point leaves the piece where it was cut from.
  MoverRelease(Doc, State, x, y, false);
  ExpectPicture(
      [&](int px, int r) {
        const int a = Alpha(px, r);
        // The pasted original, mixed by the same strength over what the cut left; a fully marked
        // pixel comes back whole.
        return Over(Original(px, r), Over(BackPixel(), Original(px, r), a), a);
      },
      "Cut then Paste");
  // The first Undo takes back only the paste, and the second, in ExpectUndoRestores, takes back
  // the cut.
  ASSERT_TRUE(Doc.Undo());
  ExpectPicture([&](int px, int r) { return Over(BackPixel(), Original(px, r), Alpha(px, r)); },
                "Undo of the paste");
  ExpectUndoRestores();
}

// The inverse of Clear: the original goes over the background by strength, so unmarked pixels turn
// to background.
TEST_P(SelectionCommands, ClearOutKeepsOnlyTheMarkedPixels) {
  EXPECT_EQ(ClearOutside(Doc, Area, Back), Marked());
  if (Marked()) {
    for (int r = 0; r < H; ++r)
      for (int x = 0; x < W; ++x) {
        const TPixel e = Over(Original(x, r), BackPixel(), Alpha(x, r));
        EXPECT_EQ(0, std::memcmp(Clean(x, r), e.data(), 3)) << x << ", " << r;
        // The marking shows on Work again; a selection shows none.
        const int shown = GetParam() == TKind::Brush ? Alpha(x, r) : 0;
        // Work shows the brush marking as each byte XORed with the strength, so 255 flips every
        // bit and 0 leaves the pixel as in Clean.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(Work(x, r)[k], e[static_cast<std::size_t>(k)] ^ shown);
      }
  } else {
    ExpectOriginal("nothing marked");
  }
  ExpectUndoRestores();
}

// The document shrinks to the marked box, with each pixel mixed over the background as in Copy.
// Offsets use the new RowStride.
TEST_P(SelectionCommands, CropMakesTheMarkedBoxThePicture) {
  const TStatus status = CropToMarked(Doc, Area, Back);
  ASSERT_EQ(bool(status), Marked());
  if (Marked()) {
    const TStampBox& b = Area.Box;
    ASSERT_EQ(Doc.ImageWidth(), b.ColTo - b.ColFrom);
    ASSERT_EQ(Doc.ImageHeight(), b.RowTo - b.RowFrom);
    for (int r = b.RowFrom; r < b.RowTo; ++r)
      for (int x = b.ColFrom; x < b.ColTo; ++x) {
        const TPixel e = Over(Original(x, r), BackPixel(), Alpha(x, r));
        const int at = (r - b.RowFrom) * Doc.RowStride() + 3 * (x - b.ColFrom);
        EXPECT_EQ(0, std::memcmp(Doc.CleanPixels() + at, e.data(), 3)) << x << ", " << r;
        EXPECT_EQ(0, std::memcmp(Doc.WorkPixels() + at, e.data(), 3)) << x << ", " << r;
      }
  } else {
    ExpectOriginal("nothing marked");
  }
  ExpectUndoRestores();
}

// Paste into a box of the source's own size: the source fills the box whatever the marking,
// mixed by its own alpha and the transparency.
TEST_P(SelectionCommands, PasteIntoFillsTheWholeBox) {
  // With nothing marked the box comes from kSelectionBox, only to size the source; the command
  // itself is expected to fail.
  const TStampBox b = Area.Box.Empty() ? kSelectionBox : Area.Box;
  const int w = b.ColTo - b.ColFrom, h = b.RowTo - b.RowFrom;
  TDib picture, mask;
  ASSERT_TRUE(picture.SetSize(w, h));
  ASSERT_TRUE(mask.SetSize(w, h));
  const auto source = [](int i, int j) {
    return TPixel{static_cast<std::uint8_t>(200 - 30 * i), static_cast<std::uint8_t>(17 * j),
                  static_cast<std::uint8_t>(99)};
  };
  // Strength is 255 when (i + j) % 3 is 0, and 90 or 180 otherwise.
  const auto strength = [](int i, int j) { return (i + j) % 3 == 0 ? 255 : 90 * ((i + j) % 3); };
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      std::memcpy(picture.Row(j) + 3 * i, source(i, j).data(), 3);
      mask.Row(j)[3 * i] = static_cast<std::uint8_t>(strength(i, j));
    }
  constexpr int kTransparency = 40;
  EXPECT_EQ(PasteInto(Doc, Area, picture, &mask, kTransparency, false, 1, Back), Marked());
  if (Marked())
    ExpectPicture(
        [&](int x, int r) {
          if (!InBox(b, x, r)) return Original(x, r);
          // Transparency 40 scales the strength to 60 percent with integer division, so 255
          // becomes 153, 180 becomes 108 and 90 becomes 54.
          const int a = (100 - kTransparency) * strength(x - b.ColFrom, r - b.RowFrom) / 100;
          return Over(source(x - b.ColFrom, r - b.RowFrom), Original(x, r), a);
        },
        "Paste into");
  else
    ExpectOriginal("nothing marked");
  ExpectUndoRestores();
}

// The document takes the picture's 3 x 5 size, each pixel mixed over the background by its mask
// value; Undo brings back the old 6 x 4 picture.
TEST_P(SelectionCommands, PasteNewTakesThePictureMixedOverTheBackground) {
  TDib picture, mask;
  ASSERT_TRUE(picture.SetSize(3, 5));
  ASSERT_TRUE(mask.SetSize(3, 5));
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 3; ++i) {
      picture.Row(j)[3 * i] = static_cast<std::uint8_t>(40 * j);
      picture.Row(j)[3 * i + 2] = static_cast<std::uint8_t>(80 * i);
      // Mask values run 0..124 (60 * 2 + 4), so every pixel is partly background.
      mask.Row(j)[3 * i] = static_cast<std::uint8_t>(60 * i + j);
    }
  ASSERT_TRUE(ReplaceWithPicture(Doc, picture, &mask, Back));
  ASSERT_EQ(Doc.ImageWidth(), 3);
  ASSERT_EQ(Doc.ImageHeight(), 5);
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 3; ++i) {
      // Green is never written, so the expectation takes that byte as 0 after SetSize.
      const TPixel p{picture.Row(j)[3 * i], 0, picture.Row(j)[3 * i + 2]};
      const TPixel e = Over(p, BackPixel(), mask.Row(j)[3 * i]);
      EXPECT_EQ(0, std::memcmp(Doc.CleanPixels() + j * Doc.RowStride() + 3 * i, e.data(), 3));
      EXPECT_EQ(0, std::memcmp(Doc.WorkPixels() + j * Doc.RowStride() + 3 * i, e.data(), 3));
    }
  ASSERT_TRUE(Doc.Undo());
  ExpectOriginal("after Undo");
}

// The third argument names each row, giving test names such as SelectionCommands/BrushMarking.
INSTANTIATE_TEST_SUITE_P(, SelectionCommands,
                         ::testing::Values(TKind::Selection, TKind::Brush, TKind::Nothing),
                         [](const ::testing::TestParamInfo<TKind>& row) {
                           switch (row.param) {
                             case TKind::Selection: return "Selection";
                             case TKind::Brush: return "BrushMarking";
                             case TKind::Nothing: break;
                           }
                           return "Nothing";
                         });

// Super-sampling only when the box is smaller than the source both ways; cubic otherwise. The
// pasted pixels are the layer's resize of the source with that interpolation.
TEST(PasteInto, SuperSamplesOnlyWhenSmallerBothWays) {
  const struct {
    int w, h, w0, h0;
    bool super;
  } rows[] = {{3, 2, 6, 4, true},  {3, 4, 6, 4, false}, {6, 2, 6, 4, false},
              {5, 3, 6, 4, true},  {6, 4, 6, 4, false}, {4, 3, 2, 2, false},
              {2, 5, 6, 4, false}, {1, 1, 6, 4, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.w << "x" << row.h << " from " << row.w0 << "x"
                                      << row.h0);
    EXPECT_EQ(PasteIntoSuperSamples(row.w, row.h, row.w0, row.h0), row.super);
    TDocument doc;
    ASSERT_TRUE(doc.LoadOrCreate(8, 6, 0));
    TDib source, expect;
    ASSERT_TRUE(source.SetSize(row.w0, row.h0));
    for (int j = 0; j < row.h0; ++j)
      for (int i = 0; i < 3 * row.w0; ++i)
        source.Row(j)[i] = static_cast<std::uint8_t>((i * 53 + j * 97) % 256);
    ASSERT_TRUE(expect.SetSize(row.w, row.h));
    {
      // The reference is resized straight through the layer, then compared to document rows 1.. at
      // column 2, where the area below places it.
      TIplHeader from = CreateImageHeader(row.w0, row.h0, source.Rows());
      TIplHeader to = CreateImageHeader(row.w, row.h, expect.Rows());
      iplResize(from.get(), to.get(), row.w, row.w0, row.h, row.h0,
                row.super ? IPL_INTER_SUPER : IPL_INTER_CUBIC);
    }
    TColorRecord back;
    SetColorRecord(back, 0);
    const TMarkedArea area{{1, 1 + row.h, 2, 2 + row.w}, true};
    // Transparency 0 and no mask, so the resized source replaces the box fully.
    ASSERT_TRUE(PasteInto(doc, area, source, nullptr, 0, false, 1, back));
    for (int j = 0; j < row.h; ++j)
      EXPECT_EQ(0, std::memcmp(doc.CleanPixels() + (1 + j) * doc.RowStride() + 3 * 2,
                               expect.Row(j), static_cast<std::size_t>(3) * row.w))
          << "row " << j;
  }
}

// Paste I-BCT: after the stretch, pixels within the tolerance of the background colour turn
// transparent in proportion to their distance; the others stay opaque.
TEST(PasteInto, BackgroundColourTurnsTransparent) {
  TDocument doc;
  ASSERT_TRUE(doc.LoadOrCreate(4, 1, RGBColor(0, 0, 0)));
  TColorRecord back;
  SetColorRecord(back, RGBColor(100, 100, 100));
  TDib source;
  ASSERT_TRUE(source.SetSize(4, 1));
  const int values[4] = {100, 102, 104, 250};  // distance 0, 2, 4, 150; tolerance 4
  for (int i = 0; i < 4; ++i) std::memset(source.Row(0) + 3 * i, values[i], 3);
  // The box is the whole 1 x 4 picture; true turns the background-colour test on, with tolerance
  // 4.
  ASSERT_TRUE(PasteInto(doc, {{0, 1, 0, 4}, false}, source, nullptr, 0, true, 4, back));
  // Strength is distance * 255 / tolerance, capped at opaque: 0 leaves the black document, 2 gives
  // 127 and mixes 102 to 51, and distance 4 or more stays 255.
  const int alpha[4] = {0, 2 * 255 / 4, 255, 255};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(doc.CleanPixels()[3 * i], Over(values[i], 0, alpha[i])) << i;
}

TEST(PasteNew, WithoutADocumentNothingHappens) {
  // A TDocument with no LoadOrCreate has no picture, so the replacement must fail and leave it
  // without one.
  TDocument doc;
  TDib picture;
  ASSERT_TRUE(picture.SetSize(2, 2));
  TColorRecord back;
  EXPECT_FALSE(ReplaceWithPicture(doc, picture, nullptr, back));
  EXPECT_FALSE(doc.HasDocument());
}

}  // namespace
