/*
 * Builds the Retouch tool's per-pixel routines and its two modes that place their own stamps.
 * MakeRetouchRoutine picks one routine per mode. Each reads the pixel under the brush from the
 * clean bitmap and writes through the write-back, using a 3x3 filter, an adjuster, a combine
 * function, or the grey and negative blends defined here. TPushStamp copies a piece of the clean
 * picture and its disc alpha at the press, then composites it over the work bitmap along each
 * segment; Grab must run before Step, and Release or a new Grab drops the piece. MakeSmudgeStamp
 * warps the clean bitmap along the mouse move and then runs the stroke's brush stamp.
 */
#include "paint/Retouch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Color.h"
#include "colour/Adjust.h"
#include "colour/Bitshift.h"
#include "engine/Document.h"
#include "engine/Filter3x3.h"
#include "engine/Stamp.h"
#include "warp/Warp.h"

namespace korvane {

namespace {

constexpr std::int64_t kScale = TransparencyScale;

// The weight of a stamp strength at full capacity is (S + 1) / 256, as the brush write-back
// forms it: full strength at full capacity reaches the target exactly.
std::int64_t RetouchWeight(int strength, std::int32_t capacity) {
  // Example: strength 255 gives (256 * capacity) >> 8, which is exactly capacity; strength 127
  // gives (128 * capacity) >> 8, half of it.
  return (std::int64_t{strength + 1} * capacity) >> 8;
}

// The routine that writes a colour computed from the clean pixel, restoring the picked colour
// after each pixel (a band of whole-image work has a write-back of its own, so nothing is
// shared).
template <class Compute>
PixelRoutine WriteComputed(Compute compute) {
  return [compute](TWriteBack& wb) {
    // A pixel already applied at this stamp strength or higher is left alone, so overlapping
    // stamps along the stroke don't compound on it.
    if (wb.CurMask[AppliedPlane] >= wb.CurMask[StampPlane]) return;
    // The picked colour is saved and restored around the write, so each pixel's compute sees the
    // press colour rather than the previous pixel's result.
    const TColorRecord picked = wb.BrushColor;
    compute(wb.CurClean, picked, wb.BrushColor);
    wb.WriteBrushPixel();
    wb.BrushColor = picked;
  };
}

PixelRoutine FilterRoutine(int entry, const TEditorState& editor, const TDocument& doc) {
  // A record of the tool's own: the 3x3 panel's record and fields stay as they are.
  TFilterRecord record;
  LoadPredefined3x3(record, entry);
  PixelRoutine filter = MakeFilter3x3Routine(record, editor, doc);
  return [filter](TWriteBack& wb) {
    // The filter runs through the same write-back, so the picked colour is saved and put back
    // around it for the pixels that follow, whatever the filter leaves in BrushColor.
    const TColorRecord picked = wb.BrushColor;
    filter(wb);
    wb.BrushColor = picked;
  };
}

PixelRoutine AdjustRoutine(int mode, std::int32_t amount, const TEditorState& editor) {
  TAdjustParams params;
  params.AdjustMode = mode;
  params.AdjustFromMax = true;
  // The same amount goes to all three channels; it comes from the clamped capacity, so Lighten and
  // Darken at the same capacity differ only in sign.
  params.AdjustAmount = {amount, amount, amount};
  std::array<std::uint8_t, 3> low{}, high{};
  for (std::size_t k = 0; k < 3; ++k) {
    // The adjuster's limits are the first three bytes of the editor's low and high colours.
    low[k] = editor.LowColor.PixelBytes[k];
    high[k] = editor.HighColor.PixelBytes[k];
  }
  // Held by a shared pointer, so every copy of the returned routine uses this one adjuster.
  auto adjuster = std::make_shared<const TAdjuster>(params, low, high);
  return WriteComputed(
      [adjuster](const std::uint8_t* clean, const TColorRecord&, TColorRecord& out) {
        adjuster->Color(clean, out.PixelBytes.data());
        // Factor is fixed at 1 here, unlike the combining modes, whose factor comes from the
        // combine function.
        out.Factor = 1.0f;
      });
}

PixelRoutine CombineRoutine(int operation, const TEditorState& editor) {
  const TCombineFn fn = CombineFunction(operation);
  // The combine settings are copied from the editor now; later editor changes don't reach this
  // routine.
  const TCombineSettings settings = TCombineSettings::From(editor);
  return WriteComputed(
      [fn, settings](const std::uint8_t* clean, const TColorRecord& picked, TColorRecord& out) {
        // The combine function gets the clean pixel and the picked colour, writes the result bytes
        // into out, and returns the factor stored with them.
        out.Factor = fn(clean, picked.PixelBytes.data(), false, 0, settings, out.PixelBytes.data());
      });
}

}  // namespace

bool PickRetouchColor(const TDocument& doc, int x, int y, TColorRecord& colour) {
  // Without a document, or outside the picture, the function returns false before colour is
  // touched.
  if (!doc.HasDocument() || x < 0 || y < 0 || x >= doc.ImageWidth() || y >= doc.ImageHeight())
    return false;
  // Three bytes per pixel, stored blue, green, red, hence the reversed order into RGBColor.
  const std::uint8_t* p = doc.CleanBitmap().ScanLine(y) + 3 * x;
  SetColorRecord(colour, RGBColor(p[2], p[1], p[0]));
  return true;
}

void GrayPixel(TWriteBack& wb, std::int32_t capacity) {
  const int s = wb.CurMask[StampPlane];
  if (wb.CurMask[AppliedPlane] >= s) return;
  const std::int64_t w = RetouchWeight(s, capacity);
  const std::uint8_t* c = wb.CurClean;
  if (wb.ChalkPass()) {
    // Each channel is blended toward the largest. Example, taking kScale as 2^TransparencyShift
    // and w at half of it: clean (10, 200, 50) has m = 200 and becomes (105, 200, 125).
    const std::int64_t m = std::max({c[0], c[1], c[2]});
    for (int k = 0; k < 3; ++k)
      wb.CurWork[k] = static_cast<std::uint8_t>(((kScale - w) * c[k] + m * w) >> TransparencyShift);
  } else {
    // Outside the chalk pass the clean pixel is copied back unchanged.
    std::memcpy(wb.CurWork, c, 3);
  }
  // Recording the strength marks the pixel done at this level; only a later, stronger stamp can
  // change it again.
  wb.CurMask[AppliedPlane] = static_cast<std::uint8_t>(s);
}

void NegativePixel(TWriteBack& wb, std::int32_t capacity) {
  const int s = wb.CurMask[StampPlane];
  if (wb.CurMask[AppliedPlane] >= s) return;
  const std::int64_t w = RetouchWeight(s, capacity);
  const std::uint8_t* c = wb.CurClean;
  if (wb.ChalkPass()) {
    for (int k = 0; k < 3; ++k)
      wb.CurWork[k] = ClampToLimits((w * (255 - c[k]) + c[k] * (kScale - w)) >> TransparencyShift,
                                    wb.Low(k), wb.High(k));
  } else {
    std::memcpy(wb.CurWork, c, 3);
  }
  wb.CurMask[AppliedPlane] = static_cast<std::uint8_t>(s);
}

PixelRoutine MakeRetouchRoutine(const TRetouchParams& params, const TEditorState& editor,
                                const TDocument& doc) {
  // Capacity is clamped to 0..kFullCapacity once; Darken and Squeez negate it, so their amount
  // runs from -kFullCapacity to 0.
  const std::int32_t capacity = std::clamp(editor.Brush.Capacity, 0, kFullCapacity);
  switch (params.RetouchMode) {
    case RetouchSoften:
      return FilterRoutine(0, editor, doc);
    case RetouchSharpen:
      return FilterRoutine(2, editor, doc);
    case RetouchLighten:
      return AdjustRoutine(AdjustBrightness, capacity, editor);
    case RetouchDarken:
      return AdjustRoutine(AdjustBrightness, -capacity, editor);
    case RetouchHigher:
      return CombineRoutine(ShiftHigher, editor);
    case RetouchLower:
      return CombineRoutine(ShiftLower, editor);
    case RetouchSpread:
      // Spread writes the picked colour itself through the write-back, with nothing computed from
      // the clean pixel.
      return [](TWriteBack& wb) { wb.WriteBrushPixel(); };
    case RetouchStretch:
      return AdjustRoutine(AdjustColorStretch, capacity, editor);
    case RetouchSqueez:
      return AdjustRoutine(AdjustColorStretch, -capacity, editor);
    case RetouchEqualize:
      return CombineRoutine(ShiftEqualize, editor);
    case RetouchBurn:
      return CombineRoutine(ShiftBurn, editor);
    case RetouchGray:
      return [capacity](TWriteBack& wb) { GrayPixel(wb, capacity); };
    case RetouchNegative:
      return [capacity](TWriteBack& wb) { NegativePixel(wb, capacity); };
    case RetouchIntensity:
      return CombineRoutine(ShiftIntensity, editor);
    case RetouchBump:
      // The pixel's own colour: only the bump, the variation and the limits change it.
      return [](TWriteBack& wb) { wb.WriteOwnPixel(); };
    case RetouchSmudge:
      return [](TWriteBack& wb) { wb.SmudgePixel(); };
    // Push (16) has no case here and, like any unknown mode, gets an empty routine.
    default:
      return {};
  }
}

// --- Push --------------------------------------------------------------------------------------

void TPushStamp::Grab(TStroke& stroke) {
  // Release comes first, so a grab that lands outside the picture leaves Grabbed() false.
  Release();
  TDocument& doc = stroke.Document();
  originX_ = stroke.StrokeX1;
  originY_ = stroke.StrokeY1;
  TDiscStamp disc;
  disc.Style = stroke.Brush().BrushStyle;
  disc.Cx = originX_;
  disc.Cy = originY_;
  // Half the brush size, at least 1: sizes 0 to 3 all give radius 1, and size 10 gives 5.
  disc.Radius = std::max(1, stroke.Brush().BrushSize / 2);
  disc.RingCount = 1;
  disc.Step = stroke.Brush().FalloffStep;
  const TRectI drawn = RenderDiscStamp(StampTargetOf(doc), stroke.Brush(), disc);
  // The drawn rectangle is in image rows; the box is converted to memory rows using the image
  // height, then clipped to the picture.
  box_ = BoxFromImageRect(drawn, doc.ImageHeight());
  box_.RowFrom = std::max(box_.RowFrom, 0);
  box_.RowTo = std::min(box_.RowTo, doc.ImageHeight());
  box_.ColFrom = std::max(box_.ColFrom, 0);
  box_.ColTo = std::min(box_.ColTo, doc.ImageWidth());
  if (box_.Empty()) return;
  const std::ptrdiff_t stride = doc.RowStride();
  std::uint8_t* mask = doc.MaskPixels();
  const int bytes = 3 * (box_.ColTo - box_.ColFrom);
  for (int r = box_.RowFrom; r < box_.RowTo; ++r) {
    std::uint8_t* m = mask + r * stride + 3 * box_.ColFrom;
    // Copying the stamp plane into the applied plane marks every disc pixel as already applied at
    // its own strength.
    for (int i = 0; i < bytes; i += 3) m[i + AppliedPlane] = m[i + StampPlane];
  }
  const BrushSettings& brush = stroke.Brush();
  // With a chalk divisor or inverted intensity, the stroke mask is prepared over the clipped box
  // before the alpha is copied from the stamp plane below.
  if (brush.ChalkDivisor != 0 || brush.InvertIntensity)
    stroke.WriteBack().PrepareStrokeMask(
        TRectI{box_.ColFrom, box_.RowFrom, box_.ColTo - box_.ColFrom, box_.RowTo - box_.RowFrom});
  const std::size_t size = static_cast<std::size_t>(bytes) * (box_.RowTo - box_.RowFrom);
  piece_.resize(size);
  alpha_.resize(size);
  std::size_t at = 0;
  for (int r = box_.RowFrom; r < box_.RowTo; ++r, at += static_cast<std::size_t>(bytes)) {
    std::memcpy(piece_.data() + at, doc.CleanPixels() + r * stride + 3 * box_.ColFrom,
                static_cast<std::size_t>(bytes));
    const std::uint8_t* m = mask + r * stride + 3 * box_.ColFrom;
    // Each intensity byte is repeated three times so OverRow can blend colour bytes one for one.
    for (int i = 0; i < bytes; i += 3) std::memset(alpha_.data() + at + i, m[i + StampPlane], 3);
  }
}

void TPushStamp::Regrab(TStroke& stroke) {
  // Only a non-empty box has stroke planes in the mask to clear.
  if (!box_.Empty()) ClearStrokePlanes(stroke.Document().MaskBitmap(), box_);
  Grab(stroke);
}

void TPushStamp::Release() {
  piece_.clear();
  // An empty piece makes Grabbed() false, so Step does nothing until the next grab; shrink_to_fit
  // also gives the memory back.
  piece_.shrink_to_fit();
  alpha_.clear();
  alpha_.shrink_to_fit();
  box_ = {};
}

namespace {

// dst := piece over dst by alpha, byte by byte, in 16-bit lanes.
__attribute__((target_clones("avx2", "default"))) void OverRow(std::uint8_t* dst,
                                                               const std::uint8_t* piece,
                                                               const std::uint8_t* alpha,
                                                               int bytes) {
  // target_clones builds an AVX2 version and a default version of this loop and picks one at run
  // time.
  for (int i = 0; i < bytes; ++i) dst[i] = OverByte(piece[i], dst[i], alpha[i]);
}

}  // namespace

void TPushStamp::Composite(TStroke& stroke, int qx, int qy, TStampBox& touched) const {
  TDocument& doc = stroke.Document();
  // The piece moves by Q - O; y grows downward, memory rows upward.
  const std::int64_t dx = std::int64_t{qx} - originX_, dy = std::int64_t{qy} - originY_;
  const std::int64_t colFrom = box_.ColFrom + dx, colTo = box_.ColTo + dx;
  // Example: grabbed at (50, 50) and composited at (53, 48) gives dx = 3 and dy = -2, so the box
  // shifts 3 columns right and 2 memory rows up.
  const std::int64_t rowFrom = box_.RowFrom - dy, rowTo = box_.RowTo - dy;
  // Cut on all four sides; the cut-off part of the piece and its alpha is stepped over.
  const int c0 = static_cast<int>(std::max<std::int64_t>(colFrom, 0));
  const int c1 = static_cast<int>(std::min<std::int64_t>(colTo, doc.ImageWidth()));
  const int r0 = static_cast<int>(std::max<std::int64_t>(rowFrom, 0));
  const int r1 = static_cast<int>(std::min<std::int64_t>(rowTo, doc.ImageHeight()));
  // A piece moved wholly off the picture draws nothing and adds nothing to touched.
  if (c0 >= c1 || r0 >= r1) return;
  const std::ptrdiff_t stride = doc.RowStride();
  const std::size_t pieceStride = static_cast<std::size_t>(3) * (box_.ColTo - box_.ColFrom);
  // skipCols and the row offset r - rowFrom index into the piece past any part clipped on the left
  // or below, using the piece's own stride.
  const std::size_t skipCols = static_cast<std::size_t>(3) * static_cast<std::size_t>(c0 - colFrom);
  const int bytes = 3 * (c1 - c0);
  for (int r = r0; r < r1; ++r) {
    const std::size_t at = static_cast<std::size_t>(r - rowFrom) * pieceStride + skipCols;
    OverRow(doc.WorkPixels() + r * stride + 3 * c0, piece_.data() + at, alpha_.data() + at, bytes);
  }
  GrowBox(touched, TStampBox{r0, r1, c0, c1});
}

void TPushStamp::Step(TStroke& stroke) {
  if (!Grabbed()) return;
  // Starts inverted (from greater than to), so the first GrowBox sets it; if nothing is composited
  // it stays empty.
  TStampBox touched{stroke.Document().ImageHeight(), 0, stroke.Document().ImageWidth(), 0};
  if (stroke.StampShape == StampDisc) {
    const int reach = stroke.StampRadius + 2;
    // With circles there is one composite, at the point StampRadius + 2 to the right of and below
    // (StrokeX1, StrokeY1).
    Composite(stroke, stroke.StrokeX1 + reach, stroke.StrokeY1 + reach, touched);
  } else {
    TSegmentInfo seg;
    MeasureSegment(seg, stroke.StrokeX1, stroke.StrokeY1, stroke.StrokeX2, stroke.StrokeY2);
    const double angle = seg.Angle;
    // Whole pixels only: a length of 3.7 composites at distances 1, 2 and 3, and distance 0 is not
    // drawn by this segment.
    const int steps = static_cast<int>(seg.Length);
    for (int d = 1; d <= steps; ++d) {
      PointAtDistance(seg, d, angle);
      // To the nearest pixel: a truncated -1e-15 would move the piece a whole pixel off the path.
      Composite(stroke, static_cast<int>(std::lround(seg.Px)),
                static_cast<int>(std::lround(seg.Py)), touched);
    }
  }
  if (touched.Empty()) return;
  // The touched box is added to the stroke's box, then repainted in image rows, with top = height
  // - RowTo.
  GrowBox(stroke.StrokeBox, touched);
  if (stroke.Refresh) {
    const int h = stroke.Document().ImageHeight();
    stroke.Refresh(TRectI{touched.ColFrom, h - touched.RowTo, touched.ColTo - touched.ColFrom,
                          touched.RowTo - touched.RowFrom});
  }
}

// --- Smudge ------------------------------------------------------------------------------------

StampRoutine MakeSmudgeStamp(const TEditorState& editor) {
  // The warp's write-back settings are copied from the editor once, when the stamp routine is
  // made.
  const TWarpWriteBack writeBack = TWarpWriteBack::From(editor);
  return [writeBack](TStroke& stroke) {
    TDocument& doc = stroke.Document();
    // The segment the mouse made; a disc is smeared along the move that made it.
    int x1 = stroke.StrokeX1, y1 = stroke.StrokeY1, x2 = stroke.StrokeX2, y2 = stroke.StrokeY2;
    if (stroke.StampShape == StampDisc) {
      // The segment's coordinates are truncated toward zero.
      x1 = static_cast<int>(stroke.SegmentInfo.X1);
      y1 = static_cast<int>(stroke.SegmentInfo.Y1);
      x2 = static_cast<int>(stroke.SegmentInfo.X2);
      y2 = static_cast<int>(stroke.SegmentInfo.Y2);
    }
    if (x1 != x2 || y1 != y2) {
      // The smear's reach: twice the segment's length around its end.
      const double length = std::hypot(double(x2) - x1, double(y2) - y1);
      // Example: a move from (10, 10) to (13, 14) has length 5, so reach = 10 + 2 = 12. The 1e8
      // cap keeps the int conversion in range for huge lengths.
      const int reach = static_cast<int>(std::min(std::ceil(2.0 * length), 1e8)) + 2;
      // The end point's memory row: image y counts down from the top, while memory rows count up
      // from the bottom.
      const std::int64_t row = std::int64_t{doc.ImageHeight()} - 1 - y2;
      const std::int64_t c0 = std::max<std::int64_t>(0, std::int64_t{x2} - reach);
      const std::int64_t c1 =
          std::min<std::int64_t>(doc.ImageWidth(), std::int64_t{x2} + reach + 1);
      const std::int64_t r0 = std::max<std::int64_t>(0, row - reach);
      const std::int64_t r1 = std::min<std::int64_t>(doc.ImageHeight(), row + reach + 1);
      if (c0 < c1 && r0 < r1) {
        // The clipped square around the end point is preserved for undo before SmudgeWarp changes
        // CleanBitmap in place.
        doc.PreserveClean(TRectI{static_cast<int>(c0), static_cast<int>(r0),
                                 static_cast<int>(c1 - c0), static_cast<int>(r1 - r0)});
        SmudgeWarp(doc.CleanBitmap(), TPoint{x1, y1}, TPoint{x2, y2}, true, writeBack);
      }
    }
    // The brush stamp runs even when the mouse did not move.
    stroke.BrushStampRoutine();
  };
}

}  // namespace korvane
