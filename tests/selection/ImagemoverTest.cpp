// The image mover against plain-loop references: where a moved, pasted, scaled or turned piece
// lands (also past every edge), that only its visible part changes, the marking following it,
// and each mode as one undo step.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/Parallel.h"
#include "base/Random.h"
#include "engine/Document.h"
#include "engine/EditorState.h"
#include "engine/ShapeCodes.h"
#include "engine/Stroke.h"
#include "paint/Shape.h"
#include "selection/Imagemover.h"
#include "support/Pixels.h"

using namespace korvane;

namespace {

constexpr int W = 40;
constexpr int H = 30;

// Image pixel (x, memory row) of a document whose pixel is (x * 6, row * 8, 77 + x + row).
std::array<std::uint8_t, 3> Original(int x, int row) {
  return {static_cast<std::uint8_t>(77 + x + row), static_cast<std::uint8_t>(row * 8),
          static_cast<std::uint8_t>(x * 6)};
}

std::uint8_t Mix(int a, int b, int alpha) {
  return static_cast<std::uint8_t>((a * alpha + b * (255 - alpha) + 127) / 255);
}

struct Mover : ::testing::Test {
  TDocument Doc;
  TEditorState Editor;
  TMoverState State;

  Mover() {
    EXPECT_TRUE(Doc.LoadOrCreate(W, H, 0));
    Editor.SetDefaultColors();
    for (TDib* b : {&Doc.WorkBitmap(), &Doc.CleanBitmap()})
      for (int r = 0; r < H; ++r)
        for (int x = 0; x < W; ++x) std::memcpy(b->Row(r) + 3 * x, Original(x, r).data(), 3);
    ResetMover(State, W, H);
  }

  const std::uint8_t* Clean(int x, int row) const { return Doc.CleanPixels() + row * Doc.RowStride() + 3 * x; }
  const std::uint8_t* Work(int x, int row) const { return Doc.WorkPixels() + row * Doc.RowStride() + 3 * x; }
  std::uint8_t* Mask(int x, int row) { return Doc.MaskPixels() + row * Doc.RowStride() + 3 * x; }

  // Marks box (columns c0..c1, rows r0..r1) with a varied alpha, as a marking stroke would.
  void MarkSoft(int c0, int r0, int c1, int r1) {
    for (int r = r0; r < r1; ++r)
      for (int c = c0; c < c1; ++c) Mask(c, r)[AppliedPlane] = Mask(c, r)[StampPlane] = Alpha(c, r);
    State.StrokeBox = {r0, r1, c0, c1};
  }
  static std::uint8_t Alpha(int c, int r) { return static_cast<std::uint8_t>((c * 37 + r * 11) % 256); }

  // Every pixel of Work equals `expect(x, row)` (blue, green, red).
  template <typename Fn>
  void ExpectWork(Fn expect, const char* what) {
    int wrong = 0;
    for (int r = 0; r < H; ++r)
      for (int x = 0; x < W; ++x) {
        const std::array<std::uint8_t, 3> e = expect(x, r);
        if (std::memcmp(Work(x, r), e.data(), 3) != 0 && ++wrong < 4)
          ADD_FAILURE() << what << " at x " << x << " row " << r << ": " << int(Work(x, r)[0])
                        << "," << int(Work(x, r)[1]) << "," << int(Work(x, r)[2]) << " expected "
                        << int(e[0]) << "," << int(e[1]) << "," << int(e[2]);
      }
    EXPECT_EQ(wrong, 0) << what;
  }
  bool CleanIsOriginal() const {
    for (int r = 0; r < H; ++r)
      for (int x = 0; x < W; ++x)
        if (std::memcmp(Clean(x, r), Original(x, r).data(), 3) != 0) return false;
    return true;
  }
};

// Mouse movements (x right, y down) from the press, with the piece marked at columns 10..20,
// rows 8..16: inside, past each edge and corner, and wholly outside.
struct TMove {
  const char* Name;
  int dx, dy;
};
const TMove kMoves[] = {
    {"inside", 5, 3},        {"left", -16, 0},        {"right", 25, 2},       {"top", 1, -18},
    {"bottom", -2, 12},      {"top-left", -16, -18},  {"top-right", 25, -18}, {"bottom-left", -16, 12},
    {"bottom-right", 25, 12}, {"outside", 200, 0},
};

struct CloneAt : Mover, ::testing::WithParamInterface<TMove> {};

TEST_P(CloneAt, OnlyTheVisiblePartChangesAlignedWithTheMouse) {
  const TMove m = GetParam();
  MarkSoft(10, 8, 20, 16);
  State.MoverMode = MoverClone;
  ASSERT_TRUE(BeginPieceDrag(Doc, State, 15, 15, false));
  const auto expect = [&](int x, int r) {
    const int sx = x - m.dx, sr = r + m.dy;  // the piece pixel that lands here
    const std::array<std::uint8_t, 3> o = Original(x, r);
    if (sx < 10 || sx >= 20 || sr < 8 || sr >= 16) return o;
    const std::array<std::uint8_t, 3> p = Original(sx, sr);
    const int a = Alpha(sx, sr);
    return std::array<std::uint8_t, 3>{Mix(p[0], o[0], a), Mix(p[1], o[1], a), Mix(p[2], o[2], a)};
  };
  MoverDrag(Doc, State, 15 + m.dx / 2, 15 + m.dy / 2);
  MoverDrag(Doc, State, 15 + m.dx, 15 + m.dy);
  ExpectWork(expect, "preview");
  EXPECT_TRUE(CleanIsOriginal());
  MoverRelease(Doc, State, 15 + m.dx, 15 + m.dy, false);
  ExpectWork(expect, "release");
  EXPECT_EQ(0, std::memcmp(Doc.WorkPixels(), Doc.CleanPixels(), Doc.WorkBitmap().ByteSize()));
  if (std::string(m.Name) == "outside") {
    // Nothing changed, and the marking stayed where it was.
    EXPECT_EQ(State.StrokeBox, (TStampBox{8, 16, 10, 20}));
    EXPECT_EQ(Mask(12, 9)[AppliedPlane], Alpha(12, 9));
  } else {
    // The marking follows the piece: its visible part, old place cleared.
    const TStampBox want{std::max(8 - m.dy, 0), std::min(16 - m.dy, H), std::max(10 + m.dx, 0),
                         std::min(20 + m.dx, W)};
    EXPECT_EQ(State.StrokeBox, want);
    for (int r = 0; r < H; ++r)
      for (int x = 0; x < W; ++x) {
        const int sx = x - m.dx, sr = r + m.dy;
        const bool in = sx >= 10 && sx < 20 && sr >= 8 && sr < 16;
        ASSERT_EQ(Mask(x, r)[AppliedPlane], in ? Alpha(sx, sr) : 0) << x << "," << r;
      }
  }
  ASSERT_TRUE(Doc.Undo());
  EXPECT_TRUE(CleanIsOriginal());
}

INSTANTIATE_TEST_SUITE_P(Positions, CloneAt, ::testing::ValuesIn(kMoves),
                         [](const auto& p) {
                           std::string n = p.param.Name;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

// A picture of (x * 5, y * 9, 200) pasted centred on the press, in paste positions: inside, past
// each edge and corner, and larger than the image.
struct TPasteCase {
  const char* Name;
  int w, h, x, y;
};
const TPasteCase kPastes[] = {
    {"inside", 12, 9, 20, 15}, {"left", 12, 9, 2, 15},      {"right", 12, 9, 37, 15},
    {"top", 12, 9, 20, 1},     {"bottom", 12, 9, 20, 28},   {"top_left", 12, 9, 0, 0},
    {"bottom_right", 12, 9, 39, 29}, {"larger", 61, 47, 17, 12},
};

struct PasteAt : Mover, ::testing::WithParamInterface<TPasteCase> {};

TEST_P(PasteAt, VisiblePartAlignedWithTheMouseAndNothingLeftMarked) {
  const TPasteCase c = GetParam();
  TDib picture;
  ASSERT_TRUE(picture.SetSize(c.w, c.h));
  const auto pix = [](int x, int r) {
    return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(200),
                                       static_cast<std::uint8_t>(r * 9),
                                       static_cast<std::uint8_t>(x * 5)};
  };
  for (int r = 0; r < c.h; ++r)
    for (int x = 0; x < c.w; ++x) std::memcpy(picture.Row(r) + 3 * x, pix(x, r).data(), 3);
  State.MoverMode = MoverPaste;
  State.Transparency = 0;
  MarkSoft(0, 0, 5, 5);
  ASSERT_TRUE(BeginPaste(Doc, State, c.x, c.y, picture, nullptr, false, 1, Editor.BackColor));
  const int x0 = static_cast<int>(std::floor(c.x - c.w * 0.5)) + 3;
  const int r0 = static_cast<int>(std::floor((H - 1 - c.y) - c.h * 0.5)) - 2;
  const auto expect = [&](int x, int r) {
    const int px = x - x0, pr = r - r0;
    if (px < 0 || pr < 0 || px >= c.w || pr >= c.h) return Original(x, r);
    return pix(px, pr);
  };
  MoverDrag(Doc, State, c.x + 3, c.y + 2);
  ExpectWork(expect, "preview");
  MoverRelease(Doc, State, c.x + 3, c.y + 2, true);
  ExpectWork(expect, "release");
  EXPECT_TRUE(State.StrokeBox.Empty());
  for (int r = 0; r < H; ++r)
    for (int x = 0; x < W; ++x) {
      ASSERT_EQ(Mask(x, r)[AppliedPlane] | Mask(x, r)[StampPlane], 0);
    }
  ASSERT_TRUE(Doc.Undo());
  EXPECT_TRUE(CleanIsOriginal());
}

INSTANTIATE_TEST_SUITE_P(Positions, PasteAt, ::testing::ValuesIn(kPastes),
                         [](const auto& p) { return std::string(p.param.Name); });

TEST_F(Mover, PasteBctAtToleranceOneClearsOnlyTheBackgroundColour) {
  TDib picture;
  ASSERT_TRUE(picture.SetSize(3, 1));
  SetColorRecord(Editor.BackColor, 0x00102030);  // red 0x30, green 0x20, blue 0x10
  const std::uint8_t px[9] = {0x10, 0x20, 0x30, 0x11, 0x20, 0x30, 0x90, 0x90, 0x90};
  std::memcpy(picture.Row(0), px, 9);
  State.MoverMode = MoverPasteBct;
  ASSERT_TRUE(BeginPaste(Doc, State, 11, 10, picture, nullptr, true, kBctTolerance.Default + 1,
                         Editor.BackColor));
  MoverRelease(Doc, State, 11, 10, false);
  const int row = H - 1 - 10 - 1;  // the 3 x 1 picture centred on (11, 10) starts at x 9
  EXPECT_EQ(0, std::memcmp(Work(9, row), Original(9, row).data(), 3));  // equal: transparent
  EXPECT_EQ(0, std::memcmp(Work(10, row), px + 3, 3));                 // distance 1: opaque
  EXPECT_EQ(0, std::memcmp(Work(11, row), px + 6, 3));
}

TEST_F(Mover, FullTransparencyPastesNothingVisible) {
  TDib picture;
  ASSERT_TRUE(picture.SetSize(8, 8));
  std::memset(picture.Rows(), 0xEE, picture.ByteSize());
  State.MoverMode = MoverPaste;
  State.Transparency = 100;
  ASSERT_TRUE(BeginPaste(Doc, State, 20, 15, picture, nullptr, false, 1, Editor.BackColor));
  MoverRelease(Doc, State, 22, 15, false);
  EXPECT_TRUE(CleanIsOriginal());
}

TEST_F(Mover, EmptyInputDoesNothing) {
  State.MoverMode = MoverClone;
  EXPECT_FALSE(BeginPieceDrag(Doc, State, 5, 5, false));  // nothing marked
  EXPECT_FALSE(BeginPaste(Doc, State, 5, 5, TDib{}, nullptr, false, 1, Editor.BackColor));
  EXPECT_TRUE(SelectionToBox(3, 3, 3, 9, W, H).Empty());        // zero width
  EXPECT_TRUE(SelectionToBox(-9, -9, -1, -2, W, H).Empty());    // wholly outside
  EXPECT_EQ(SelectionToBox(35, -4, 50, 6, W, H), (TStampBox{H - 6, H, 35, W}));  // clamped
  EXPECT_FALSE(Doc.CanUndo());
  EXPECT_TRUE(CleanIsOriginal());
}

TEST_F(Mover, MarqueeSelectionMovesAnOpaqueRectangle) {
  State.StrokeBox = SelectionToBox(4, 20, 9, 24, W, H);  // columns 4..9, rows 6..10
  State.MoverMode = MoverClone;
  ASSERT_TRUE(BeginPieceDrag(Doc, State, 5, 22, true));
  MoverRelease(Doc, State, 25, 20, false);
  ExpectWork(
      [](int x, int r) {
        const int sx = x - 20, sr = r - 2;
        return sx >= 4 && sx < 9 && sr >= 6 && sr < 10 ? Original(sx, sr) : Original(x, r);
      },
      "marquee clone");
}

// A 7 x 5 rectangle at (c0, r0) turned 90 degrees anticlockwise about its centre: image pixel
// (x, row) shows piece pixel (row - r0 + 1, c0 - x + 5).
class Turn : public Mover, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(Turn, NinetyDegreesOfAnAsymmetricPiece) {
  const auto [c0, r0] = GetParam();
  State.StrokeBox = {r0, r0 + 5, c0, c0 + 7};
  State.MoverMode = MoverRotate;
  ASSERT_TRUE(BeginPieceDrag(Doc, State, c0 + 1, H - 1 - r0, true));
  const int mx = c0 + 3, my = H - 1 - (r0 + 2 + 10);  // straight above the centre
  const auto expect = [&](int x, int r) {
    const int px = r - r0 + 1, py = c0 - x + 5;
    return px >= 0 && px < 7 && py >= 0 && py < 5 ? Original(c0 + px, r0 + py) : Original(x, r);
  };
  MoverDrag(Doc, State, mx, my);
  ExpectWork(expect, "preview");
  MoverRelease(Doc, State, mx, my, false);
  ExpectWork(expect, "release");
  ASSERT_TRUE(Doc.Undo());
  EXPECT_TRUE(CleanIsOriginal());
}

INSTANTIATE_TEST_SUITE_P(Places, Turn,
                         ::testing::Values(std::pair{10, 10}, std::pair{0, 0}, std::pair{33, 25}));

// The 7 x 5 piece scaled three times about its centre: each piece pixel becomes a 3 x 3 block,
// exactly in the preview, and at each block's centre after the cubic release.
TEST_P(Turn, ThreeTimesLargerOfAnAsymmetricPiece) {
  const auto [c0, r0] = GetParam();
  State.StrokeBox = {r0, r0 + 5, c0, c0 + 7};
  State.MoverMode = MoverResize;
  ASSERT_TRUE(BeginPieceDrag(Doc, State, 20, 15, true));
  const int x0 = c0 - 7, rr0 = r0 - 5;
  const auto expect = [&](int x, int r) {
    const int px = x - x0, pr = r - rr0;
    return px >= 0 && px < 21 && pr >= 0 && pr < 15 ? Original(c0 + px / 3, r0 + pr / 3)
                                                    : Original(x, r);
  };
  MoverDrag(Doc, State, 27, 20);
  ExpectWork(expect, "preview");
  MoverRelease(Doc, State, 27, 20, false);
  for (int r = std::max(rr0, 0); r < std::min(rr0 + 15, H); ++r)
    for (int x = std::max(x0, 0); x < std::min(x0 + 21, W); ++x)
      if ((x - x0) % 3 == 1 && (r - rr0) % 3 == 1) {
        ASSERT_EQ(0, std::memcmp(Work(x, r), expect(x, r).data(), 3)) << x << "," << r;
      }
  EXPECT_EQ(State.StrokeBox, (TStampBox{std::max(rr0, 0), std::min(rr0 + 15, H), std::max(x0, 0),
                                        std::min(x0 + 21, W)}));
  ASSERT_TRUE(Doc.Undo());
  EXPECT_TRUE(CleanIsOriginal());
}

TEST_F(Mover, ResizeFarInwardsKeepsTwoPixelsAndFarOutwardsOnlyTheImage) {
  State.StrokeBox = {10, 15, 10, 17};
  State.MoverMode = MoverResize;
  ASSERT_TRUE(BeginPieceDrag(Doc, State, 20, 15, true));
  MoverDrag(Doc, State, -500, -500);
  EXPECT_EQ(State.PieceSizeNow.w, 2);
  EXPECT_EQ(State.PieceSizeNow.h, 2);
  // A piece of 50 000 pixels a side: only the image is computed.
  const TRectI r = MoverDrag(Doc, State, 25000, 25000);
  EXPECT_LE(r.Width, W);
  EXPECT_LE(r.Height, H);
  MoverRelease(Doc, State, 25000, 25000, false);
  EXPECT_EQ(State.StrokeBox, (TStampBox{0, H, 0, W}));
}

// A marking stroke with a soft brush, then Clone: exactly the marked pixels move, with soft
// edges, and CleanBitmap never sees the marking's XOR display.
TEST_F(Mover, MarkerThenCloneMovesTheMarkedPixelsWithSoftEdges) {
  Editor.Brush.BrushStyle = NeonBrush;
  Editor.Brush.BrushSize = 9;
  Editor.Brush.FalloffStep = ComputeFalloffStep(9, 100);
  RandomSeed(3);
  TStroke stroke(Doc, Editor);
  stroke.Pixel = MakeMarkerRoutine(Editor);
  stroke.KeepsMarking = true;
  stroke.BeginStroke(10, 10);
  stroke.ContinueStroke(16, 12);
  stroke.ContinueStroke(20, 14);
  stroke.EndStroke(20, 14);
  EXPECT_TRUE(CleanIsOriginal());
  FinishMarking(Doc, State);
  ASSERT_FALSE(State.StrokeBox.Empty());
  const TStampBox& b = State.StrokeBox;
  const TStampBox& s = stroke.StrokeBox;
  EXPECT_TRUE(b.RowFrom >= s.RowFrom && b.RowTo <= s.RowTo && b.ColFrom >= s.ColFrom && b.ColTo <= s.ColTo);
  std::vector<std::uint8_t> alpha(W * H);
  bool soft = false;
  for (int r = 0; r < H; ++r)
    for (int x = 0; x < W; ++x) {
      alpha[static_cast<std::size_t>(r * W + x)] = Mask(x, r)[AppliedPlane];
      EXPECT_EQ(Mask(x, r)[StampPlane], Mask(x, r)[AppliedPlane]);
      soft = soft || (Mask(x, r)[AppliedPlane] > 0 && Mask(x, r)[AppliedPlane] < 255);
      // The display: marked pixels show (pixel << 1) XOR white in WorkBitmap.
      if (Mask(x, r)[AppliedPlane] == 255) {
        EXPECT_EQ(Work(x, r)[1], static_cast<std::uint8_t>((Original(x, r)[1] << 1) ^ 255));
      }
    }
  EXPECT_TRUE(soft);
  State.MoverMode = MoverClone;
  ASSERT_TRUE(BeginPieceDrag(Doc, State, 15, 12, false));
  MoverRelease(Doc, State, 15, 22, true);  // 10 down
  for (int r = 0; r < H; ++r)
    for (int x = 0; x < W; ++x) {
      const std::array<std::uint8_t, 3> o = Original(x, r);
      const int a = r + 10 < H ? alpha[static_cast<std::size_t>((r + 10) * W + x)] : 0;
      const std::array<std::uint8_t, 3> p = r + 10 < H ? Original(x, r + 10) : o;
      for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(Clean(x, r)[k], Mix(p[static_cast<std::size_t>(k)], o[static_cast<std::size_t>(k)], a))
            << x << "," << r;
      }
      // The marking is shown on WorkBitmap only.
      ASSERT_EQ(Work(x, r)[0], Clean(x, r)[0] ^ Mask(x, r)[AppliedPlane]);
    }
  ASSERT_TRUE(Doc.Undo());
  EXPECT_TRUE(CleanIsOriginal());
}

}  // namespace

namespace {

// The release's cubic turn gives the same bytes on one thread and on many.
TEST(MoverThreads, CubicTurnIsTheSameOnOneThread) {
  std::vector<std::uint8_t> results[2];
  for (int threads : {1, 0}) {
    SetThreadCount(threads);
    TDocument doc;
    ASSERT_TRUE(doc.LoadOrCreate(300, 200, 0));
    for (int r = 0; r < 200; ++r)
      for (int i = 0; i < 900; ++i) doc.CleanBitmap().Row(r)[i] = static_cast<std::uint8_t>(r * 7 + i * 13);
    doc.RestoreWork();
    TMoverState s;
    s.MoverMode = MoverRotate;
    s.StrokeBox = {40, 160, 60, 250};
    ASSERT_TRUE(BeginPieceDrag(doc, s, 100, 100, true));
    s.RotateAngle = 33.3;
    RenderPiece(doc, s, true);
    results[threads == 1 ? 0 : 1].assign(doc.WorkPixels(), doc.WorkPixels() + doc.WorkBitmap().ByteSize());
  }
  SetThreadCount(0);
  EXPECT_TRUE(results[0] == results[1]);
}

}  // namespace
