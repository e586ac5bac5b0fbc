// Automatic brushing: a stroke at every grid point in the colour under it, the fast path giving
// the masked path's pixels (and refused where it could not), "Draw over previous" against the
// stronger value, Escape keeping finished rows with Undo restoring them, and the grid overlay.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "base/Color.h"
#include "base/Random.h"
#include "engine/Document.h"
#include "engine/EditorState.h"
#include "engine/Stroke.h"
#include "paint/Abrushdraw.h"
#include "paint/Retouch.h"
#include "support/Pixels.h"
#include "support/StopAt.h"

using namespace korvane;

namespace {

TColor Varied(int x, int y) {
  return RGBColor((37 * x + 11 * y) % 256, (13 * x * y + 50) % 256, (5 * x + 29 * y + 7) % 256);
}

struct Canvas {
  TDocument Doc;
  TEditorState Editor;

  Canvas(int width, int height, const std::function<TColor(int, int)>& colour = Varied) {
    EXPECT_TRUE(Doc.LoadOrCreate(width, height, 0));
    for (TDib* b : {&Doc.WorkBitmap(), &Doc.CleanBitmap()}) test::FillPixels(*b, colour);
    Editor.SetDefaultColors();
    Editor.Brush.BrushStyle = SolidBrush;
    Editor.Brush.SolidStamp = true;
    Editor.Brush.BrushSize = 1;
    Editor.Brush.FalloffPercent = 0;
    Editor.Brush.FalloffStep = kSolidFalloffStep;
    Editor.Brush.Capacity = kFullCapacity;
    RandomSeed(5);
  }

  std::vector<std::uint8_t> Work() const {
    const TDib& w = Doc.WorkBitmap();
    return {w.Rows(), w.Rows() + w.ByteSize()};
  }

  // A retouch stroke opened at p as the press opens it, the pass to q, the release's commit.
  bool Run(const TAutoBrushRun& run, TPoint p, TPoint q, IProgress& progress) {
    TStroke stroke(Doc, Editor);
    TRetouchParams params;
    params.RetouchMode = run.RetouchMode;
    stroke.Pixel = MakeRetouchRoutine(params, Editor, Doc);
    stroke.FreeHand = false;
    stroke.BeginStroke(p.x, p.y);
    const bool done = RunAutoBrush(stroke, Editor, run, p, q, progress);
    stroke.EndStroke(q.x, q.y);
    return done;
  }
  bool Run(const TAutoBrushRun& run, TPoint p, TPoint q) {
    TNoProgress none;
    return Run(run, p, q, none);
  }
};

TAutoBrushRun SpreadRun(int gridSize, int style) {
  TAutoBrushRun run;
  run.RetouchMode = RetouchSpread;
  run.Params.GridSize = gridSize;
  run.Params.StrokeStyle = style;
  return run;
}

}  // namespace

// Grid 2 on 7 x 7: points every third pixel, nine strokes one pixel to the right, each in the
// colour under its point; nothing else changes. Both paths.
TEST(AutoBrush, GridTwoPaintsNineStrokesInTheColourUnderTheirPoints) {
  for (const bool fast : {true, false}) {
    SCOPED_TRACE(fast ? "fast" : "masked");
    Canvas c(7, 7);
    TAutoBrushRun run = SpreadRun(2, AutoLines);
    run.AllowFastPath = fast;
    EXPECT_EQ(AutoBrushFastPath(c.Editor, c.Editor.Brush, run), fast);
    ASSERT_TRUE(c.Run(run, {2, 2}, {3, 2}));
    int strokes = 0;
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 7; ++x) {
        const bool point = x % 3 == 0 && y % 3 == 0;
        const bool right = x % 3 == 1 && y % 3 == 0;
        const TColor expected = point || right ? Varied(x - (right ? 1 : 0), y) : Varied(x, y);
        EXPECT_EQ(test::ColorAt(c.Doc.CleanBitmap(), x, y), expected) << x << "," << y;
        strokes += point;
      }
    EXPECT_EQ(strokes, 9);
  }
}

// At full capacity with every channel on, the fast path paints exactly what the mask does, for
// each stroke style and the solid brush styles; the line patterns are the exception decided for
// them and are not compared.
TEST(AutoBrush, FastPathGivesTheMaskedPixels) {
  struct Case {
    int Style;
    int Brush;
    int Size;
    TPoint Q;
  };
  const Case cases[] = {
      {AutoLines, SolidBrush, 5, {27, 24}},           {AutoLines, NeonBrush, 4, {14, 29}},
      {AutoLines, SolidBrush, 1, {12, 10}},           {AutoCircles, SolidBrush, 1, {23, 21}},
      {AutoRects, SolidBrush, 1, {27, 16}},           {AutoRects, RandomLinesBrush, 1, {16, 27}},
      {AutoCircles, ParallelLinesBrush, 1, {22, 21}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "style " << k.Style << " brush " << k.Brush);
    std::vector<std::uint8_t> results[2];
    for (const bool fast : {true, false}) {
      Canvas c(61, 47);
      c.Editor.Brush.BrushStyle = k.Brush;
      c.Editor.Brush.BrushSize = k.Size;
      TAutoBrushRun run = SpreadRun(7, k.Style);
      run.Params.CopyBack = true;  // later strokes pick what earlier ones painted
      run.AllowFastPath = fast;
      ASSERT_EQ(AutoBrushFastPath(c.Editor, c.Editor.Brush, run), fast);
      ASSERT_TRUE(c.Run(run, {20, 20}, k.Q));
      results[fast] = c.Work();
      EXPECT_NE(results[fast], Canvas(61, 47).Work());
    }
    EXPECT_EQ(results[0], results[1]);
  }
}

// Whatever would make the mask's pixels differ sends the pass through the mask: a channel that
// is off stays untouched.
TEST(AutoBrush, FastPathRefusedWhereTheMaskWouldDiffer) {
  const std::vector<std::function<void(TEditorState&, TAutoBrushRun&)>> refusals = {
      [](TEditorState& e, TAutoBrushRun&) { e.WriteBack.ChannelOn[1] = false; },
      [](TEditorState& e, TAutoBrushRun&) { e.Brush.Capacity = kFullCapacity / 2; },
      [](TEditorState& e, TAutoBrushRun&) { SetColorRecord(e.HighColor, RGBColor(255, 200, 255)); },
      [](TEditorState& e, TAutoBrushRun&) { e.Brush.InvertIntensity = true; },
      [](TEditorState& e, TAutoBrushRun&) { e.Brush.BumpStamp = true; },
      [](TEditorState& e, TAutoBrushRun&) { e.Brush.ChalkDivisor = 4; },
      [](TEditorState& e, TAutoBrushRun&) { e.WriteBack.PixelVary = 3; },
      [](TEditorState& e, TAutoBrushRun&) { e.Brush.SolidStamp = false; },
      [](TEditorState&, TAutoBrushRun& r) { r.RetouchMode = RetouchSoften; },
      [](TEditorState& e, TAutoBrushRun& r) {
        e.Brush.BrushStyle = NeonBrush;
        r.Params.DrawOverPrevious = false;
      },
  };
  for (std::size_t i = 0; i < refusals.size(); ++i) {
    Canvas c(10, 10);
    TAutoBrushRun run = SpreadRun(2, AutoLines);
    ASSERT_TRUE(AutoBrushFastPath(c.Editor, c.Editor.Brush, run));
    refusals[i](c.Editor, run);
    EXPECT_FALSE(AutoBrushFastPath(c.Editor, c.Editor.Brush, run)) << i;
  }

  Canvas c(20, 20);
  c.Editor.WriteBack.ChannelOn[1] = false;
  ASSERT_TRUE(c.Run(SpreadRun(2, AutoCircles), {5, 5}, {7, 5}));
  bool changed = false;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const TColor now = test::ColorAt(c.Doc.CleanBitmap(), x, y);
      EXPECT_EQ(GreenOf(now), GreenOf(Varied(x, y)));
      changed |= now != Varied(x, y);
    }
  EXPECT_TRUE(changed);
}

// Graded discs on one row: red under x = 0, green under x = 3, white between. Pixel 1 lies nearer
// the red disc. Without "Draw over previous" the green disc, weaker there, leaves it red; with
// it, the green disc is applied in full over the red one.
TEST(AutoBrush, DrawOverPreviousOffKeepsTheStrongerValue) {
  const auto colours = [](int x, int) {
    return x == 0 ? RGBColor(255, 0, 0) : x == 3 ? RGBColor(0, 255, 0) : RGBColor(255, 255, 255);
  };
  for (const bool over : {false, true}) {
    Canvas c(5, 1, colours);
    c.Editor.Brush.BrushStyle = NeonBrush;
    c.Editor.Brush.SolidStamp = false;
    c.Editor.Brush.FalloffPercent = 100;
    TAutoBrushRun run = SpreadRun(2, AutoCircles);
    run.Params.DrawOverPrevious = over;
    ASSERT_TRUE(c.Run(run, {0, 0}, {3, 0}));
    const TColor p1 = test::ColorAt(c.Doc.CleanBitmap(), 1, 0);
    if (over) {
      EXPECT_EQ(GreenOf(p1), 255);
      EXPECT_LT(RedOf(p1), 255);
    } else {
      EXPECT_EQ(RedOf(p1), 255);
      EXPECT_LT(GreenOf(p1), 255);
    }
  }
}

// Escape stops before the next grid row: the rows already made stay and are committed as one
// step, which Undo takes back.
TEST(AutoBrush, EscapeKeepsFinishedRowsAndUndoRestores) {
  Canvas c(30, 30);
  const std::vector<std::uint8_t> before = c.Work();
  test::StopAt stop(9);
  EXPECT_FALSE(c.Run(SpreadRun(2, AutoLines), {0, 0}, {2, 0}, stop));
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; x += 3) {
      const bool painted = y % 3 == 0 && y < 9;
      EXPECT_EQ(test::ColorAt(c.Doc.CleanBitmap(), x + 1, y) == Varied(x, y), painted)
          << x << "," << y;
    }
  ASSERT_TRUE(c.Doc.Undo());
  EXPECT_EQ(c.Work(), before);
  EXPECT_EQ(0, std::memcmp(c.Doc.CleanBitmap().Rows(), before.data(), before.size()));
}

TEST(AutoBrush, ZeroDragPaintsNothing) {
  Canvas c(12, 12);
  const std::vector<std::uint8_t> before = c.Work();
  EXPECT_FALSE(c.Run(SpreadRun(2, AutoLines), {4, 4}, {4, 4}));
  EXPECT_EQ(c.Work(), before);
  EXPECT_FALSE(c.Doc.CanUndo());
}

// The grid inverts rows and columns 0, s, 2s, ...; it is removed with the spacing it was drawn
// with, also when the size has changed meanwhile.
TEST(AutoBrush, GridGoesWithItsOwnSpacing) {
  Canvas c(23, 17);
  const std::vector<std::uint8_t> before = c.Work();
  TAutoBrushGrid grid;
  ShowAutoBrushGrid(c.Doc.WorkBitmap(), grid, 4);
  EXPECT_EQ(grid.Spacing, 5);
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 23; ++x) {
      const TColor now = test::ColorAt(c.Doc.WorkBitmap(), x, y);
      const bool line = x % 5 == 0 || y % 5 == 0;
      EXPECT_EQ(now == (Varied(x, y) ^ 0xFFFFFF), line) << x << "," << y;
    }
  ShowAutoBrushGrid(c.Doc.WorkBitmap(), grid, 9);
  EXPECT_EQ(grid.Spacing, 10);
  HideAutoBrushGrid(c.Doc.WorkBitmap(), grid);
  EXPECT_FALSE(grid.Shown());
  EXPECT_EQ(c.Work(), before);
  HideAutoBrushGrid(c.Doc.WorkBitmap(), grid);
  EXPECT_EQ(c.Work(), before);
}
