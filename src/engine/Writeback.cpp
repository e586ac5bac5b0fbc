/*
 * Writes brush strokes, smudges and blended filter results back into the document's 24-bit work
 * image, mixing each channel in fixed point on a scale of 2^TransparencyShift. A TWriteBack takes
 * its settings from the editor and, when built with a document, its work, clean and mask planes;
 * SetCursor then points the per-pixel writers at one pixel. Each stroke writer compares the mask's
 * stamp plane with its applied plane, so a pixel is only ever strengthened. It draws random values
 * for variation and chalk and clamps each channel to the low and high colour limits. Whole-image
 * blending takes a vectorised row loop when no option needs per-pixel work.
 */
#include "engine/Writeback.h"

#include <algorithm>
#include <cmath>

#include "base/Parallel.h"
#include "base/Random.h"
#include "engine/Document.h"

namespace korvane {

namespace {

constexpr std::int64_t kScale = TransparencyScale;

std::int64_t Weighted(std::int64_t value, std::int64_t weight) {
  // This is value * weight / scale. Example: with weight at half the scale, 200 gives 100 and -3
  // gives -2.
  return (value * weight) >> TransparencyShift;  // arithmetic: toward minus infinity
}

std::int64_t ApplyFactor(std::int64_t v, float factor) {
  // A factor of exactly 1 skips the double conversion; any other factor's product is truncated
  // toward zero by the cast.
  return factor != 1.0f ? static_cast<std::int64_t>(static_cast<double>(v) * factor) : v;
}

// Every channel on, no variation, no restriction, limits 0..255: a plain weighted mix that the
// compiler can vectorise, in 32 bits (the two weights sum to 2^22 and bytes are below 2^8).
// Built for AVX2 as well, where the 32-bit multiplies are native; the plain build stays for
// machines without it.
__attribute__((target_clones("avx2", "default"))) void BlendRowFast(std::uint8_t* o,
                                                                    const std::uint8_t* p,
                                                                    int bytes,
                                                                    std::uint32_t weightO) {
  // weightO is the original byte's share and the processed byte gets the rest; since the shares
  // sum to the scale, the result stays within a byte.
  const std::uint32_t weightP = static_cast<std::uint32_t>(kScale) - weightO;
  for (int i = 0; i < bytes; ++i)
    o[i] = static_cast<std::uint8_t>((p[i] * weightP + o[i] * weightO) >> TransparencyShift);
}

}  // namespace

std::int32_t TWriteBackSettings::TransparencyFromPercent(int percent) {
  // Percent is clamped to 0..100 first; example: 50 gives half of TransparencyScale, the double
  // product truncated.
  return static_cast<std::int32_t>(std::clamp(percent, 0, 100) * 0.01 * TransparencyScale);
}

std::uint8_t WrapToLimits(std::int64_t v, std::uint8_t lo, std::uint8_t hi) {
  // An empty or inverted range gives 0.
  if (lo >= hi) return 0;
  const std::int64_t d = hi - lo;
  // Values above hi wrap forward from lo, and values below lo wrap back from hi, by the width d.
  // Example: lo 10, hi 20: v 25 gives 10 + 5 % 10 = 15, v 3 gives 20 - 7 % 10 = 13.
  if (v > hi) v = lo + (v - hi) % d;
  if (v < lo) v = hi - (lo - v) % d;
  return static_cast<std::uint8_t>(v);
}

void JitterColor(TColorRecord& color, int colorVary) {
  if (colorVary <= 0) return;
  // One delta is drawn and added alike to all three bytes, each clamped to 0..255.
  const int delta = colorVary - RandomMod(2 * colorVary);
  for (int k = 0; k < 3; ++k)
    color.PixelBytes[static_cast<std::size_t>(k)] =
        ClampToLimits(color.PixelBytes[static_cast<std::size_t>(k)] + delta, 0, 255);
  // The record's colour follows its bytes; the factor stays.
  color.Color = (static_cast<TColor>(color.PixelBytes[0]) << 16) |
                (static_cast<TColor>(color.PixelBytes[1]) << 8) | color.PixelBytes[2];
}

TWriteBack::TWriteBack(const TEditorState& editor)
    : BrushColor(editor.ForeColor),
      channelOn_(editor.WriteBack.ChannelOn),
      transparency_(std::clamp(editor.WriteBack.Transparency, 0, TransparencyScale)),
      pixelVary_(std::clamp(editor.WriteBack.PixelVary, 0, kMaxPixelVary)),
      restriction_(MakeRestriction(editor)),
      capacity_(editor.Brush.Capacity),
      chalkDivisor_(editor.Brush.ChalkDivisor),
      invertIntensity_(editor.Brush.InvertIntensity),
      bumpStamp_(editor.Brush.BumpStamp),
      // A scale of 0 has no meaning of its own; both its neighbours, 1 and -1, give d.
      bumpScale_(editor.Brush.BumpScale == 0 ? 1 : editor.Brush.BumpScale),
      bumpLimit_(editor.Brush.BumpLimit),
      bumpRoughness_(editor.Brush.BumpRoughness),
      bumpOffsetX_(editor.Brush.BumpOffsetX),
      bumpOffsetY_(editor.Brush.BumpOffsetY) {
  // These limits, copied per channel, are what every writer clamps to.
  for (int k = 0; k < 3; ++k) {
    low_[static_cast<std::size_t>(k)] = editor.LowColor.PixelBytes[static_cast<std::size_t>(k)];
    high_[static_cast<std::size_t>(k)] = editor.HighColor.PixelBytes[static_cast<std::size_t>(k)];
  }
}

TWriteBack::TWriteBack(const TEditorState& editor, TDocument& doc) : TWriteBack(editor) {
  work_ = doc.WorkPixels();
  clean_ = doc.CleanPixels();
  mask_ = doc.MaskPixels();
  width_ = doc.ImageWidth();
  height_ = doc.ImageHeight();
  stride_ = doc.RowStride();
}

void TWriteBack::SetCursor(int x, int memoryRow) {
  // Pixels are 3 bytes wide and all three planes share the document's stride, so one offset serves
  // work, clean and mask.
  const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(memoryRow) * stride_ + 3 * x;
  CurWork = work_ + offset;
  CurClean = clean_ + offset;
  CurMask = mask_ + offset;
  CurX = x;
  CurY = memoryRow;
}

int TWriteBack::PixelVariation() const {
  // A zero setting returns 0 without drawing a random number.
  return pixelVary_ == 0 ? 0 : pixelVary_ - RandomMod(2 * pixelVary_);
}

bool TWriteBack::ChalkPass() const {
  // A divisor of 0 lets every pixel pass; otherwise a draw of 0 marks the pixel as skipped.
  return chalkDivisor_ == 0 || RandomMod(chalkDivisor_) > 0;
}

void TWriteBack::BumpOffset(int strength, int weight) {
  // The mask is sampled at the cursor moved back by the bump offset and clamped onto the image;
  // without a mask the sample is 0.
  const int x = std::clamp(CurX - bumpOffsetX_, 0, std::max(0, width_ - 1));
  const int y = std::clamp(CurY - bumpOffsetY_, 0, std::max(0, height_ - 1));
  const int m = mask_ ? mask_[static_cast<std::ptrdiff_t>(y) * stride_ + 3 * x + StampPlane] : 0;
  // d is how far the stroke strength lies above the sample, or below it when intensity is
  // inverted. A positive scale multiplies d and a negative one divides it: scale -4 turns d 40
  // into 10.
  const double d = invertIntensity_ ? m - strength : strength - m;
  double e = bumpScale_ > 0 ? bumpScale_ * d : d / std::abs(bumpScale_);
  if (bumpRoughness_ > 0) e += bumpRoughness_ - RandomMod(2 * bumpRoughness_);
  // The bump is held within -255..255 after roughness is added.
  BumpAdd = static_cast<int>(std::clamp(e, -255.0, 255.0));
  const int level = invertIntensity_ ? 255 - m : m;
  // Where the sampled level passes the limit, the weight becomes the full 256; elsewhere it stays
  // the stroke's own.
  BumpWeight = level > bumpLimit_ ? 256 : weight;
}

std::int64_t TWriteBack::StrokeWeight(int strength, int& bumpAdd) {
  // Strength 0..255 maps to 1..256, reversed when intensity is inverted, so the weight is never 0
  // before capacity scales it.
  std::int64_t w = invertIntensity_ ? 256 - strength : strength + 1;
  bumpAdd = 0;
  if (bumpStamp_) {
    BumpOffset(strength, static_cast<int>(w));
    bumpAdd = BumpAdd;
    w = BumpWeight;
  }
  // The result, weight times capacity over 256, is the paint's share against kScale in the
  // writers.
  return (w * capacity_) >> 8;
}

template <class Mix>
void TWriteBack::WriteStrokePixel(Mix mix) {
  const int s = CurMask[StampPlane];
  if (CurMask[AppliedPlane] >= s) return;  // already as strong, or stronger
  const int v = PixelVariation();
  const bool chalk = ChalkPass();
  int e = 0;
  const std::int64_t w = StrokeWeight(s, e);
  for (int k = 0; k < 3; ++k) {
    if (!channelOn_[static_cast<std::size_t>(k)]) continue;
    // A pixel that chalk skips gets its clean value back, in enabled channels only.
    CurWork[k] = chalk ? ClampToLimits(mix(k, e + v, w), Low(k), High(k)) : CurClean[k];
  }
  // Recording the strength written means a later stamp of the same stroke repaints this pixel only
  // when it is stronger.
  CurMask[AppliedPlane] = static_cast<std::uint8_t>(s);
}

void TWriteBack::WriteBrushPixel() {
  // Brush colour plus the offset takes share w and is scaled by the brush factor; the clean pixel
  // takes the remaining share.
  WriteStrokePixel([this](int k, int offset, std::int64_t w) {
    const std::int64_t a =
        Weighted(BrushColor.PixelBytes[static_cast<std::size_t>(k)] + offset, w);
    return ApplyFactor(a, BrushColor.Factor) + Weighted(CurClean[k], kScale - w);
  });
}

void TWriteBack::WriteOwnPixel() {
  // (C + o) w + C (scale - w) = C scale + o w: the clean value plus the offset's rounded share.
  WriteStrokePixel([this](int k, int offset, std::int64_t w) {
    return CurClean[k] + ((offset * w + kScale / 2) >> TransparencyShift);
  });
}

void TWriteBack::SmudgePixel() {
  const int s = CurMask[StampPlane];
  if (CurMask[AppliedPlane] >= s) return;
  const int v = PixelVariation();
  const bool chalk = ChalkPass();
  int e = 0;
  const std::int64_t w = StrokeWeight(s, e);
  for (int k = 0; k < 3; ++k) {
    // Unlike the stroke writers, a pixel that chalk skips keeps its current work value.
    if (!channelOn_[static_cast<std::size_t>(k)] || !chalk) continue;
    // The shifted clean value is mixed into the present work value rather than into the clean one,
    // so repeated stamps carry colour along.
    std::int64_t a = Weighted(CurClean[k] + e + v, w);
    const std::int64_t b = Weighted(CurWork[k], kScale - w);
    a = ApplyFactor(a, BrushColor.Factor);
    CurWork[k] = ClampToLimits(a + b, Low(k), High(k));
  }
  CurMask[AppliedPlane] = static_cast<std::uint8_t>(s);
}

void TWriteBack::WriteBrushMix(bool solid, const std::uint8_t* second) {
  const int s = CurMask[StampPlane];
  if (CurMask[AppliedPlane] >= s) return;
  const int v = PixelVariation();
  const bool chalk = ChalkPass();
  const std::int64_t weight = invertIntensity_ ? 256 - s : s + 1;
  std::int64_t w1 = weight;
  int e = 0;
  if (bumpStamp_) {
    BumpOffset(s, static_cast<int>(weight));
    e = BumpAdd;
    w1 = BumpWeight;
  }
  // w0, the brush's share against second, always uses the plain stamp weight; w1, which the bump
  // may replace, is that mix's share against the clean pixel.
  const std::int64_t w0 = (weight * capacity_) >> 8;
  w1 = (w1 * capacity_) >> 8;
  for (int k = 0; k < 3; ++k) {
    if (!channelOn_[static_cast<std::size_t>(k)]) continue;
    if (!chalk) {
      CurWork[k] = CurClean[k];
      continue;
    }
    std::int64_t m =
        ((second[k] * (kScale - w0) + BrushColor.PixelBytes[static_cast<std::size_t>(k)] * w0) >>
         TransparencyShift) +
        e + v;
    std::int64_t b = 0;
    // A solid mix skips the second step and writes the brush and second mix itself.
    if (!solid) {
      m = Weighted(m, w1);
      b = Weighted(CurClean[k], kScale - w1);
    }
    m = ApplyFactor(m, BrushColor.Factor);
    CurWork[k] = ClampToLimits(m + b, Low(k), High(k));
  }
  CurMask[AppliedPlane] = static_cast<std::uint8_t>(s);
}

void TWriteBack::WriteImagePixel(std::uint8_t* p, std::int32_t weight,
                                 const TColorRecord& color) const {
  // One variation is drawn per pixel and shared by its channels; weight is the existing pixel's
  // share and the colour gets the rest.
  const int v = PixelVariation();
  for (int k = 0; k < 3; ++k) {
    if (!channelOn_[static_cast<std::size_t>(k)]) continue;
    const std::int64_t a = Weighted(p[k], weight);
    std::int64_t b = Weighted(color.PixelBytes[static_cast<std::size_t>(k)] + v, kScale - weight);
    b = ApplyFactor(b, color.Factor);
    p[k] = ClampToLimits(a + b, Low(k), High(k));
  }
}

bool TWriteBack::NeedsBlend() const {
  return transparency_ > 0 || !(channelOn_[0] && channelOn_[1] && channelOn_[2]) ||
         pixelVary_ > 0 || restriction_.Active();
}

bool TWriteBack::BlendProcessedImage(TDib& original, const TDib& processed, std::int32_t weight,
                                     IProgress& progress, int rowCount) const {
  // An empty original, differing sizes or a non-24-bit format return false before anything
  // changes.
  if (original.Empty() || original.Width() != processed.Width() ||
      original.Height() != processed.Height() ||
      original.PixelFormat() != TPixelFormat::pf24bit ||
      processed.PixelFormat() != TPixelFormat::pf24bit)
    return false;
  weight = std::clamp(weight, 0, TransparencyScale);
  // A negative rowCount means every row; a larger one is cut to the height.
  const int rows = rowCount < 0 ? original.Height() : std::min(rowCount, original.Height());
  const int width = original.Width();
  // The fast path does not clamp, so it also requires limits of 0 and 255 in every channel;
  // anything else takes the per-pixel loop.
  const bool fast = channelOn_[0] && channelOn_[1] && channelOn_[2] && pixelVary_ == 0 &&
                    !restriction_.Active() && low_ == std::array<std::uint8_t, 3>{0, 0, 0} &&
                    high_ == std::array<std::uint8_t, 3>{255, 255, 255};
  const auto blendRow = [&](std::uint8_t* o, const std::uint8_t* p) {
    if (fast) {
      BlendRowFast(o, p, 3 * width, static_cast<std::uint32_t>(weight));
      return;
    }
    const auto blendPixels = [&](auto passes) {
      for (int x = 0; x < width; ++x, o += 3, p += 3) {
        if (!passes(o)) continue;
        const int v = PixelVariation();
        for (int k = 0; k < 3; ++k) {
          if (!channelOn_[static_cast<std::size_t>(k)]) continue;
          // weight is the original's share here as well: weight 0 takes the processed pixel
          // wholly.
          o[k] = ClampToLimits(((p[k] + v) * (kScale - weight) + std::int64_t{o[k]} * weight) >>
                                   TransparencyShift,
                               Low(k), High(k));
        }
      }
    };
    // The restriction's type is chosen once per row, not per pixel.
    if (restriction_.Active())
      WithRestrictionTest(restriction_, blendPixels);
    else
      blendPixels([](const std::uint8_t*) { return true; });
  };
  const int done = ForEachBand(rows, progress, [&](int from, int to) {
    for (int row = from; row < to; ++row) blendRow(original.Row(row), processed.Row(row));
  });
  // True when ForEachBand finished fewer than the requested rows.
  return done < rows;
}

void TWriteBack::PrepareStrokeMask(const TRectI& rect) {
  if (!mask_) return;
  // The rectangle is clipped to the image first, so a stroke partly outside touches only pixels
  // inside.
  const int x0 = std::max(rect.X, 0), x1 = std::min(rect.X + rect.Width, width_);
  const int y0 = std::max(rect.Y, 0), y1 = std::min(rect.Y + rect.Height, height_);
  for (int y = y0; y < y1; ++y) {
    std::uint8_t* m = mask_ + static_cast<std::ptrdiff_t>(y) * stride_ + 3 * x0;
    for (int x = x0; x < x1; ++x, m += 3) {
      // Only pixels with a nonzero applied value are flipped to 255 minus each value; untouched
      // pixels keep 0.
      if (invertIntensity_ && m[AppliedPlane] > 0) {
        m[AppliedPlane] = static_cast<std::uint8_t>(255 - m[AppliedPlane]);
        m[StampPlane] = static_cast<std::uint8_t>(255 - m[StampPlane]);
      }
      // Clearing both planes makes every writer skip this pixel, since an applied 0 already
      // matches a stamp of 0.
      if (!ChalkPass()) m[AppliedPlane] = m[StampPlane] = 0;
    }
  }
}

}  // namespace korvane
