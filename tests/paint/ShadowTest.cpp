// The shadow a shape stroke casts: where it falls (exactly the offset coverage, cut at every
// image side), its capacity and blur, the two types, and one undo step with the stroke.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "base/Random.h"
#include "engine/Document.h"
#include "engine/EditorState.h"
#include "engine/Shadow.h"
#include "engine/ShapeCodes.h"
#include "engine/Stroke.h"
#include "paint/Draw.h"
#include "paint/Shape.h"
#include "support/Pixels.h"

using namespace korvane;

namespace {

constexpr TColor kWhite = 0x00FFFFFF;
constexpr TColor kRed = 0x000000FF;
constexpr TColor kBlack = 0;
constexpr int kSide = 60;

struct Canvas {
  TDocument Doc;
  TEditorState Editor;
  TNoProgress NoProgress;

  Canvas() {
    EXPECT_TRUE(Doc.LoadOrCreate(kSide, kSide, kWhite));
    Editor.SetDefaultColors();
    SetColorRecord(Editor.ForeColor, kRed);
    Editor.Brush.BrushStyle = SolidBrush;
    Editor.Brush.BrushSize = 1;
    Editor.Brush.FalloffStep = kSolidFalloffStep;
    Editor.Brush.SolidStamp = true;
    RandomSeed(3);
  }

  // A filled rectangle between two corners (inclusive) released with the shadow, as the shape
  // tools run it: the shadow is the stroke's end action.
  void FilledRect(int x1, int y1, int x2, int y2, const TShadowSettings& shadow) {
    TDrawSetup setup = MakeDrawSetup({}, Editor);
    TStroke stroke(Doc, Editor);
    stroke.Pixel = setup.Pixel;
    stroke.Stamp = [](TStroke& s) { s.ShapeStampRoutine(); };
    stroke.BrushColor = setup.BrushColor;
    stroke.FreeHand = false;
    stroke.EndActions = [&stroke, shadow] { CastStrokeShadow(stroke, shadow); };
    stroke.BeginStroke(x1, y1);
    ApplyShape(stroke, ovRectFilled, x2, y2, {Editor.ForeColor, Editor.BackColor}, NoProgress);
    stroke.EndStroke(x2, y2);
  }
  TColor Work(int x, int y) const { return test::ColorAt(Doc.WorkBitmap(), x, y); }
  bool WorkEqualsClean() const {
    return std::memcmp(Doc.WorkBitmap().Rows(), Doc.CleanBitmap().Rows(),
                       Doc.WorkBitmap().ByteSize()) == 0;
  }
};

TShadowSettings Drop(int dx, int dy) {
  TShadowSettings s;
  s.ShadowType = ShadowDrop;
  s.ShadowX = dx;
  s.ShadowY = dy;
  return s;
}

struct PlaceCase {
  const char* Name;
  int Left, Top, Right, Bottom;  // the rectangle, inclusive
  int Dx, Dy;
};

class ShadowPlace : public testing::TestWithParam<PlaceCase> {};

// Black at full capacity: the stroke stays red, the offset rectangle outside it is black, cut
// off where it leaves the image, and nothing else changes.
TEST_P(ShadowPlace, DarkensExactlyTheOffsetArea) {
  const PlaceCase& c = GetParam();
  Canvas canvas;
  canvas.FilledRect(c.Left, c.Top, c.Right, c.Bottom, Drop(c.Dx, c.Dy));
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const bool stroke = x >= c.Left && x <= c.Right && y >= c.Top && y <= c.Bottom;
      const bool shadow = x - c.Dx >= c.Left && x - c.Dx <= c.Right && y - c.Dy >= c.Top &&
                          y - c.Dy <= c.Bottom;
      const TColor expected = stroke ? kRed : (shadow ? kBlack : kWhite);
      ASSERT_EQ(canvas.Work(x, y), expected) << x << "," << y;
    }
  EXPECT_TRUE(canvas.WorkEqualsClean());
}

INSTANTIATE_TEST_SUITE_P(
    EdgesAndCorners, ShadowPlace,
    testing::Values(PlaceCase{"Middle", 10, 10, 29, 29, 10, 10},
                    PlaceCase{"Overlapping", 20, 20, 35, 30, 4, 6},
                    PlaceCase{"UpLeft", 20, 20, 35, 30, -7, -3},
                    PlaceCase{"PastLeft", 2, 20, 12, 30, -10, 0},
                    PlaceCase{"PastRight", 47, 20, 57, 30, 10, 0},
                    PlaceCase{"PastTop", 20, 2, 30, 12, 0, -10},
                    PlaceCase{"PastBottom", 20, 47, 30, 57, 0, 10},
                    PlaceCase{"TopLeftCorner", 0, 0, 9, 9, -5, -5},
                    PlaceCase{"TopRightCorner", 50, 0, 59, 9, 5, -5},
                    PlaceCase{"BottomLeftCorner", 0, 50, 9, 59, -5, 5},
                    PlaceCase{"BottomRightCorner", 50, 50, 59, 59, 5, 5},
                    PlaceCase{"WhollyOutside", 40, 40, 50, 50, 100, 100}),
    [](const testing::TestParamInfo<PlaceCase>& param) { return param.param.Name; });

// A free-hand stroke of the default brush (Neon, graded from its rim to its middle) casts a shadow
// as soft as itself: the shadow darkens exactly where the offset stroke covers something, the
// more the more it covers, in many levels; no pixel of the stroke's box outside the stroke and
// its shadow changes.
TEST(Shadow, FollowsTheBrushFalloff) {
  for (int capacity : {100, 60}) {
    Canvas canvas;
    canvas.Editor.Brush = BrushSettings{};
    TDrawSetup setup = MakeDrawSetup({}, canvas.Editor);
    TStroke stroke(canvas.Doc, canvas.Editor);
    stroke.Pixel = setup.Pixel;
    stroke.Stamp = [](TStroke& s) { s.ShapeStampRoutine(); };
    stroke.BrushColor = setup.BrushColor;
    TShadowSettings shadow = Drop(6, 4);
    shadow.ShadowCapacity = capacity;
    std::vector<int> coverage(kSide * kSide);
    stroke.EndActions = [&] {
      const TDib& mask = std::as_const(canvas.Doc).MaskBitmap();
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) coverage[y * kSide + x] = mask.ScanLine(y)[3 * x];
      CastStrokeShadow(stroke, shadow);
    };
    stroke.BeginStroke(8, 10);
    stroke.ContinueStroke(30, 18);
    stroke.ContinueStroke(44, 40);
    stroke.EndStroke(44, 40);
    const auto covered = [&](int x, int y) {
      return x >= 0 && y >= 0 && x < kSide && y < kSide ? coverage[y * kSide + x] : 0;
    };
    std::map<int, int> levelOf;  // the shadow's coverage -> the level it left on white
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        if (covered(x, y) > 0) continue;  // the stroke, laid back over its shadow
        const int under = covered(x - 6, y - 4);
        const TColor c = canvas.Work(x, y);
        if (under == 0) {
          ASSERT_EQ(c, kWhite) << capacity << "% at " << x << "," << y;
          continue;
        }
        ASSERT_LT(RedOf(c), 255) << capacity << "% at " << x << "," << y;
        ASSERT_TRUE(RedOf(c) == GreenOf(c) && GreenOf(c) == BlueOf(c));
        const auto [it, fresh] = levelOf.emplace(under, RedOf(c));
        ASSERT_EQ(it->second, RedOf(c)) << "one coverage, one level";
      }
    // More coverage, a darker shadow; a soft edge has many levels.
    int previous = 256;
    for (const auto& [under, level] : levelOf) {
      EXPECT_LE(level, previous) << capacity << "% coverage " << under;
      previous = level;
    }
    EXPECT_GE(levelOf.size(), 5u) << capacity;
  }
}

TEST(Shadow, CapacityZeroLeavesOnlyTheStroke) {
  Canvas with, without;
  TShadowSettings s = Drop(10, 10);
  s.ShadowCapacity = 0;
  s.ShadowBlur = true;
  with.FilledRect(10, 10, 29, 29, s);
  without.FilledRect(10, 10, 29, 29, TShadowSettings{});
  EXPECT_EQ(std::memcmp(with.Doc.WorkBitmap().Rows(), without.Doc.WorkBitmap().Rows(),
                        with.Doc.WorkBitmap().ByteSize()),
            0);
}

// The blur spreads the shadow past the offset rectangle, as far as the kernel reaches and no
// further, and every pixel it reached is committed with the stroke.
TEST(Shadow, BlurGrowsTheBox) {
  Canvas canvas;
  TShadowSettings s = Drop(10, 10);
  s.ShadowBlur = true;
  s.ShadowKernel = 7;
  canvas.FilledRect(10, 10, 29, 29, s);
  // The shadow covers 20..39; the kernel reaches 3 pixels past it.
  EXPECT_NE(canvas.Work(41, 30), kWhite);
  EXPECT_NE(canvas.Work(30, 42), kWhite);
  EXPECT_EQ(canvas.Work(43, 30), kWhite);
  EXPECT_EQ(canvas.Work(30, 43), kWhite);
  // Soft: lighter at the rim than in the middle of the shadow.
  EXPECT_LT(GreenOf(canvas.Work(35, 35)), GreenOf(canvas.Work(40, 30)));
  EXPECT_EQ(canvas.Work(20, 20), kRed);
  EXPECT_TRUE(canvas.WorkEqualsClean());
}

// The dark-border type lays the stroke back by its coverage: inside it is the stroke's colour
// where the coverage is full.
TEST(Shadow, DarkBorderKeepsTheStrokeInside) {
  Canvas canvas;
  TShadowSettings s = Drop(0, 0);
  s.ShadowType = ShadowDarkBorder;
  canvas.FilledRect(10, 10, 29, 29, s);
  EXPECT_EQ(canvas.Work(15, 15), kRed);
  EXPECT_EQ(canvas.Work(9, 9), kWhite);
}

// A stroke with a soft rim (coverage 128 around a full block): "Drop shadow" lays the stroke back
// opaque wherever it painted, the dark-border type by its coverage, so the shadow darkens the rim.
TEST(Shadow, DarkBorderDarkensTheSoftRimOnly) {
  for (int type : {ShadowDrop, ShadowDarkBorder}) {
    Canvas canvas;
    TDocument& doc = canvas.Doc;
    for (int y = 9; y <= 20; ++y)
      for (int x = 9; x <= 20; ++x) {
        const bool rim = x == 9 || y == 9 || x == 20 || y == 20;
        doc.MaskBitmap().ScanLine(y)[3 * x + AppliedPlane] = rim ? 128 : 255;
        test::SetColorAt(doc.WorkBitmap(), x, y, kRed);
      }
    TShadowSettings s = Drop(0, 0);
    s.ShadowType = type;
    // Rows of the box count from the bottom of memory.
    const TRectI changed = ApplyShadow(doc, s, TRectI{9, kSide - 21, 12, 12});
    EXPECT_EQ(changed.X, 9);
    EXPECT_EQ(changed.Width, 12);
    EXPECT_EQ(canvas.Work(15, 15), kRed) << type;
    const TColor rim = canvas.Work(9, 15);
    if (type == ShadowDrop) {
      EXPECT_EQ(rim, kRed);
    } else {
      // Black over red at 128, then red over that at 128: (255*128 + 127*127 + 127) / 255.
      EXPECT_EQ(rim, RGBColor(191, 0, 0));
    }
    EXPECT_EQ(canvas.Work(8, 15), kWhite);
  }
}

TEST(Shadow, OneUndoRemovesStrokeAndShadow) {
  Canvas canvas;
  TShadowSettings s = Drop(10, 10);
  s.ShadowBlur = true;
  s.ShadowKernel = 9;
  canvas.FilledRect(10, 10, 29, 29, s);
  ASSERT_NE(canvas.Work(35, 35), kWhite);
  ASSERT_TRUE(canvas.Doc.Undo());
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) ASSERT_EQ(canvas.Work(x, y), kWhite) << x << "," << y;
}

TEST(Shadow, NoneOrEmptyBoxCastsNothing) {
  Canvas canvas;
  const std::vector<std::uint8_t> before(canvas.Doc.WorkBitmap().Rows(),
                                         canvas.Doc.WorkBitmap().Rows() +
                                             canvas.Doc.WorkBitmap().ByteSize());
  EXPECT_EQ(ApplyShadow(canvas.Doc, Drop(5, 5), TRectI{10, 10, 0, 5}).Width, 0);
  TShadowSettings none = Drop(5, 5);
  none.ShadowType = ShadowNone;
  EXPECT_EQ(ApplyShadow(canvas.Doc, none, TRectI{10, 10, 5, 5}).Width, 0);
  EXPECT_EQ(std::memcmp(before.data(), canvas.Doc.WorkBitmap().Rows(), before.size()), 0);
  TDocument empty;
  EXPECT_EQ(ApplyShadow(empty, Drop(5, 5), TRectI{0, 0, 5, 5}).Width, 0);
}

TEST(Shadow, SettingsHeldToTheirRanges) {
  TShadowSettings s;
  s.ShadowType = 7;
  s.ShadowX = -500;
  s.ShadowY = 500;
  s.ShadowKernel = 1;
  s.ShadowCapacity = 150;
  const TShadowSettings c = ClampShadow(s);
  EXPECT_EQ(c.ShadowType, 2);
  EXPECT_EQ(c.ShadowX, -100);
  EXPECT_EQ(c.ShadowY, 100);
  EXPECT_EQ(c.ShadowKernel, 3);
  EXPECT_EQ(c.ShadowCapacity, 100);
}

}  // namespace
