/*
 * Runs one brush stroke over the document, from mouse press to release. BeginStroke takes a
 * clamped copy of the editor's brush, opens an undo step and a write-back, and resets the stroke's
 * boxes and fade state. Each ContinueStroke stamps the segment from the last point to the mouse,
 * either as one segment or as discs, and may stamp it again wrapped to the other side. Each stamp
 * runs through RunStamp: box, render into the mask's StampPlane, then Pixel for every marked
 * pixel. TStampBox rows count from the bottom of the image, so image line y is row height - 1 - y.
 * EndStroke clears the mask planes and commits the step over StrokeBox.
 */
#include "engine/Stroke.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "base/Random.h"
#include "engine/Document.h"
#include "engine/Stamp.h"

namespace korvane {

namespace {

using std::int64_t;

// Sizes, margins, jitter and repeats beyond anything the brush dialog gives are cut here (as the
// stamp renderers cut theirs), so a stray value costs bounded work and no product overflows.
constexpr int kMaxExtent = 4096;

// Clamps to 0..hi, so a margin that reaches past the bitmap becomes its edge: -5 gives 0.
int ClampBound(int64_t v, int hi) {
  return static_cast<int>(std::clamp<int64_t>(v, 0, hi));
}

}  // namespace

// An inverted box (rows from height down to 0), so the first GrowBox with a box inside the bitmap
// takes that box's bounds exactly.
TStampBox EmptyStrokeBox(int width, int height) {
  return {height, 0, width, 0};
}

// Union of two boxes. An empty one changes nothing, so a stamp wholly outside the bitmap does not
// widen the stroke. box itself is not checked, so it must start from a real or inverted box.
void GrowBox(TStampBox& box, const TStampBox& by) {
  if (by.Empty()) return;
  box.RowFrom = std::min(box.RowFrom, by.RowFrom);
  box.RowTo = std::max(box.RowTo, by.RowTo);
  box.ColFrom = std::min(box.ColFrom, by.ColFrom);
  box.ColTo = std::max(box.ColTo, by.ColTo);
}

// Flips image lines to rows counted from the bottom. With height 100 and rect Y 10, Height 5 this
// gives rows 85 up to 90 (end excluded). An empty rect gives the default box.
TStampBox BoxFromImageRect(const TRectI& rect, int height) {
  if (rect.Width <= 0 || rect.Height <= 0) return {};
  return {height - (rect.Y + rect.Height), height - rect.Y, rect.X, rect.X + rect.Width};
}

// Angle is in degrees with y pointing up, as on screen. From (0,0), the end (0,-10) gives 90,
// (-10,0) gives 180 and (-10,10) gives 45 - 180 = -135. A zero length gives angle 0. min(1.0, ...)
// keeps rounding from pushing asin's argument above 1.
void MeasureSegment(TSegmentInfo& s, double x1, double y1, double x2, double y2) {
  s.X1 = x1;
  s.Y1 = y1;
  s.X2 = x2;
  s.Y2 = y2;
  s.Length = std::sqrt((x2 - x1) * (x2 - x1) + (y1 - y2) * (y1 - y2));
  if (s.Length == 0) {
    s.Angle = 0;
    return;
  }
  const double a =
      std::asin(std::min(1.0, std::abs(y1 - y2) / s.Length)) * 180.0 / std::numbers::pi;
  if (x2 >= x1)
    s.Angle = y2 <= y1 ? a : -a;
  else
    s.Angle = y2 <= y1 ? 180.0 - a : a - 180.0;
}

// Turns the end about (X1, Y1) by degrees clockwise on screen and writes only Px and Py. For
// example, end (10,0) turned by 90 lands at (0,10).
void RotateEndPoint(TSegmentInfo& s, double degrees) {
  const double t = -degrees * std::numbers::pi / 180.0;
  s.Px = s.X1 + std::cos(t) * (s.X2 - s.X1) - std::sin(t) * (s.Y1 - s.Y2);
  s.Py = s.Y1 - ((s.Y1 - s.Y2) * std::cos(t) + (s.X2 - s.X1) * std::sin(t));
}

// Uses the angle convention of MeasureSegment, so its Angle with distance Length leads back to
// (X2, Y2). It overwrites Length and Angle with the arguments.
void PointAtDistance(TSegmentInfo& s, double distance, double degrees) {
  const double t = degrees * std::numbers::pi / 180.0;
  s.Px = s.X1 + distance * std::cos(t);
  s.Py = s.Y1 - distance * std::sin(t);
  s.Length = distance;
  s.Angle = degrees;
}

// size + size * sizeVary - delta, at least 1. For example, size 20 and sizeVary 0.5 give 30 -
// RandomMod(20).
int VariedSize(int size, double sizeVary) {
  const int delta = RandomMod(static_cast<int>(sizeVary * size * 2));
  return std::max(1, static_cast<int>(size * sizeVary - delta + size));
}

// An empty or non-24-bit mask is left alone.
void ClearStrokePlanes(TDib& mask) {
  if (mask.Empty() || mask.PixelFormat() != TPixelFormat::pf24bit) return;
  TBitmapInfo info;
  ReadBitmapInfo(mask, info);
  ClearMaskPlanes(true, false, true, info);
}

// Turns rows back into image lines h - RowTo .. h - 1 - RowFrom. Pen 1 adds no outline (1 / 2 =
// 0), and keepApplied false clears AppliedPlane too.
void ClearStrokePlanes(TDib& mask, const TStampBox& box) {
  if (box.Empty()) return;
  const int h = mask.Height();
  ClearStampRect(mask, box.ColFrom, h - box.RowTo, box.ColTo - 1, h - 1 - box.RowFrom, 1, false);
}

TStroke::TStroke(TDocument& doc, const TEditorState& editor)
    : BrushColor(editor.ForeColor), doc_(doc), editor_(editor), brush_(editor.Brush) {}

TStroke::TBitmaps TStroke::BitmapsOf(const TDocument& doc) {
  return {doc.WorkPixels(), doc.CleanPixels(), doc.MaskPixels(), doc.ImageWidth(),
          doc.ImageHeight()};
}

// A stroke is open only while a write-back exists and the document still has the pixel buffers and
// size seen at BeginStroke. Otherwise Continue and End do nothing.
bool TStroke::Open() const {
  return writeBack_.has_value() && BitmapsOf(doc_) == bitmaps_;
}

// The brush is copied anew for each stroke, so changes in the editor during a stroke do not reach
// it. Its sizes are clamped once here.
void TStroke::BeginStroke(int x, int y) {
  if (!doc_.HasDocument()) return;
  if (Open()) EndStroke(x, y);  // a press without a release: the open stroke is kept
  brush_ = editor_.Brush;
  brush_.BrushSize = std::clamp(brush_.BrushSize, 1, kMaxExtent);
  brush_.BlurMargin = std::clamp(brush_.BlurMargin, 0, kMaxExtent);
  brush_.Jitter = std::clamp(brush_.Jitter, 0, kMaxExtent);
  brush_.RepeatCount = std::clamp(brush_.RepeatCount, 0, kMaxExtent);
  // The stroke reads only the clean image: its undo step keeps just the tiles it changes.
  if (KeepsMarking) {
    // CleanBitmap stays as it is.
  } else if (KeepsUndoCopy) {
    // KeepsMarking opens no step, KeepsUndoCopy calls SaveUndo, and otherwise BeginStep opens the
    // step that EndStroke's CommitStep closes.
    doc_.SaveUndo();
  } else {
    doc_.BeginStep();
  }
  // Both ends start at the press point, so the first segment begins there.
  StrokeX1 = HoldNear(x);
  StrokeY1 = HoldNear(y);
  StrokeX2 = StrokeX1;
  StrokeY2 = StrokeY1;
  // Known clear after an ordinary stroke: the press then costs nothing on a large picture.
  doc_.ClearStrokePlanes();
  BrushColor.Factor = 1.0f;
  // Open() becomes true here. bitmaps_ must be read after the write-back exists so that later
  // calls compare against this stroke's buffers.
  writeBack_.emplace(editor_, doc_);
  bitmaps_ = BitmapsOf(doc_);
  writeBack_->BrushColor = BrushColor;
  StrokeBox = EmptyStrokeBox(doc_.ImageWidth(), doc_.ImageHeight());
  StampBox = {};
  previousExtent_.reset();
  previousDiscs_ = {};

  // A fade size above the brush size would never be reached: the fade ends at the brush size.
  const int fadeSize = std::clamp(brush_.FadeSize, 1, brush_.BrushSize);
  // For example, BrushSize 30 and FadeSize 10 give 20 fade steps. Types 2 and 4 start at the fade
  // size and grow; the others start at full size and shrink. Fade runs only for free-hand strokes.
  SavedSize = brush_.BrushSize;
  FadeSteps = brush_.BrushSize - fadeSize;
  FadeCounter = 0;
  FadeActive = brush_.FadeType != 0 && FreeHand;
  FadeDirection = -1;
  if (FadeActive && (brush_.FadeType == 2 || brush_.FadeType == 4)) {
    brush_.BrushSize = fadeSize;
    FadeDirection = 1;
  }
}

void TStroke::ContinueStroke(int x, int y) {
  if (!Open()) return;
  // eventBox_ gathers only this event's stamps for the refresh; stoppedAt_ is set only if the
  // contour clip cuts the segment.
  eventBox_ = {};
  stoppedAt_.reset();
  StrokeX2 = HoldNear(x);
  StrokeY2 = HoldNear(y);
  MeasureSegment(SegmentInfo, StrokeX1, StrokeY1, StrokeX2, StrokeY2);
  StampSegment(Circles);
  // Only the segment the mouse made holds the path: a wrapped one runs elsewhere.
  const std::optional<TPoint> stopped = stoppedAt_;
  if (WrapFreeHand) {
    // In circle mode the extent of the disc just made is tested and the wrapped disc centred on
    // its wrapped position.
    const int reach = StampRadius + 2;
    if (WrapStroke()) {
      if (Circles) {
        // After a circle-mode StampSegment, StrokeX1/Y1 hold a disc's top-left corner (centre -
        // reach). Adding reach makes the wrapped corner a centre again, since the next
        // StampSegment subtracts reach.
        StrokeX1 += reach;
        StrokeY1 += reach;
      }
      StampSegment(Circles);
    }
  }
  if (FadeActive) {
    // The size moves one pixel per event until FadeSteps events have passed. Types 3 and 4 then
    // reverse direction, so the size swings back and forth; the others stay at the final size.
    if (FadeCounter != FadeSteps) {
      brush_.BrushSize = std::clamp(brush_.BrushSize + FadeDirection, 1, kMaxExtent);
      ++FadeCounter;
    } else if (brush_.FadeType == 3 || brush_.FadeType == 4) {
      FadeCounter = 0;
      FadeDirection = -FadeDirection;
    }
  }
  RefreshBox(eventBox_);
  // When the contour clip cut the segment, the next segment starts at its stop point rather than
  // at the mouse.
  StrokeX1 = stopped ? stopped->x : HoldNear(x);
  StrokeY1 = stopped ? stopped->y : HoldNear(y);
}

void TStroke::EndStroke(int /*x*/, int /*y*/) {
  if (!Open()) return;
  // A marking stroke has no step to commit and keeps its mask planes; it only restores the faded
  // size and refreshes.
  if (KeepsMarking) {
    if (FadeActive) brush_.BrushSize = SavedSize;
    RefreshBox(StrokeBox);
    writeBack_.reset();
    return;
  }
  if (EndActions) EndActions();
  doc_.ClearMaskPlanes(true, false, true);
  if (FadeActive) brush_.BrushSize = SavedSize;
  // The fade changed brush_.BrushSize, so it is restored first. The step covers StrokeBox, which
  // includes every stamp's box.
  doc_.CommitStep(TRectI{StrokeBox.ColFrom, StrokeBox.RowFrom, StrokeBox.ColTo - StrokeBox.ColFrom,
                         StrokeBox.RowTo - StrokeBox.RowFrom});
  RefreshBox(StrokeBox);
  writeBack_.reset();
}

void TStroke::RefreshBox(const TStampBox& box) {
  if (!Refresh || box.Empty()) return;
  const int h = doc_.ImageHeight();
  // For example, height 100 and rows 85..90 give an image rect at Y 10 with height 5.
  Refresh(TRectI{box.ColFrom, h - box.RowTo, box.ColTo - box.ColFrom, box.RowTo - box.RowFrom});
}

void TStroke::RunStamp() {
  // The write-back gets this stamp's jittered colour. StampSegment puts the unjittered colour back
  // afterwards.
  writeBack_->BrushColor = stampColor_;
  if (Stamp)
    Stamp(*this);
  else
    BrushStampRoutine();
}

void TStroke::ClearPreviousDisc() {
  TDib& mask = doc_.MaskBitmap();
  if (previousExtent_) {
    const TRectI& e = *previousExtent_;
    // The pen width grows the cleared rect by BrushSize / 2 on each side. Both StampPlane and
    // AppliedPlane are cleared there.
    ClearStampRect(mask, e.X, e.Y, e.X + e.Width, e.Y + e.Height, brush_.BrushSize, false);
  }
  // Whatever the previous discs drew beyond their extents (a blur's reach) goes too.
  ClearStrokePlanes(mask, previousDiscs_);
}

void TStroke::StampSegment(bool circles) {
  // Size, falloff step and colour are saved and restored at the end, so size and colour variation
  // apply to one stamp only.
  const int savedSize = brush_.BrushSize;
  const std::uint32_t savedStep = brush_.FalloffStep;
  const TColorRecord saved = BrushColor;
  stampColor_ = saved;
  JitterColor(stampColor_, brush_.ColorVary);
  const double s = std::clamp(brush_.SizeVary, 0.0, 1.0);
  const bool recalc = brush_.RecalcFalloff && !brush_.SolidStamp;

  if (!circles) {
    StampShape = StampSegmentShape;
    if (s > 0) {
      brush_.BrushSize = VariedSize(brush_.BrushSize, s);
      if (recalc) brush_.FalloffStep = ComputeFalloffStep(brush_.BrushSize, brush_.FalloffPercent);
    }
    RunStamp();
  } else {
    if (!brush_.ConnectedDrawing) ClearPreviousDisc();
    previousDiscs_ = {};
    StampShape = StampDisc;
    // Half the brush size, or 1 for brushes of size 1 or less. A non-solid brush gets its falloff
    // step recomputed for this radius.
    StampRadius = brush_.BrushSize <= 1 ? 1 : brush_.BrushSize / 2;
    if (!brush_.SolidStamp)
      brush_.FalloffStep = ComputeFalloffStep(StampRadius, brush_.FalloffPercent);
    if (s > 0) {
      StampRadius = VariedSize(StampRadius, s);
      if (recalc) brush_.FalloffStep = ComputeFalloffStep(StampRadius, brush_.FalloffPercent);
    }
    const int reach = StampRadius + 2;
    const int cx = StrokeX1, cy = StrokeY1;
    // The stroke ends become the disc's extent square, corner at centre - reach. RenderStamp adds
    // radius + 2 back to find the centre.
    StrokeX1 = cx - reach;
    StrokeY1 = cy - reach;
    StrokeX2 = cx + reach;
    StrokeY2 = cy + reach;
    // Read by RenderStamp as the disc's RingCount (a graded disc becomes a cone) and by
    // ComputeStampBox, whose margin then adds no pen.
    brush_.BrushSize = 1;
    const int jitter = brush_.Jitter;
    if (jitter <= 0) {
      RunStamp();
      GrowBox(previousDiscs_, StampBox);
    } else {
      // RepeatCount + 1 discs, each moved from the last corner and each with its own jittered
      // colour.
      for (int k = 0; k <= brush_.RepeatCount; ++k) {
        const int dx = jitter - RandomMod(2 * jitter);
        const int dy = jitter - RandomMod(2 * jitter);
        // A random walk, held near the image so that it cannot run off without bound.
        StrokeX1 = HoldNear(StrokeX1 + dx);
        StrokeY1 = HoldNear(StrokeY1 + dy);
        StrokeX2 = StrokeX1 + 2 * reach;
        StrokeY2 = StrokeY1 + 2 * reach;
        RunStamp();
        GrowBox(previousDiscs_, StampBox);
        stampColor_ = saved;
        JitterColor(stampColor_, brush_.ColorVary);
      }
    }
    // The last disc's extent in image coordinates, which ClearPreviousDisc removes on the next
    // event unless drawing is connected.
    previousExtent_ = TRectI{StrokeX1, StrokeY1, 2 * reach, 2 * reach};
  }
  brush_.BrushSize = savedSize;
  brush_.FalloffStep = savedStep;
  writeBack_->BrushColor = saved;
}

bool TStroke::ComputeStampBox() {
  const int64_t width = doc_.ImageWidth(), height = doc_.ImageHeight();
  // Half the brush, plus the blur margin, plus 2. For example, height 100, Y1 = Y2 = 10, brush 8
  // and no blur give margin 6 and rows 83..95. StrokeBox grows by this estimate too; RenderStamp
  // later replaces StampBox with the drawn box.
  const int64_t margin =
      int64_t{std::max(brush_.BrushSize, 0) / 2} + std::max(brush_.BlurMargin, 0) + 2;
  const int64_t top = std::min(StrokeY1, StrokeY2), bottom = std::max(StrokeY1, StrokeY2);
  const int64_t left = std::min(StrokeX1, StrokeX2), right = std::max(StrokeX1, StrokeX2);
  const TStampBox box{ClampBound(height - 1 - bottom - margin, static_cast<int>(height)),
                      ClampBound(height - 1 - top + margin, static_cast<int>(height)),
                      ClampBound(left - margin, static_cast<int>(width)),
                      ClampBound(right + margin, static_cast<int>(width))};
  StampBox = box;
  GrowBox(StrokeBox, box);
  return !box.Empty();
}

bool TStroke::WrapStroke() {
  // A segment leaving one side comes back in from the other, both ends moved together.
  const auto wrap = [](int& a, int& b, int max) {
    // Either end below 0 shifts both by +max; otherwise either end above max shifts both by -max.
    // For example, MaxX 640 with X1 -3 and X2 5 gives 637 and 645. Each axis shifts at most once.
    const int by = a < 0 || b < 0 ? max : a > max || b > max ? -max : 0;
    a += by;
    b += by;
    return by != 0;
  };
  const bool movedX = wrap(StrokeX1, StrokeX2, doc_.MaxX());
  const bool movedY = wrap(StrokeY1, StrokeY2, doc_.MaxY());
  return movedX || movedY;
}

void TStroke::ClipSegmentToContour() {
  if (!ContourClip) return;
  // Measured here from the segment as it now is: a wrapped segment runs elsewhere than the one
  // the mouse made.
  MeasureSegment(SegmentInfo, StrokeX1, StrokeY1, StrokeX2, StrokeY2);
  const double angle = SegmentInfo.Angle;
  const int steps = static_cast<int>(SegmentInfo.Length);
  const TDib& mask = doc_.MaskBitmap();
  int lastX = StrokeX1, lastY = StrokeY1;
  // Samples the segment one pixel at a time, truncating positions. A sample outside the bitmap
  // leaves the segment whole. PointAtDistance overwrites SegmentInfo with each sample.
  for (int d = 1; d <= steps; ++d) {
    PointAtDistance(SegmentInfo, d, angle);
    const int px = static_cast<int>(SegmentInfo.Px), py = static_cast<int>(SegmentInfo.Py);
    if (SegmentInfo.Px < 0 || SegmentInfo.Py < 0 || px >= mask.Width() || py >= mask.Height())
      return;
    // The first sample above the threshold ends the segment at the previous sample, or at the
    // start if it is the first sample.
    if (mask.ScanLine(py)[3 * px + ContourPlane] > ContourThreshold) {
      StrokeX2 = lastX;
      StrokeY2 = lastY;
      stoppedAt_ = TPoint{lastX, lastY};
      return;
    }
    lastX = px;
    lastY = py;
  }
}

bool TStroke::RenderStamp() {
  const TStampTarget target = StampTargetOf(doc_);
  TRectI drawn{};
  switch (StampShape) {
    case StampDisc:
    case StampHollowDisc: {
      TDiscStamp disc;
      disc.Style = brush_.BrushStyle;
      // Undoes StampSegment's offset: the extent's corner plus radius + 2 is the disc's centre.
      disc.Cx = StrokeX1 + StampRadius + 2;
      disc.Cy = StrokeY1 + StampRadius + 2;
      disc.Radius = StampRadius;
      disc.RingCount = brush_.BrushSize;
      disc.Step = brush_.FalloffStep;
      disc.Hollow = StampShape == StampHollowDisc;
      drawn = RenderDiscStamp(target, brush_, disc);
      break;
    }
    case StampSegmentShape: {
      TSegmentStamp seg;
      seg.Style = brush_.BrushStyle;
      seg.X1 = StrokeX1;
      seg.Y1 = StrokeY1;
      seg.X2 = StrokeX2;
      seg.Y2 = StrokeY2;
      seg.Width = brush_.BrushSize;
      seg.Step = brush_.FalloffStep;
      drawn = RenderSegmentStamp(target, brush_, seg);
      break;
    }
    case StampFilledRect:
    case StampOutlinedRect:
    case StampFilledEllipse:
    case StampOutlinedEllipse: {
      TBoxStamp box;
      box.Style = brush_.BrushStyle;
      box.X1 = StrokeX1;
      box.Y1 = StrokeY1;
      box.X2 = StrokeX2;
      box.Y2 = StrokeY2;
      box.BrushSize = brush_.BrushSize;
      box.HalfExtent = StampRadius;
      box.Step = brush_.FalloffStep;
      box.Outlined = StampShape == StampOutlinedRect || StampShape == StampOutlinedEllipse;
      drawn = StampShape == StampFilledRect || StampShape == StampOutlinedRect
                  ? RenderRectStamp(target, brush_, box)
                  : RenderEllipseStamp(target, brush_, box);
      break;
    }
    case StampTextPiece:
      if (Piece) drawn = Piece(*this);
      break;
    default:
      break;
  }
  // The renderer's box holds exactly this stamp; beyond it StampPlane may still carry earlier
  // stamps, which must not be applied again.
  StampBox = BoxFromImageRect(drawn, doc_.ImageHeight());
  // The renderer's rect is turned into rows and clamped to the bitmap. An empty result means
  // nothing was drawn, so no pixels are applied.
  StampBox.RowFrom = std::max(StampBox.RowFrom, 0);
  StampBox.RowTo = std::min(StampBox.RowTo, doc_.ImageHeight());
  StampBox.ColFrom = std::max(StampBox.ColFrom, 0);
  StampBox.ColTo = std::min(StampBox.ColTo, doc_.ImageWidth());
  GrowBox(StrokeBox, StampBox);
  GrowBox(eventBox_, StampBox);
  return !StampBox.Empty();
}

void TStroke::ApplyStampBox() { ApplyStampRows(StampBox, *writeBack_); }

// Row numbers index the mask's memory rows directly. Pixel runs only where StampPlane is nonzero,
// with the cursor at column x, row r.
void TStroke::ApplyStampRows(const TStampBox& box, TWriteBack& wb) const {
  if (!Pixel || box.Empty()) return;
  const std::uint8_t* mask = doc_.MaskPixels();
  const std::ptrdiff_t stride = doc_.RowStride();
  for (int r = box.RowFrom; r < box.RowTo; ++r) {
    const std::uint8_t* m = mask + r * stride + 3 * box.ColFrom;
    for (int x = box.ColFrom; x < box.ColTo; ++x, m += 3) {
      if (m[StampPlane] == 0) continue;
      wb.SetCursor(x, r);
      Pixel(wb);
    }
  }
}

void TStroke::BrushStampRoutine() {
  // The contour clip must run before the box is measured, since it can shorten the segment.
  if (StampShape == StampSegmentShape) ClipSegmentToContour();
  if (!ComputeStampBox()) return;
  if (!RenderStamp()) return;
  ApplyStampBox();
  if (!CopyBack) return;
  // With CopyBack, the stamped work pixels are copied into the clean image over the stamp's box,
  // after PreserveClean for that box.
  doc_.PreserveClean(TRectI{StampBox.ColFrom, StampBox.RowFrom, StampBox.ColTo - StampBox.ColFrom,
                            StampBox.RowTo - StampBox.RowFrom});
  const std::ptrdiff_t stride = doc_.RowStride();
  const std::size_t bytes = static_cast<std::size_t>(3) * (StampBox.ColTo - StampBox.ColFrom);
  for (int r = StampBox.RowFrom; r < StampBox.RowTo; ++r) {
    const std::ptrdiff_t offset = r * stride + 3 * StampBox.ColFrom;
    std::memcpy(doc_.CleanPixels() + offset, doc_.WorkPixels() + offset, bytes);
  }
}

void TStroke::ProcessBox(const TStampBox& box) {
  IplImage* clean = doc_.CleanImage();
  IplImage* scratch = doc_.ScratchImage();
  if (!ProcessedCopy || box.Empty() || !clean || !scratch || !scratch->imageData) return;
  const int w = box.ColTo - box.ColFrom, h = box.RowTo - box.RowFrom;
  IplROI* const cleanWas = clean->roi;
  IplROI* const scratchWas = scratch->roi;
  // Both images get the stamp box as their region for ProcessedCopy. Their previous regions are
  // put back afterwards and the new ones deleted.
  IplROI* cleanRoi = iplCreateROI(0, box.ColFrom, box.RowFrom, w, h);
  IplROI* scratchRoi = iplCreateROI(0, box.ColFrom, box.RowFrom, w, h);
  if (cleanRoi && scratchRoi) {
    clean->roi = cleanRoi;
    scratch->roi = scratchRoi;
    ProcessedCopy(clean, scratch);
    clean->roi = cleanWas;
    scratch->roi = scratchWas;
  }
  iplDeleteROI(cleanRoi);
  iplDeleteROI(scratchRoi);
}

// Takes no contour clip and no copy-back. ProcessBox runs on the drawn box before the pixels are
// applied.
void TStroke::ShapeStampRoutine() {
  if (!ComputeStampBox()) return;
  if (!RenderStamp()) return;
  ProcessBox(StampBox);
  ApplyStampBox();
}

}  // namespace korvane
