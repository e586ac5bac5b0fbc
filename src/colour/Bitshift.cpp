#include "colour/Bitshift.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>

#include "base/ByteLanes.h"
#include "base/Random.h"
#include "engine/Document.h"

// 32-byte vectors cross no call: every helper that takes or gives one is inlined, so the ABI
// that AVX would change never applies.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace korvane {

namespace {

template <int Op>
using OpTag = std::integral_constant<int, Op>;

// Calls f(OpTag<op>) once, so that row loops are compiled per operation; inlined, so that a
// kernel build's instruction set reaches the loops.
template <class F>
[[gnu::always_inline]] inline void WithOperation(int op, F&& f) {
  switch (op) {
    case 0: f(OpTag<0>{}); break;
    case 1: f(OpTag<1>{}); break;
    case 2: f(OpTag<2>{}); break;
    case 3: f(OpTag<3>{}); break;
    case 4: f(OpTag<4>{}); break;
    case 5: f(OpTag<5>{}); break;
    case 6: f(OpTag<6>{}); break;
    case 7: f(OpTag<7>{}); break;
    case 8: f(OpTag<8>{}); break;
    case 9: f(OpTag<9>{}); break;
    case 10: f(OpTag<10>{}); break;
    case 11: f(OpTag<11>{}); break;
    case 12: f(OpTag<12>{}); break;
    case 13: f(OpTag<13>{}); break;
    case 14: f(OpTag<14>{}); break;
    case 15: f(OpTag<15>{}); break;
    case 16: f(OpTag<16>{}); break;
    case 17: f(OpTag<17>{}); break;
    case 18: f(OpTag<18>{}); break;
    case 19: f(OpTag<19>{}); break;
    case 20: f(OpTag<20>{}); break;
    case 21: f(OpTag<21>{}); break;
    case 22: f(OpTag<22>{}); break;
    default: f(OpTag<-1>{}); break;
  }
}

// The pixel as the operations see it: complemented, then shifted as a byte.
inline void Prepare(const std::uint8_t* p, bool complement, int shift, int* w) {
  for (int k = 0; k < 3; ++k) {
    int v = complement ? 255 - p[k] : p[k];
    if (shift > 0) {
      v = (v << shift) & 255;
    } else if (shift < 0) {
      v >>= -shift;
    }
    w[k] = v;
  }
}

inline int MaxIndex(const int* v) {
  int index = 0, best = 0;
  for (int k = 0; k < 3; ++k)
    if (v[k] > best) {
      best = v[k];
      index = k;
    }
  return index;
}

inline int MinIndex(const int* v) {
  int index = 0, best = 255;
  for (int k = 0; k < 3; ++k)
    if (v[k] < best) {
      best = v[k];
      index = k;
    }
  return index;
}

inline int Largest(const int* v) { return std::max({0, v[0], v[1], v[2]}); }

inline int ScaleByMultiplier(int v, int m) { return m > 0 ? v * m : v / -m; }

// q := the combination of w (prepared) with c; answers the factor.
template <int Op>
inline float CombineOf(const int* w, const std::uint8_t* c, const TCombineSettings& s,
                       std::uint8_t* q) {
  const auto lo = [&s](int k) { return s.Low[static_cast<std::size_t>(k)]; };
  const auto hi = [&s](int k) { return s.High[static_cast<std::size_t>(k)]; };
  const auto each = [&](auto f) {
    for (int k = 0; k < 3; ++k) q[k] = static_cast<std::uint8_t>(f(k));
  };
  if constexpr (Op == ShiftNormal) {
    each([&](int k) { return c[k]; });
  } else if constexpr (Op == ShiftXor) {
    each([&](int k) { return w[k] ^ c[k]; });
  } else if constexpr (Op == ShiftAnd) {
    each([&](int k) { return w[k] & c[k]; });
  } else if constexpr (Op == ShiftOr) {
    each([&](int k) { return w[k] | c[k]; });
  } else if constexpr (Op == ShiftAdd) {
    each([&](int k) { return ClampToLimits(w[k] + c[k], lo(k), hi(k)); });
  } else if constexpr (Op == ShiftSub) {
    each([&](int k) { return ClampToLimits(std::abs(w[k] - c[k]), lo(k), hi(k)); });
  } else if constexpr (Op == ShiftCAdd) {
    each([&](int k) { return WrapToLimits(c[k] + w[k], lo(k), hi(k)); });
  } else if constexpr (Op == ShiftCSub) {
    each([&](int k) { return WrapToLimits(w[k] - c[k], lo(k), hi(k)); });
  } else if constexpr (Op == ShiftHigher) {
    each([&](int k) { return std::max(w[k], int{c[k]}); });
  } else if constexpr (Op == ShiftLower) {
    each([&](int k) { return std::min(w[k], int{c[k]}); });
  } else if constexpr (Op == ShiftMean) {
    each([&](int k) { return (w[k] + c[k]) / 2; });
  } else if constexpr (Op == ShiftMinMax) {
    const int cv[3] = {c[0], c[1], c[2]};
    each([&](int k) { return w[k]; });
    const int cMax = MaxIndex(cv), cMin = MinIndex(cv);
    if (cv[cMax] > w[MaxIndex(w)]) q[cMax] = c[cMax];
    if (cv[cMin] < w[MinIndex(w)]) q[cMin] = c[cMin];
  } else if constexpr (Op == ShiftRandom) {
    const bool take = (RandomInt() & 1) != 0;
    each([&](int k) { return take ? int{c[k]} : w[k]; });
  } else if constexpr (Op == ShiftEqualize || Op == ShiftBurn) {
    each([&](int k) { return w[k]; });
    float sw = 0.0f, sc = 0.0f;
    for (int k = 0; k < 3; ++k) {
      sw += static_cast<float>(w[k] * w[k]);
      sc += static_cast<float>(c[k] * c[k]);
    }
    if constexpr (Op == ShiftEqualize) return sw == 0.0f ? 0.0f : std::sqrt(sc / sw);
    return sc == 0.0f ? 0.0f : std::sqrt(sw / sc);
  } else if constexpr (Op == ShiftSAdd) {
    each([&](int k) { return FoldToLimits(c[k] + w[k], lo(k), hi(k)); });
  } else if constexpr (Op == ShiftSSub) {
    each([&](int k) { return FoldToLimits(w[k] - c[k], lo(k), hi(k)); });
  } else if constexpr (Op == ShiftMultiply) {
    each([&](int k) {
      const int d = s.Div[static_cast<std::size_t>(k)] == 0 ? 1 : s.Div[static_cast<std::size_t>(k)];
      return ClampToLimits(w[k] * c[k] / d, lo(k), hi(k));
    });
  } else if constexpr (Op == ShiftModulo) {
    each([&](int k) { return c[k] == 0 ? w[k] : ClampToLimits(w[k] % c[k], lo(k), hi(k)); });
  } else if constexpr (Op == ShiftCross) {
    const int x[3] = {w[2] * c[1] - w[1] * c[2], w[0] * c[2] - w[2] * c[0],
                      w[1] * c[0] - w[0] * c[1]};
    each([&](int k) { return ClampToLimits(x[k], lo(k), hi(k)); });
  } else if constexpr (Op == ShiftIntensity) {
    each([&](int k) { return c[k]; });
    return static_cast<float>(Largest(w)) / 255.0f;
  } else if constexpr (Op == ShiftBump || Op == ShiftBumpColor) {
    const int m = s.BumpMultiplier == 0 ? 1 : s.BumpMultiplier;
    const int cv[3] = {c[0], c[1], c[2]};
    const int a = ScaleByMultiplier(Largest(w), m);
    const int b = ScaleByMultiplier(Largest(cv), m);
    if constexpr (Op == ShiftBump) {
      each([&](int k) {
        return ClampToLimits(s.Back[static_cast<std::size_t>(k)] + a - b, lo(k), hi(k));
      });
    } else {
      each([&](int k) { return ClampToLimits(w[k] + a - b, lo(k), hi(k)); });
    }
  } else {
    each([&](int k) { return w[k]; });
  }
  return 1.0f;
}

std::int64_t Wrap(std::int64_t v, std::int64_t n) {
  const std::int64_t r = v % n;
  return r < 0 ? r + n : r;
}

// --- Row kernels ------------------------------------------------------------------------------
//
// A row is worked in blocks of 96 bytes, 32 pixels: three vectors of 32 bytes, after which every
// per-channel setting repeats. Each byte lane computes its own channel of the result. What a
// channel needs of the other two channels of its pixel it loads from 1 or 2 bytes before or
// after it, so a block reads 2 bytes either side of its own; blocks at the ends of a row go
// through a copy with margins. The kernels are built twice, for AVX2 (W) and for baseline x86-64,
// from the same code; only a few helpers name an instruction of either.

using namespace lanes;

constexpr int kBlock = 96;
constexpr int kBlockPixels = 32;
constexpr int kReach = 2;

#if defined(__x86_64__)
// The AVX2 build. Declared before the helpers: GCC knows the AVX2 builtins from the first
// function built for AVX2 on.
__attribute__((target("avx2"))) void CombineRowWide(const TRowCombiner::TLanes& L,
                                                     const std::uint8_t* p,
                                                     const std::uint8_t* q, int width,
                                                     std::uint8_t* out, float* factors);
#endif


template <bool W>
[[gnu::always_inline]] inline V8f Sqrt(const V8f& v) {
#if defined(__x86_64__)
  if constexpr (W) {
    return __builtin_ia32_sqrtps256(v);
  } else {
    const V4f r0 = __builtin_ia32_sqrtps(__builtin_shufflevector(v, v, 0, 1, 2, 3));
    const V4f r1 = __builtin_ia32_sqrtps(__builtin_shufflevector(v, v, 4, 5, 6, 7));
    return __builtin_shufflevector(r0, r1, 0, 1, 2, 3, 4, 5, 6, 7);
  }
#else
  V8f r;
  for (int i = 0; i < 8; ++i) r[i] = std::sqrt(v[i]);
  return r;
#endif
}

// floor(n / d) and n mod d for 0 <= n < 2^16 with a quotient below 2^15, 1 <= d < 2^15 and
// m = floor(65535 / d): the estimate floor(n m / 2^16) is the quotient or one less, so the
// remainder of the estimate is below 2 d.
template <bool W>
[[gnu::always_inline]] inline V16i16 DivSmall(const V16i16& n, const V16i16& d, const V16i16& m) {
  const V16u16 q = MulHiU<W>(Mask<V16u16>(n), Mask<V16u16>(m));
  const V16i16 r = Mask<V16i16>(Mask<V16u16>(n) - q * Mask<V16u16>(d));
  return Mask<V16i16>(q) - Mask<V16i16>(r >= d);
}

template <bool W>
[[gnu::always_inline]] inline V16i16 ModSmall(const V16i16& n, const V16i16& d, const V16i16& m) {
  const V16u16 q = MulHiU<W>(Mask<V16u16>(n), Mask<V16u16>(m));
  const V16i16 r = Mask<V16i16>(Mask<V16u16>(n) - q * Mask<V16u16>(d));
  return r - (Mask<V16i16>(r >= d) & d);
}


}  // namespace

struct TRowCombiner::TLanes {
  int Op = -1;  // -1: the pixel as prepared
  bool Complement = false;
  int Shift = 0;
  TCombineSettings Settings;
  bool Prepare = false;     // complement or a shift
  bool WrapOnce = false;    // cADD, cSUB: no value lies two spans beyond the limits
  bool BumpDivides = false;
  bool PerPixel = false;    // Bump multipliers beyond the 16-bit lanes

  V32u8 Flip{}, Keep{};
  int Left = 0, Right = 0;
  std::array<std::uint8_t, 256> Prepared{};  // the byte as the operations see it

  TBytes Lo{}, Hi{}, Valid{};
  TWords Lo16{}, Hi16{}, Valid16{};
  TWords WrapD{}, WrapM{};          // cADD, cSUB: hi - lo (1 when crossed), 65535 / it
  TWords WrapOver{}, WrapUnder{};   // the values beyond which a second span comes off or on
  TWords DivD{}, DivM{}, DivCap{};  // Multiply: divisor, 65535 / it, 256 divisor - 1
  TWords Back16{};                  // Bump
  V16i16 BumpMul{}, BumpDiv{}, BumpDivM{};

  bool HasColour = false;
  std::array<std::uint8_t, 3> Colour{};
  // The colour over a block with 2 bytes either side, and its next channels for every lane.
  std::array<std::uint8_t, kBlock + 2 * kReach> ColourRow{};
  TBytes C{}, CY{}, CZ{};
  TBytes CMax{}, CMin{}, CIsMax{}, CIsMin{};  // MinMax: its extremes and where they are
  TWords ModD{}, ModM{};            // Modulo by the colour
  float ColourSquares = 0.0f;
  std::array<float, 256> Intensity{};
};

namespace {

using TLanes = TRowCombiner::TLanes;

[[gnu::always_inline]] inline V32u8 Prep(const TLanes& L, const V32u8& v, bool prepare) {
  if (!prepare) return v;
  V16u16 w = Mask<V16u16>(v ^ L.Flip);
  w = (w << L.Left) >> L.Right;
  return Mask<V32u8>(w) & L.Keep;
}

[[gnu::always_inline]] inline V32u8 Clamp(const TLanes& L, const V32u8& v, int j) {
  return Min(Max(v, L.Lo.v[j]), L.Hi.v[j]) & L.Valid.v[j];
}

template <int H>
[[gnu::always_inline]] inline V16i16 Clamp16(const TLanes& L, const V16i16& v, int j) {
  return Min(Max(v, L.Lo16.v[j][H]), L.Hi16.v[j][H]) & L.Valid16.v[j][H];
}

// The even and the odd bytes of the vector through f(H), each giving 0..255, then back to bytes.
template <class F>
[[gnu::always_inline]] inline V32u8 ByHalves(F&& f) {
  return Join(f(std::integral_constant<int, 0>{}), f(std::integral_constant<int, 1>{}));
}

// The block's 96 bytes of result: p the pixels, q the colours (with one colour, its row in the
// lanes: `constant`). Everything is loaded before anything is stored.
template <bool W, int Op>
[[gnu::always_inline]] inline void CombineBlock(const TLanes& L, const std::uint8_t* p,
                                                const std::uint8_t* q, std::uint8_t* out,
                                                bool constant, bool prepare) {
  const auto vector = [&](auto jTag) __attribute__((always_inline)) {
    constexpr int j = decltype(jTag)::value;
    const std::uint8_t* pj = p + 32 * j;
    const std::uint8_t* qj = q + 32 * j;
    const V32u8 x = Prep(L, Load<V32u8>(pj), prepare);
    const V32u8 c = Load<V32u8>(qj);
    const auto pixelNext = [&]() __attribute__((always_inline)) {
      return Prep(L, NextChannel(pj, j), prepare);
    };
    const auto pixelAfter = [&]() __attribute__((always_inline)) {
      return Prep(L, ChannelAfter(pj, j), prepare);
    };
    const auto colourNext = [&]() __attribute__((always_inline)) {
      return constant ? L.CY.v[j] : NextChannel(qj, j);
    };
    const auto colourAfter = [&]() __attribute__((always_inline)) {
      return constant ? L.CZ.v[j] : ChannelAfter(qj, j);
    };
    if constexpr (Op == ShiftNormal || Op == ShiftIntensity) {
      return c;
    } else if constexpr (Op == ShiftXor) {
      return V32u8(x ^ c);
    } else if constexpr (Op == ShiftAnd) {
      return V32u8(x & c);
    } else if constexpr (Op == ShiftOr) {
      return V32u8(x | c);
    } else if constexpr (Op == ShiftAdd) {
      return Clamp(L, SatAdd(x, c), j);
    } else if constexpr (Op == ShiftSub) {
      return Clamp(L, V32u8(Max(x, c) - Min(x, c)), j);
    } else if constexpr (Op == ShiftCAdd || Op == ShiftCSub) {
      return ByHalves([&](auto h) __attribute__((always_inline)) {
        constexpr int H = decltype(h)::value;
        const V16i16 v = Op == ShiftCAdd ? Half<H>(c) + Half<H>(x) : Half<H>(x) - Half<H>(c);
        const V16i16 lo = L.Lo16.v[j][H], hi = L.Hi16.v[j][H], d = L.WrapD.v[j][H];
        V16i16 w;
        if (L.WrapOnce) {
          // One span off above the limits, two beyond the second threshold; on below.
          const V16i16 off = (Mask<V16i16>(v > hi) & d) + (Mask<V16i16>(v > L.WrapOver.v[j][H]) & d);
          const V16i16 on = (Mask<V16i16>(v < lo) & d) + (Mask<V16i16>(v < L.WrapUnder.v[j][H]) & d);
          w = v - off + on;
        } else {
          const V16i16 m = L.WrapM.v[j][H], zero{};
          const V16i16 above = lo + ModSmall<W>(Max(V16i16(v - hi), zero), d, m);
          const V16i16 below = hi - ModSmall<W>(Max(V16i16(lo - v), zero), d, m);
          w = Sel(Mask<V16i16>(v > hi), above, Sel(Mask<V16i16>(v < lo), below, v));
        }
        return w & L.Valid16.v[j][H];
      });
    } else if constexpr (Op == ShiftHigher) {
      return Max(x, c);
    } else if constexpr (Op == ShiftLower) {
      return Min(x, c);
    } else if constexpr (Op == ShiftMean) {
      return V32u8((x & c) + ((x ^ c) >> 1));
    } else if constexpr (Op == ShiftMinMax) {
      const V32u8 xy = pixelNext(), xz = pixelAfter();
      const V32u8 wMax = Max(x, Max(xy, xz)), wMin = Min(x, Min(xy, xz));
      V32u8 cMax, cMin, isMax, isMin;
      if (constant) {
        cMax = L.CMax.v[j];
        cMin = L.CMin.v[j];
        isMax = L.CIsMax.v[j];
        isMin = L.CIsMin.v[j];
      } else {
        const V32u8 cy = colourNext(), cz = colourAfter();
        cMax = Max(c, Max(cy, cz));
        cMin = Min(c, Min(cy, cz));
        isMax = FirstOf(c, cy, cz, cMax, j);
        isMin = FirstOf(c, cy, cz, cMin, j);
      }
      const V32u8 take = (isMax & ~AtLeast(wMax, cMax)) | (isMin & ~AtLeast(cMin, wMin));
      return Sel(take, c, x);
    } else if constexpr (Op == ShiftSAdd || Op == ShiftSSub) {
      const V32u8 lo = L.Lo.v[j], hi = L.Hi.v[j];
      V32u8 v, over, under;
      if constexpr (Op == ShiftSAdd) {
        v = x + c;
        const V32u8 inRange = AtLeast(v, x);  // no carry
        over = ~inRange | ~AtLeast(hi, v);
        under = inRange & ~AtLeast(v, lo);
      } else {
        v = x - c;
        const V32u8 inRange = AtLeast(x, c);  // no borrow
        under = ~inRange | ~AtLeast(v, lo);
        over = inRange & ~AtLeast(hi, v);
      }
      return V32u8(Sel(over, lo, Sel(under, hi, v)) & L.Valid.v[j]);
    } else if constexpr (Op == ShiftMultiply) {
      return ByHalves([&](auto h) __attribute__((always_inline)) {
        constexpr int H = decltype(h)::value;
        const V16u16 n = Mask<V16u16>(Half<H>(x)) * Mask<V16u16>(Half<H>(c));  // up to 65025
        // From 256 divisors on the result is above every limit.
        const V16i16 capped = Mask<V16i16>(Min(n, Mask<V16u16>(L.DivCap.v[j][H])));
        return Clamp16<H>(L, DivSmall<W>(capped, L.DivD.v[j][H], L.DivM.v[j][H]), j);
      });
    } else if constexpr (Op == ShiftModulo) {
      return ByHalves([&](auto h) __attribute__((always_inline)) {
        constexpr int H = decltype(h)::value;
        const V16i16 w = Half<H>(x), cw = Half<H>(c);
        V16i16 rest;
        if (constant) {
          rest = ModSmall<W>(w, L.ModD.v[j][H], L.ModM.v[j][H]);
        } else {
          // Quotients of bytes by bytes are exact in single precision.
          const V16i16 d = Max(cw, V16i16{} + 1);
          // Conversions one width at a time, which become single instructions.
          const auto real = [](const V16i16& v) __attribute__((always_inline)) {
            return __builtin_convertvector(__builtin_convertvector(v, V16i32), V16f);
          };
          const V16i32 quotient = __builtin_convertvector(real(w) / real(d), V16i32);
          rest = w - __builtin_convertvector(quotient, V16i16) * d;
        }
        return Sel(Mask<V16i16>(cw == 0), w, Clamp16<H>(L, rest, j));
      });
    } else if constexpr (Op == ShiftCross) {
      const V32u8 xy = pixelNext(), xz = pixelAfter();
      const V32u8 cy = colourNext(), cz = colourAfter();
      return ByHalves([&](auto h) __attribute__((always_inline)) {
        constexpr int H = decltype(h)::value;
        const auto product = [](const V16i16& u, const V16i16& v) __attribute__((always_inline)) {
          return Mask<V16u16>(u) * Mask<V16u16>(v);  // up to 65025
        };
        const V16u16 a = product(Half<H>(xz), Half<H>(cy));
        const V16u16 b = product(Half<H>(xy), Half<H>(cz));
        const V16u16 v = a - Min(a, b);  // a - b, or 0 below: both clamp to the low limit
        const V16i16 low = Mask<V16i16>(Min(v, Mask<V16u16>(L.Hi16.v[j][H])));
        return Max(low, L.Lo16.v[j][H]) & L.Valid16.v[j][H];
      });
    } else if constexpr (Op == ShiftBump || Op == ShiftBumpColor) {
      const V32u8 wLargest = Max(x, Max(pixelNext(), pixelAfter()));
      const V32u8 cLargest = constant ? L.CMax.v[j] : Max(c, Max(colourNext(), colourAfter()));
      return ByHalves([&](auto h) __attribute__((always_inline)) {
        constexpr int H = decltype(h)::value;
        const auto scale = [&](const V16i16& v) __attribute__((always_inline)) {
          return L.BumpDivides ? DivSmall<W>(v, L.BumpDiv, L.BumpDivM) : V16i16(v * L.BumpMul);
        };
        const V16i16 base = Op == ShiftBump ? L.Back16.v[j][H] : Half<H>(x);
        return Clamp16<H>(L, base + scale(Half<H>(wLargest)) - scale(Half<H>(cLargest)), j);
      });
    } else {
      // Equalize and Burn keep the pixel (their factor comes apart), as unknown codes do.
      return x;
    }
  };
  const V32u8 r0 = vector(std::integral_constant<int, 0>{});
  const V32u8 r1 = vector(std::integral_constant<int, 1>{});
  const V32u8 r2 = vector(std::integral_constant<int, 2>{});
  Store(out, r0);
  Store(out + 32, r1);
  Store(out + 64, r2);
}

// Random: the colour where the pixel's number is odd (take, 0 or 255 per byte), else the pixel.
[[gnu::always_inline]] inline void RandomBlock(const TLanes& L, const std::uint8_t* p,
                                               const std::uint8_t* q, const std::uint8_t* take,
                                               std::uint8_t* out, bool prepare) {
  for (int j = 0; j < 3; ++j) {
    const V32u8 x = Prep(L, Load<V32u8>(p + 32 * j), prepare);
    const V32u8 c = Load<V32u8>(q + 32 * j);
    Store(out + 32 * j, Sel(Load<V32u8>(take + 32 * j), c, x));
  }
}

// Runs block(p, q, out) over `bytes` bytes (whole pixels) of a row, the ends through copies;
// q moves along with p, or stays on one block (a colour's row, with margins) when `constant`.
template <class Block>
[[gnu::always_inline]] inline void ForEachBlock(const std::uint8_t* p, const std::uint8_t* q,
                                                bool constant, std::uint8_t* out, int bytes,
                                                Block&& block) {
  const auto staged = [&](int at, int count) __attribute__((always_inline)) {
    std::uint8_t sp[kBlock + 2 * kReach] = {}, sq[kBlock + 2 * kReach] = {}, so[kBlock];
    std::memcpy(sp + kReach, p + at, static_cast<std::size_t>(count));
    if (!constant) std::memcpy(sq + kReach, q + at, static_cast<std::size_t>(count));
    block(sp + kReach, constant ? q : sq + kReach, so);
    std::memcpy(out + at, so, static_cast<std::size_t>(count));
  };
  int at = std::min(bytes, kBlock);
  if (at > 0) staged(0, at);
  for (; at + kBlock + kReach <= bytes; at += kBlock)
    block(p + at, constant ? q : q + at, out + at);
  for (; at < bytes; at += kBlock) staged(at, std::min(kBlock, bytes - at));
}

// The factors of Equalize and Burn from the prepared pixels (in out) and the colours, eight at a
// time in single precision as CombineOf has them.
template <bool W>
[[gnu::always_inline]] inline void SquareRootFactors(const TLanes& L, const std::uint8_t* out,
                                                     const std::uint8_t* q, int width,
                                                     float* factors) {
  const bool equalize = L.Op == ShiftEqualize;
  for (int x0 = 0; x0 < width; x0 += 8) {
    const int n = std::min(8, width - x0);
    V8i32 sw{}, sc{};
    for (int k = 0; k < n; ++k) {
      const std::uint8_t* w = out + 3 * (x0 + k);
      sw[k] = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
      if (q) {
        const std::uint8_t* c = q + 3 * (x0 + k);
        sc[k] = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
      }
    }
    const V8f fw = __builtin_convertvector(sw, V8f);
    const V8f fc = q ? __builtin_convertvector(sc, V8f) : V8f{} + L.ColourSquares;
    const V8f num = equalize ? fc : fw;
    V8f den = equalize ? fw : fc;
    const V8i32 none = den == 0.0f;
    den = Mask<V8f>(Sel(none, Mask<V8i32>(V8f{} + 1.0f), Mask<V8i32>(den)));
    const V8i32 root = Mask<V8i32>(Sqrt<W>(num / den)) & ~none;
    float f[8];
    std::memcpy(f, &root, sizeof f);
    std::memcpy(factors + x0, f, sizeof(float) * static_cast<std::size_t>(n));
  }
}

// q null: the lanes' colour.
template <bool W, int Op>
[[gnu::always_inline]] inline void CombineRowOf(const TLanes& L, const std::uint8_t* p,
                                                const std::uint8_t* q, int width,
                                                std::uint8_t* out, float* factors) {
  const int bytes = 3 * width;
  const bool constant = q == nullptr, prepare = L.Prepare;
  const std::uint8_t* colours = constant ? L.ColourRow.data() + kReach : q;
  if constexpr (Op == ShiftRandom) {
    // One number per pixel, in order, a block at a time.
    for (int x0 = 0; x0 < width; x0 += kBlockPixels) {
      const int n = std::min(kBlockPixels, width - x0);
      std::uint8_t take[kBlock] = {};
      for (int k = 0; k < n; ++k)
        std::memset(take + 3 * k, (RandomInt() & 1) != 0 ? 0xFF : 0, 3);
      const std::uint8_t* pb = p + 3 * x0;
      const std::uint8_t* qb = constant ? colours : colours + 3 * x0;
      if (n == kBlockPixels) {
        RandomBlock(L, pb, qb, take, out + 3 * x0, prepare);
        continue;
      }
      std::uint8_t sp[kBlock] = {}, sq[kBlock] = {}, so[kBlock];
      std::memcpy(sp, pb, 3 * static_cast<std::size_t>(n));
      std::memcpy(sq, qb, 3 * static_cast<std::size_t>(n));
      RandomBlock(L, sp, sq, take, so, prepare);
      std::memcpy(out + 3 * x0, so, 3 * static_cast<std::size_t>(n));
    }
    return;
  }
  ForEachBlock(p, colours, constant, out, bytes,
               [&](const std::uint8_t* bp, const std::uint8_t* bq, std::uint8_t* bo)
                   __attribute__((always_inline)) {
                     CombineBlock<W, Op>(L, bp, bq, bo, constant, prepare);
                   });
  if constexpr (Op == ShiftEqualize || Op == ShiftBurn) {
    SquareRootFactors<W>(L, out, q, width, factors);
  } else if constexpr (Op == ShiftIntensity) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* px = p + 3 * x;
      factors[x] = L.Intensity[std::max({L.Prepared[px[0]], L.Prepared[px[1]],
                                         L.Prepared[px[2]]})];
    }
  }
}

template <bool W>
[[gnu::always_inline]] inline void CombineRow(const TLanes& L, const std::uint8_t* p,
                                              const std::uint8_t* q, int width,
                                              std::uint8_t* out, float* factors) {
  WithOperation(L.Op, [&](auto op) __attribute__((always_inline)) {
    CombineRowOf<W, decltype(op)::value>(L, p, q, width, out, factors);
  });
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void CombineRowWide(const TLanes& L, const std::uint8_t* p,
                                                     const std::uint8_t* q, int width,
                                                     std::uint8_t* out, float* factors) {
  CombineRow<true>(L, p, q, width, out, factors);
}
#endif

void CombineRowBaseline(const TLanes& L, const std::uint8_t* p, const std::uint8_t* q, int width,
                        std::uint8_t* out, float* factors) {
  CombineRow<false>(L, p, q, width, out, factors);
}

std::unique_ptr<TLanes> MakeLanes(int operation, bool complement, int shift,
                                  const TCombineSettings& s, const std::uint8_t* colour) {
  auto L = std::make_unique<TLanes>();
  L->Op = operation >= 0 && operation < kShiftOperationCount ? operation : -1;
  L->Complement = complement;
  L->Shift = kShiftBits.Clamp(shift);
  L->Settings = s;
  L->Prepare = complement || L->Shift != 0;
  L->Left = std::max(L->Shift, 0);
  L->Right = std::max(-L->Shift, 0);
  const int keep = L->Left > 0 ? (0xFF << L->Left) & 0xFF : 0xFF >> L->Right;
  for (int l = 0; l < 32; ++l) {
    L->Flip[l] = complement ? 0xFF : 0;
    L->Keep[l] = static_cast<std::uint8_t>(keep);
  }
  for (int v = 0; v < 256; ++v) {
    const std::uint8_t b = static_cast<std::uint8_t>(v);
    int w[3];
    const std::uint8_t p[3] = {b, b, b};
    Prepare(p, complement, L->Shift, w);
    L->Prepared[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(w[0]);
    L->Intensity[static_cast<std::size_t>(v)] = static_cast<float>(v) / 255.0f;
  }

  std::array<int, 3> lo{}, hi{}, valid{}, wrapD{}, wrapM{}, wrapOver{}, wrapUnder{}, divD{},
      divM{}, divCap{}, back{};
  L->WrapOnce = true;
  for (std::size_t k = 0; k < 3; ++k) {
    lo[k] = s.Low[k];
    hi[k] = s.High[k];
    const bool ordered = s.Low[k] < s.High[k];
    valid[k] = ordered ? -1 : 0;
    wrapD[k] = ordered ? hi[k] - lo[k] : 1;
    wrapM[k] = 65535 / wrapD[k];
    // A value that far beyond a limit has a second span taken off or added.
    wrapOver[k] = 2 * hi[k] - lo[k] - 1;
    wrapUnder[k] = 2 * lo[k] - hi[k] + 1;
    // Within twice the span beyond the limits one span does: the largest overshoot is known.
    if (ordered) {
      const bool add = L->Op == ShiftCAdd;
      const int over = (add ? 510 : 255) - hi[k], under = lo[k] + (add ? 0 : 255);
      L->WrapOnce = L->WrapOnce && over < 2 * wrapD[k] && under < 2 * wrapD[k];
    }
    divD[k] = s.Div[k] == 0 ? 1 : s.Div[k];
    divM[k] = 65535 / divD[k];
    divCap[k] = 256 * divD[k] - 1;
    back[k] = s.Back[k];
  }
  L->Lo = BytePattern(lo);
  L->Hi = BytePattern(hi);
  L->Valid = BytePattern(valid);
  L->Lo16 = WordPattern(lo);
  L->Hi16 = WordPattern(hi);
  L->Valid16 = WordPattern(valid);
  L->WrapD = WordPattern(wrapD);
  L->WrapM = WordPattern(wrapM);
  L->WrapOver = WordPattern(wrapOver);
  L->WrapUnder = WordPattern(wrapUnder);
  L->DivD = WordPattern(divD);
  L->DivM = WordPattern(divM);
  L->DivCap = WordPattern(divCap);
  L->Back16 = WordPattern(back);

  // Bump scales by a multiplier or divides by its magnitude; beyond 127 the 16-bit lanes could
  // overflow and the pixels go one by one.
  const int m = s.BumpMultiplier == 0 ? 1 : s.BumpMultiplier;
  const bool bump = L->Op == ShiftBump || L->Op == ShiftBumpColor;
  const bool bumpFits = m >= -127 && m <= 127;
  const int mul = m > 0 ? m : 1, div = m > 0 || !bumpFits ? 1 : -m;
  L->BumpMul = WordPattern({mul, mul, mul}).v[0][0];
  L->BumpDiv = WordPattern({div, div, div}).v[0][0];
  L->BumpDivM = WordPattern({65535 / div, 65535 / div, 65535 / div}).v[0][0];
  L->BumpDivides = div > 1;
  L->PerPixel = bump && !bumpFits;

  if (colour) {
    L->HasColour = true;
    std::array<int, 3> c{}, cy{}, cz{}, modD{}, modM{}, cMax{}, cMin{}, isMax{}, isMin{};
    const int cv[3] = {colour[0], colour[1], colour[2]};
    const int largest = std::max({cv[0], cv[1], cv[2]}), smallest = std::min({cv[0], cv[1], cv[2]});
    const int maxAt = MaxIndex(cv), minAt = MinIndex(cv);
    for (std::size_t k = 0; k < 3; ++k) {
      L->Colour[k] = colour[k];
      c[k] = colour[k];
      cy[k] = colour[(k + 1) % 3];
      cz[k] = colour[(k + 2) % 3];
      modD[k] = colour[k] == 0 ? 1 : colour[k];
      modM[k] = 65535 / modD[k];
      cMax[k] = largest;
      cMin[k] = smallest;
      isMax[k] = static_cast<int>(k) == maxAt ? 255 : 0;
      isMin[k] = static_cast<int>(k) == minAt ? 255 : 0;
    }
    for (std::size_t i = 0; i < L->ColourRow.size(); ++i)
      L->ColourRow[i] = colour[(i + 3 - kReach) % 3];
    L->C = BytePattern(c);
    L->CY = BytePattern(cy);
    L->CZ = BytePattern(cz);
    L->CMax = BytePattern(cMax);
    L->CMin = BytePattern(cMin);
    L->CIsMax = BytePattern(isMax);
    L->CIsMin = BytePattern(isMin);
    L->ModD = WordPattern(modD);
    L->ModM = WordPattern(modM);
    L->ColourSquares = static_cast<float>(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  }
  return L;
}

// One row of either kind; q null: the lanes' colour.
void CombineLanesRow(const TLanes& L, const std::uint8_t* pixels, const std::uint8_t* q,
                     int width, std::uint8_t* out, float* factors) {
  if (width <= 0) return;
  if (L.PerPixel) {
    // The pixels one by one, as CombinePixel has them.
    const TCombineFn fn = CombineFunction(L.Op);
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* c = q ? q + 3 * x : L.Colour.data();
      fn(pixels + 3 * x, c, L.Complement, L.Shift, L.Settings, out + 3 * x);
    }
    return;
  }
#if defined(__x86_64__)
  if (WideRowKernels()) {
    CombineRowWide(L, pixels, q, width, out, factors);
    return;
  }
#endif
  CombineRowBaseline(L, pixels, q, width, out, factors);
}
}  // namespace

bool CombineUsesFactor(int operation) {
  return operation == ShiftEqualize || operation == ShiftBurn || operation == ShiftIntensity;
}

TCombineSettings TCombineSettings::From(const TEditorState& editor) {
  TCombineSettings s;
  for (std::size_t k = 0; k < 3; ++k) {
    s.Low[k] = editor.LowColor.PixelBytes[k];
    s.High[k] = editor.HighColor.PixelBytes[k];
    s.Div[k] = editor.DivColor.PixelBytes[k];
    s.Back[k] = editor.BackColor.PixelBytes[k];
  }
  s.BumpMultiplier = editor.BumpMultiplier;
  return s;
}

TCombineFn CombineFunction(int operation) {
  TCombineFn fn = nullptr;
  WithOperation(operation, [&fn](auto op) {
    fn = [](const std::uint8_t* p, const std::uint8_t* c, bool complement, int shift,
            const TCombineSettings& settings, std::uint8_t* q) {
      int w[3];
      Prepare(p, complement, kShiftBits.Clamp(shift), w);
      return CombineOf<decltype(op)::value>(w, c, settings, q);
    };
  });
  return fn;
}

TColorRecord CombinePixel(const std::uint8_t* p, const std::uint8_t* c, int operation,
                          bool complement, int shift, const TCombineSettings& settings) {
  TColorRecord r;
  r.Factor = CombineFunction(operation)(p, c, complement, shift, settings, r.PixelBytes.data());
  r.Color = RGBColor(r.PixelBytes[2], r.PixelBytes[1], r.PixelBytes[0]);
  return r;
}

TRowCombiner::TRowCombiner(int operation, bool complement, int shift,
                           const TCombineSettings& settings)
    : lanes_(MakeLanes(operation, complement, shift, settings, nullptr)) {}

TRowCombiner::TRowCombiner(int operation, bool complement, int shift,
                           const TCombineSettings& settings, const std::uint8_t* colour)
    : lanes_(MakeLanes(operation, complement, shift, settings, colour)) {}

TRowCombiner::~TRowCombiner() = default;

void TRowCombiner::Row(const std::uint8_t* pixels, const std::uint8_t* colours, int width,
                       std::uint8_t* out, float* factors) const {
  CombineLanesRow(*lanes_, pixels, colours, width, out, factors);
}

void TRowCombiner::RowWithColour(const std::uint8_t* pixels, int width, std::uint8_t* out,
                                 float* factors) const {
  CombineLanesRow(*lanes_, pixels, nullptr, width, out, factors);
}

void CombineRowWithColour(const std::uint8_t* pixels, int width, const std::uint8_t* colour,
                          int operation, bool complement, int shift,
                          const TCombineSettings& settings, std::uint8_t* out, float* factors) {
  TRowCombiner(operation, complement, shift, settings, colour)
      .RowWithColour(pixels, width, out, factors);
  if (!CombineUsesFactor(operation)) std::fill(factors, factors + std::max(width, 0), 1.0f);
}

const std::uint8_t* ShiftSource(const TDocument& doc, int offsetX, int offsetY, int x, int row) {
  if (!doc.HasDocument()) return nullptr;
  const std::int64_t sx = Wrap(std::int64_t{x} - offsetX, doc.ImageWidth());
  const std::int64_t sy = Wrap(std::int64_t{row} - offsetY, doc.ImageHeight());
  return doc.CleanPixels() + sy * doc.RowStride() + 3 * sx;
}

TApplyOutcome ApplyShift(TDocument& doc, const TEditorState& editor, const TShiftParams& params,
                         IProgress& progress) {
  if (!doc.HasDocument()) return TApplyOutcome::NoDocument;
  const TCombineSettings settings = TCombineSettings::From(editor);
  const int width = doc.ImageWidth();
  const int height = doc.ImageHeight();
  const std::ptrdiff_t stride = doc.RowStride();
  const int offsetX = static_cast<int>(Wrap(params.ShiftOffsetX, width));
  const int offsetY = static_cast<int>(Wrap(params.ShiftOffsetY, height));
  const int op = params.ShiftOperation;
  const TRowCombiner combiner(op, params.ShiftComplement, params.ShiftBits, settings);
  const std::size_t head = 3 * static_cast<std::size_t>(offsetX);
  const std::size_t rest = 3 * static_cast<std::size_t>(width) - head;
  return ApplyImageRows(
      doc, editor, progress, CombineUsesFactor(op),
      [&](int row, const std::uint8_t* before, std::uint8_t* out, float* factors) {
        const int sourceRow = row - offsetY < 0 ? row - offsetY + height : row - offsetY;
        const std::uint8_t* source = before + sourceRow * stride;
        const std::uint8_t* here = before + row * stride;
        if (op == ShiftNormal) {
          // The result is the source itself: the row rotated by the offset.
          std::memcpy(out, source + rest, head);
          std::memcpy(out + head, source, rest);
          return;
        }
        // Pixel x takes pixel x - offsetX of the source, wrapped: the first offsetX pixels from
        // the end of the source row, the others from its start.
        combiner.Row(here, source + rest, offsetX, out, factors);
        combiner.Row(here + head, source, width - offsetX, out + head, factors + offsetX);
      });
}

void ShiftPixel(TWriteBack& wb, const TDocument& doc, const TShiftParams& params,
                const TCombineSettings& settings) {
  const std::uint8_t* source =
      ShiftSource(doc, params.ShiftOffsetX, params.ShiftOffsetY, wb.CurX, wb.CurY);
  if (!wb.Admits()) return;
  if (wb.CurMask[AppliedPlane] >= wb.CurMask[StampPlane]) return;
  wb.BrushColor = CombinePixel(wb.CurClean, source, params.ShiftOperation,
                               params.ShiftComplement, params.ShiftBits, settings);
  // The combined colour is mixed into the shifted pixel; the cursor is put back afterwards so
  // that whatever the engine does next with CurClean concerns the pixel under the brush.
  const std::uint8_t* here = wb.CurClean;
  wb.CurClean = source;
  wb.WriteBrushPixel();
  wb.CurClean = here;
}

PixelRoutine MakeShiftRoutine(const TShiftParams& params, const TEditorState& editor,
                              const TDocument& doc) {
  const TCombineSettings settings = TCombineSettings::From(editor);
  const TDocument* d = &doc;
  return [params, settings, d](TWriteBack& wb) { ShiftPixel(wb, *d, params, settings); };
}

}  // namespace korvane
