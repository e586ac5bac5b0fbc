// The region warp's corner rules and its engine on small pictures whose pixel (x, y) is red x,
// green y, blue 77, so that a warped colour tells which source pixel it came from. Corner
// partners are worked out by hand from the movement table; the pictures' expected pixels follow
// from where the layer puts the source rectangle's corners.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "base/Parallel.h"
#include "engine/Document.h"
#include "ipl/ipl.h"
#include "support/Pixels.h"
#include "warp/RoiWarp.h"

namespace korvane {
namespace {

using test::ColorAt;
using test::FillPixels;
using test::SetColorAt;

constexpr int kW = 60;
constexpr int kH = 40;  // MaxX 59, MaxY 39

TColor Source(int x, int y) { return RGBColor(x, y, 77); }

class RoiWarpDoc : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(doc_.LoadOrCreate(kW, kH, clBlack));
    FillPixels(doc_.WorkBitmap(), Source);
    doc_.CommitWork();
    doc_.SetUndoLimits(1, 0);
  }

  TRoiWarpParams Whole(std::array<TPoint, 4> corners, bool antialias = false) const {
    TRoiWarpParams p;
    p.Corners = corners;
    p.Antialias = antialias;
    return p;
  }

  TColor At(int x, int y) const { return ColorAt(doc_.CleanBitmap(), x, y); }

  TDocument doc_;
};

constexpr std::array<TPoint, 4> kWholeCorners{TPoint{0, 39}, TPoint{59, 39}, TPoint{59, 0},
                                              TPoint{0, 0}};

// --- the corner rules ---------------------------------------------------------------------------

// A 60 x 50 rectangle: P0 (20, 60), P1 (80, 60), P2 (80, 10), P3 (20, 10).
constexpr TRoiPoints kRect{TPoint{20, 60}, TPoint{80, 60}, TPoint{80, 10}, TPoint{20, 10},
                           TPoint{20, 60}};

struct TMoveCase {
  const char* name;
  int mode;
  int grabbed;
  TPoint to;
  std::array<TPoint, 4> expected;
};

// P0 dragged by (4, -3) to (24, 57): horizontal partner P1, vertical P3, opposite P2.
// P2 dragged by (6, 4) to (86, 14): horizontal partner P3, vertical P1, opposite P0.
const TMoveCase kMoves[] = {
    {"FreeP0", rmFreePoints, 0, {24, 57}, {{{24, 57}, {80, 60}, {80, 10}, {20, 10}}}},
    {"FreeP2", rmFreePoints, 2, {86, 14}, {{{20, 60}, {80, 60}, {86, 14}, {20, 10}}}},
    {"XLengthP0", rmXLengthFixed, 0, {24, 57}, {{{24, 57}, {84, 57}, {80, 10}, {20, 10}}}},
    {"XLengthP2", rmXLengthFixed, 2, {86, 14}, {{{20, 60}, {80, 60}, {86, 14}, {26, 14}}}},
    {"YLengthP0", rmYLengthFixed, 0, {24, 57}, {{{24, 57}, {80, 60}, {80, 10}, {24, 7}}}},
    {"YLengthP2", rmYLengthFixed, 2, {86, 14}, {{{20, 60}, {86, 64}, {86, 14}, {20, 10}}}},
    {"XMirrorP0", rmXMirror, 0, {24, 57}, {{{24, 57}, {76, 57}, {80, 10}, {20, 10}}}},
    {"XMirrorP2", rmXMirror, 2, {86, 14}, {{{20, 60}, {80, 60}, {86, 14}, {14, 14}}}},
    {"YMirrorP0", rmYMirror, 0, {24, 57}, {{{24, 57}, {80, 60}, {80, 10}, {24, 13}}}},
    {"YMirrorP2", rmYMirror, 2, {86, 14}, {{{20, 60}, {86, 56}, {86, 14}, {20, 10}}}},
    {"DiagonalP0", rmDiagonalMirror, 0, {24, 57}, {{{24, 57}, {80, 60}, {76, 13}, {20, 10}}}},
    {"DiagonalP2", rmDiagonalMirror, 2, {86, 14}, {{{14, 56}, {80, 60}, {86, 14}, {20, 10}}}},
    {"AllFixedP0", rmAllPointsFixed, 0, {24, 57}, {{{24, 57}, {84, 57}, {84, 7}, {24, 7}}}},
    {"AllFixedP2", rmAllPointsFixed, 2, {86, 14}, {{{26, 64}, {86, 64}, {86, 14}, {26, 14}}}},
    {"UnknownModeIsFree", 9, 2, {86, 14}, {{{20, 60}, {80, 60}, {86, 14}, {20, 10}}}},
};

class RoiMoveCornersTest : public ::testing::TestWithParam<TMoveCase> {};

TEST_P(RoiMoveCornersTest, PartnersFollowTheSetting) {
  const TMoveCase& c = GetParam();
  TRoiPoints roi = kRect;
  RoiMoveCorners(roi, c.grabbed, roi[static_cast<std::size_t>(c.grabbed)], c.to, c.mode);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(roi[k].x, c.expected[k].x) << "P" << k;
    EXPECT_EQ(roi[k].y, c.expected[k].y) << "P" << k;
  }
  EXPECT_EQ(roi[4], roi[0]);  // the outline stays closed
}

INSTANTIATE_TEST_SUITE_P(Modes, RoiMoveCornersTest, ::testing::ValuesIn(kMoves),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(RoiMoveCorners, NoCornerGrabbedMovesNothing) {
  for (int grabbed : {kRoiNoCorner, 4, 9}) {
    TRoiPoints roi = kRect;
    RoiMoveCorners(roi, grabbed, {0, 0}, {5, 5}, rmAllPointsFixed);
    EXPECT_EQ(roi, kRect) << grabbed;
  }
}

// Nine pixels away in x, y or both grabs; ten starts a new rectangle.
TEST(RoiCornerNear, WithinNinePixels) {
  const struct {
    TPoint at;
    int corner;
  } cases[] = {{{80, 60}, 1},  {{89, 60}, 1}, {{80, 69}, 1}, {{71, 51}, 1},
               {{89, 69}, 1},  {{90, 60}, kRoiNoCorner}, {{80, 70}, kRoiNoCorner},
               {{70, 60}, kRoiNoCorner}, {{80, 50}, kRoiNoCorner}, {{11, 1}, 3}};
  for (const auto& c : cases)
    EXPECT_EQ(RoiCornerNear(kRect, c.at), c.corner) << c.at.x << "," << c.at.y;
  // Corners closer than the grab distance: the first in order wins.
  const TRoiPoints close{TPoint{10, 10}, TPoint{14, 10}, TPoint{14, 6}, TPoint{10, 6},
                         TPoint{10, 10}};
  EXPECT_EQ(RoiCornerNear(close, {13, 7}), 0);
}

TEST(RoiFromRectangle, CornersAndSourceClippedToThePicture) {
  TRoiPoints roi{};
  TRoiSource source;
  // Dragged up and left: the corners are sorted.
  ASSERT_TRUE(RoiFromRectangle({30, 20}, {10, 5}, kW, kH, roi, source));
  EXPECT_EQ(roi, (TRoiPoints{TPoint{10, 20}, TPoint{30, 20}, TPoint{30, 5}, TPoint{10, 5},
                             TPoint{10, 20}}));
  EXPECT_EQ(source.Left, 10);
  EXPECT_EQ(source.Bottom, 20);
  EXPECT_EQ(source.Width, 20);
  EXPECT_EQ(source.Height, 15);
  EXPECT_TRUE(source.Set);
  // Partly outside: clipped to the border pixels.
  ASSERT_TRUE(RoiFromRectangle({-5, 10}, {300, 200}, kW, kH, roi, source));
  EXPECT_EQ(roi, (TRoiPoints{TPoint{0, 39}, TPoint{59, 39}, TPoint{59, 10}, TPoint{0, 10},
                             TPoint{0, 39}}));
  EXPECT_EQ(source.Width, 59);
  EXPECT_EQ(source.Height, 29);
  // A click, a flat drag, or a rectangle wholly outside give no region.
  const TRoiPoints before = roi;
  for (const auto& [a, b] : {std::pair{TPoint{7, 7}, TPoint{7, 7}},
                             std::pair{TPoint{7, 7}, TPoint{30, 7}},
                             std::pair{TPoint{-30, -9}, TPoint{-2, 20}}}) {
    EXPECT_FALSE(RoiFromRectangle(a, b, kW, kH, roi, source));
    EXPECT_EQ(roi, before);
  }
}

// --- the warp ------------------------------------------------------------------------------------

// "Set ROI to image" and "Apply" without moving a corner: the picture, one pixel smaller. Each
// destination column and row takes one source column and row, in order, from the first to the
// last, skipping exactly one; the right column and the top row keep what they had.
TEST_F(RoiWarpDoc, WholePictureUnmovedShrinksByOnePixel) {
  ASSERT_EQ(RoiWarp(doc_, Whole(kWholeCorners)), TApplyOutcome::Completed);
  for (int x = 0; x < kW; ++x) EXPECT_EQ(At(x, 0), Source(x, 0));
  for (int y = 0; y < kH; ++y) EXPECT_EQ(At(kW - 1, y), Source(kW - 1, y));
  int skippedColumns = 0, skippedRows = 0;
  for (int x = 0; x + 1 < kW; ++x) {
    const int from = RedOf(At(x, kH - 1));
    for (int y = 1; y < kH; ++y) ASSERT_EQ(RedOf(At(x, y)), from) << x << "," << y;
    const int step = x == 0 ? from : from - RedOf(At(x - 1, kH - 1));
    ASSERT_TRUE(step == 1 || step == 2 || (x == 0 && step == 0)) << x;
    skippedColumns += step == 2;
  }
  for (int y = 1; y < kH; ++y) {
    const int from = GreenOf(At(0, y));
    for (int x = 0; x + 1 < kW; ++x) ASSERT_EQ(GreenOf(At(x, y)), from) << x << "," << y;
    const int step = y == 1 ? from : from - GreenOf(At(0, y - 1));
    ASSERT_TRUE(step == 1 || step == 2 || (y == 1 && step == 0)) << y;
    skippedRows += step == 2;
  }
  EXPECT_EQ(RedOf(At(kW - 2, kH - 1)), kW - 1);
  EXPECT_EQ(GreenOf(At(0, kH - 1)), kH - 1);
  EXPECT_EQ(skippedColumns, 1);
  EXPECT_EQ(skippedRows, 1);
}

// A dragged rectangle left as it was maps onto itself, cubic or not.
TEST_F(RoiWarpDoc, UnmovedRectangleChangesNothing) {
  const std::vector<std::uint8_t> before = test::BitmapBytes(doc_.CleanBitmap());
  for (bool antialias : {false, true}) {
    TRoiPoints roi{};
    TRoiWarpParams p;
    ASSERT_TRUE(RoiFromRectangle({12, 30}, {47, 8}, kW, kH, roi, p.Source));
    std::copy_n(roi.begin(), 4, p.Corners.begin());
    p.Antialias = antialias;
    ASSERT_EQ(RoiWarp(doc_, p), TApplyOutcome::Completed);
    EXPECT_TRUE(test::BitmapBytes(doc_.CleanBitmap()) == before) << antialias;
  }
}

// The pixel inside each corner of the figure takes the source's pixel of that corner, for both
// methods: P0 (a, b) gives pixel (a, b), P1 (a, b) pixel (a - 1, b), P2 (a - 1, b + 1),
// P3 (a, b + 1).
TEST_F(RoiWarpDoc, CornerPixelsGoWhereAsked) {
  const std::array<TPoint, 4> corners{TPoint{5, 35}, TPoint{50, 38}, TPoint{55, 2}, TPoint{8, 6}};
  std::vector<std::uint8_t> results[2];
  for (int method : {rwPerspective, rwBilinear}) {
    SetUp();
    TRoiWarpParams p = Whole(corners);
    p.Method = method;
    ASSERT_EQ(RoiWarp(doc_, p), TApplyOutcome::Completed);
    EXPECT_EQ(At(5, 35), Source(0, 39)) << method;
    EXPECT_EQ(At(49, 38), Source(59, 39)) << method;
    EXPECT_EQ(At(54, 3), Source(59, 0)) << method;
    EXPECT_EQ(At(8, 7), Source(0, 0)) << method;
    // Outside the figure the picture is as it was.
    EXPECT_EQ(At(2, 20), Source(2, 20)) << method;
    EXPECT_EQ(At(58, 30), Source(58, 30)) << method;
    results[method] = test::BitmapBytes(doc_.CleanBitmap());
  }
  // The two mappings agree at the corners but not inside a figure that is no parallelogram.
  EXPECT_FALSE(results[0] == results[1]);
}

// Nearest neighbour only copies source colours; cubic mixes them across an edge.
TEST_F(RoiWarpDoc, NearestCopiesCubicMixes) {
  const auto halves = [](int x, int) { return x < kW / 2 ? RGBColor(0, 0, 0) : RGBColor(200, 200, 200); };
  const std::array<TPoint, 4> corners{TPoint{3, 36}, TPoint{57, 33}, TPoint{51, 4}, TPoint{6, 2}};
  for (bool antialias : {false, true}) {
    FillPixels(doc_.WorkBitmap(), halves);
    doc_.CommitWork();
    ASSERT_EQ(RoiWarp(doc_, Whole(corners, antialias)), TApplyOutcome::Completed);
    std::set<TColor> colours;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) colours.insert(At(x, y));
    if (antialias)
      EXPECT_GT(colours.size(), 2u);
    else
      EXPECT_EQ(colours, (std::set<TColor>{RGBColor(0, 0, 0), RGBColor(200, 200, 200)}));
  }
}

// BackFill: outside the figure the background colour, inside the warped picture.
TEST_F(RoiWarpDoc, BackFillOutsideTheFigure) {
  constexpr TColor kBack = RGBColor(1, 2, 250);
  for (bool backFill : {false, true}) {
    SetUp();
    TRoiWarpParams p = Whole({TPoint{10, 30}, TPoint{50, 30}, TPoint{45, 10}, TPoint{15, 10}});
    p.BackFill = backFill;
    p.BackColor = kBack;
    ASSERT_EQ(RoiWarp(doc_, p), TApplyOutcome::Completed);
    for (TPoint q : {TPoint{0, 0}, TPoint{59, 39}, TPoint{12, 11}, TPoint{30, 35}, TPoint{55, 20}})
      EXPECT_EQ(At(q.x, q.y), backFill ? kBack : Source(q.x, q.y)) << q.x << "," << q.y;
    EXPECT_EQ(At(10, 30), Source(0, 39));
    EXPECT_EQ(At(30, 20) == kBack, false);
  }
}

// "Apply Full House": the four figures between the quadrilateral and the border get the source
// too, so that with BackFill nothing of the background is left but the right column and the top
// row, which no figure reaches. Each border figure's corners hold the source's corner pixels.
TEST_F(RoiWarpDoc, FullHouseFillsTheBorderFigures) {
  constexpr TColor kBack = RGBColor(1, 2, 250);
  // No shared edge passes through a pixel centre, where both figures would leave it out.
  TRoiWarpParams p = Whole({TPoint{10, 30}, TPoint{50, 31}, TPoint{49, 11}, TPoint{11, 8}});
  p.BackFill = true;
  p.BackColor = kBack;
  p.FullHouse = true;
  ASSERT_EQ(RoiWarp(doc_, p), TApplyOutcome::Completed);
  for (int y = 1; y < kH; ++y)
    for (int x = 0; x + 1 < kW; ++x) ASSERT_NE(At(x, y), kBack) << x << "," << y;
  // Each border figure squeezes the picture about six times across, so its corner pixel comes
  // from within six pixels of the source's corner; without Full House these are the picture's.
  const auto near = [this](TPoint at, TPoint source) {
    const TColor c = At(at.x, at.y);
    return std::abs(RedOf(c) - source.x) <= 6 && std::abs(GreenOf(c) - source.y) <= 6;
  };
  EXPECT_TRUE(near({9, 30}, {59, 39}));  // left figure, its bottom-right corner P0
  EXPECT_TRUE(near({49, 32}, {59, 0}));  // bottom figure, its top-right corner P1
  EXPECT_TRUE(near({49, 12}, {0, 0}));   // right figure, its top-left corner P2
  EXPECT_TRUE(near({11, 8}, {0, 39}));   // top figure, its bottom-left corner P3
}

// A refused figure leaves the picture and the undo copy as they were: a concave figure, a bow
// tie, one flattened to a line, and Full House with a corner on the border (a flat border
// figure).
TEST_F(RoiWarpDoc, RefusedFiguresChangeNothing) {
  const struct {
    const char* name;
    std::array<TPoint, 4> corners;
    bool fullHouse;
  } cases[] = {
      {"concave", {{{5, 35}, {30, 15}, {55, 2}, {8, 6}}}, false},
      {"bow tie", {{{50, 35}, {5, 35}, {55, 2}, {8, 6}}}, false},
      {"line", {{{5, 30}, {20, 25}, {35, 20}, {50, 15}}}, false},
      {"full house on the border", {{{0, 30}, {50, 30}, {50, 10}, {10, 10}}}, true},
      {"full house unmoved", kWholeCorners, true},
  };
  for (const auto& c : cases) {
    SetUp();
    // The user's last change, whose undo must survive.
    SetColorAt(doc_.WorkBitmap(), 3, 3, RGBColor(9, 9, 9));
    ASSERT_TRUE(doc_.SaveUndo());
    doc_.CommitWork();
    const std::vector<std::uint8_t> clean = test::BitmapBytes(doc_.CleanBitmap());
    const std::vector<std::uint8_t> undo = test::BitmapBytes(doc_.UndoBitmap());
    TRoiWarpParams p = Whole(c.corners);
    p.FullHouse = c.fullHouse;
    p.BackFill = true;
    EXPECT_EQ(RoiWarp(doc_, p), TApplyOutcome::Failed) << c.name;
    EXPECT_TRUE(test::BitmapBytes(doc_.CleanBitmap()) == clean) << c.name;
    EXPECT_TRUE(test::BitmapBytes(doc_.WorkBitmap()) == clean) << c.name;
    EXPECT_TRUE(test::BitmapBytes(doc_.UndoBitmap()) == undo) << c.name;
    EXPECT_EQ(iplGetErrStatus(), IPL_StsOk) << c.name;
  }
}

// With the history as well: after a refusal, Undo still takes back the user's last change.
TEST_F(RoiWarpDoc, RefusalKeepsTheLastStepsUndo) {
  doc_.SetUndoLimits(8, std::int64_t{64} << 20);
  const std::vector<std::uint8_t> original = test::BitmapBytes(doc_.CleanBitmap());
  SetColorAt(doc_.WorkBitmap(), 3, 3, RGBColor(9, 9, 9));
  ASSERT_TRUE(doc_.SaveUndo());
  doc_.CommitWork();
  EXPECT_EQ(RoiWarp(doc_, Whole({TPoint{50, 35}, TPoint{5, 35}, TPoint{55, 2}, TPoint{8, 6}})),
            TApplyOutcome::Failed);
  ASSERT_TRUE(doc_.Undo());
  EXPECT_TRUE(test::BitmapBytes(doc_.CleanBitmap()) == original);
}

// One undo step: Undo gives the picture back, Redo the warp.
TEST_F(RoiWarpDoc, UndoAfterApply) {
  doc_.SetUndoLimits(8, std::int64_t{64} << 20);
  const std::vector<std::uint8_t> before = test::BitmapBytes(doc_.CleanBitmap());
  ASSERT_EQ(RoiWarp(doc_, Whole({TPoint{5, 35}, TPoint{50, 38}, TPoint{55, 2}, TPoint{8, 6}})),
            TApplyOutcome::Completed);
  const std::vector<std::uint8_t> warped = test::BitmapBytes(doc_.CleanBitmap());
  EXPECT_FALSE(warped == before);
  EXPECT_TRUE(doc_.Modified());
  ASSERT_TRUE(doc_.Undo());
  EXPECT_TRUE(test::BitmapBytes(doc_.CleanBitmap()) == before);
  EXPECT_TRUE(test::BitmapBytes(doc_.WorkBitmap()) == before);
  ASSERT_TRUE(doc_.Redo());
  EXPECT_TRUE(test::BitmapBytes(doc_.CleanBitmap()) == warped);
}

// Corners may go anywhere: the layer draws only inside the picture; any thread count gives the
// same bytes.
TEST_F(RoiWarpDoc, FarCornersAndThreads) {
  const std::array<TPoint, 4> corners{TPoint{-500, 900}, TPoint{800, 700}, TPoint{600, -400},
                                      TPoint{-300, -200}};
  std::vector<std::uint8_t> results[2];
  for (int threads : {1, 0}) {
    SetUp();
    SetThreadCount(threads);
    ASSERT_EQ(RoiWarp(doc_, Whole(corners, true)), TApplyOutcome::Completed);
    results[threads == 0] = test::BitmapBytes(doc_.CleanBitmap());
  }
  SetThreadCount(0);
  EXPECT_TRUE(results[0] == results[1]);
}

// Corners outside the picture are taken on every side alike: a dragged rectangle that starts
// beyond a side is clipped and warps; one moved so that it hangs over a side, by either method,
// warps the part that falls inside, each pixel from the source pixel the move left behind it.
TEST_F(RoiWarpDoc, CornersOutsideOnEverySide) {
  const struct {
    const char* side;
    TPoint start;  // where a drag to (45, 30) starts
    int dx, dy;    // the move of the dragged rectangle (10, 8) - (45, 30)
  } cases[] = {{"left", {-20, 8}, -20, 0},
               {"above", {10, -15}, 0, -15},
               {"right", {75, 8}, 25, 0},
               {"below", {10, 55}, 0, 15},
               {"left and above", {-15, -12}, -15, -12}};
  for (const auto& c : cases) {
    for (int method : {rwPerspective, rwBilinear}) {
      SetUp();
      TRoiWarpParams started;
      TRoiPoints roi{};
      ASSERT_TRUE(RoiFromRectangle(c.start, {45, 30}, kW, kH, roi, started.Source)) << c.side;
      std::copy_n(roi.begin(), 4, started.Corners.begin());
      started.Method = method;
      EXPECT_EQ(RoiWarp(doc_, started), TApplyOutcome::Completed) << c.side << " " << method;

      SetUp();
      TRoiWarpParams moved;
      ASSERT_TRUE(RoiFromRectangle({10, 8}, {45, 30}, kW, kH, roi, moved.Source));
      for (std::size_t k = 0; k < 4; ++k) moved.Corners[k] = {roi[k].x + c.dx, roi[k].y + c.dy};
      moved.Method = method;
      ASSERT_EQ(RoiWarp(doc_, moved), TApplyOutcome::Completed) << c.side << " " << method;
      // The figure's top row keeps what it had (P3 (a, b) gives pixel (a, b + 1)).
      for (int y = 9; y < 30; ++y)
        for (int x = 10; x < 45; ++x) {
          const int tx = x + c.dx, ty = y + c.dy;
          if (tx < 0 || ty < 0 || tx >= kW || ty >= kH) continue;
          ASSERT_EQ(At(tx, ty), Source(x, y)) << c.side << " " << method << " " << x << "," << y;
        }
    }
  }
}

TEST(RoiWarpNoDocument, DoesNothing) {
  TDocument empty;
  EXPECT_EQ(RoiWarp(empty, TRoiWarpParams{}), TApplyOutcome::NoDocument);
}

}  // namespace
}  // namespace korvane
