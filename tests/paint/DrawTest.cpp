// The Draw tool and the shapes every shape-applied tool paints through: which pixels each shape
// code paints, the colour sources and combining operations, restrictions, "Apply" on the whole
// image and "Apply on Contour", and what a stop leaves behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/Random.h"
#include "engine/Document.h"
#include "engine/EditorState.h"
#include "engine/ShapeCodes.h"
#include "engine/Stroke.h"
#include "paint/Draw.h"
#include "paint/Shape.h"
#include "support/Pixels.h"
#include "support/StopAt.h"

using namespace korvane;

namespace {

constexpr TColor kGray = 0x00808080;
constexpr TColor kRed = 0x000000FF;
constexpr TColor kBlue = 0x00FF0000;

using test::StopAt;

struct Canvas {
  TDocument Doc;
  TEditorState Editor;
  TNoProgress NoProgress;

  explicit Canvas(int width = 40, int height = 30) {
    EXPECT_TRUE(Doc.LoadOrCreate(width, height, kGray));
    Editor.SetDefaultColors();
    SetColorRecord(Editor.ForeColor, kRed);
    SetColorRecord(Editor.BackColor, kBlue);
    Editor.Brush.BrushStyle = SolidBrush;
    Editor.Brush.BrushSize = 1;
    Editor.Brush.FalloffStep = kSolidFalloffStep;
    Editor.Brush.SolidStamp = true;
    RandomSeed(3);
  }

  // A press at (x1, y1) and a release at (x2, y2) with the shape code, as the mouse routing runs
  // it: the stroke opens at the press and the shape is applied at the release, then committed.
  bool Shape(int code, int x1, int y1, int x2, int y2, const TDrawParams& params = {},
             IProgress* progress = nullptr) {
    TDrawSetup setup = MakeDrawSetup(params, Editor);
    TStroke stroke(Doc, Editor);
    stroke.Pixel = setup.Pixel;
    stroke.Stamp = [](TStroke& s) { s.ShapeStampRoutine(); };
    stroke.BrushColor = setup.BrushColor;
    stroke.FreeHand = code == ovFreeHand;
    stroke.BeginStroke(x1, y1);
    const bool stopped = ApplyShape(stroke, code, x2, y2, {Editor.ForeColor, Editor.BackColor},
                                    progress ? *progress : NoProgress);
    stroke.EndStroke(x2, y2);
    return stopped;
  }

  // Blue, green, red of the pixel at (x, y), y from the top, as 0xBBGGRR.
  TColor Work(int x, int y) const { return test::ColorAt(Doc.WorkBitmap(), x, y); }
  void SetClean(int x, int y, TColor c) {
    for (TDib* b : {&Doc.WorkBitmap(), &Doc.CleanBitmap()}) test::SetColorAt(*b, x, y, c);
  }
  bool WorkEqualsClean() const {
    return std::memcmp(Doc.WorkBitmap().Rows(), Doc.CleanBitmap().Rows(),
                       Doc.WorkBitmap().ByteSize()) == 0;
  }

  // The pixels that are not gray: how many and their bounding box (inclusive corners).
  struct Painted {
    int Count = 0;
    int Left = 0, Top = 0, Right = -1, Bottom = -1;
  };
  Painted Changed() const {
    Painted p{0, Doc.ImageWidth(), Doc.ImageHeight(), -1, -1};
    for (int y = 0; y < Doc.ImageHeight(); ++y)
      for (int x = 0; x < Doc.ImageWidth(); ++x) {
        if (Work(x, y) == kGray) continue;
        ++p.Count;
        p.Left = std::min(p.Left, x);
        p.Top = std::min(p.Top, y);
        p.Right = std::max(p.Right, x);
        p.Bottom = std::max(p.Bottom, y);
      }
    return p;
  }
};

struct ShapeCase {
  const char* Name;
  int Code;
  int X1, Y1, X2, Y2;
  int Count;  // 0: nothing painted
  int Left, Top, Right, Bottom;
};

class ShapeTable : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeTable, PaintsTheExpectedPixels) {
  const ShapeCase& c = GetParam();
  Canvas canvas;
  canvas.Shape(c.Code, c.X1, c.Y1, c.X2, c.Y2);
  const Canvas::Painted p = canvas.Changed();
  EXPECT_EQ(p.Count, c.Count);
  if (c.Count > 0) {
    EXPECT_EQ(p.Left, c.Left);
    EXPECT_EQ(p.Top, c.Top);
    EXPECT_EQ(p.Right, c.Right);
    EXPECT_EQ(p.Bottom, c.Bottom);
  }
  // Whatever was painted is the foreground, and the stroke is committed.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const TColor w = canvas.Work(x, y);
      ASSERT_TRUE(w == kGray || w == kRed) << x << "," << y;
    }
  EXPECT_TRUE(canvas.WorkEqualsClean());
}

INSTANTIATE_TEST_SUITE_P(
    SolidOnePixelBrush, ShapeTable,
    ::testing::Values(
        ShapeCase{"Line", ovLine, 5, 5, 15, 5, 11, 5, 5, 15, 5},
        ShapeCase{"LineBackwards", ovLine, 15, 12, 5, 7, 11, 5, 7, 15, 12},
        ShapeCase{"RectangleOutlined", ovRectOutlined, 5, 5, 15, 10, 30, 5, 5, 15, 10},
        ShapeCase{"RectangleFilled", ovRectFilled, 15, 10, 5, 5, 66, 5, 5, 15, 10},
        ShapeCase{"EllipseOutlined", ovEllipseOutlined, 5, 5, 15, 11, 24, 5, 5, 15, 11},
        ShapeCase{"EllipseFilled", ovEllipseFilled, 5, 5, 15, 11, 61, 5, 5, 15, 11},
        ShapeCase{"CircleFilled", ovCircleFilled, 20, 15, 23, 19, 69, 16, 11, 24, 19},
        ShapeCase{"CircleOutlined", ovCircleOutlined, 20, 15, 17, 14, 16, 17, 12, 23, 18},
        // Filled shapes thinner than 2 pixels paint nothing; outlined ones are still drawn.
        ShapeCase{"ThinFilledRectangle", ovRectFilled, 5, 5, 15, 6, 0, 0, 0, 0, 0},
        ShapeCase{"ThinFilledEllipse", ovEllipseFilled, 5, 5, 6, 15, 0, 0, 0, 0, 0},
        ShapeCase{"ThinOutlinedRectangle", ovRectOutlined, 5, 5, 15, 6, 22, 5, 5, 15, 6},
        // A release at the press point paints nothing for filled shapes and circles.
        ShapeCase{"FilledAtThePressPoint", ovRectFilled, 9, 9, 9, 9, 0, 0, 0, 0, 0},
        ShapeCase{"CircleAtThePressPoint", ovCircleFilled, 9, 9, 9, 9, 0, 0, 0, 0, 0},
        // Dragged out of the image: only the part inside is painted.
        ShapeCase{"RectangleBeyondTheCorner", ovRectFilled, 30, 20, 90, 70, 100, 30, 20, 39, 29},
        ShapeCase{"LineFromOutside", ovLine, -20, 3, 60, 3, 40, 0, 3, 39, 3},
        ShapeCase{"CircleAroundTheImage", ovCircleOutlined, 20, 15, 500, 15, 0, 0, 0, 0, 0},
        // Free hand paints only as the mouse moves; the text piece waits for the text tool.
        ShapeCase{"FreeHandWithoutMoves", ovFreeHand, 5, 5, 20, 20, 0, 0, 0, 0, 0},
        ShapeCase{"Text", ovTextStamp, 5, 5, 20, 20, 0, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<ShapeCase>& c) { return c.param.Name; });

// Mixed and SolidMix with a solid brush: filled shapes in the foreground with a background
// outline of the brush's width, drawn over the fill.
TEST(DrawColours, TwoColourShapesOutlineTheFillInTheBackground) {
  Canvas canvas;
  canvas.Editor.Brush.BrushSize = 3;
  for (int source : {DrawMixed, DrawSolidMix}) {
    TDrawParams params;
    params.ColourSource = source;
    EXPECT_TRUE(MakeDrawSetup(params, canvas.Editor).TwoColorShapes);
    canvas.Shape(ovRectTwoColor, 5, 5, 20, 15, params);
    EXPECT_EQ(canvas.Work(12, 10), kRed);
    for (int x : {4, 5, 6, 19, 20, 21}) EXPECT_EQ(canvas.Work(x, 10), kBlue) << x;
    EXPECT_EQ(canvas.Work(7, 10), kRed);
    EXPECT_EQ(canvas.Work(3, 10), kGray);
    EXPECT_EQ(canvas.Work(12, 5), kBlue);
    canvas.Shape(ovCircleTwoColor, 30, 15, 36, 15, params);
    EXPECT_EQ(canvas.Work(30, 15), kRed);
    EXPECT_EQ(canvas.Work(36, 15), kBlue);
    EXPECT_EQ(canvas.Work(24, 15), kBlue);
  }
  // A graded brush mixes instead, and the foreground alone never gets an outline.
  TDrawParams mixed;
  mixed.ColourSource = DrawMixed;
  canvas.Editor.Brush.SolidStamp = false;
  EXPECT_FALSE(MakeDrawSetup(mixed, canvas.Editor).TwoColorShapes);
  canvas.Editor.Brush.SolidStamp = true;
  EXPECT_FALSE(MakeDrawSetup(TDrawParams{}, canvas.Editor).TwoColorShapes);
}

// The mix of a graded brush at one pixel, against the arithmetic worked by hand: half intensity
// gives the mean of the two colours, which Mixed blends half into the image and SolidMix writes
// as it is.
TEST(DrawColours, MixedAndSolidMixAtAGivenIntensity) {
  struct Case {
    int Source;
    int Operation;
    std::uint8_t Stamp;
    TColor Expected;
  } cases[] = {
      {DrawMixed, ShiftNormal, 255, kRed},
      {DrawSolidMix, ShiftNormal, 255, kRed},
      {DrawSolidMix, ShiftNormal, 127, RGBColor(127, 0, 127)},
      {DrawMixed, ShiftNormal, 127, RGBColor(127, 64, 127)},
      // Both colours are combined with the pixel first: 128 OR red, 128 OR blue.
      {DrawSolidMix, ShiftOr, 255, RGBColor(255, 128, 128)},
      {DrawSolidMix, ShiftOr, 127, RGBColor(191, 128, 191)},
  };
  for (const Case& c : cases) {
    Canvas canvas(4, 4);
    canvas.Editor.Brush.SolidStamp = false;
    TDrawParams params;
    params.ColourSource = c.Source;
    params.DrawOperation = c.Operation;
    const TDrawSetup setup = MakeDrawSetup(params, canvas.Editor);
    TWriteBack wb(canvas.Editor, canvas.Doc);
    wb.BrushColor = setup.BrushColor;
    wb.SetCursor(1, 2);
    wb.CurMask[StampPlane] = c.Stamp;
    setup.Pixel(wb);
    EXPECT_EQ(RGBColor(wb.CurWork[2], wb.CurWork[1], wb.CurWork[0]), c.Expected)
        << c.Source << " " << c.Operation << " " << int{c.Stamp};
    EXPECT_EQ(wb.CurMask[AppliedPlane], c.Stamp);
    // The paint colour is the same after the pixel.
    EXPECT_EQ(wb.BrushColor.PixelBytes, setup.BrushColor.PixelBytes);
    EXPECT_EQ(wb.BrushColor.Factor, 1.0f);
  }
}

// The colour source and the combining operation through a filled rectangle on gray 128.
TEST(DrawColours, SourcesAndOperationsUnderTheBrush) {
  struct Case {
    const char* Name;
    TDrawParams Params;
    TColor Expected;
  } cases[] = {
      {"foreground", {}, kRed},
      {"background", {ShiftNormal, false, 0, DrawBackground, false}, kBlue},
      // Complement and shift mean nothing to "Normal".
      {"normal ignores the rest", {ShiftNormal, true, 3, DrawForeground, false}, kRed},
      // 255 - 128 = 127, XOR red.
      {"complement xor", {ShiftXor, true, 0, DrawForeground, false}, RGBColor(128, 127, 127)},
      // 128 >> 1 = 64, XOR red.
      {"shift xor", {ShiftXor, false, -1, DrawForeground, false}, RGBColor(191, 64, 64)},
      {"add", {ShiftAdd, false, 0, DrawForeground, false}, RGBColor(255, 128, 128)},
      {"lower background", {ShiftLower, false, 0, DrawBackground, false}, RGBColor(0, 0, 128)},
  };
  for (const Case& c : cases) {
    Canvas canvas;
    canvas.Shape(ovRectFilled, 5, 5, 15, 10, c.Params);
    EXPECT_EQ(canvas.Work(10, 7), c.Expected) << c.Name;
    EXPECT_EQ(canvas.Work(16, 7), kGray) << c.Name;
  }
}

TEST(DrawRestriction, LimitsAFilledRectangleToThePixelsItAdmits) {
  Canvas canvas;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 20; ++x) canvas.SetClean(x, y, RGBColor(200, 200, 200));
  canvas.Editor.Restrict.RestrictType = RestrictMaxAbove;
  canvas.Editor.Restrict.RestrictEpsilon = 150;
  canvas.Shape(ovRectFilled, 5, 5, 35, 20);
  for (int x = 0; x < 40; ++x) {
    const TColor expected = x >= 5 && x < 20 ? kRed : (x < 20 ? RGBColor(200, 200, 200) : kGray);
    EXPECT_EQ(canvas.Work(x, 12), expected) << x;
  }
  EXPECT_EQ(canvas.Work(10, 4), RGBColor(200, 200, 200));
}

// "Apply" paints every pixel from the image as it was; Undo brings all of it back.
TEST(DrawApply, WholeImageThenUndo) {
  Canvas canvas(6, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) canvas.SetClean(x, y, RGBColor(10 * x, 20 * y, 7));
  const std::vector<std::uint8_t> before(canvas.Doc.CleanPixels(),
                                         canvas.Doc.CleanPixels() + canvas.Doc.CleanBitmap().ByteSize());
  TDrawParams params;
  params.DrawOperation = ShiftXor;
  params.DrawComplement = true;
  EXPECT_EQ(ApplyDraw(canvas.Doc, canvas.Editor, params, canvas.NoProgress),
            TApplyOutcome::Completed);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(canvas.Work(x, y), RGBColor((255 - 10 * x) ^ 255, 255 - 20 * y, 255 - 7));
  EXPECT_TRUE(canvas.WorkEqualsClean());
  ASSERT_TRUE(canvas.Doc.Undo());
  EXPECT_EQ(std::memcmp(canvas.Doc.CleanPixels(), before.data(), before.size()), 0);
  EXPECT_TRUE(canvas.WorkEqualsClean());

  // "Mixed" and "SolidMix" paint the foreground here; "Background" the background.
  for (const auto& [source, colour] : {std::pair{DrawMixed, kRed}, std::pair{DrawSolidMix, kRed},
                                       std::pair{DrawBackground, kBlue}}) {
    TDrawParams p;
    p.ColourSource = source;
    ApplyDraw(canvas.Doc, canvas.Editor, p, canvas.NoProgress);
    EXPECT_EQ(canvas.Work(3, 3), colour) << source;
  }
}

// Escape during "Apply" keeps the rows done, committed: the picture and the document agree, and
// Undo restores the whole image.
TEST(DrawApply, AStopKeepsTheRowsDoneCommitted) {
  Canvas canvas(8, 10);
  StopAt stop(3);  // memory rows 0..3: the bottom four
  EXPECT_EQ(ApplyDraw(canvas.Doc, canvas.Editor, TDrawParams{}, stop), TApplyOutcome::Stopped);
  for (int y = 0; y < 10; ++y) EXPECT_EQ(canvas.Work(2, y), y >= 6 ? kRed : kGray) << y;
  EXPECT_TRUE(canvas.WorkEqualsClean());
  ASSERT_TRUE(canvas.Doc.Undo());
  for (int y = 0; y < 10; ++y) EXPECT_EQ(canvas.Work(2, y), kGray) << y;
  EXPECT_EQ(ApplyDraw(canvas.Doc, canvas.Editor, TDrawParams{}, canvas.NoProgress),
            TApplyOutcome::Completed);
  TDocument none;
  EXPECT_EQ(ApplyDraw(none, canvas.Editor, TDrawParams{}, canvas.NoProgress),
            TApplyOutcome::NoDocument);
}

// The contour's values are the stamp's intensities over the whole image; a processed-copy tool
// computes the whole image first.
TEST(DrawContour, AppliesWhereTheContourIsAndStopsAtEscape) {
  Canvas canvas(20, 12);
  const auto setContour = [&canvas] {
    for (int y = 0; y < 12; ++y) {
      canvas.Doc.MaskBitmap().ScanLine(y)[3 * 4 + ContourPlane] = 255;
      canvas.Doc.MaskBitmap().ScanLine(y)[3 * 9 + ContourPlane] = 127;
    }
  };
  setContour();
  canvas.Shape(ovThinLine, 0, 0, 5, 5);
  for (int y = 0; y < 12; ++y) {
    EXPECT_EQ(canvas.Work(4, y), kRed) << y;
    EXPECT_EQ(canvas.Work(9, y), RGBColor(191, 64, 64)) << y;  // half strength
    EXPECT_EQ(canvas.Work(6, y), kGray) << y;
  }
  EXPECT_EQ(canvas.Doc.MaskBitmap().ScanLine(3)[3 * 4 + ContourPlane], 255);  // kept
  EXPECT_EQ(canvas.Doc.MaskBitmap().ScanLine(3)[3 * 4 + StampPlane], 0);     // cleared

  ASSERT_TRUE(canvas.Doc.Undo());
  setContour();
  StopAt stop(4);  // memory rows 0..4: image rows 7..11
  EXPECT_TRUE(canvas.Shape(ovThinLine, 0, 0, 5, 5, TDrawParams{}, &stop));
  for (int y = 0; y < 12; ++y) EXPECT_EQ(canvas.Work(4, y), y >= 7 ? kRed : kGray) << y;
  EXPECT_TRUE(canvas.WorkEqualsClean());
  ASSERT_TRUE(canvas.Doc.Undo());
  for (int y = 0; y < 12; ++y) EXPECT_EQ(canvas.Work(4, y), kGray) << y;

  ASSERT_TRUE(canvas.Doc.CloneCleanIntoScratch());
  TStroke stroke(canvas.Doc, canvas.Editor);
  int width = 0, height = 0;
  stroke.ProcessedCopy = [&](IplImage* clean, IplImage* scratch) {
    ASSERT_TRUE(clean->roi && scratch->roi);
    width = clean->roi->width;
    height = clean->roi->height;
  };
  stroke.BeginStroke(1, 1);
  EXPECT_FALSE(ApplyOnContour(stroke, canvas.NoProgress));
  stroke.EndStroke(1, 1);
  EXPECT_EQ(width, 20);
  EXPECT_EQ(height, 12);
  EXPECT_EQ(canvas.Doc.CleanImage()->roi, nullptr);
}

// Circles follow the mouse across the widest pictures: the radius is the drag, however long.
TEST(DrawShapes, ACircleWiderThanAnyBrushKeepsItsRadius) {
  Canvas canvas(10010, 12);
  canvas.Shape(ovCircleOutlined, 100, 6, 5100, 6);
  EXPECT_EQ(canvas.Work(5100, 6), kRed);
  EXPECT_EQ(canvas.Work(4196, 6), kGray);
  EXPECT_EQ(canvas.Work(100, 6), kGray);
  canvas.Shape(ovCircleFilled, 100, 6, 9000, 6);
  EXPECT_EQ(canvas.Work(9000, 6), kRed);
  EXPECT_EQ(canvas.Work(9001, 6), kGray);
}

// The Adjust and Shift tools apply through the same shapes: only their pixel routine differs.
TEST(DrawShapes, AnyPixelRoutinePaintsThroughTheShape) {
  Canvas canvas;
  TStroke stroke(canvas.Doc, canvas.Editor);
  stroke.Pixel = [](TWriteBack& wb) {
    if (wb.CurMask[AppliedPlane] >= wb.CurMask[StampPlane]) return;
    wb.CurWork[1] = 0;
    wb.CurMask[AppliedPlane] = wb.CurMask[StampPlane];
  };
  stroke.FreeHand = false;
  stroke.BeginStroke(10, 10);
  ApplyShape(stroke, ovEllipseFilled, 20, 16, {}, canvas.NoProgress);
  stroke.EndStroke(20, 16);
  EXPECT_EQ(canvas.Work(15, 13), RGBColor(128, 0, 128));
  EXPECT_EQ(canvas.Work(10, 10), kGray);  // the ellipse leaves the box's corners
  EXPECT_EQ(canvas.Changed().Count, 61);
  EXPECT_TRUE(canvas.WorkEqualsClean());
}

}  // namespace
