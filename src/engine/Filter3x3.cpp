/*
 * Applies a 3x3 neighbourhood filter to 24-bit images in one of five modes. The per-channel
 * limits, the operation colour and the divisor come from the editor's Low, High, Fore and Div
 * colours. A TFilter3x3 is built once per command or brush routine: the constructor fixes the
 * divisor, the mode and the overflow flags and builds the clamp and result tables. ArithBool's
 * step tables are built on the first FilterRow. Whole-image commands go through FilterRow, which
 * pads three source rows at the edges and passes them to CombineRow's vector or table paths,
 * falling back to Combine per value. Brush strokes use Filter3x3, one pixel at a time, read from
 * the clean image.
 */
#include "engine/Filter3x3.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include <immintrin.h>

#include "engine/Document.h"

// 32-byte vectors cross no call: every helper that takes or gives one is inlined.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace korvane {

namespace {

// Each entry holds a name, nine coefficients, a divisor, a bias and a mode, and LoadPredefined3x3
// copies all but the name by index. In ArithBool entries the coefficients are FilterOp operation
// codes, not weights: Pencil Scratch combines with code 5 (absolute difference) and has code 2
// (and) at the centre.
constexpr TPredefined3x3 kPredefined[kPredefined3x3Count] = {
    {"Soften", {1, 1, 1, 1, 9, 1, 1, 1, 1}, 17, 0, FilterLinear},
    {"Blur", {1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, 0, FilterLinear},
    {"Sharpen", {-1, -1, -1, -1, 12, -1, -1, -1, -1}, 4, 0, FilterLinear},
    {"Sharpen +", {-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1, 0, FilterLinear},
    {"Emboss Horizontal", {-1, -1, -1, 0, 0, 0, 1, 1, 1}, 1, 128, FilterLinear},
    {"Emboss Vertical", {-1, 0, 1, -1, 0, 1, -1, 0, 1}, 1, 128, FilterLinear},
    {"Sobel Edges Horizontal", {-1, -2, -1, 0, 0, 0, 1, 2, 1}, 1, 0, FilterLinear},
    {"Sobel Edges Vertical", {-1, 0, 1, -2, 0, 2, -1, 0, 1}, 1, 0, FilterLinear},
    {"Top Hat", {-1, -2, -1, -2, 12, -2, -1, -2, -1}, 1, 0, FilterLinear},
    {"Grease", {1, 1, 1, 1, -7, 1, 1, 1, 1}, 1, 0, FilterLinear},
    {"Closest Color", {1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, 0, FilterClColor},
    {"Focus", {-1, 1, -1, 1, 1, 1, -1, 1, -1}, 1, 0, FilterClColor},
    {"UnFocus", {1, -1, 1, -1, 1, -1, 1, -1, 1}, 1, 0, FilterClColor},
    {"Graver Up", {2, 2, 2, 2, 2, 2, 2, 2, 2}, 1, 128, FilterDiff},
    {"Graver Down", {-2, -2, -2, -2, -2, -2, -2, -2, -2}, 1, 128, FilterDiff},
    {"Durer Horizontal", {2, 2, 2, -2, 1, -2, 2, 2, 2}, 1, 128, FilterDiff},
    {"Durer Vertical", {2, -2, 2, 2, 1, 2, 2, -2, 2}, 1, 128, FilterDiff},
    {"MinMax", {1, 1, 1, 1, 1, 1, 1, 1, 1}, 1, 0, FilterMinMax},
    {"Contour Difference", {-1, -1, -1, -1, -1, -1, -1, -1, -1}, 1, 0, FilterDiff},
    {"Bevel Horizontal", {1, 1, 1, 0, 0, 0, -1, -1, -1}, 1, 0, FilterClColor},
    {"Bevel Vertical", {1, 0, -1, 1, 0, -1, 1, 0, -1}, 1, 0, FilterClColor},
    {"Nylon Raster", {3, -3, 3, -3, 4, -3, 3, -3, 3}, 1, 0, FilterMinMax},
    {"Pencil Scratch", {5, 5, 5, 5, 2, 5, 5, 5, 5}, 1, 0, FilterArithBool},
    {"Full Multiply", {10, 10, 10, 10, 10, 10, 10, 10, 10}, 1, 0, FilterArithBool},
    {"Metal Plate", {7, 7, 7, 7, 7, 7, 7, 7, 7}, 1, 0, FilterArithBool},
};

std::int64_t Abs(std::int64_t v) {
  return v < 0 ? -v : v;
}

// One channel of one pixel: the nine source bytes in coefficient order.
std::uint8_t Combine(std::int32_t mode, const int (&v)[9], const std::array<std::int32_t, 9>& k,
                     std::int64_t divisor, std::int64_t bias, const TFilterChannel& ch) {
  // finish clamps to the channel's Low..High. sum is the plain weighted sum in 64 bits, so no
  // coefficient size overflows it here.
  const auto finish = [&](std::int64_t r) { return ClampToLimits(r, ch.Low, ch.High); };
  const auto sum = [&] {
    std::int64_t s = 0;
    for (int i = 0; i < 9; ++i) s += std::int64_t{v[i]} * k[static_cast<std::size_t>(i)];
    return s;
  };
  switch (mode) {
    // Picks the source byte nearest to |sum / divisor|, the first one on ties, and adds the bias
    // without dividing it. Closest Color on a centre of 50 among eight 10s: the sum is 130, 130 /
    // 9 = 14, the nearest byte is 10, and the result is 10.
    case FilterClColor: {
      const std::int64_t m = Abs(sum() / divisor);
      int best = 0;
      for (int i = 1; i < 9; ++i)
        if (Abs(v[i] - m) < Abs(v[best] - m)) best = i;
      return finish(v[best] + bias);
    }
    // Weights the centre and each neighbour by its coefficient. A neighbour replaces best with c -
    // t when the gap between the magnitudes of its product and the centre's exceeds |best|. Graver
    // Up (all 2) with centre 100, then neighbours 60 and 150: c = 200; 60 gives best 80; 150 gives
    // a gap of 100 > 80 and best -100, so the result is 28 with bias 128 if no later neighbour
    // replaces it.
    case FilterDiff: {
      const std::int64_t c = std::int64_t{v[4]} * k[4];
      std::int64_t best = 0;
      for (int i = 0; i < 9; ++i) {
        if (i == 4) continue;
        const std::int64_t t = std::int64_t{v[i]} * k[static_cast<std::size_t>(i)];
        if (Abs(Abs(t) - Abs(c)) > Abs(best)) best = c - t;
      }
      return finish(best / divisor + bias);
    }
    // Drops the lowest and the highest source (the first of each on ties) together with their
    // weights. It takes the weighted mean m of the other seven, or their plain sum when those
    // weights cancel. It keeps the extreme farther from m, or the low one on a tie. With all 1s
    // over 10..80 and 200: m = 350 / 7 = 50, and 200 - 50 > 50 - 10, so the result is 200.
    case FilterMinMax: {
      std::int64_t s = sum(), w = 0;
      int low = 0, high = 0;
      for (int i = 0; i < 9; ++i) {
        w += k[static_cast<std::size_t>(i)];
        if (v[i] < v[low]) low = i;
        if (v[i] > v[high]) high = i;
      }
      const auto lowK = k[static_cast<std::size_t>(low)], highK = k[static_cast<std::size_t>(high)];
      s -= std::int64_t{v[high]} * highK + std::int64_t{v[low]} * lowK;
      w -= std::int64_t{highK} + lowK;
      const std::int64_t m = w != 0 ? s / w : s;
      const std::int64_t pick = (v[high] - m) > (m - v[low]) ? v[high] : v[low];
      return finish(pick / divisor + bias);
    }
    // A chain: the Fore byte meets the centre source by the centre's code, then each neighbour in
    // order 0..8 meets the running value by its own code. The end value is divided and biased like
    // a sum.
    case FilterArithBool: {
      int r = FilterOp(k[4], ch.Fore, v[4], ch);
      for (int i = 0; i < 9; ++i)
        if (i != 4) r = FilterOp(k[static_cast<std::size_t>(i)], r, v[i], ch);
      return finish(r / divisor + bias);
    }
    // FilterLinear: the weighted sum, divided with truncation toward zero, plus the bias.
    default:
      return finish(sum() / divisor + bias);
  }
}

// Kernels of the row form for sums that fit 32 bits, in passes the compiler turns into vector
// code. A quotient of two integers below 2^53 in magnitude, computed in double precision and
// truncated, is the exact integer quotient.
__attribute__((target_clones("avx2", "default"))) void LinearSums(const std::uint8_t* const* rows,
                                                                  int n, const std::int32_t* k,
                                                                  std::int32_t* sums) {
  // n is 3 * width values of a padded row (see PadRows): for value j, the bytes at j, j + 3 and j
  // + 6 are the same channel of the left, centre and right pixel. CombineRow calls this only while
  // narrow_ holds, so the 32-bit sums cannot overflow.
  const std::uint8_t *a = rows[0], *b = rows[1], *c = rows[2];
  for (int j = 0; j < n; ++j)
    sums[j] = k[0] * a[j] + k[1] * a[j + 3] + k[2] * a[j + 6] + k[3] * b[j] + k[4] * b[j + 3] +
              k[5] * b[j + 6] + k[6] * c[j] + k[7] * c[j + 3] + k[8] * c[j + 6];
}

// target_clones builds an AVX2 copy and a default copy and picks one by the CPU at load time.
__attribute__((target_clones("avx2", "default"))) void LinearFinish(
    std::int32_t* sums, int n, std::int32_t divisor, std::int64_t bias, const std::uint8_t* low,
    const std::uint8_t* high, std::uint8_t* out) {
  // Division in double precision, then truncation; a divisor of 1 skips it. low and high are the
  // per-byte limits from MakeTables, which are 0 and 0 where a channel's limits cross.
  if (divisor != 1) {
    const double d = divisor;
    for (int j = 0; j < n; ++j) sums[j] = static_cast<std::int32_t>(sums[j] / d);
  }
  for (int j = 0; j < n; ++j) {
    const std::int64_t r = sums[j] + bias;
    out[j] = static_cast<std::uint8_t>(r < low[j] ? low[j] : (r > high[j] ? high[j] : r));
  }
}

// MinMax's pick for every value of a row: the least and the largest source with their
// coefficients (the first on ties), the weighted mean of the rest, and the nearer extreme; eight
// values at a time.
using V8i = std::int32_t __attribute__((vector_size(32)));
using V8b = std::uint8_t __attribute__((vector_size(8)));
using V4i = std::int32_t __attribute__((vector_size(16)));
using V4d = double __attribute__((vector_size(32)));

// One width at a time: each step is a single instruction, the whole leap is not.
[[gnu::always_inline]] inline V8i Widen(const std::uint8_t* p) {
  using V8u16 = std::uint16_t __attribute__((vector_size(16)));
  // Bytes widen to 16 and then to 32 bits, so eight consecutive values become eight lanes.
  V8b b;
  std::memcpy(&b, p, sizeof b);
  return __builtin_convertvector(__builtin_convertvector(b, V8u16), V8i);
}

using V8f = float __attribute__((vector_size(32)));

// trunc(s / w) lane by lane; w has no zero lane. Single precision is exact while |s| < 2^24 (the
// quotient's rounding error stays below the 1 / |w| that separates it from an integer), double
// precision for any 32-bit s.
template <bool Small>
[[gnu::always_inline]] inline V8i Quotient(V8i s, V8i w) {
  if constexpr (Small)
    return __builtin_convertvector(
        __builtin_convertvector(s, V8f) / __builtin_convertvector(w, V8f), V8i);
  // Not Small: the lanes split into two halves, because a 32-byte vector holds four doubles.
  const V4d q0 = __builtin_convertvector(__builtin_shufflevector(s, s, 0, 1, 2, 3), V4d) /
                 __builtin_convertvector(__builtin_shufflevector(w, w, 0, 1, 2, 3), V4d);
  const V4d q1 = __builtin_convertvector(__builtin_shufflevector(s, s, 4, 5, 6, 7), V4d) /
                 __builtin_convertvector(__builtin_shufflevector(w, w, 4, 5, 6, 7), V4d);
  const V4i r0 = __builtin_convertvector(q0, V4i), r1 = __builtin_convertvector(q1, V4i);
  return __builtin_shufflevector(r0, r1, 0, 1, 2, 3, 4, 5, 6, 7);
}

template <bool Small, class T>
[[gnu::always_inline]] inline T MinMaxPick(const T (&v)[9], const std::int32_t* k,
                                           std::int32_t weight) {
  // The same rule as Combine's MinMax, for one int32 or for eight lanes at a time. Each step
  // selects instead of branching, so every lane runs the same code. Only the pick is returned;
  // CombineRow divides it and adds the bias through ByByte.
  T low = v[0], lowK = T{} + k[0], high = v[0], highK = T{} + k[0], s = v[0] * k[0];
  for (int i = 1; i < 9; ++i) {
    s += v[i] * k[i];
    // Strict comparisons keep the first lowest and the first highest, as Combine does.
    const auto below = v[i]<low, above = v[i]> high;
    low = below ? v[i] : low;
    lowK = below ? T{} + k[i] : lowK;
    high = above ? v[i] : high;
    highK = above ? T{} + k[i] : highK;
  }
  s -= high * highK + low * lowK;
  const T w = weight - highK - lowK;
  T m;
  // For vectors, w != 0 is a lane mask. Lanes whose weights cancel divide by 1 and then take s
  // itself, so no lane divides by zero.
  if constexpr (std::is_same_v<T, V8i>)
    m = w != 0 ? Quotient<Small>(s, w != 0 ? w : T{} + 1) : s;
  else
    m = w != 0 ? s / w : s;
  return (high - m) > (m - low) ? high : low;
}

template <bool Small>
[[gnu::always_inline]] inline void MinMaxPicksOf(const std::uint8_t* const* rows, int n,
                                                 const std::int32_t* k, std::int32_t* picks) {
  const std::uint8_t *a = rows[0], *b = rows[1], *c = rows[2];
  // The total weight; w is this minus the two dropped coefficients.
  const std::int32_t weight = k[0] + k[1] + k[2] + k[3] + k[4] + k[5] + k[6] + k[7] + k[8];
  int j = 0;
  // Eight bytes are read from each source, so the last vector stays clear of the row's end.
  for (; j + 8 <= n; j += 8) {
    // The furthest read is byte j + 13 <= n + 5, the last byte of a padded row of n + 6. For width
    // 4, n = 12, and j = 0 reads up to byte 13 of 18.
    const V8i v[9] = {Widen(a + j), Widen(a + j + 3), Widen(a + j + 6),
                      Widen(b + j), Widen(b + j + 3), Widen(b + j + 6),
                      Widen(c + j), Widen(c + j + 3), Widen(c + j + 6)};
    const V8i pick = MinMaxPick<Small>(v, k, weight);
    std::memcpy(picks + j, &pick, sizeof pick);
  }
  // The remaining values, fewer than eight, are done one at a time in scalar int32.
  for (; j < n; ++j) {
    const std::int32_t v[9] = {a[j],     a[j + 3], a[j + 6], b[j],    b[j + 3],
                               b[j + 6], c[j],     c[j + 3], c[j + 6]};
    picks[j] = MinMaxPick<Small>(v, k, weight);
  }
}

__attribute__((target_clones("avx2", "default"))) void MinMaxPicks(const std::uint8_t* const* rows,
                                                                   int n, const std::int32_t* k,
                                                                   bool small,
                                                                   std::int32_t* picks) {
  // small_ selects the single-precision quotient, which is exact below 2^24.
  if (small)
    MinMaxPicksOf<true>(rows, n, k, picks);
  else
    MinMaxPicksOf<false>(rows, n, k, picks);
}

// ArithBool's chain for a row in 16-bit lanes, 48 values (16 pixels) at a time, every operation
// but the remainder (code 11) computed in vector form. Divisions by a channel's constant go by
// m = floor(65536 / d): the high half of t m falls short of t / d by less than one, and one
// correction step makes it exact for t < 65536.
struct TArithLanes {
  // Constants per group g of 16 lanes. Lane i of group g holds value 16 g + i of a 48-value block,
  // and that value's channel is (16 g + i) % 3, so each group needs its own channel pattern. For
  // example, lane 0 of group 1 is value 16, channel 1.
  __m256i low[3], high[3], wrap[3], wrapM[3], div[3], divM[3], fore[3];
};

// t mod d, with q taken from the high half of t * m, where m is about 65536 / d. For t = 300, d =
// 100, m = 655: q = 2, r = 100, and one subtraction gives 0.
__attribute__((target("avx2"))) inline __m256i Remainder(__m256i t, __m256i d, __m256i m) {
  const __m256i q = _mm256_mulhi_epu16(t, m);
  const __m256i r = _mm256_sub_epi16(t, _mm256_mullo_epi16(q, d));
  // r < 2 d: one subtraction where r >= d.
  const __m256i over = _mm256_cmpgt_epi16(d, r);
  return _mm256_sub_epi16(r, _mm256_andnot_si256(over, d));
}

__attribute__((target("avx2"))) inline __m256i Clamp16(__m256i v, __m256i lo, __m256i hi) {
  return _mm256_min_epi16(_mm256_max_epi16(v, lo), hi);
}

__attribute__((target("avx2"))) inline __m256i Load16(const std::int16_t* v) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(v));
}

// Codes 1..10 of FilterOp in signed 16-bit lanes, using the group's constants. A negative code
// first complements b to 255 - b; other codes return a unchanged.
__attribute__((target("avx2"))) inline __m256i ArithOp(std::int64_t code, __m256i a, __m256i b,
                                                       const TArithLanes& l, int g) {
  if (code < 0) {
    code = -code;
    b = _mm256_sub_epi16(_mm256_set1_epi16(255), b);
  }
  const __m256i lo = l.low[g], hi = l.high[g];
  switch (code) {
    case 1:
      return _mm256_xor_si256(a, b);
    case 2:
      return _mm256_and_si256(a, b);
    case 3:
      return _mm256_or_si256(a, b);
    case 4:
      return Clamp16(_mm256_add_epi16(a, b), lo, hi);
    case 5:
      return Clamp16(_mm256_abs_epi16(_mm256_sub_epi16(a, b)), lo, hi);
    // Above hi a value becomes lo + (v - hi) mod wrap; below lo it becomes hi - (lo - v) mod wrap,
    // where wrap = hi - lo. The below test runs on the already wrapped v. With limits 0..255 and v
    // = 300: 0 + 45 mod 255 = 45.
    case 6:
    case 7: {
      __m256i v = code == 6 ? _mm256_add_epi16(a, b) : _mm256_sub_epi16(a, b);
      const __m256i zero = _mm256_setzero_si256();
      const __m256i above = _mm256_cmpgt_epi16(v, hi);
      const __m256i t1 = _mm256_max_epi16(_mm256_sub_epi16(v, hi), zero);
      v = _mm256_blendv_epi8(v, _mm256_add_epi16(lo, Remainder(t1, l.wrap[g], l.wrapM[g])), above);
      const __m256i below = _mm256_cmpgt_epi16(lo, v);
      const __m256i t2 = _mm256_max_epi16(_mm256_sub_epi16(lo, v), zero);
      return _mm256_blendv_epi8(v, _mm256_sub_epi16(hi, Remainder(t2, l.wrap[g], l.wrapM[g])),
                                below);
    }
    // Out-of-range values jump to the opposite limit: below lo to hi, above hi to lo. With limits
    // 0..255, -5 becomes 255 and 300 becomes 0.
    case 8:
    case 9: {
      const __m256i v = code == 8 ? _mm256_add_epi16(a, b) : _mm256_sub_epi16(a, b);
      const __m256i folded = _mm256_blendv_epi8(v, hi, _mm256_cmpgt_epi16(lo, v));
      return _mm256_blendv_epi8(folded, lo, _mm256_cmpgt_epi16(v, hi));
    }
    // Computes a * b / Div by the reciprocal, with one correction. For 200 * 200 / 100: p = 40000,
    // m = 655, q = 399, r = 100 >= 100, so q = 400, which is then capped at 255.
    case 10: {
      const __m256i p = _mm256_mullo_epi16(a, b);  // below 65536, unsigned
      __m256i q = _mm256_mulhi_epu16(p, l.divM[g]);
      const __m256i r = _mm256_sub_epi16(p, _mm256_mullo_epi16(q, l.div[g]));
      // q falls short by one where r >= d (unsigned: r < 2 d <= 510).
      const __m256i short1 =
          _mm256_cmpgt_epi16(r, _mm256_sub_epi16(l.div[g], _mm256_set1_epi16(1)));
      q = _mm256_sub_epi16(q, short1);
      return Clamp16(_mm256_min_epu16(q, _mm256_set1_epi16(255)), lo, hi);
    }
    default:
      return a;
  }
}

__attribute__((target("avx2"))) inline __m256i SourceLanes(const std::uint8_t* const* rows, int i,
                                                           int j) {
  // i / 3 picks the padded row and 3 * (i % 3) picks the left, centre or right pixel. Sixteen
  // bytes are widened to sixteen 16-bit lanes.
  const std::uint8_t* p = rows[i / 3] + j + 3 * (i % 3);
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

__attribute__((target("avx2"))) int ArithBoolRowAvx2(const std::uint8_t* const* rows, int n,
                                                     const std::int32_t* codes,
                                                     const TFilterChannel* channels,
                                                     std::int32_t* out) {
  TArithLanes l;
  for (int g = 0; g < 3; ++g) {
    alignas(32) std::int16_t lo[16], hi[16], wrap[16], wrapM[16], div[16], divM[16], fore[16];
    for (int i = 0; i < 16; ++i) {
      const TFilterChannel& ch = channels[(16 * g + i) % 3];
      // Crossing limits hold the value at 0 (lo = hi = 0, wrap 1), as in MakeTables.
      const bool valid = ch.Low < ch.High;
      lo[i] = valid ? ch.Low : 0;
      hi[i] = valid ? ch.High : 0;
      wrap[i] = static_cast<std::int16_t>(valid ? ch.High - ch.Low : 1);
      const int d = ch.Div != 0 ? ch.Div : 1;
      div[i] = static_cast<std::int16_t>(d);
      // 65536 / wrap is capped to fit 16 bits, so wrap 1 gives 65535. The multiplies read these
      // lanes as unsigned.
      wrapM[i] = static_cast<std::int16_t>(std::min(65535, 65536 / wrap[i]));
      divM[i] = static_cast<std::int16_t>(std::min(65535, 65536 / d));
      fore[i] = ch.Fore;
    }
    l.low[g] = Load16(lo);
    l.high[g] = Load16(hi);
    l.wrap[g] = Load16(wrap);
    l.wrapM[g] = Load16(wrapM);
    l.div[g] = Load16(div);
    l.divM[g] = Load16(divM);
    l.fore[g] = Load16(fore);
  }
  int j = 0;
  // Only whole blocks of 48 values are done here. The widest load, 16 bytes from at + 6 in group
  // 2, ends at j + 53 <= n + 5, inside the padded row. The returned count is a multiple of 48, and
  // so of 3, and CombineRow finishes the rest by table.
  for (; j + 48 <= n; j += 48)
    for (int g = 0; g < 3; ++g) {
      const int at = j + 16 * g;
      __m256i r = ArithOp(codes[4], l.fore[g], SourceLanes(rows, 4, at), l, g);
      for (int i = 0; i < 9; ++i)
        if (i != 4) r = ArithOp(codes[i], r, SourceLanes(rows, i, at), l, g);
      // Results are stored as int32 in CombineRow's value buffer, which then maps them through
      // ByByte.
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at),
                          _mm256_cvtepi16_epi32(_mm256_castsi256_si128(r)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at + 8),
                          _mm256_cvtepi16_epi32(_mm256_extracti128_si256(r, 1)));
    }
  return j;
}

}  // namespace

std::span<const TPredefined3x3, kPredefined3x3Count> Predefined3x3() {
  return kPredefined;
}

// An out-of-range index returns false and leaves the record untouched. Wrap and the record's other
// fields are not changed.
bool LoadPredefined3x3(TFilterRecord& record, int index) {
  if (index < 0 || index >= kPredefined3x3Count) return false;
  const TPredefined3x3& p = kPredefined[index];
  std::copy(p.Coef.begin(), p.Coef.end(), record.Coef.begin());
  record.Divisor = p.Divisor;
  record.Bias = p.Bias;
  record.Mode = p.Mode;
  return true;
}

// a is the running value and b the source byte; the limits come from the channel. Code 10 divides
// by Div, taking 0 as 1. Code 11 returns a unclamped when b is 0. Code 0 and unknown codes return
// a.
std::uint8_t FilterOp(std::int64_t code, int a, int b, const TFilterChannel& ch) {
  if (code < 0) {
    code = -code;
    b = 255 - b;
  }
  const std::uint8_t lo = ch.Low, hi = ch.High;
  switch (code) {
    case 1:
      return static_cast<std::uint8_t>(a ^ b);
    case 2:
      return static_cast<std::uint8_t>(a & b);
    case 3:
      return static_cast<std::uint8_t>(a | b);
    case 4:
      return ClampToLimits(a + b, lo, hi);
    case 5:
      return ClampToLimits(std::abs(a - b), lo, hi);
    case 6:
      return WrapToLimits(a + b, lo, hi);
    case 7:
      return WrapToLimits(a - b, lo, hi);
    case 8:
      return FoldToLimits(a + b, lo, hi);
    case 9:
      return FoldToLimits(a - b, lo, hi);
    case 10:
      return ClampToLimits(a * b / (ch.Div != 0 ? ch.Div : 1), lo, hi);
    case 11:
      return b != 0 ? ClampToLimits(a % b, lo, hi) : static_cast<std::uint8_t>(a);
    default:
      return static_cast<std::uint8_t>(a);
  }
}

// A divisor of 0 becomes 1, and an unknown mode becomes FilterLinear. Each channel c takes byte c
// of the Low, High, Fore and Div colours.
TFilter3x3::TFilter3x3(const TFilterRecord& record, const TEditorState& editor, int width,
                       int height, std::ptrdiff_t stride)
    : divisor_(record.Divisor != 0 ? record.Divisor : 1),
      bias_(record.Bias),
      mode_(record.Mode >= FilterLinear && record.Mode <= FilterArithBool ? record.Mode
                                                                          : FilterLinear),
      wrap_(record.Wrap != 0),
      width_(width),
      height_(height),
      stride_(stride) {
  std::copy_n(record.Coef.begin(), 9, coef_.begin());
  for (std::size_t c = 0; c < 3; ++c)
    channels_[c] = {editor.LowColor.PixelBytes[c], editor.HighColor.PixelBytes[c],
                    editor.ForeColor.PixelBytes[c], editor.DivColor.PixelBytes[c]};
  std::int64_t reach = 0, most = 0;
  for (std::int32_t k : coef_) {
    reach += Abs(k);
    most = std::max(most, Abs(k));
  }
  // 255 * (reach + 2 * most) bounds the row paths' 32-bit sums, including MinMax's sum after
  // removing two products. narrow_ allows those paths to run, and small_ lets MinMax divide in
  // float. For Soften: reach 17, most 9, 255 * 35 = 8925, so both are set.
  narrow_ = 255 * (reach + 2 * most) < (std::int64_t{1} << 31);
  small_ = 255 * (reach + 2 * most) < (std::int64_t{1} << 24);
  MakeTables();
}

void TFilter3x3::MakeTables() {
  TRowTables& t = tables_;
  // One limit per byte of a row, 3 * width in all, for LinearFinish.
  const std::size_t n = static_cast<std::size_t>(3) * width_;
  t.Low.resize(n);
  t.High.resize(n);
  for (std::size_t j = 0; j < n; ++j) {
    const TFilterChannel& ch = channels_[j % 3];
    // Limits that cross hold every value at 0, as ClampToLimits does.
    t.Low[j] = ch.Low < ch.High ? ch.Low : 0;
    t.High[j] = ch.Low < ch.High ? ch.High : 0;
  }
  // ByByte gives, per channel, the result for a final value 0..255. The MinMax and ArithBool row
  // paths use it after their pick or chain.
  t.ByByte.resize(3 * 256);
  for (std::size_t c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v) {
      // ClColor adds the bias to the source byte; the others divide first.
      const std::int64_t r =
          mode_ == FilterClColor ? v + std::int64_t{bias_} : v / divisor_ + std::int64_t{bias_};
      t.ByByte[c * 256 + static_cast<std::size_t>(v)] =
          ClampToLimits(r, channels_[c].Low, channels_[c].High);
    }
  // BySum is indexed by sum - least, where least is 255 times the sum of the negative coefficients
  // and span is the number of possible sums. For Sharpen: least -2040, span 255 * 20 + 1 = 5101,
  // so a sum of 0 is entry 2040, giving 0 / 4 + 0.
  if (mode_ == FilterLinear && narrow_) {
    std::int64_t least = 0, span = 1;
    for (std::int32_t k : coef_) {
      if (k < 0) least += 255 * std::int64_t{k};
      span += 255 * Abs(k);
    }
    // A result per possible sum when the table stays small.
    if (span <= (1 << 16)) {
      t.SumLow = static_cast<std::int32_t>(least);
      t.SumSpan = static_cast<std::size_t>(span);
      t.BySum.resize(3 * t.SumSpan);
      for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t i = 0; i < t.SumSpan; ++i)
          t.BySum[c * t.SumSpan + i] =
              ClampToLimits((least + static_cast<std::int64_t>(i)) / divisor_ + std::int64_t{bias_},
                            channels_[c].Low, channels_[c].High);
    }
  }
}

void TFilter3x3::MakeStepTables() const {
  TRowTables& t = tables_;
  // Runs on the first FilterRow; only CombineRow's ArithBool path reads Steps. Each table is 3 *
  // 65536 bytes, indexed c * 65536 + a * 256 + b. Pencil Scratch needs two tables: code 2 for
  // Steps[4] and code 5 for the rest.
  if (mode_ == FilterArithBool) {
    // One table per operation code in use: Op(code, a, b) for every a and b of every channel.
    std::vector<std::int32_t> codes;
    for (std::size_t i = 0; i < 9; ++i) {
      auto at = std::find(codes.begin(), codes.end(), coef_[i]);
      if (at == codes.end()) {
        codes.push_back(coef_[i]);
        std::vector<std::uint8_t> table(3 * 65536);
        for (std::size_t c = 0; c < 3; ++c)
          for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b)
              table[c * 65536 + static_cast<std::size_t>(a * 256 + b)] =
                  FilterOp(coef_[i], a, b, channels_[c]);
        // Moving a table into StepTables keeps its buffer, so Steps pointers taken before a later
        // push_back stay valid.
        t.StepTables.push_back(std::move(table));
        at = codes.end() - 1;
      }
      t.Steps[i] = t.StepTables[static_cast<std::size_t>(at - codes.begin())].data();
    }
  }
}

void TFilter3x3::Filter3x3(const std::uint8_t* image, int x, int row, std::uint8_t* out) const {
  const auto column = [&](int c) {
    // Outside the picture a neighbour repeats the edge pixel, or with wrap_ comes from the
    // opposite edge. x = 0 reads columns {0, 0, 1}, or {width - 1, 0, 1} with wrap.
    if (c < 0) return wrap_ ? width_ - 1 : 0;
    if (c >= width_) return wrap_ ? 0 : width_ - 1;
    return c;
  };
  const auto line = [&](int r) {
    if (r < 0) return wrap_ ? height_ - 1 : 0;
    if (r >= height_) return wrap_ ? 0 : height_ - 1;
    return r;
  };
  // Offsets once per pixel, for the three channels.
  std::ptrdiff_t at[9];
  const int columns[3] = {column(x - 1), x, column(x + 1)};
  // Coefficients 0..2 read memory row row + 1 and coefficients 6..8 read row - 1, the same order
  // PadRows uses.
  const int lines[3] = {line(row + 1), row, line(row - 1)};
  for (int i = 0; i < 9; ++i) at[i] = lines[i / 3] * stride_ + 3 * columns[i % 3];
  const TRowTables& t = tables_;
  for (int c = 0; c < 3; ++c) {
    int v[9];
    for (int i = 0; i < 9; ++i) v[i] = image[at[i] + c];
    // SumSpan is set only for FilterLinear with narrow_ and a small enough table.
    if (t.SumSpan > 0) {
      // The linear rule with a result per sum: no division per pixel.
      std::int32_t sum = 0;
      for (int i = 0; i < 9; ++i) sum += v[i] * coef_[static_cast<std::size_t>(i)];
      out[c] = t.BySum[static_cast<std::size_t>(c) * t.SumSpan +
                       static_cast<std::size_t>(sum - t.SumLow)];
      continue;
    }
    out[c] = Combine(mode_, v, coef_, divisor_, bias_, channels_[static_cast<std::size_t>(c)]);
  }
}

void TFilter3x3::PadRows(const std::uint8_t* image, int row, std::uint8_t* pads) const {
  // Each padded row holds width + 2 pixels: the row itself, plus one pixel at each end. That pixel
  // is the edge pixel, or with wrap_ the pixel of the opposite edge. Width 1 without wrap gives
  // the same pixel three times.
  const std::size_t padded = static_cast<std::size_t>(3) * (width_ + 2);
  const int lines[3] = {row + 1 < height_ ? row + 1 : (wrap_ ? 0 : height_ - 1), row,
                        row > 0 ? row - 1 : (wrap_ ? height_ - 1 : 0)};
  for (int r = 0; r < 3; ++r) {
    const std::uint8_t* src = image + lines[r] * stride_;
    std::uint8_t* pad = pads + static_cast<std::size_t>(r) * padded;
    std::memcpy(pad + 3, src, static_cast<std::size_t>(3) * width_);
    std::memcpy(pad, src + 3 * (wrap_ ? width_ - 1 : 0), 3);
    std::memcpy(pad + 3 * (width_ + 1), src + 3 * (wrap_ ? 0 : width_ - 1), 3);
  }
}

void TFilter3x3::CombineRow(const std::uint8_t* const rows[3], std::uint8_t* out) const {
  const int n = 3 * width_;
  const TRowTables& t = tables_;
  // Kept per thread and reused across rows, so threads combining rows at the same time each have
  // their own buffer.
  thread_local std::vector<std::int32_t> values;
  values.resize(static_cast<std::size_t>(n));
  std::int32_t* v = values.data();
  // A per-channel table over the row: three lookups a pixel.
  const auto lookup = [&](const std::uint8_t* table, std::size_t span, std::int32_t offset) {
    for (int j = 0; j < n; j += 3)
      for (int c = 0; c < 3; ++c)
        out[j + c] =
            table[static_cast<std::size_t>(c) * span + static_cast<std::size_t>(v[j + c] - offset)];
  };
  // Fast paths, in order: linear with narrow sums, MinMax with narrow sums, then ArithBool.
  // ClColor, Diff and wide sums fall through to Combine per value.
  if (mode_ == FilterLinear && narrow_) {
    LinearSums(rows, n, coef_.data(), v);
    if (t.SumSpan > 0)
      lookup(t.BySum.data(), t.SumSpan, t.SumLow);
    else
      LinearFinish(v, n, divisor_, bias_, t.Low.data(), t.High.data(), out);
    return;
  }
  if (mode_ == FilterMinMax && narrow_) {
    MinMaxPicks(rows, n, coef_.data(), small_, v);
    lookup(t.ByByte.data(), 256, 0);
    return;
  }
  if (mode_ == FilterArithBool) {
    // The remainder's divisor changes from value to value: that code stays with the tables.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    const bool lanes = avx2 && std::none_of(coef_.begin(), coef_.end(),
                                            [](std::int32_t k) { return k == 11 || k == -11; });
    const int done = lanes ? ArithBoolRowAvx2(rows, n, coef_.data(), channels_.data(), v) : 0;
    // done is a multiple of 3, so j stays on pixel starts. The tables do the rest, indexed by the
    // channel's plane, the running value and the source byte.
    for (int j = done; j < n; j += 3)
      for (int c = 0; c < 3; ++c) {
        const std::size_t plane = static_cast<std::size_t>(c) * 65536;
        const auto source = [&](int i) { return rows[i / 3][j + c + 3 * (i % 3)]; };
        std::size_t r =
            t.Steps[4][plane + channels_[static_cast<std::size_t>(c)].Fore * 256u + source(4)];
        for (int i = 0; i < 9; ++i)
          if (i != 4) r = t.Steps[static_cast<std::size_t>(i)][plane + r * 256 + source(i)];
        v[j + c] = static_cast<std::int32_t>(r);
      }
    // Applies the divisor, the bias and the clamp, as Combine does.
    lookup(t.ByByte.data(), 256, 0);
    return;
  }
  for (int j = 0; j < n; ++j) {
    int src[9];
    for (int i = 0; i < 9; ++i) src[i] = rows[i / 3][j + 3 * (i % 3)];
    out[j] =
        Combine(mode_, src, coef_, divisor_, bias_, channels_[static_cast<std::size_t>(j % 3)]);
  }
}

void TFilter3x3::FilterRow(const std::uint8_t* image, int row, std::uint8_t* out) const {
  // Three padded source rows per call, kept per thread.
  thread_local std::vector<std::uint8_t> pads;
  const std::size_t padded = static_cast<std::size_t>(3) * (width_ + 2);
  pads.resize(3 * padded);
  PadRows(image, row, pads.data());
  const std::uint8_t* rows[3] = {pads.data(), pads.data() + padded, pads.data() + 2 * padded};
  // The step tables are built before any CombineRow reads them, once, by whichever thread arrives
  // first.
  std::call_once(tablesMade_, [this] { MakeStepTables(); });
  CombineRow(rows, out);
}

TApplyOutcome ApplyFilter3x3(TDocument& doc, const TEditorState& editor,
                             const TFilterRecord& record, IProgress& progress) {
  // With no document, nothing is computed.
  if (!doc.HasDocument()) return TApplyOutcome::NoDocument;
  const TFilter3x3 filter(record, editor, doc.ImageWidth(), doc.ImageHeight(), doc.RowStride());
  // FilterRow reads `before` as the base of the whole image, addressed by row and stride, and
  // writes one row into `out`.
  return ApplyImageRows(doc, editor, progress, false,
                        [&](int row, const std::uint8_t* before, std::uint8_t* out, float*) {
                          filter.FilterRow(before, row, out);
                        });
}

PixelRoutine MakeFilter3x3Routine(const TFilterRecord& record, const TEditorState& editor,
                                  const TDocument& doc) {
  // The filter is shared, so every copy of the routine keeps it alive. Its size and stride are
  // fixed when the routine is made.
  const std::ptrdiff_t stride = doc.RowStride();
  auto filter = std::make_shared<const TFilter3x3>(record, editor, doc.ImageWidth(),
                                                   doc.ImageHeight(), stride);
  return [filter, stride](TWriteBack& wb) {
    // A pixel is filtered only while its AppliedPlane byte is below its StampPlane byte.
    if (wb.CurMask[AppliedPlane] >= wb.CurMask[StampPlane]) return;
    // The clean image's base, from the cursor: the stroke's bitmaps are the document's own.
    const std::uint8_t* clean = wb.CurClean - wb.CurY * stride - 3 * wb.CurX;
    // The result becomes the brush colour at full factor, and WriteBrushPixel writes it.
    filter->Filter3x3(clean, wb.CurX, wb.CurY, wb.BrushColor.PixelBytes.data());
    wb.BrushColor.Factor = 1.0f;
    wb.WriteBrushPixel();
  };
}

}  // namespace korvane
