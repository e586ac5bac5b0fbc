#include "colour/Adjust.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "base/ByteLanes.h"
#include "colour/ExtremeChannels.h"
#include "engine/Document.h"

// 32-byte vectors cross no call: every helper that takes or gives one is inlined, so the ABI
// that AVX would change never applies.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace korvane {

namespace {

using namespace lanes;

// --- Row kernels ------------------------------------------------------------------------------
//
// A row is worked in blocks of 96 bytes, 32 pixels: three vectors of 32 bytes, after which every
// per-channel setting repeats. Each byte lane computes its own channel; the other two channels of
// its pixel it loads from 1 or 2 bytes before or after it, so a block reads 2 bytes either side
// of its own and blocks at the ends of a row go through a copy with margins. Built twice, for
// AVX2 (W) and for baseline x86-64, from the same code.

constexpr int kBlock = 96;
constexpr int kReach = 2;

#if defined(__x86_64__)
// The AVX2 build. Declared before the helpers: GCC knows the AVX2 builtins from the first
// function built for AVX2 on.
__attribute__((target("avx2"))) void AdjustRowWide(const TAdjuster::TLanes& L,
                                                    const std::uint8_t* src, std::uint8_t* dst,
                                                    int width);
#endif


}  // namespace

struct TAdjuster::TLanes {
  int Mode = AdjustBrightness;
  bool FromMax = true;
  TBytes Lo{}, Hi{}, Valid{};
  TWords Lo16{}, Hi16{}, Valid16{};
  // From 255 every step is a constant per channel, split into its rise and its fall.
  TBytes AddUp{}, AddDown{}, HalfAddUp{}, HalfAddDown{}, HalfSubUp{}, HalfSubDown{};
  // From the channel's value v the step is floor(v A / 2^22), A = A1 2^15 + A0.
  TWords A1{}, A0{};
};

namespace {

using TLanes = TAdjuster::TLanes;

// The lanes of vector j (x its bytes, y and z the next channels of each lane's pixel) that the
// mode moves: Add for modes 1 and 3-5, and for ColorStretch the maximum (Add) and the minimum
// (Sub), the first of equal values, when the pixel is not grey.
template <int Mode>
[[gnu::always_inline]] inline void Moved(const V32u8& x, const V32u8& y, const V32u8& z, int j,
                                         V32u8& add, V32u8& sub) {
  if constexpr (Mode == AdjustBrightness) {
    add = ~V32u8{};
  } else if constexpr (Mode == AdjustColorStretch) {
    const V32u8 grey = Mask<V32u8>(x == y) & Mask<V32u8>(x == z);
    add = FirstOf(x, y, z, Max(x, Max(y, z)), j) & ~grey;
    sub = FirstOf(x, y, z, Min(x, Min(y, z)), j) & ~grey;
  } else if constexpr (Mode == AdjustMaximum) {
    add = ~(AtLeast(y, x) | AtLeast(z, x));  // above both others
  } else if constexpr (Mode == AdjustMinimum) {
    add = ~(AtLeast(x, y) | AtLeast(x, z));  // below both others
  } else {
    // Between the two others, which differ from it.
    add = ~(AtLeast(y, x) | AtLeast(x, z)) | ~(AtLeast(x, y) | AtLeast(z, x));
  }
}

template <bool W, int Mode, bool kFromMax>
[[gnu::always_inline]] inline void AdjustBlock(const TLanes& L, const std::uint8_t* p,
                                               std::uint8_t* out) {
  const auto vector = [&](auto jTag) __attribute__((always_inline)) {
    constexpr int j = decltype(jTag)::value;
    const std::uint8_t* pj = p + 32 * j;
    const V32u8 x = Load<V32u8>(pj);
    V32u8 add{}, sub{};
    if constexpr (Mode == AdjustBrightness) {
      Moved<Mode>(x, x, x, j, add, sub);
    } else {
      Moved<Mode>(x, NextChannel(pj, j), ChannelAfter(pj, j), j, add, sub);
    }
    if constexpr (kFromMax) {
      V32u8 up, down;
      if constexpr (Mode == AdjustColorStretch) {
        up = (L.HalfAddUp.v[j] & add) | (L.HalfSubUp.v[j] & sub);
        down = (L.HalfAddDown.v[j] & add) | (L.HalfSubDown.v[j] & sub);
      } else {
        up = L.AddUp.v[j] & add;
        down = L.AddDown.v[j] & add;
      }
      // Below 0 and above 255 every limit is passed anyway.
      const V32u8 v = SatSub(SatAdd(x, up), down);
      return V32u8(Min(Max(v, L.Lo.v[j]), L.Hi.v[j]) & L.Valid.v[j]);
    } else {
      const auto half = [&](auto h) __attribute__((always_inline)) {
        constexpr int H = decltype(h)::value;
        const V16i16 v = Half<H>(x);
        // v A = Hi 2^15 + (low 15 bits of v A0), Hi = v A1 + floor(v A0 / 2^15).
        const V16u16 a0 = Mask<V16u16>(L.A0.v[j][H]);
        const V16i16 hi =
            v * L.A1.v[j][H] + Mask<V16i16>(MulHiU<W>(Mask<V16u16>(v + v), a0));
        V16i16 step;
        if constexpr (Mode == AdjustColorStretch) {
          // floor(v A / 2^23), and floor(-floor(v A / 2) / 2^22): the latter is -Hi / 2^8
          // floored when floor(v A / 2) is a multiple of 2^14, else (-Hi - 1) / 2^8 floored.
          const V16i16 halfAdd = hi >> 8;
          const V16i16 exact =
              Mask<V16i16>((Mask<V16u16>(v) * a0 & 0x7FFE) == 0);
          const V16i16 halfSub = Sel(exact, V16i16(-hi), V16i16(~hi)) >> 8;
          step = (halfAdd & HalfMask<H>(add)) | (halfSub & HalfMask<H>(sub));
        } else {
          step = (hi >> 7) & HalfMask<H>(add);
        }
        return V16i16(Min(Max(V16i16(v + step), L.Lo16.v[j][H]), L.Hi16.v[j][H]) &
                      L.Valid16.v[j][H]);
      };
      return Join(half(std::integral_constant<int, 0>{}), half(std::integral_constant<int, 1>{}));
    }
  };
  const V32u8 r0 = vector(std::integral_constant<int, 0>{});
  const V32u8 r1 = vector(std::integral_constant<int, 1>{});
  const V32u8 r2 = vector(std::integral_constant<int, 2>{});
  std::memcpy(out, &r0, sizeof r0);
  std::memcpy(out + 32, &r1, sizeof r1);
  std::memcpy(out + 64, &r2, sizeof r2);
}

template <bool W, int Mode, bool kFromMax>
[[gnu::always_inline]] inline void AdjustBytes(const TLanes& L, const std::uint8_t* p,
                                               std::uint8_t* out, int bytes) {
  const auto staged = [&](int at, int count) __attribute__((always_inline)) {
    std::uint8_t sp[kBlock + 2 * kReach] = {}, so[kBlock];
    std::memcpy(sp + kReach, p + at, static_cast<std::size_t>(count));
    AdjustBlock<W, Mode, kFromMax>(L, sp + kReach, so);
    std::memcpy(out + at, so, static_cast<std::size_t>(count));
  };
  int at = std::min(bytes, kBlock);
  if (at > 0) staged(0, at);
  for (; at + kBlock + kReach <= bytes; at += kBlock) AdjustBlock<W, Mode, kFromMax>(L, p + at, out + at);
  for (; at < bytes; at += kBlock) staged(at, std::min(kBlock, bytes - at));
}

template <bool W>
[[gnu::always_inline]] inline void AdjustRow(const TLanes& L, const std::uint8_t* src,
                                             std::uint8_t* dst, int width) {
  const int bytes = 3 * width;
  const auto run = [&](auto mode) __attribute__((always_inline)) {
    constexpr int kMode = decltype(mode)::value;
    if (L.FromMax)
      AdjustBytes<W, kMode, true>(L, src, dst, bytes);
    else
      AdjustBytes<W, kMode, false>(L, src, dst, bytes);
  };
  switch (L.Mode) {
    case AdjustBrightness: run(std::integral_constant<int, AdjustBrightness>{}); break;
    case AdjustColorStretch: run(std::integral_constant<int, AdjustColorStretch>{}); break;
    case AdjustMaximum: run(std::integral_constant<int, AdjustMaximum>{}); break;
    case AdjustMedium: run(std::integral_constant<int, AdjustMedium>{}); break;
    default: run(std::integral_constant<int, AdjustMinimum>{}); break;
  }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void AdjustRowWide(const TLanes& L, const std::uint8_t* src,
                                                    std::uint8_t* dst, int width) {
  AdjustRow<true>(L, src, dst, width);
}
#endif

void AdjustRowBaseline(const TLanes& L, const std::uint8_t* src, std::uint8_t* dst, int width) {
  AdjustRow<false>(L, src, dst, width);
}

}  // namespace

std::int32_t TAdjustParams::AmountFromPercent(int percent) {
  percent = kAdjustPercent.Clamp(percent);
  return static_cast<std::int32_t>(std::trunc(percent * 0.01 * TransparencyScale));
}

TAdjustParams TAdjustParams::FromPercents(int mode, bool fromMax, int red, int green, int blue) {
  TAdjustParams p;
  p.AdjustMode = mode;
  p.AdjustFromMax = fromMax;
  p.AdjustAmount = {AmountFromPercent(blue), AmountFromPercent(green), AmountFromPercent(red)};
  return p;
}

TAdjuster::TAdjuster(const TAdjustParams& params, const std::array<std::uint8_t, 3>& low,
                     const std::array<std::uint8_t, 3>& high)
    : mode_(params.AdjustMode), low_(low), high_(high) {
  for (std::size_t k = 0; k < 3; ++k) {
    for (int v = 0; v < 256; ++v) {
      const std::int64_t base = params.AdjustFromMax ? 255 : v;
      const std::int64_t a = base * params.AdjustAmount[k];
      const auto i = static_cast<std::size_t>(v);
      add_[k][i] = static_cast<std::int16_t>(a >> TransparencyShift);
      halfAdd_[k][i] = static_cast<std::int16_t>((a >> 1) >> TransparencyShift);
      halfSub_[k][i] = static_cast<std::int16_t>((-(a >> 1)) >> TransparencyShift);
      brightness_[k][i] = ClampToLimits(v + add_[k][i], low_[k], high_[k]);
    }
  }
  // The kernels' 16-bit steps hold for amounts up to 100 %.
  bool fits = mode_ >= AdjustBrightness && mode_ <= AdjustMinimum;
  for (const std::int32_t a : params.AdjustAmount)
    fits = fits && a >= -TransparencyScale && a <= TransparencyScale;
  if (!fits) return;
  auto L = std::make_shared<TLanes>();
  L->Mode = mode_;
  L->FromMax = params.AdjustFromMax;
  std::array<int, 3> lo{}, hi{}, valid{}, a1{}, a0{};
  std::array<int, 3> addUp{}, addDown{}, halfAddUp{}, halfAddDown{}, halfSubUp{}, halfSubDown{};
  const auto split = [](int step, int& up, int& down) {
    up = std::max(step, 0);
    down = std::max(-step, 0);
  };
  for (std::size_t k = 0; k < 3; ++k) {
    lo[k] = low_[k];
    hi[k] = high_[k];
    valid[k] = low_[k] < high_[k] ? -1 : 0;
    const std::int32_t a = params.AdjustAmount[k];
    a1[k] = a >> 15;
    a0[k] = a & 0x7FFF;
    // From 255 the tables hold one value per channel.
    split(add_[k][0], addUp[k], addDown[k]);
    split(halfAdd_[k][0], halfAddUp[k], halfAddDown[k]);
    split(halfSub_[k][0], halfSubUp[k], halfSubDown[k]);
  }
  L->Lo = BytePattern(lo);
  L->Hi = BytePattern(hi);
  L->Valid = BytePattern(valid);
  L->Lo16 = WordPattern(lo);
  L->Hi16 = WordPattern(hi);
  L->Valid16 = WordPattern(valid);
  L->AddUp = BytePattern(addUp);
  L->AddDown = BytePattern(addDown);
  L->HalfAddUp = BytePattern(halfAddUp);
  L->HalfAddDown = BytePattern(halfAddDown);
  L->HalfSubUp = BytePattern(halfSubUp);
  L->HalfSubDown = BytePattern(halfSubDown);
  L->A1 = WordPattern(a1);
  L->A0 = WordPattern(a0);
  lanes_ = std::move(L);
}

void TAdjuster::Color(const std::uint8_t* p, std::uint8_t* q) const {
  if (mode_ == AdjustBrightness) {
    q[0] = brightness_[0][p[0]];
    q[1] = brightness_[1][p[1]];
    q[2] = brightness_[2][p[2]];
    return;
  }
  int r[3] = {p[0], p[1], p[2]};
  const auto [mx, mn] = ExtremeChannels(p);
  if (mx != mn) {
    const int mid = 3 - mx - mn;
    const auto at = [](const auto& table, int k, std::uint8_t v) {
      return int{table[static_cast<std::size_t>(k)][v]};
    };
    switch (mode_) {
      case AdjustColorStretch:
        r[mx] += at(halfAdd_, mx, p[mx]);
        r[mn] += at(halfSub_, mn, p[mn]);
        break;
      case AdjustMaximum:
        if (p[mid] != p[mx]) r[mx] += at(add_, mx, p[mx]);
        break;
      case AdjustMedium:
        if (p[mid] != p[mx] && p[mid] != p[mn]) r[mid] += at(add_, mid, p[mid]);
        break;
      case AdjustMinimum:
        if (p[mid] != p[mn]) r[mn] += at(add_, mn, p[mn]);
        break;
      default: break;
    }
  }
  for (int k = 0; k < 3; ++k)
    q[k] = ClampToLimits(r[k], low_[static_cast<std::size_t>(k)], high_[static_cast<std::size_t>(k)]);
}

void TAdjuster::Row(const std::uint8_t* src, std::uint8_t* dst, int width) const {
  if (width <= 0) return;
  if (!lanes_) {
    for (int i = 0; i < 3 * width; i += 3) Color(src + i, dst + i);
    return;
  }
#if defined(__x86_64__)
  if (WideRowKernels()) {
    AdjustRowWide(*lanes_, src, dst, width);
    return;
  }
#endif
  AdjustRowBaseline(*lanes_, src, dst, width);
}

TColorRecord AdjustColor(const TAdjuster& adjuster, const std::uint8_t* p) {
  TColorRecord c;
  adjuster.Color(p, c.PixelBytes.data());
  c.Color = RGBColor(c.PixelBytes[2], c.PixelBytes[1], c.PixelBytes[0]);
  c.Factor = 1.0f;
  return c;
}

TApplyOutcome ApplyAdjust(TDocument& doc, const TEditorState& editor,
                          const TAdjustParams& params, IProgress& progress) {
  if (!doc.HasDocument()) return TApplyOutcome::NoDocument;
  const TAdjuster adjuster(params, LimitBytes(editor.LowColor), LimitBytes(editor.HighColor));
  const std::ptrdiff_t stride = doc.RowStride();
  const int width = doc.ImageWidth();
  return ApplyImageRows(doc, editor, progress, false,
                        [&](int row, const std::uint8_t* before, std::uint8_t* out, float*) {
                          adjuster.Row(before + row * stride, out, width);
                        });
}

void AdjustPixel(TWriteBack& wb, const TAdjuster& adjuster) {
  if (wb.CurMask[AppliedPlane] >= wb.CurMask[StampPlane]) return;
  if (!wb.Admits()) return;
  adjuster.Color(wb.CurClean, wb.BrushColor.PixelBytes.data());
  wb.BrushColor.Factor = 1.0f;
  wb.WriteBrushPixel();
}

PixelRoutine MakeAdjustRoutine(const TAdjustParams& params, const TEditorState& editor) {
  auto adjuster = std::make_shared<const TAdjuster>(params, LimitBytes(editor.LowColor),
                                                    LimitBytes(editor.HighColor));
  return [adjuster](TWriteBack& wb) { AdjustPixel(wb, *adjuster); };
}

}  // namespace korvane
