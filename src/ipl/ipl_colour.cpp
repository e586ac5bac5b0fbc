// Colour twists, histograms, contrast stretch, equalization and the bitwise and scaling point
// operations. Everything here is exact integer arithmetic; the per-value mappings become byte
// tables for ApplyTables. The twist runs in bands of rows on all cores, in 32-bit lanes of AVX2
// where its sums fit them.
#include <immintrin.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <new>

#include "ipl/ipl.h"
#include "ipl/ipl_internal.h"

using namespace ipl_internal;

namespace {

constexpr int kMaxTwistScaling = 62;
// Point operations cost little per row; taller bands keep the scheduling out of sight.
constexpr int kPointBandRows = 64;

// Copies for overlapping regions may fail to allocate; that becomes a status, not an exception.
template <typename F>
void Guarded(const char* function, F&& body) {
  try {
    body();
  } catch (const std::exception&) {
    Fail(IPL_StsNoMem, function, "out of memory");
  }
}

void Tables(IplImage* src, IplImage* dst, const ChannelTables& tables, const char* function) {
  Guarded(function, [&] { ApplyTables(src, dst, tables, function); });
}

bool CheckPair(const IplImage* src, const IplImage* dst, const char* function) {
  return CheckImage(src, function) && CheckImage(dst, function) &&
         CheckSameRegion(src, dst, function);
}

// Element-wise work may run in place on identical layouts; a region shifted against its
// destination in the same memory would read bytes already written.
cv::Mat SafeSource(const IplImage* src, const IplImage* dst) {
  cv::Mat s = RegionMat(src);
  if (!RegionsOverlap(src, dst)) return s;
  const cv::Mat d = RegionMat(dst);
  if (s.data == d.data && s.step == d.step && s.elemSize() == d.elemSize()) return s;
  return s.clone();
}

ChannelTables IdentityTables() {
  ChannelTables tables;
  for (auto& table : tables)
    for (int v = 0; v < 256; ++v) table[v] = static_cast<std::uint8_t>(v);
  return tables;
}

ChannelTables SameTable(int (*map)(int v, int value), int value) {
  ChannelTables tables;
  for (auto& table : tables)
    for (int v = 0; v < 256; ++v) table[v] = Saturate(map(v, value));
  return tables;
}

// Channels a call with `channel` (-1 for all) works on.
struct ChannelRange {
  int first;
  int last;
};

ChannelRange Channels(int channel, int nChannels) {
  return channel < 0 ? ChannelRange{0, nChannels - 1} : ChannelRange{channel, channel};
}

// A usable table: keys strictly ascending, arrays present; interpolation known when asked.
bool CheckLut(const IplLUT* lut, bool needInterpolation, const char* function) {
  if (!lut || !lut->key || !lut->value) {
    Fail(IPL_StsBadArg, function, "missing look-up table");
    return false;
  }
  if (lut->num < 2) {
    Fail(IPL_StsBadArg, function, "a look-up table needs at least two keys");
    return false;
  }
  for (int i = 0; i + 1 < lut->num; ++i) {
    if (lut->key[i] >= lut->key[i + 1]) {
      Fail(IPL_StsBadArg, function, "look-up table keys not ascending");
      return false;
    }
  }
  if (needInterpolation && lut->interpolateType != IPL_LUT_LOOKUP &&
      lut->interpolateType != IPL_LUT_INTER) {
    Fail(IPL_StsBadArg, function, "unknown look-up table interpolation");
    return false;
  }
  return true;
}

bool CheckLuts(IplLUT** luts, ChannelRange range, bool needInterpolation, const char* function) {
  if (!luts) {
    Fail(IPL_StsNullPtr, function, "null look-up table array");
    return false;
  }
  for (int c = range.first; c <= range.last; ++c)
    if (!CheckLut(luts[c], needInterpolation, function)) return false;
  return true;
}

// The byte values of bin i, [key[i], key[i + 1]) cut to 0..255, as [first, end).
struct ValueRange {
  int first;
  int end;
};

ValueRange BinValues(const IplLUT& lut, int i) {
  const int first = std::clamp(lut.key[i], 0, 256);
  const int end = std::clamp(lut.key[i + 1], first, 256);
  return {first, end};
}

long long FloorDiv(long long a, long long b) {
  const long long q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// --- colour twist ------------------------------------------------------------------------------

// Added before the shift: a gain of 1 - 2^-31 (the largest a scaling of 31 can hold) then gives
// every value back instead of one less.
inline long long TwistRounding(int shift) {
  return shift > 0 ? 1LL << (shift - 1) : 0;
}

// A twist of all three colour channels as 32-bit arithmetic: out[c] = saturate((w[c] . in +
// constant[c]) >> shift), the offset folded into the constants (adding offset * 2^shift before
// the shift adds offset after it). The rounding goes into the constants as well: half of the
// shift's unit, so that the shift rounds to nearest, halves up.
//
// Weights near 2^31 (a gain of 1 under a scaling of 31) make sums beyond 32 bits. With a shift of
// 16 or more such a twist is split: w = high * 2^16 + low with 0 <= low < 2^16, and likewise the
// constant; high sums (16-bit weights) and low sums (non-negative) both fit 32 bits, and
// floor(S / 2^shift) = (high sum + (low sum >> 16)) >> (shift - 16) exactly.
struct NarrowTwist {
  std::array<std::array<std::int32_t, 3>, 3> weight{};  // split: the low parts
  std::array<std::int32_t, 3> constant{};               // split: the low part
  int shift = 0;
  bool shortWeights = false;  // every weight fits 16 bits: multiplied and added in pairs
  bool split = false;
  std::array<std::array<std::int32_t, 3>, 3> high{};  // split: the high parts, 16 bits each
  std::array<std::int32_t, 3> constantHigh{};
};

bool MakeSplitTwist(const IplColorTwist& twist, int offset, NarrowTwist& out) {
  constexpr long long kLimit = 1LL << 30;
  const int shift = twist.scalingValue;
  if (shift < 16 || shift > 46) return false;
  out.shift = shift;
  out.split = true;
  out.shortWeights = false;
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < 3; ++k) {
      const int w = twist.data[4 * c + k];
      out.high[c][k] = w >> 16;
      out.weight[c][k] = w & 0xFFFF;
    }
    const long long constant = twist.data[4 * c + 3] +
                               static_cast<long long>(offset) * (1LL << shift) +
                               TwistRounding(shift);
    const long long constantHigh = constant >> 16;
    if (std::llabs(constantHigh) >= kLimit) return false;
    out.constantHigh[c] = static_cast<std::int32_t>(constantHigh);
    out.constant[c] = static_cast<std::int32_t>(constant & 0xFFFF);
  }
  return true;
}

// The narrow form of a twist, when every sum it makes, constant included, fits 32 bits, or its
// split form.
bool MakeNarrowTwist(const IplColorTwist& twist, int offset, NarrowTwist& out) {
  constexpr long long kLimit = 1LL << 31;
  const int shift = twist.scalingValue;
  if (offset != 0 && shift > 30) return MakeSplitTwist(twist, offset, out);
  const long long rounding = TwistRounding(shift);
  out.shift = shift;
  out.shortWeights = true;
  for (int c = 0; c < 3; ++c) {
    long long reach = 0;
    for (int k = 0; k < 3; ++k) {
      const int w = twist.data[4 * c + k];
      out.weight[c][k] = w;
      reach += 255LL * std::llabs(w);
      out.shortWeights = out.shortWeights && w >= -32768 && w <= 32767;
    }
    const long long constant =
        twist.data[4 * c + 3] + static_cast<long long>(offset) * (1LL << shift) + rounding;
    if (reach + std::llabs(constant) >= kLimit) {
      out = NarrowTwist{};
      return MakeSplitTwist(twist, offset, out);
    }
    out.constant[c] = static_cast<std::int32_t>(constant);
  }
  return true;
}

inline std::int32_t TwistChannel(const NarrowTwist& t, int c, const std::uint8_t* in) {
  if (t.split) {
    const std::int32_t high =
        t.high[c][0] * in[0] + t.high[c][1] * in[1] + t.high[c][2] * in[2] + t.constantHigh[c];
    const std::int32_t low =
        t.weight[c][0] * in[0] + t.weight[c][1] * in[1] + t.weight[c][2] * in[2] + t.constant[c];
    return (high + (low >> 16)) >> (t.shift - 16);
  }
  const std::int32_t sum =
      t.weight[c][0] * in[0] + t.weight[c][1] * in[1] + t.weight[c][2] * in[2] + t.constant[c];
  return sum >> std::min(t.shift, 31);
}

// Pixels [from, cols) of a row, one at a time.
void TwistPixels(const NarrowTwist& t, const std::uint8_t* src, std::uint8_t* dst, int n, int from,
                 int cols) {
  src += static_cast<std::ptrdiff_t>(from) * n;
  dst += static_cast<std::ptrdiff_t>(from) * n;
  for (int i = from; i < cols; ++i, src += n, dst += n) {
    const std::uint8_t b = Saturate(TwistChannel(t, 0, src));
    const std::uint8_t g = Saturate(TwistChannel(t, 1, src));
    const std::uint8_t r = Saturate(TwistChannel(t, 2, src));
    if (n == 4) dst[3] = src[3];
    dst[0] = b;
    dst[1] = g;
    dst[2] = r;
  }
}

// A narrow twist in AVX2 registers.
struct TwistVectors {
  __m256i blueRed[3];     // 16-bit weight pairs for blue and red
  __m256i greenAlpha[3];  // for green (and a zero one for alpha)
  __m256i weight0[3], weight1[3], weight2[3];
  __m256i constant[3];
  __m128i count;
  bool shortWeights;
  bool split;
  __m256i highBlueRed[3], highGreenAlpha[3];  // split: the high parts as 16-bit pairs
  __m256i constantHigh[3];
};

__attribute__((target("avx2"))) TwistVectors LoadTwist(const NarrowTwist& t) {
  TwistVectors v;
  for (int c = 0; c < 3; ++c) {
    const auto half = [&](int k) {
      return static_cast<std::uint32_t>(static_cast<std::uint16_t>(t.weight[c][k]));
    };
    v.blueRed[c] = _mm256_set1_epi32(static_cast<std::int32_t>(half(0) | (half(2) << 16)));
    v.greenAlpha[c] = _mm256_set1_epi32(static_cast<std::int32_t>(half(1)));
    v.weight0[c] = _mm256_set1_epi32(t.weight[c][0]);
    v.weight1[c] = _mm256_set1_epi32(t.weight[c][1]);
    v.weight2[c] = _mm256_set1_epi32(t.weight[c][2]);
    v.constant[c] = _mm256_set1_epi32(t.constant[c]);
    const auto highHalf = [&](int k) {
      return static_cast<std::uint32_t>(static_cast<std::uint16_t>(t.high[c][k]));
    };
    v.highBlueRed[c] =
        _mm256_set1_epi32(static_cast<std::int32_t>(highHalf(0) | (highHalf(2) << 16)));
    v.highGreenAlpha[c] = _mm256_set1_epi32(static_cast<std::int32_t>(highHalf(1)));
    v.constantHigh[c] = _mm256_set1_epi32(t.constantHigh[c]);
  }
  v.count = _mm_cvtsi32_si128(t.split ? t.shift - 16 : t.shift);
  v.shortWeights = t.shortWeights;
  v.split = t.split;
  return v;
}

// Eight pixels, one per 32-bit lane as blue, green, red, alpha bytes, twisted and saturated: in
// each 128-bit lane its four pixels as blue, green, red bytes (twelve, then four zeros), or as
// blue, green, red, 0 words with `words`.
__attribute__((target("avx2"))) inline __m256i TwistLanes(const TwistVectors& v, __m256i pixels,
                                                          bool words) {
  __m256i out[3];
  if (v.split) {
    const __m256i low = _mm256_set1_epi32(0x00FF00FF);
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i blueRed = _mm256_and_si256(pixels, low);
    const __m256i greenAlpha = _mm256_and_si256(_mm256_srli_epi32(pixels, 8), low);
    const __m256i blue = _mm256_and_si256(pixels, byte);
    const __m256i green = _mm256_and_si256(_mm256_srli_epi32(pixels, 8), byte);
    const __m256i red = _mm256_and_si256(_mm256_srli_epi32(pixels, 16), byte);
    for (int c = 0; c < 3; ++c) {
      const __m256i high =
          _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(blueRed, v.highBlueRed[c]),
                                            _mm256_madd_epi16(greenAlpha, v.highGreenAlpha[c])),
                           v.constantHigh[c]);
      __m256i lowSum = _mm256_add_epi32(_mm256_mullo_epi32(blue, v.weight0[c]), v.constant[c]);
      lowSum = _mm256_add_epi32(lowSum, _mm256_mullo_epi32(green, v.weight1[c]));
      lowSum = _mm256_add_epi32(lowSum, _mm256_mullo_epi32(red, v.weight2[c]));
      out[c] = _mm256_sra_epi32(_mm256_add_epi32(high, _mm256_srli_epi32(lowSum, 16)), v.count);
    }
  } else if (v.shortWeights) {
    // Blue and red, green and alpha as 16-bit pairs: two multiply-adds per channel.
    const __m256i low = _mm256_set1_epi32(0x00FF00FF);
    const __m256i blueRed = _mm256_and_si256(pixels, low);
    const __m256i greenAlpha = _mm256_and_si256(_mm256_srli_epi32(pixels, 8), low);
    for (int c = 0; c < 3; ++c) {
      const __m256i sum =
          _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(blueRed, v.blueRed[c]),
                                            _mm256_madd_epi16(greenAlpha, v.greenAlpha[c])),
                           v.constant[c]);
      out[c] = _mm256_sra_epi32(sum, v.count);
    }
  } else {
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i blue = _mm256_and_si256(pixels, byte);
    const __m256i green = _mm256_and_si256(_mm256_srli_epi32(pixels, 8), byte);
    const __m256i red = _mm256_and_si256(_mm256_srli_epi32(pixels, 16), byte);
    for (int c = 0; c < 3; ++c) {
      __m256i sum = _mm256_add_epi32(_mm256_mullo_epi32(blue, v.weight0[c]), v.constant[c]);
      sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(green, v.weight1[c]));
      sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(red, v.weight2[c]));
      out[c] = _mm256_sra_epi32(sum, v.count);
    }
  }
  // Per lane: four blues, four greens, four reds, four reds; then in pixel order.
  const __m256i planes =
      _mm256_packus_epi16(_mm256_packs_epi32(out[0], out[1]), _mm256_packs_epi32(out[2], out[2]));
  const __m256i order =
      words ? _mm256_setr_epi8(0, 4, 8, -1, 1, 5, 9, -1, 2, 6, 10, -1, 3, 7, 11, -1, 0, 4, 8, -1, 1,
                               5, 9, -1, 2, 6, 10, -1, 3, 7, 11, -1)
            : _mm256_setr_epi8(0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1, 0, 4, 8, 1, 5,
                               9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1);
  return _mm256_shuffle_epi8(planes, order);
}

// Whole groups of pixels of a row (sixteen of three bytes, eight of four); returns the pixels
// done. Each group is read before it is written, so a row may be twisted in place.
__attribute__((target("avx2"))) int TwistRowAvx2(const NarrowTwist& t, const std::uint8_t* src,
                                                 std::uint8_t* dst, int n, int cols) {
  const TwistVectors v = LoadTwist(t);
  int i = 0;
  if (n == 4) {
    const __m256i alpha = _mm256_set1_epi32(static_cast<std::int32_t>(0xFF000000u));
    for (; i + 8 <= cols; i += 8) {
      const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
      const __m256i result =
          _mm256_or_si256(TwistLanes(v, pixels, true), _mm256_and_si256(pixels, alpha));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), result);
    }
    return i;
  }
  // Three-byte pixels: 48 bytes make two vectors of four pixels per 128-bit lane, spread to
  // 32-bit lanes, and are joined again after the twist.
  const __m256i firstDwords = _mm256_setr_epi32(0, 1, 2, 2, 3, 4, 5, 5);
  const __m256i secondDwords = _mm256_setr_epi32(2, 3, 4, 4, 5, 6, 7, 7);
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                          1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i joinFirst = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 0, 0);
  const __m256i joinSecond = _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 0, 1);
  const __m256i joinRest = _mm256_setr_epi32(2, 4, 5, 6, 0, 0, 0, 0);
  for (; i + 16 <= cols; i += 16) {
    const std::uint8_t* s = src + 3 * i;
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 16));
    const __m256i a = TwistLanes(
        v, _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(low, firstDwords), spread), false);
    const __m256i b = TwistLanes(
        v, _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(high, secondDwords), spread), false);
    // Twelve bytes in each 128-bit lane of a and b: 32 bytes, then 16.
    const __m256i head = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(a, joinFirst),
                                            _mm256_permutevar8x32_epi32(b, joinSecond), 0xC0);
    const __m256i tail = _mm256_permutevar8x32_epi32(b, joinRest);
    std::uint8_t* d = dst + 3 * i;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), head);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), _mm256_castsi256_si128(tail));
  }
  return i;
}

void TwistRow(const NarrowTwist& t, bool avx2, const std::uint8_t* src, std::uint8_t* dst, int n,
              int cols) {
  const int done = avx2 ? TwistRowAvx2(t, src, dst, n, cols) : 0;
  TwistPixels(t, src, dst, n, done, cols);
}

// Any twist, any channels, in 64 bits: three look-ups and adds per channel and pixel.
class WideTwist {
 public:
  WideTwist(const IplColorTwist& twist, int offset, ChannelRange range)
      : shift_(twist.scalingValue), offset_(offset), range_(range) {
    for (int c = 0; c < 3; ++c) {
      for (int k = 0; k < 3; ++k)
        for (int v = 0; v < 256; ++v)
          weight_[c][k][v] = static_cast<long long>(twist.data[4 * c + k]) * v;
      constant_[c] = twist.data[4 * c + 3] + TwistRounding(shift_);
    }
  }

  void Row(const std::uint8_t* sp, std::uint8_t* dp, int n, int cols) const {
    const int lastTwisted = std::min(range_.last, 2);
    const bool copyFourth = range_.last == 3;
    for (int i = 0; i < cols; ++i, sp += n, dp += n) {
      const unsigned char in0 = sp[0], in1 = sp[1], in2 = sp[2];
      std::array<std::uint8_t, 3> out{};
      for (int c = range_.first; c <= lastTwisted; ++c) {
        const long long sum =
            weight_[c][0][in0] + weight_[c][1][in1] + weight_[c][2][in2] + constant_[c];
        out[c] = Saturate((sum >> shift_) + offset_);
      }
      for (int c = range_.first; c <= lastTwisted; ++c) dp[c] = out[c];
      if (copyFourth) dp[3] = sp[3];
    }
  }

 private:
  std::array<std::array<std::array<long long, 256>, 3>, 3> weight_;
  std::array<long long, 3> constant_{};
  int shift_;
  int offset_;
  ChannelRange range_;
};
}  // namespace

// --- colour -------------------------------------------------------------------------------------

IplColorTwist* iplCreateColorTwist(const int data[16], int scalingValue) {
  constexpr const char* kFn = "iplCreateColorTwist";
  if (!data) {
    Fail(IPL_StsNullPtr, kFn, "null twist data");
    return nullptr;
  }
  if (scalingValue < 0 || scalingValue > kMaxTwistScaling) {
    Fail(IPL_StsBadArg, kFn, "scaling out of range 0..62");
    return nullptr;
  }
  auto* twist = new (std::nothrow) IplColorTwist{};
  if (!twist) {
    Fail(IPL_StsNoMem, kFn, "out of memory");
    return nullptr;
  }
  std::copy(data, data + 16, twist->data);
  twist->scalingValue = scalingValue;
  return twist;
}

void iplApplyColorTwist(IplImage* src, IplImage* dst, IplColorTwist* cTwist, int offset) {
  constexpr const char* kFn = "iplApplyColorTwist";
  if (!CheckPair(src, dst, kFn)) return;
  if (!cTwist) {
    Fail(IPL_StsNullPtr, kFn, "null twist");
    return;
  }
  if (cTwist->scalingValue < 0 || cTwist->scalingValue > kMaxTwistScaling) {
    Fail(IPL_StsBadArg, kFn, "scaling out of range 0..62");
    return;
  }
  if (src->nChannels < 3 || dst->nChannels != src->nChannels) {
    Fail(IPL_StsBadArg, kFn, "a twist needs images of three or four channels");
    return;
  }
  cv::Mat s;
  Guarded(kFn, [&] { s = SafeSource(src, dst); });
  if (s.empty()) return;
  cv::Mat d = RegionMat(dst);
  const int n = src->nChannels;
  const ChannelRange range = Channels(SelectedChannel(src, dst), n);
  NarrowTwist narrow;
  // The fast form twists all three colour channels (and copies a fourth).
  const bool allChannels = range.first == 0 && range.last == n - 1;
  const bool fast = allChannels && MakeNarrowTwist(*cTwist, offset, narrow);
  const bool avx2 = UseAvx2();
  Guarded(kFn, [&] {
    std::unique_ptr<WideTwist> wide;
    if (!fast) wide = std::make_unique<WideTwist>(*cTwist, offset, range);
    RunBands(
        s.rows,
        [&](int from, int to) {
          for (int j = from; j < to; ++j) {
            const std::uint8_t* sp = s.ptr<std::uint8_t>(j);
            std::uint8_t* dp = d.ptr<std::uint8_t>(j);
            if (fast)
              TwistRow(narrow, avx2, sp, dp, n, s.cols);
            else
              wide->Row(sp, dp, n, s.cols);
          }
        },
        BandRowsAtLeast(s.rows, kPointBandRows));
  });
}

void iplDeleteColorTwist(IplColorTwist* cTwist) {
  delete cTwist;
}

void iplComputeHisto(IplImage* src, IplLUT** luts) {
  constexpr const char* kFn = "iplComputeHisto";
  if (!CheckImage(src, kFn)) return;
  const int n = src->nChannels;
  const ChannelRange range = Channels(CoiOf(src) - 1, n);
  if (!CheckLuts(luts, range, false, kFn)) return;

  std::array<std::array<long long, 256>, 4> counts{};
  const cv::Mat s = RegionMat(src);
  std::mutex merge;
  bool counted = false;
  // Counts of one table stay below 2^32: no bitmap holds that many pixels.
  Guarded(kFn, [&] {
    RunBands(
        s.rows,
        [&](int from, int to) {
          // Each band counts on its own and adds its counts in at the end. Two pixels a step, each
          // into its own table, so that equal neighbours do not wait on each other's increment.
          std::array<std::array<std::uint32_t, 256>, 8> band{};
          for (int j = from; j < to; ++j) {
            const unsigned char* p = s.ptr<unsigned char>(j);
            int i = 0;
            if (n == 3 && range.first == 0 && range.last == 2) {
              for (; i + 1 < s.cols; i += 2, p += 6) {
                ++band[0][p[0]], ++band[1][p[1]], ++band[2][p[2]];
                ++band[4][p[3]], ++band[5][p[4]], ++band[6][p[5]];
              }
            }
            for (; i < s.cols; ++i, p += n)
              for (int c = range.first; c <= range.last; ++c) ++band[c][p[c]];
          }
          const std::lock_guard lock(merge);
          for (int c = 0; c < 4; ++c)
            for (int v = 0; v < 256; ++v) counts[c][v] += band[c][v] + band[c + 4][v];
        },
        BandRowsAtLeast(s.rows, kPointBandRows));
    counted = true;
  });
  if (!counted) return;
  for (int c = range.first; c <= range.last; ++c) {
    IplLUT& lut = *luts[c];
    for (int i = 0; i + 1 < lut.num; ++i) {
      const ValueRange values = BinValues(lut, i);
      long long total = 0;
      for (int v = values.first; v < values.end; ++v) total += counts[c][v];
      lut.value[i] = static_cast<int>(total);
    }
  }
}

void iplContrastStretch(IplImage* src, IplImage* dst, IplLUT** luts) {
  constexpr const char* kFn = "iplContrastStretch";
  if (!CheckPair(src, dst, kFn)) return;
  const ChannelRange range = Channels(SelectedChannel(src, dst), src->nChannels);
  if (!CheckLuts(luts, range, true, kFn)) return;

  ChannelTables tables = IdentityTables();
  for (int c = range.first; c <= range.last; ++c) {
    const IplLUT& lut = *luts[c];
    const int bins = lut.num - 1;
    for (int i = 0; i < bins; ++i) {
      const ValueRange values = BinValues(lut, i);
      const long long from = lut.value[i];
      // The last bin has no next value to head for.
      const long long to = i + 1 < bins ? lut.value[i + 1] : from;
      const long long width = static_cast<long long>(lut.key[i + 1]) - lut.key[i];
      for (int v = values.first; v < values.end; ++v) {
        long long out = from;
        if (lut.interpolateType == IPL_LUT_INTER) {
          // Rounded to nearest, halves upwards.
          const long long num = (to - from) * (v - static_cast<long long>(lut.key[i]));
          out = from + FloorDiv(2 * num + width, 2 * width);
        }
        tables[c][v] = Saturate(out);
      }
    }
  }
  Tables(src, dst, tables, kFn);
}

void iplHistoEqualize(IplImage* src, IplImage* dst, IplLUT** luts) {
  constexpr const char* kFn = "iplHistoEqualize";
  if (!CheckPair(src, dst, kFn)) return;
  const ChannelRange range = Channels(SelectedChannel(src, dst), src->nChannels);
  if (!CheckLuts(luts, range, false, kFn)) return;
  // Counts are non-negative and their total leaves room for 255 * 2 * total in 64 bits.
  constexpr long long kMaxTotal = 1LL << 52;
  for (int c = range.first; c <= range.last; ++c) {
    long long total = 0;
    for (int i = 0; i + 1 < luts[c]->num; ++i) {
      if (luts[c]->value[i] < 0) {
        Fail(IPL_StsBadArg, kFn, "negative histogram count");
        return;
      }
      total += luts[c]->value[i];
    }
    if (total > kMaxTotal) {
      Fail(IPL_StsBadArg, kFn, "histogram counts too large");
      return;
    }
  }

  ChannelTables tables = IdentityTables();
  for (int c = range.first; c <= range.last; ++c) {
    const IplLUT& lut = *luts[c];
    long long total = 0;
    for (int i = 0; i + 1 < lut.num; ++i) total += lut.value[i];
    if (total == 0) continue;
    long long before = 0;
    for (int i = 0; i + 1 < lut.num; ++i) {
      // Each bin goes to the middle of its share of the cumulative distribution:
      // floor(255 * (before + h / 2) / total + 1 / 2).
      const long long h = lut.value[i];
      const long long out = (255 * (2 * before + h) + total) / (2 * total);
      const ValueRange values = BinValues(lut, i);
      for (int v = values.first; v < values.end; ++v) tables[c][v] = Saturate(out);
      before += h;
    }
  }
  Tables(src, dst, tables, kFn);
}

void iplXorS(IplImage* src, IplImage* dst, unsigned int value) {
  constexpr const char* kFn = "iplXorS";
  const int byte = static_cast<int>(value & 0xFFu);
  // Every channel alike (the negative): OpenCV's vector loop, many times the tables' speed.
  if (src && dst && src->nChannels == dst->nChannels && SelectedChannel(src, dst) < 0) {
    if (!CheckPair(src, dst, kFn) || RegionOf(dst).Empty()) return;
    Guarded(kFn, [&] {
      const cv::Mat s = SafeSource(src, dst);
      cv::Mat d = RegionMat(dst);
      const cv::Mat flat = s.reshape(1);
      cv::Mat out = d.reshape(1);
      if (byte == 0xFF) {
        cv::bitwise_not(flat, out);
      } else {
        cv::bitwise_xor(flat, cv::Scalar::all(byte), out);
      }
    });
    return;
  }
  Tables(src, dst, SameTable([](int v, int x) { return v ^ x; }, byte), kFn);
}

void iplXor(IplImage* srcA, IplImage* srcB, IplImage* dst) {
  constexpr const char* kFn = "iplXor";
  if (!CheckImage(srcA, kFn) || !CheckImage(srcB, kFn) || !CheckImage(dst, kFn) ||
      !CheckSameRegion(srcA, srcB, kFn) || !CheckSameRegion(srcA, dst, kFn))
    return;
  const int channel = CoiOf(srcA) ? CoiOf(srcA) - 1 : SelectedChannel(srcB, dst);
  if (channel >= srcA->nChannels || channel >= srcB->nChannels || channel >= dst->nChannels ||
      (channel < 0 && srcB->nChannels != dst->nChannels)) {
    Fail(IPL_StsBadArg, kFn, "channel counts do not match");
    return;
  }
  if (RegionOf(dst).Empty()) return;
  Guarded(kFn, [&] {
    if (channel < 0) {
      const cv::Mat a = SafeSource(srcA, dst);
      const cv::Mat b = SafeSource(srcB, dst);
      cv::Mat d = RegionMat(dst);
      cv::bitwise_xor(a, b, d);
      return;
    }
    cv::Mat a;
    cv::Mat b;
    cv::extractChannel(RegionMat(srcA), a, channel);
    cv::extractChannel(RegionMat(srcB), b, channel);
    cv::bitwise_xor(a, b, a);
    StoreRegion(a, dst, channel);
  });
}

void iplMultiplySScale(IplImage* src, IplImage* dst, int value) {
  const int scale = std::clamp(value, 0, 255);
  Tables(src, dst, SameTable([](int v, int s) { return v * s / 255; }, scale), "iplMultiplySScale");
}
