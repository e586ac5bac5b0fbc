/*
 * Paints strokes across the whole picture at each point of a square grid, each coloured from the
 * picture at that point. RunAutoBrush walks the grid and calls one step function per stroke style
 * (line, circle or rectangle). Each step sets the stroke's geometry in the shared TAutoBrushPass
 * and calls AutoStamp, once or once per jitter repeat. AutoStamp either fills the shape straight
 * into the picture, when AutoBrushFastPath allows, or runs the stroke's stamp routine. The steps
 * alter the brush's size, radius and falloff step, so the runner restores those after every grid
 * point. A separate pair of functions shows and hides the grid by XOR-inverting its lines.
 */
#include "paint/Abrushdraw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/Random.h"
#include "engine/Document.h"
#include "engine/Stamp.h"
#include "engine/XorCanvas.h"

namespace korvane {

namespace {

// The segment width is clamped to at most this many pixels.
constexpr int kMaxExtent = 4096;

// The drag's end from a start point, truncated toward zero as the grid's strokes are.
int Reach(int from, double by) {
  // For example, from = 10 and by = −2.7 give 7.3, which truncates to 7.
  return HoldNear(static_cast<int>(from + by));
}

int JitterDraw(int jitter) {
  return jitter - RandomMod(2 * jitter);
}

// Where the stroke's span shape is the stamp's own: its pixels are all of full intensity. A
// neon disc or box is a cone whatever the falloff, and the splash and curve discs are patterns.
bool SpanShapeIsStamp(int shape, int style) {
  // A segment stroke is a plain fill only for the neon and solid styles. A disc or box is a plain
  // fill only for the solid, random-lines and parallel-lines styles.
  if (shape == StampSegmentShape) return style == NeonBrush || style == SolidBrush;
  return style == SolidBrush || style == RandomLinesBrush || style == ParallelLinesBrush;
}

void PaintOpaque(TDocument& doc, const TSpanShape& shape, const TColorRecord& colour,
                 bool copyBack) {
  // Always paints the work bitmap. With copyBack, PreserveClean receives the same box before the
  // clean bitmap is painted as well.
  shape.Fill(doc.WorkBitmap(), colour.PixelBytes.data());
  if (!copyBack) return;
  const TStampBox box = BoxFromImageRect(shape.Bounds(), doc.ImageHeight());
  doc.PreserveClean({box.ColFrom, box.RowFrom, box.ColTo - box.ColFrom, box.RowTo - box.RowFrom});
  shape.Fill(doc.CleanBitmap(), colour.PixelBytes.data());
}

// The stroke filled straight into the picture; StrokeBox grows by what it painted.
void FastStamp(TAutoBrushPass& pass, const TColorRecord& colour) {
  TStroke& s = pass.Stroke;
  TDocument& doc = s.Document();
  const BrushSettings& brush = s.Brush();
  const bool copyBack = pass.Run.Params.CopyBack;
  TStampBox drawn;
  // The shape is built geometrically, with no mask involved.
  if (SpanShapeIsStamp(s.StampShape, brush.BrushStyle)) {
    TSpanShape shape(doc.ImageWidth(), doc.ImageHeight());
    if (s.StampShape == StampSegmentShape) {
      shape.AddLine(TPointF{static_cast<double>(s.StrokeX1), static_cast<double>(s.StrokeY1)},
                    TPointF{static_cast<double>(s.StrokeX2), static_cast<double>(s.StrokeY2)},
                    std::clamp(brush.BrushSize, 1, kMaxExtent));
    } else if (s.StampShape == StampDisc) {
      const int r = std::max(s.StampRadius, 1);
      // The disc centre is offset by r + 2 from the box corner. AutoCircleStep puts that corner at
      // Gx − (r + 2), so the centre lands on the grid point unless HoldNear moved the corner.
      const int cx = s.StrokeX1 + r + 2, cy = s.StrokeY1 + r + 2;
      shape.AddFilledEllipse(cx - r, cy - r, cx + r, cy + r, 1);
    } else {
      // The corners are normalised so the rectangle is valid whichever way the stroke runs.
      shape.AddFilledRect(std::min(s.StrokeX1, s.StrokeX2), std::min(s.StrokeY1, s.StrokeY2),
                          std::max(s.StrokeX1, s.StrokeX2), std::max(s.StrokeY1, s.StrokeY2));
    }
    PaintOpaque(doc, shape, colour, copyBack);
    drawn = BoxFromImageRect(shape.Bounds(), doc.ImageHeight());
  } else {
    // A line pattern: the stamp's pixels of full intensity, opaque.
    if (!s.RenderStamp()) return;
    drawn = s.StampBox;
    if (copyBack)
      doc.PreserveClean(
          {drawn.ColFrom, drawn.RowFrom, drawn.ColTo - drawn.ColFrom, drawn.RowTo - drawn.RowFrom});
    const std::ptrdiff_t stride = doc.RowStride();
    for (int r = drawn.RowFrom; r < drawn.RowTo; ++r) {
      const std::ptrdiff_t row = r * stride;
      for (int x = drawn.ColFrom; x < drawn.ColTo; ++x) {
        // Only mask pixels at 255 in the stamp plane are painted.
        if (doc.MaskPixels()[row + 3 * x + StampPlane] != 255) continue;
        for (int k = 0; k < 3; ++k) {
          doc.WorkPixels()[row + 3 * x + k] = colour.PixelBytes[static_cast<std::size_t>(k)];
          if (copyBack) doc.CleanPixels()[row + 3 * x + k] = doc.WorkPixels()[row + 3 * x + k];
        }
      }
    }
    // The stroke planes are cleared so the next stamp's mask starts empty.
    ClearStrokePlanes(doc.MaskBitmap(), drawn);
  }
  GrowBox(s.StrokeBox, drawn);
  GrowBox(pass.Touched, drawn);
}

// A circle's or rectangle's strokes over the box: with jitter, the box and G move together,
// accumulating.
void StampsOverBox(TAutoBrushPass& pass, int shape, int left, int top, int right, int bottom) {
  TStroke& s = pass.Stroke;
  BrushSettings& brush = s.Brush();
  s.StrokeX1 = left;
  s.StrokeY1 = top;
  s.StrokeX2 = right;
  s.StrokeY2 = bottom;
  s.StampShape = shape;
  // Box strokes are stamped with size 1.
  brush.BrushSize = 1;
  if (brush.Jitter <= 0) {
    AutoStamp(pass);
    return;
  }
  // Makes RepeatCount + 1 stamps. Each offset adds to the already shifted box and grid point, so
  // the positions wander further with each repeat.
  for (int k = 0; k <= brush.RepeatCount; ++k) {
    const int jx = JitterDraw(brush.Jitter), jy = JitterDraw(brush.Jitter);
    s.StrokeX1 = HoldNear(s.StrokeX1 + jx);
    s.StrokeY1 = HoldNear(s.StrokeY1 + jy);
    s.StrokeX2 = HoldNear(s.StrokeX2 + jx);
    s.StrokeY2 = HoldNear(s.StrokeY2 + jy);
    pass.Gx = HoldNear(pass.Gx + jx);
    pass.Gy = HoldNear(pass.Gy + jy);
    AutoStamp(pass);
  }
}

}  // namespace

void InvertGridLines(TDib& work, int spacing) {
  // Only non-empty 24-bit pictures with a positive spacing are inverted.
  if (spacing <= 0 || work.Empty() || work.PixelFormat() != TPixelFormat::pf24bit) return;
  const int w = work.Width(), h = work.Height();
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = work.ScanLine(y);
    // Rows at multiples of the spacing are inverted in full. The continue keeps their crossing
    // pixels from being inverted twice, so a second call with the same spacing restores the
    // picture exactly.
    if (y % spacing == 0) {
      for (int k = 0; k < 3 * w; ++k) row[k] ^= 0xFF;
      continue;
    }
    for (int x = 0; x < w; x += spacing) {
      row[3 * x] ^= 0xFF;
      row[3 * x + 1] ^= 0xFF;
      row[3 * x + 2] ^= 0xFF;
    }
  }
}

void ShowAutoBrushGrid(TDib& work, TAutoBrushGrid& grid, int gridSize) {
  // The spacing is the clamped grid size plus one, the same spacing RunAutoBrush uses for its grid
  // points.
  const int spacing = kAutoGridSize.Clamp(gridSize) + 1;
  // Showing the same spacing again would invert the lines back, so it returns early. A different
  // spacing first removes the old grid.
  if (grid.Spacing == spacing) return;
  HideAutoBrushGrid(work, grid);
  InvertGridLines(work, spacing);
  grid.Spacing = spacing;
}

void HideAutoBrushGrid(TDib& work, TAutoBrushGrid& grid) {
  if (!grid.Shown()) return;
  InvertGridLines(work, grid.Spacing);
  // Spacing 0 marks the grid as hidden, so a second hide does nothing.
  grid.Spacing = 0;
}

bool AutoBrushFastPath(const TEditorState& editor, const BrushSettings& brush,
                       const TAutoBrushRun& run) {
  // Every check below must pass; any brush feature that changes intensity or shape per pixel rules
  // the fast path out.
  if (!run.AllowFastPath || run.RetouchMode != RetouchSpread) return false;
  if (!brush.SolidStamp || brush.ChalkDivisor != 0 || brush.Capacity < kFullCapacity ||
      brush.InvertIntensity || brush.BumpStamp || brush.BlurStamp || brush.IntensityVary != 0)
    return false;
  // Scratches are unpainted streaks of the masked stamp.
  if ((brush.BrushStyle == NeonBrush || brush.BrushStyle == SolidBrush) && brush.LineVariant > 0)
    return false;
  const TWriteBackSettings& wb = editor.WriteBack;
  if (wb.PixelVary != 0) return false;
  // All three write-back channels must be on, with the low and high colours spanning the full
  // 0..255 range.
  for (int k = 0; k < 3; ++k) {
    const auto c = static_cast<std::size_t>(k);
    if (!wb.ChannelOn[c] || editor.LowColor.PixelBytes[c] != 0 ||
        editor.HighColor.PixelBytes[c] != 255)
      return false;
  }
  // Without "Draw over previous" a masked stroke leaves alone what an earlier one reached in full;
  // only the solid style's segments clear that record themselves.
  return run.Params.DrawOverPrevious ||
         (run.Params.StrokeStyle == AutoLines && brush.BrushStyle == SolidBrush);
}

// Stamps a segment from the grid point along the drag vector (Dx, Dy). The size may vary per grid
// point, and the falloff is recomputed from the varied size when RecalcFalloff is set.
void AutoLineStep(TAutoBrushPass& pass) {
  TStroke& s = pass.Stroke;
  BrushSettings& brush = s.Brush();
  const double vary = std::clamp(brush.SizeVary, 0.0, 1.0);
  if (vary > 0) {
    brush.BrushSize = VariedSize(brush.BrushSize, vary);
    if (brush.RecalcFalloff && !brush.SolidStamp)
      brush.FalloffStep = ComputeFalloffStep(brush.BrushSize, brush.FalloffPercent);
  }
  s.StampShape = StampSegmentShape;
  int x1 = s.StrokeX1, y1 = s.StrokeY1;
  int x2 = Reach(x1, pass.Dx), y2 = Reach(y1, pass.Dy);
  const auto stampAt = [&] {
    s.StrokeX1 = x1;
    s.StrokeY1 = y1;
    s.StrokeX2 = x2;
    s.StrokeY2 = y2;
    AutoStamp(pass);
  };
  if (brush.Jitter <= 0) {
    stampAt();
    return;
  }
  const int target = pass.Run.Params.JitterTarget;
  // Makes RepeatCount + 1 stamps. Jitter offsets accumulate on the endpoints chosen by
  // JitterTarget.
  for (int k = 0; k <= brush.RepeatCount; ++k) {
    const int jx = JitterDraw(brush.Jitter), jy = JitterDraw(brush.Jitter);
    if (target == JitterBothEnds) {
      x1 = HoldNear(x1 - jx);
      y1 = HoldNear(y1 - jy);
      x2 = HoldNear(x2 + jx);
      y2 = HoldNear(y2 + jy);
    } else if (target == JitterStartOnly) {
      x1 = HoldNear(x1 + jx);
      y1 = HoldNear(y1 + jy);
    } else {
      x2 = HoldNear(x2 + jx);
      y2 = HoldNear(y2 + jy);
    }
    // The grid point follows the segment's start, so colour picking at jitter samples there.
    pass.Gx = x1;
    pass.Gy = y1;
    stampAt();
  }
}

void AutoCircleStep(TAutoBrushPass& pass) {
  TStroke& s = pass.Stroke;
  BrushSettings& brush = s.Brush();
  // The falloff is first computed from the undisturbed radius, and is recomputed only if the
  // radius varies and RecalcFalloff is set.
  if (!brush.SolidStamp)
    brush.FalloffStep = ComputeFalloffStep(s.StampRadius, brush.FalloffPercent);
  const double vary = std::clamp(brush.SizeVary, 0.0, 1.0);
  if (vary > 0) {
    s.StampRadius = VariedSize(s.StampRadius, vary);
    if (brush.RecalcFalloff && !brush.SolidStamp)
      brush.FalloffStep = ComputeFalloffStep(s.StampRadius, brush.FalloffPercent);
  }
  // The box extends radius + 2 around the grid point.
  const int reach = s.StampRadius + 2;
  StampsOverBox(pass, StampDisc, HoldNear(pass.Gx - reach), HoldNear(pass.Gy - reach),
                HoldNear(pass.Gx + reach), HoldNear(pass.Gy + reach));
}

void AutoRectStep(TAutoBrushPass& pass) {
  TStroke& s = pass.Stroke;
  BrushSettings& brush = s.Brush();
  int left = s.StrokeX1, top = s.StrokeY1;
  // For example, a start of (20, 30) and a drag of (10, −6) give right = 30 and bottom = 24. After
  // the swap the box spans rows 24..30, so half() = min(10, 6) / 2 = 3.
  int right = Reach(left, pass.Dx), bottom = Reach(top, pass.Dy);
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const auto half = [&] { return std::min(right - left, bottom - top) / 2; };
  s.StampRadius = half();
  if (!brush.SolidStamp)
    brush.FalloffStep = ComputeFalloffStep(s.StampRadius, brush.FalloffPercent);
  const double vary = std::clamp(brush.SizeVary, 0.0, 1.0);
  if (vary > 0) {
    // With vary 0.5 and radius 3, delta is drawn from RandomMod(3), and grow = int(1.5 − delta)
    // can be negative, shrinking the box. The max calls keep right ≥ left and bottom ≥ top.
    const int delta = RandomMod(static_cast<int>(vary * s.StampRadius * 2));
    const int grow = static_cast<int>(s.StampRadius * vary - delta);
    left = HoldNear(left - grow);
    top = HoldNear(top - grow);
    right = std::max(left, HoldNear(right + grow));
    bottom = std::max(top, HoldNear(bottom + grow));
    s.StampRadius = half();
    if (brush.RecalcFalloff && !brush.SolidStamp)
      brush.FalloffStep = ComputeFalloffStep(s.StampRadius, brush.FalloffPercent);
  }
  StampsOverBox(pass, StampFilledRect, left, top, right, bottom);
}

void AutoStamp(TAutoBrushPass& pass) {
  TStroke& s = pass.Stroke;
  TDocument& doc = s.Document();
  MeasureSegment(s.SegmentInfo, s.StrokeX1, s.StrokeY1, s.StrokeX2, s.StrokeY2);
  // Jitter is applied to a copy of pass.Colour, so it does not accumulate across stamps.
  TColorRecord colour = pass.Colour;
  JitterColor(colour, s.Brush().ColorVary);
  // When a colour is picked at the jittered point, it is jittered afresh.
  if (pass.Run.Params.PickAtJitter && PickRetouchColor(doc, pass.Gx, pass.Gy, colour))
    JitterColor(colour, s.Brush().ColorVary);
  if (pass.Fast) {
    // Only segments are clipped to the contour before the direct fill.
    if (s.StampShape == StampSegmentShape) s.ClipSegmentToContour();
    FastStamp(pass, colour);
    return;
  }
  s.WriteBack().BrushColor = colour;
  // A stroke-specific Stamp callback takes precedence over the brush's own routine.
  if (s.Stamp)
    s.Stamp(s);
  else
    s.BrushStampRoutine();
  GrowBox(pass.Touched, s.StampBox);
  // The next stroke is applied in full over this one; else the stronger value stays.
  if (pass.Run.Params.DrawOverPrevious) ClearStrokePlanes(doc.MaskBitmap(), s.StampBox);
}

bool RunAutoBrush(TStroke& stroke, const TEditorState& editor, const TAutoBrushRun& run, TPoint p,
                  TPoint q, IProgress& progress) {
  // Returns false without painting when the stroke cannot open, when the drag has zero length, or
  // when progress reports cancellation. Returns true once all grid points are done.
  if (!stroke.Open()) return false;
  const double dx = static_cast<double>(q.x) - p.x, dy = static_cast<double>(q.y) - p.y;
  if (std::abs(static_cast<long long>(dx)) + std::abs(static_cast<long long>(dy)) == 0)
    return false;
  TDocument& doc = stroke.Document();
  // The work bitmap is restored before any stamping begins.
  doc.RestoreWork();
  stroke.CopyBack = run.Params.CopyBack;
  BrushSettings& brush = stroke.Brush();
  // The lengths are capped at kFarPoint before conversion to int.
  const auto adx = static_cast<int>(std::min(std::abs(dx), double{kFarPoint}));
  const auto ady = static_cast<int>(std::min(std::abs(dy), double{kFarPoint}));
  // For example, a drag of (10, −6) gives a circle radius of 10 and a rectangle half-size of 3,
  // both at least 1. The line style leaves the radius unchanged.
  if (run.Params.StrokeStyle == AutoCircles)
    stroke.StampRadius = std::max(1, std::max(adx, ady));
  else if (run.Params.StrokeStyle == AutoRects)
    stroke.StampRadius = std::max(1, std::min(adx, ady) / 2);

  TAutoBrushPass pass{stroke, run};
  pass.Dx = dx;
  pass.Dy = dy;
  pass.Fast = AutoBrushFastPath(editor, brush, run);
  void (*step)(TAutoBrushPass&) = run.Params.StrokeStyle == AutoCircles ? &AutoCircleStep
                                  : run.Params.StrokeStyle == AutoRects ? &AutoRectStep
                                                                        : &AutoLineStep;
  const int spacing = kAutoGridSize.Clamp(run.Params.GridSize) + 1;
  const int width = doc.ImageWidth(), height = doc.ImageHeight();
  // The steps overwrite these three values, so they are restored after every grid point to keep
  // each point starting from the same brush.
  const int savedSize = brush.BrushSize, savedRadius = stroke.StampRadius;
  const std::uint32_t savedStep = brush.FalloffStep;
  for (int y = 0; y < height; y += spacing) {
    // A true result means stop, and the run then returns false, leaving what has already been
    // painted.
    if (progress.ReportProgress(y, height)) return false;
    for (int x = 0; x < width; x += spacing) {
      PickRetouchColor(doc, x, y, pass.Colour);
      pass.Gx = x;
      pass.Gy = y;
      pass.Touched = {};
      stroke.StrokeX1 = x;
      stroke.StrokeY1 = y;
      // Push regrabs before each step.
      if (run.Push) run.Push->Regrab(stroke);
      step(pass);
      // The touched box's rows are converted as height − RowTo. For example, with height 100, rows
      // 10..20 give a rectangle starting at 80 with height 10. Only a non-empty box is refreshed,
      // and only when watching.
      if (run.Watch && stroke.Refresh && !pass.Touched.Empty())
        stroke.Refresh({pass.Touched.ColFrom, height - pass.Touched.RowTo,
                        pass.Touched.ColTo - pass.Touched.ColFrom,
                        pass.Touched.RowTo - pass.Touched.RowFrom});
      brush.BrushSize = savedSize;
      stroke.StampRadius = savedRadius;
      brush.FalloffStep = savedStep;
      // A row of a wide picture can take long: Escape is looked at between its strokes too (the
      // check is a clock reading until it is due).
      if (progress.ReportProgress(y, height)) return false;
    }
  }
  // A final report at full height marks the run complete.
  progress.ReportProgress(height, height);
  return true;
}

}  // namespace korvane
