#include "engine/ApplyRows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <vector>

#include "base/ByteLanes.h"
#include "base/Parallel.h"
#include "engine/Document.h"
#include "engine/Writeback.h"

// 32-byte vectors cross no call: every helper that takes or gives one is inlined, so the ABI
// that AVX would change never applies.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace korvane {

namespace {

using namespace lanes;

// The write-back of a row when neither variation, restrictions nor a switched-off channel are
// involved: WriteImagePixel's arithmetic with those terms left out, per channel
//   ClampToLimits((clean t >> 22) + trunc(((colour (2^22 - t)) >> 22) factor)),
// eight pixels (24 channels) at a time, their factors spread over their channels. The products
// with the factor are exact in double precision, as WriteImagePixel has them.

constexpr int kGroup = 8;  // pixels

struct TRowLimits {
  V8i32 lo[3], hi[3], valid[3];  // the 24 channels of a group in three vectors
  V32u8 lo8[3], hi8[3], valid8[3];  // 96 bytes, 32 pixels
};

TRowLimits MakeRowLimits(const Limits& low, const Limits& high) {
  TRowLimits r{};
  for (int j = 0; j < 3; ++j) {
    for (int l = 0; l < 8; ++l) {
      const std::size_t k = static_cast<std::size_t>((8 * j + l) % 3);
      r.lo[j][l] = low[k];
      r.hi[j][l] = high[k];
      r.valid[j][l] = low[k] < high[k] ? -1 : 0;
    }
    for (int l = 0; l < 32; ++l) {
      const std::size_t k = static_cast<std::size_t>((32 * j + l) % 3);
      r.lo8[j][l] = low[k];
      r.hi8[j][l] = high[k];
      r.valid8[j][l] = low[k] < high[k] ? 0xFF : 0;
    }
  }
  return r;
}


// Lane i of the result: factor i / 3 of f, for i in [8 J, 8 J + 8).
template <int J>
[[gnu::always_inline]] inline V8f SpreadFactors(const V8f& f) {
  if constexpr (J == 0) return __builtin_shufflevector(f, f, 0, 0, 0, 1, 1, 1, 2, 2);
  if constexpr (J == 1) return __builtin_shufflevector(f, f, 2, 3, 3, 3, 4, 4, 4, 5);
  return __builtin_shufflevector(f, f, 5, 5, 6, 6, 6, 7, 7, 7);
}

// trunc(b f) for 0 <= b < 2^30 with f at most 2^30 / 2^8: exact in double precision.
[[gnu::always_inline]] inline V8i32 TimesFactor(const V8i32& b, const V8f& f) {
  const auto half = [&](auto lo) __attribute__((always_inline)) {
    constexpr int o = decltype(lo)::value;
    const V4d bd = __builtin_convertvector(__builtin_shufflevector(b, b, o, o + 1, o + 2, o + 3), V4d);
    const V4d fd = __builtin_convertvector(__builtin_shufflevector(f, f, o, o + 1, o + 2, o + 3), V4d);
    // Beyond 2^30 every limit is passed anyway; the bound keeps the conversion defined.
    const V4d bound = V4d{} + 1073741824.0;
    const V4d product = Min(Max(bd * fd, -bound), bound);
    return __builtin_convertvector(product, V4i32);
  };
  const V4i32 r0 = half(std::integral_constant<int, 0>{});
  const V4i32 r1 = half(std::integral_constant<int, 4>{});
  return __builtin_shufflevector(r0, r1, 0, 1, 2, 3, 4, 5, 6, 7);
}

// Bytes 8 P .. 8 P + 7 of 32 as 32-bit lanes; every conversion goes one width at a time, which
// the compiler turns into single instructions.
template <int P>
[[gnu::always_inline]] inline V8i32 Ints(const V32u8& v) {
  using V16i16 = std::int16_t __attribute__((vector_size(32)));
  using V8i16 = std::int16_t __attribute__((vector_size(16)));
  constexpr int o = P == 2 ? 16 : 0;
  const V16u8 h = __builtin_shufflevector(v, v, o, o + 1, o + 2, o + 3, o + 4, o + 5, o + 6,
                                          o + 7, o + 8, o + 9, o + 10, o + 11, o + 12, o + 13,
                                          o + 14, o + 15);
  const V16i16 w = __builtin_convertvector(h, V16i16);
  constexpr int q = P == 1 ? 8 : 0;
  const V8i16 part = __builtin_shufflevector(w, w, q, q + 1, q + 2, q + 3, q + 4, q + 5, q + 6, q + 7);
  return __builtin_convertvector(part, V8i32);
}

// 24 bytes of 0..255 lanes into out.
[[gnu::always_inline]] inline void StoreBytes(std::uint8_t* out, const V8i32& a, const V8i32& b,
                                              const V8i32& c) {
  using V16i16 = std::int16_t __attribute__((vector_size(32)));
  using V8i16 = std::int16_t __attribute__((vector_size(16)));
  const V8i16 a16 = __builtin_convertvector(a, V8i16), b16 = __builtin_convertvector(b, V8i16);
  const V8i16 c16 = __builtin_convertvector(c, V8i16);
  const V16i16 ab = __builtin_shufflevector(a16, b16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                            13, 14, 15);
  const V16i16 cc = __builtin_shufflevector(c16, c16, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5,
                                            6, 7);
  const V16u8 first = __builtin_convertvector(ab, V16u8);
  const V16u8 last = __builtin_convertvector(cc, V16u8);
  std::memcpy(out, &first, 16);
  std::memcpy(out + 16, &last, 8);
}

// Groups of 8 pixels; each reads 32 bytes from its start, so the last 8 bytes of a row are not
// reached this way.
template <bool kFactors>
[[gnu::always_inline]] inline void WriteRowGroups(const std::uint8_t* clean,
                                                  const std::uint8_t* colours,
                                                  const float* factors, std::uint8_t* work,
                                                  int groups, std::int32_t t,
                                                  const TRowLimits& limits) {
  const std::int32_t keep = TransparencyScale - t;
  for (int g = 0; g < groups; ++g) {
    const int at = 3 * kGroup * g;
    V8f f{};
    if constexpr (kFactors) std::memcpy(&f, factors + kGroup * g, sizeof f);
    const V32u8 cv = Load<V32u8>(colours + at), pv = Load<V32u8>(clean + at);
    const auto third = [&](auto jTag) __attribute__((always_inline)) {
      constexpr int j = decltype(jTag)::value;
      // Both products stay below 2^30.
      const V8i32 a = (Ints<j>(pv) * t) >> TransparencyShift;
      V8i32 b = (Ints<j>(cv) * keep) >> TransparencyShift;
      if constexpr (kFactors) b = TimesFactor(b, SpreadFactors<j>(f));
      return V8i32(Min(Max(V8i32(a + b), limits.lo[j]), limits.hi[j]) & limits.valid[j]);
    };
    StoreBytes(work + at, third(std::integral_constant<int, 0>{}),
               third(std::integral_constant<int, 1>{}), third(std::integral_constant<int, 2>{}));
  }
}

int GroupsWithin(int width) { return width < 11 ? 0 : (3 * width - 32) / (3 * kGroup) + 1; }

// Only limits: the colours clamped, 32 pixels at a time.
[[gnu::always_inline]] inline void ClampRowBlocks(const std::uint8_t* colours, std::uint8_t* work,
                                                  int blocks, const TRowLimits& limits) {
  for (int b = 0; b < blocks; ++b)
    for (int j = 0; j < 3; ++j) {
      const int at = 96 * b + 32 * j;
      const V32u8 v = Load<V32u8>(colours + at);
      const V32u8 r = Min(Max(v, limits.lo8[j]), limits.hi8[j]) & limits.valid8[j];
      std::memcpy(work + at, &r, sizeof r);
    }
}

template <bool kFactors>
[[gnu::always_inline]] inline void WriteRowKernel(const std::uint8_t* clean,
                                                  const std::uint8_t* colours,
                                                  const float* factors, std::uint8_t* work,
                                                  int width, std::int32_t t,
                                                  const TRowLimits& limits, bool clampOnly) {
  if (clampOnly)
    ClampRowBlocks(colours, work, width / 32, limits);
  else
    WriteRowGroups<kFactors>(clean, colours, factors, work, GroupsWithin(width), t, limits);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void WriteRowWide(const std::uint8_t* clean,
                                                   const std::uint8_t* colours,
                                                   const float* factors, std::uint8_t* work,
                                                   int width, std::int32_t t,
                                                   const TRowLimits& limits, bool clampOnly) {
  if (factors)
    WriteRowKernel<true>(clean, colours, factors, work, width, t, limits, clampOnly);
  else
    WriteRowKernel<false>(clean, colours, factors, work, width, t, limits, clampOnly);
}
#endif

void WriteRowBaseline(const std::uint8_t* clean, const std::uint8_t* colours,
                      const float* factors, std::uint8_t* work, int width, std::int32_t t,
                      const TRowLimits& limits, bool clampOnly) {
  if (factors)
    WriteRowKernel<true>(clean, colours, factors, work, width, t, limits, clampOnly);
  else
    WriteRowKernel<false>(clean, colours, factors, work, width, t, limits, clampOnly);
}

// factors null: 1 for every pixel.
void WriteSimpleRow(const std::uint8_t* clean, const std::uint8_t* colours, const float* factors,
                    std::uint8_t* work, int width, std::int32_t t, const Limits& low,
                    const Limits& high, const TRowLimits& limits) {
  const bool clampOnly = t == 0 && !factors;
  const int done = clampOnly ? width / 32 * 32 : GroupsWithin(width) * kGroup;
#if defined(__x86_64__)
  if (WideRowKernels())
    WriteRowWide(clean, colours, factors, work, width, t, limits, clampOnly);
  else
#endif
    WriteRowBaseline(clean, colours, factors, work, width, t, limits, clampOnly);
  const std::int64_t keep = TransparencyScale - t;
  for (int i = 3 * done; i < 3 * width; ++i) {
    const std::size_t k = static_cast<std::size_t>(i % 3);
    const std::int64_t a = (std::int64_t{clean[i]} * t) >> TransparencyShift;
    std::int64_t b = (std::int64_t{colours[i]} * keep) >> TransparencyShift;
    const float f = factors ? factors[i / 3] : 1.0f;
    if (f != 1.0f) b = static_cast<std::int64_t>(static_cast<double>(b) * f);
    work[i] = ClampToLimits(a + b, low[k], high[k]);
  }
}

}  // namespace

TApplyOutcome ApplyImageRows(TDocument& doc, const TEditorState& editor, IProgress& progress,
                             bool usesFactors, const TImageRowFn& rowFn,
                             TRowRestriction restrictionBy) {
  if (!doc.HasDocument()) return TApplyOutcome::NoDocument;
  const bool wasModified = doc.Modified();
  if (!doc.SaveUndo()) return TApplyOutcome::NoUndo;
  const TWriteBack wb(editor);
  // What the driver judges: nothing when the tool does.
  const TRestriction restriction =
      restrictionBy == TRowRestriction::ByDriver ? wb.Restriction() : TRestriction{};
  const int width = doc.ImageWidth();
  const int rows = doc.ImageHeight();
  const std::ptrdiff_t stride = doc.RowStride();
  std::uint8_t* work = doc.WorkPixels();
  std::uint8_t* clean = doc.CleanPixels();
  const std::uint8_t* before = doc.UndoPixels();
  const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);

  const auto& ws = editor.WriteBack;
  const std::int32_t t = std::clamp(ws.Transparency, 0, TransparencyScale);
  const Limits low = LimitBytes(editor.LowColor);
  const Limits high = LimitBytes(editor.HighColor);
  const bool allOn = ws.ChannelOn[0] && ws.ChannelOn[1] && ws.ChannelOn[2];
  const bool simple = allOn && ws.PixelVary <= 0 && !restriction.Active();
  // The write-back then gives the computed colour itself: compute straight into the image.
  const bool direct = simple && !usesFactors && t == 0 && low == Limits{0, 0, 0} &&
                      high == Limits{255, 255, 255};
  const TRowLimits rowLimits = MakeRowLimits(low, high);

  // What one band works with besides the image: rows of colours, factors and restriction passes.
  struct TScratch {
    std::vector<std::uint8_t> colours;
    std::vector<float> factors;
    std::vector<std::uint8_t> pass;
  };
  const auto computeRow = [&](int row, std::uint8_t* w, TScratch& s) {
    const std::uint8_t* c = before + row * stride;
    if (direct) {
      rowFn(row, before, w, s.factors.data());
      return;
    }
    rowFn(row, before, s.colours.data(), s.factors.data());
    if (simple) {
      WriteSimpleRow(c, s.colours.data(), usesFactors ? s.factors.data() : nullptr, w, width, t,
                     low, high, rowLimits);
      return;
    }
    if (restriction.Active()) RestrictRow(restriction, c, width, s.pass.data());
    TColorRecord colour;
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = w + 3 * x;
      std::memcpy(p, c + 3 * x, 3);
      if (restriction.Active() && !s.pass[static_cast<std::size_t>(x)]) continue;
      std::memcpy(colour.PixelBytes.data(), s.colours.data() + 3 * x, 3);
      colour.Factor = usesFactors ? s.factors[static_cast<std::size_t>(x)] : 1.0f;
      wb.WriteImagePixel(p, t, colour);
    }
  };
  int done = 0;
  try {
    done = ForEachBand(rows, progress, [&](int from, int to) {
      TScratch s{std::vector<std::uint8_t>(direct ? 0 : rowBytes),
                 std::vector<float>(static_cast<std::size_t>(width), 1.0f),
                 std::vector<std::uint8_t>(restriction.Active() ? static_cast<std::size_t>(width)
                                                                : 0)};
      for (int row = from; row < to; ++row) {
        std::uint8_t* w = work + row * stride;
        computeRow(row, w, s);
        std::memcpy(clean + row * stride, w, rowBytes);
      }
    });
  } catch (...) {
    // Nothing half-done stays: the picture is the undo copy again, which holds it as it was.
    for (int row = 0; row < rows; ++row) {
      std::memcpy(work + row * stride, before + row * stride, rowBytes);
      std::memcpy(clean + row * stride, before + row * stride, rowBytes);
    }
    doc.SetModified(wasModified);
    throw;
  }
  // The rows not reached are committed as they are.
  for (int row = done; row < rows; ++row)
    std::memcpy(clean + row * stride, work + row * stride, rowBytes);
  return done == rows ? TApplyOutcome::Completed : TApplyOutcome::Stopped;
}

}  // namespace korvane
