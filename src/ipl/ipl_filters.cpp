// Convolution, fixed filters, rank filters, blur and morphology.
//
// Every operation runs in bands of rows on all cores (RunBands). A band reads its neighbourhood
// in one of two ways: straight from the image, where OpenCV's own border handling extends it the
// way the image's border modes do (the document's zero border above all), or from a copy padded
// by the border modes (PadRegion), which covers channels of interest and every mode alike. A call
// that writes into the memory it reads pads the whole region once, before any band writes. Sums
// that single precision cannot carry exactly go through integer loops of our own, with AVX2 where
// the processor has it.
#include <immintrin.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "ipl/ipl.h"
#include "ipl/ipl_internal.h"

using namespace ipl_internal;

namespace {

// Larger neighbourhoods would overflow the padded sizes; nobody filters with them.
constexpr int kMaxKernelSide = 1 << 15;
constexpr int kMaxIterations = 1 << 13;
// On a whole image filter2D turns to a DFT from 130 taps (50 without SSE3), whose float
// arithmetic nothing here shows exact; below that it sums directly.
constexpr int kMaxDirectTaps = 49;
// Larger windows, and two-channel ones beyond 5 x 5 (which medianBlur refuses), take our own.
constexpr int kMaxCvMedian = 255;
constexpr int kMinMedianFastSide = 64;
// cv::blur sums up to this many bytes in 16 bits, where every column is computed alike. Beyond,
// its vector and scalar columns round differently, so they must fall where they always did: on
// the padded copy.
constexpr int kMaxShortBoxArea = 256;
// Bands of at least this many rows: setting a filter up per band, and the rows a window reaches
// beyond its band, cost little beside them.
constexpr int kLightBandRows = 128;

// Runs an operation, turning the allocator's and OpenCV's exceptions into a status.
template <typename F>
bool Guarded(const char* function, F&& body) {
  try {
    body();
    return true;
  } catch (const std::bad_alloc&) {
    Fail(IPL_StsNoMem, function, "out of memory");
  } catch (const cv::Exception& e) {
    Fail(e.code == cv::Error::StsNoMem ? IPL_StsNoMem : IPL_StsError, function, "OpenCV failed");
  }
  return false;
}

bool CheckPair(const IplImage* src, const IplImage* dst, const char* function) {
  return CheckImage(src, function) && CheckImage(dst, function) &&
         CheckSameRegion(src, dst, function);
}

bool CheckNeighbourhood(int nCols, int nRows, int anchorX, int anchorY, const char* function) {
  if (nCols < 1 || nRows < 1 || nCols > kMaxKernelSide || nRows > kMaxKernelSide) {
    Fail(IPL_StsBadArg, function, "neighbourhood size out of range");
    return false;
  }
  if (anchorX < 0 || anchorX >= nCols || anchorY < 0 || anchorY >= nRows) {
    Fail(IPL_StsBadArg, function, "anchor outside the neighbourhood");
    return false;
  }
  return true;
}

Rect Offset(const Rect& region, const Rect& part) {
  return {region.x + part.x, region.y + part.y, part.w, part.h};
}

// Region rows [from, to) as a part of the region.
Rect RowsPart(const Rect& region, int from, int to) {
  return {0, from, region.w, to - from};
}

// Stores a result covering `part` (in region coordinates) of dst's region.
void StorePart(const cv::Mat& result, IplImage* dst, const Rect& part, int channel) {
  const Rect r = Offset(RegionOf(dst), part);
  IplROI roi{0, r.x, r.y, r.w, r.h};
  IplImage view = *dst;
  view.roi = &roi;
  StoreRegion(result, &view, channel);
}

// The OpenCV border that extends the image the way its border modes do, with the constant in
// `value`, or -1: the same mode on every side, a constant border with one value. OpenCV's filters
// cannot wrap rows, and on a band of rows they reflect the wrong rows at the image's last row.
int CvBorder(const IplImage* image, int& value) {
  const int mode = image->borderMode[0];
  for (int side = 1; side < 4; ++side)
    if (image->borderMode[side] != mode) return -1;
  switch (mode) {
    case IPL_BORDER_CONSTANT:
      value = Saturate(image->borderConst[0]);
      for (int side = 1; side < 4; ++side)
        if (Saturate(image->borderConst[side]) != value) return -1;
      return cv::BORDER_CONSTANT;
    case IPL_BORDER_REPLICATE:
      return cv::BORDER_REPLICATE;
    default:
      return -1;
  }
}

// Where bands read their neighbourhood when OpenCV cannot extend the image itself: the region's
// rows grown by the margins, padded by the border modes, one copy per band; or one copy of the
// whole region, taken before any band writes, when the call writes into the memory it reads.
class PaddedSource {
 public:
  PaddedSource(const IplImage* src, const IplImage* dst, const Margins& m, int channel)
      : src_(src), region_(RegionOf(src)), m_(m), channel_(channel) {
    if (RegionsOverlap(src, dst)) whole_ = PadRegion(src, region_, m, channel);
  }

  // Region rows [from, to) with the margins around them.
  cv::Mat Rows(int from, int to) const {
    if (whole_.empty())
      return PadRegion(src_, Offset(region_, RowsPart(region_, from, to)), m_, channel_);
    return whole_.rowRange(from, to + m_.below + m_.above);
  }

 private:
  const IplImage* src_;
  Rect region_;
  Margins m_;
  int channel_;
  cv::Mat whole_;
};

// The common shape of the rank, box and morphology filters on padded copies: `op` filters a
// band's padded rows into a result of their size, whose centre is the band's.
template <typename Op>
void PaddedBands(IplImage* src, IplImage* dst, const Margins& m, int bandRows, Op&& op) {
  const int channel = SelectedChannel(src, dst);
  const Rect r = RegionOf(src);
  const PaddedSource source(src, dst, m, channel);
  RunBands(
      r.h,
      [&](int from, int to) {
        cv::Mat out;
        op(source.Rows(from, to), out);
        StorePart(out(cv::Rect(m.left, m.below, r.w, to - from)), dst, RowsPart(r, from, to),
                  channel);
      },
      BandRowsAtLeast(r.h, bandRows));
}

// Bands that OpenCV filters straight from src's region into dst's: `op(source, target)`.
template <typename Op>
void DirectBands(IplImage* src, IplImage* dst, int bandRows, Op&& op) {
  const Rect r = RegionOf(src);
  const Rect d = RegionOf(dst);
  RunBands(
      r.h,
      [&](int from, int to) {
        cv::Mat target = RegionMat(dst, Offset(d, RowsPart(d, from, to)));
        op(RegionMat(src, Offset(r, RowsPart(r, from, to))), target);
      },
      BandRowsAtLeast(r.h, bandRows));
}

// --- linear filters ------------------------------------------------------------------------

// A kernel as the picture is seen and how its sum S becomes a result: floor((S + bias) / den).
struct LinearKernel {
  int cols = 1;
  int rows = 1;
  int anchorX = 0;
  int anchorY = 0;
  const int* values = nullptr;
  long long den = 1;
  long long bias = 0;
};

double AbsSum(const LinearKernel& k) {
  double sum = 0;
  for (int i = 0; i < k.cols * k.rows; ++i) sum += std::abs(static_cast<double>(k.values[i]));
  return sum;
}

long long FloorDiv(long long a, long long b) {
  const long long q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Whether filter2D, with the kernel scaled by 1/den and the delta of FloorDelta, computes
// floor((S + bias) / den) exactly: den a power of two 2^s, every partial sum (delta included) a
// multiple of 2^-(s+1) that fits in a float's 24 bits.
bool FloatFloorExact(const LinearKernel& k) {
  if (!std::has_single_bit(static_cast<unsigned long long>(k.den)) || k.bias > k.den / 2 ||
      k.bias < 0)
    return false;
  return 2.0 * 255.0 * AbsSum(k) + 2.0 * static_cast<double>(k.den) <= 16777216.0;
}

// filter2D rounds to nearest; the sums are multiples of 1/den, so moving them down by half a
// unit less half a step never meets a tie and rounds to the floor. 0 for den 1, bias 0.
double FloorDelta(const LinearKernel& k) {
  const double step = 1.0 / static_cast<double>(k.den);
  return static_cast<double>(k.bias) * step - 0.5 + 0.5 * step;
}

cv::Mat MemoryKernel(const IplImage* image, const LinearKernel& k, double scale) {
  return KernelInMemoryOrder(image, k.values, k.cols, k.rows, scale);
}

cv::Point MemoryAnchor(const IplImage* image, const LinearKernel& k) {
  return {k.anchorX, MemoryAnchorRow(image, k.rows, k.anchorY)};
}

// Rows per band for a kernel of `rows` rows: what a band reads beyond itself stays small.
int KernelBandRows(int rows) {
  return 8 * rows;
}

// One kernel, float-exact: filter2D straight from src to dst when OpenCV's zero border and its
// reads beyond a submatrix are what the contract asks for, else on padded copies. There the
// filter runs on the centre of the copy, so the margins are read as real pixels and the
// whole-image DFT path is never taken.
void FilterFloat(IplImage* src, IplImage* dst, const LinearKernel& k) {
  const cv::Mat kernel = MemoryKernel(src, k, 1.0 / static_cast<double>(k.den));
  const cv::Point anchor = MemoryAnchor(src, k);
  const double delta = FloorDelta(k);
  const int channel = SelectedChannel(src, dst);
  if (channel < 0 && !RegionsOverlap(src, dst) && HasZeroConstantBorder(src) &&
      k.cols * k.rows <= kMaxDirectTaps) {
    DirectBands(src, dst, KernelBandRows(k.rows), [&](const cv::Mat& source, cv::Mat& target) {
      cv::filter2D(source, target, -1, kernel, anchor, delta, cv::BORDER_CONSTANT);
    });
    return;
  }
  const Rect r = RegionOf(src);
  const Margins m = KernelMargins(src, k.cols, k.rows, k.anchorX, k.anchorY);
  const PaddedSource source(src, dst, m, channel);
  RunBands(
      r.h,
      [&](int from, int to) {
        const cv::Mat padded = source.Rows(from, to);
        cv::Mat out;
        cv::filter2D(padded(cv::Rect(m.left, m.below, r.w, to - from)), out, -1, kernel, anchor,
                     delta, cv::BORDER_CONSTANT);
        StorePart(out, dst, RowsPart(r, from, to), channel);
      },
      BandRowsAtLeast(r.h, KernelBandRows(k.rows)));
}

Margins Union(const Margins& a, const Margins& b) {
  return {std::max(a.left, b.left), std::max(a.right, b.right), std::max(a.below, b.below),
          std::max(a.above, b.above)};
}

// --- exact integer convolution ---------------------------------------------------------------

// How a kernel's sum S becomes its result floor((S + bias) / den), decided once per call: an
// arithmetic shift for a power of two, else a multiplication in double precision, which is exact
// for floor((v + 1/2) / den) while |v| stays below 2^51.
struct Scaling {
  long long bias = 0;
  long long den = 1;
  int shift = -1;  // den = 2^shift
  double inverse = 1.0;
};

Scaling ScalingOf(const LinearKernel& k) {
  Scaling s;
  s.bias = k.bias;
  s.den = k.den;
  if (std::has_single_bit(static_cast<unsigned long long>(k.den)))
    s.shift = std::countr_zero(static_cast<unsigned long long>(k.den));
  else
    s.inverse = 1.0 / static_cast<double>(k.den);
  return s;
}

// v = S + bias, which fits 32 bits.
inline std::int32_t ScaleNarrow(std::int32_t v, const Scaling& s) {
  if (s.shift >= 0) return v >> s.shift;
  return static_cast<std::int32_t>(std::floor((static_cast<double>(v) + 0.5) * s.inverse));
}

inline long long ScaleWide(long long sum, const Scaling& s) {
  const long long v = sum + s.bias;
  return s.shift >= 0 ? v >> s.shift : FloorDiv(v, s.den);
}

// One kernel over a padded band: each tap reads padded row j + row of output row j, at element
// offset `offset` from the output element.
struct ExactKernel {
  struct Tap {
    int row;
    int offset;
    int coef;
  };
  std::vector<Tap> taps;
  Scaling scaling;
  bool narrow = false;  // |S + bias| < 2^31 everywhere: 32-bit sums
  bool pairs = false;   // coefficients of 16 bits: taps multiplied and added in pairs
};

ExactKernel PrepareExact(const IplImage* src, const LinearKernel& k, const Margins& all,
                         int channels) {
  ExactKernel e;
  const Margins own = KernelMargins(src, k.cols, k.rows, k.anchorX, k.anchorY);
  const int dx = all.left - own.left;
  const int dy = all.below - own.below;
  const bool bottomUp = src->origin == IPL_ORIGIN_BL;
  bool small = true;
  for (int kj = 0; kj < k.rows; ++kj) {
    const int memoryRow = bottomUp ? k.rows - 1 - kj : kj;
    for (int ki = 0; ki < k.cols; ++ki) {
      const int coef = k.values[kj * k.cols + ki];
      if (coef == 0) continue;
      e.taps.push_back({dy + memoryRow, (dx + ki) * channels, coef});
      small = small && coef >= -32768 && coef <= 32767;
    }
  }
  e.scaling = ScalingOf(k);
  e.narrow = 255.0 * AbsSum(k) + std::abs(static_cast<double>(k.bias)) < 2147483648.0;
  e.pairs = e.narrow && small;
  return e;
}

// Sums of output row j, elements [from, len), in 32 bits, scaled.
void NarrowRow(const ExactKernel& k, const cv::Mat& padded, int j, int from, int len,
               std::int32_t* out) {
  std::fill(out + from, out + len, 0);
  for (const ExactKernel::Tap& tap : k.taps) {
    const std::uint8_t* p = padded.ptr<std::uint8_t>(j + tap.row) + tap.offset;
    const std::int32_t c = tap.coef;
    for (int t = from; t < len; ++t) out[t] += c * p[t];
  }
  const auto bias = static_cast<std::int32_t>(k.scaling.bias);
  for (int t = from; t < len; ++t) out[t] = ScaleNarrow(out[t] + bias, k.scaling);
}

// The same in 64 bits, for kernels whose sums may not fit 32.
void WideRow(const ExactKernel& k, const cv::Mat& padded, int j, int len, long long* out) {
  std::fill(out, out + len, 0LL);
  for (const ExactKernel::Tap& tap : k.taps) {
    const std::uint8_t* p = padded.ptr<std::uint8_t>(j + tap.row) + tap.offset;
    const long long c = tap.coef;
    for (int t = 0; t < len; ++t) out[t] += c * p[t];
  }
  for (int t = 0; t < len; ++t) out[t] = ScaleWide(out[t], k.scaling);
}

// The AVX2 loop of a narrow kernel: sixteen elements at a time, the sums held in registers over
// all taps. `taps` holds the taps' row pointers in pairs (an odd one paired with itself) and
// `coefs` each pair's coefficients as two 16-bit halves, or one 32-bit coefficient per tap when
// !pairs. The sums are laid out as _mm256_unpacklo/hi_epi16 leave them: elements 0-3 and 8-11
// in `lo`, 4-7 and 12-15 in `hi`. Returns the elements done, a multiple of 16; either out8 gets
// the saturated bytes or out32 the scaled sums.
__attribute__((target("avx2"))) inline __m256i ScaleAvx2(__m256i sum, const Scaling& s) {
  const __m256i v = _mm256_add_epi32(sum, _mm256_set1_epi32(static_cast<std::int32_t>(s.bias)));
  if (s.shift >= 0) return _mm256_sra_epi32(v, _mm_cvtsi32_si128(s.shift));
  const __m256d half = _mm256_set1_pd(0.5);
  const __m256d inverse = _mm256_set1_pd(s.inverse);
  const __m256d low = _mm256_floor_pd(
      _mm256_mul_pd(_mm256_add_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(v)), half), inverse));
  const __m256d high = _mm256_floor_pd(_mm256_mul_pd(
      _mm256_add_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1)), half), inverse));
  return _mm256_set_m128i(_mm256_cvtpd_epi32(high), _mm256_cvtpd_epi32(low));
}

__attribute__((target("avx2"))) int NarrowRowAvx2(const std::uint8_t* const* taps,
                                                  const std::int32_t* coefs, int count, bool pairs,
                                                  int len, const Scaling& s, std::uint8_t* out8,
                                                  std::int32_t* out32) {
  int t = 0;
  for (; t + 16 <= len; t += 16) {
    __m256i lo = _mm256_setzero_si256();
    __m256i hi = _mm256_setzero_si256();
    if (pairs) {
      for (int p = 0; p < count; ++p) {
        const __m256i a = _mm256_cvtepu8_epi16(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps[2 * p] + t)));
        const __m256i b = _mm256_cvtepu8_epi16(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps[2 * p + 1] + t)));
        const __m256i c = _mm256_set1_epi32(coefs[p]);
        lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), c));
        hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), c));
      }
    } else {
      __m256i first = _mm256_setzero_si256();   // elements 0-7
      __m256i second = _mm256_setzero_si256();  // elements 8-15
      for (int i = 0; i < count; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps[i] + t));
        const __m256i c = _mm256_set1_epi32(coefs[i]);
        first = _mm256_add_epi32(first, _mm256_mullo_epi32(_mm256_cvtepu8_epi32(bytes), c));
        second = _mm256_add_epi32(
            second, _mm256_mullo_epi32(_mm256_cvtepu8_epi32(_mm_srli_si128(bytes, 8)), c));
      }
      lo = _mm256_permute2x128_si256(first, second, 0x20);
      hi = _mm256_permute2x128_si256(first, second, 0x31);
    }
    lo = ScaleAvx2(lo, s);
    hi = ScaleAvx2(hi, s);
    if (out8) {
      const __m256i words = _mm256_packs_epi32(lo, hi);  // elements 0-7 | 8-15
      const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out8 + t), _mm256_castsi256_si128(bytes));
    } else {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out32 + t),
                          _mm256_permute2x128_si256(lo, hi, 0x20));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out32 + t + 8),
                          _mm256_permute2x128_si256(lo, hi, 0x31));
    }
  }
  return t;
}

// Runs a narrow kernel over output row j: the AVX2 loop for most of the row, the portable one
// for the rest (or all of it). Scaled sums go to `sums`, bytes to out8 when given.
class NarrowRunner {
 public:
  explicit NarrowRunner(const ExactKernel& k) : k_(k), avx2_(UseAvx2()) {
    for (const ExactKernel::Tap& tap : k.taps) {
      if (k.pairs) {
        if (coefs_.size() * 2 == taps_.size())
          coefs_.push_back(static_cast<std::int32_t>(static_cast<std::uint16_t>(tap.coef)));
        else
          coefs_.back() |= static_cast<std::int32_t>(static_cast<std::uint32_t>(tap.coef) << 16);
      } else {
        coefs_.push_back(tap.coef);
      }
      taps_.push_back(nullptr);
    }
    if (k.pairs && taps_.size() % 2 == 1) taps_.push_back(nullptr);
  }

  void Row(const cv::Mat& padded, int j, int len, std::int32_t* sums, std::uint8_t* out8) {
    int done = 0;
    if (avx2_) {
      for (std::size_t i = 0; i < taps_.size(); ++i) {
        const ExactKernel::Tap& tap = k_.taps[std::min(i, k_.taps.size() - 1)];
        taps_[i] = padded.ptr<std::uint8_t>(j + tap.row) + tap.offset;
      }
      const int count = static_cast<int>(k_.pairs ? taps_.size() / 2 : taps_.size());
      done =
          NarrowRowAvx2(taps_.data(), coefs_.data(), count, k_.pairs, len, k_.scaling, out8, sums);
    }
    if (done == len) return;
    NarrowRow(k_, padded, j, done, len, sums);
    if (out8)
      for (int t = done; t < len; ++t) out8[t] = Saturate(sums[t]);
  }

 private:
  const ExactKernel& k_;
  bool avx2_;
  std::vector<const std::uint8_t*> taps_;
  std::vector<std::int32_t> coefs_;
};

// Squares from 256 up saturate whatever else is added, so they stop counting there.
constexpr long long kLargeSquare = 1LL << 40;

void CombineRow(long long* acc, const long long* r, int len, int method, bool first) {
  switch (method) {
    case IPL_SUMSQ:
    case IPL_SUMSQROOT:
      for (int t = 0; t < len; ++t) {
        const long long sq = (r[t] > 255 || r[t] < -255) ? kLargeSquare : r[t] * r[t];
        acc[t] = first ? sq : std::min(acc[t] + sq, kLargeSquare);
      }
      break;
    case IPL_MAX:
      for (int t = 0; t < len; ++t) acc[t] = first ? r[t] : std::max(acc[t], r[t]);
      break;
    case IPL_MIN:
      for (int t = 0; t < len; ++t) acc[t] = first ? r[t] : std::min(acc[t], r[t]);
      break;
    default:
      for (int t = 0; t < len; ++t) acc[t] = first ? r[t] : acc[t] + r[t];
      break;
  }
}

std::uint8_t Finish(long long acc, int method) {
  if (method == IPL_SUMSQROOT) {
    if (acc >= kLargeSquare) return 255;
    return Saturate(static_cast<long long>(std::floor(std::sqrt(static_cast<double>(acc)) + 0.5)));
  }
  return Saturate(acc);
}

// Any number of kernels with exact integer arithmetic, band by band from padded rows.
void FilterExact(IplImage* src, IplImage* dst, const std::vector<LinearKernel>& kernels,
                 int method) {
  const int channel = SelectedChannel(src, dst);
  const Rect r = RegionOf(src);
  const Rect d = RegionOf(dst);
  Margins all;
  int tallest = 1;
  for (const LinearKernel& k : kernels) {
    all = Union(all, KernelMargins(src, k.cols, k.rows, k.anchorX, k.anchorY));
    tallest = std::max(tallest, k.rows);
  }
  const int n = channel >= 0 ? 1 : src->nChannels;
  const int len = r.w * n;
  std::vector<ExactKernel> exact;
  for (const LinearKernel& k : kernels) exact.push_back(PrepareExact(src, k, all, n));
  // A single kernel is its own result whatever the method.
  const int combine = kernels.size() == 1 ? IPL_SUM : method;
  const bool single = exact.size() == 1 && exact[0].narrow;
  const PaddedSource source(src, dst, all, channel);

  RunBands(
      r.h,
      [&](int from, int to) {
        const cv::Mat padded = source.Rows(from, to);
        // All channels are written straight into dst (the padded rows hold what they read).
        cv::Mat out = channel < 0 ? RegionMat(dst, Offset(d, RowsPart(d, from, to)))
                                  : cv::Mat(to - from, r.w, CV_8UC1);
        std::vector<std::int32_t> sums(static_cast<std::size_t>(len));
        std::vector<long long> results;
        std::vector<long long> acc;
        std::vector<NarrowRunner> runners;
        for (const ExactKernel& k : exact) runners.emplace_back(k);
        for (int j = 0; j < to - from; ++j) {
          std::uint8_t* o = out.ptr<std::uint8_t>(j);
          if (single) {
            runners[0].Row(padded, j, len, sums.data(), o);
            continue;
          }
          results.resize(static_cast<std::size_t>(len));
          acc.resize(static_cast<std::size_t>(len));
          for (std::size_t ki = 0; ki < exact.size(); ++ki) {
            if (exact[ki].narrow) {
              runners[ki].Row(padded, j, len, sums.data(), nullptr);
              std::copy(sums.begin(), sums.end(), results.begin());
            } else {
              WideRow(exact[ki], padded, j, len, results.data());
            }
            CombineRow(acc.data(), results.data(), len, combine, ki == 0);
          }
          for (int t = 0; t < len; ++t) o[t] = Finish(acc[static_cast<std::size_t>(t)], combine);
        }
        if (channel >= 0) StorePart(out, dst, RowsPart(r, from, to), channel);
      },
      BandRowsAtLeast(r.h, KernelBandRows(tallest)));
}

void LinearFilter(IplImage* src, IplImage* dst, const std::vector<LinearKernel>& kernels,
                  int method) {
  if (kernels.size() == 1 && FloatFloorExact(kernels[0]))
    FilterFloat(src, dst, kernels[0]);
  else
    FilterExact(src, dst, kernels, method);
}

bool CheckConvKernel(const IplConvKernel* k, const char* function) {
  if (!k) {
    Fail(IPL_StsNullPtr, function, "null kernel");
    return false;
  }
  if (!CheckNeighbourhood(k->nCols, k->nRows, k->anchorX, k->anchorY, function)) return false;
  if (!k->values) {
    Fail(IPL_StsBadArg, function, "kernel without values");
    return false;
  }
  if (k->nShiftR < 0 || k->nShiftR > 30) {
    Fail(IPL_StsBadArg, function, "shift out of range 0..30");
    return false;
  }
  return true;
}

// --- median --------------------------------------------------------------------------------

// Per channel, the value at sorted index count / 2 of each kw x kh window of `padded`, the window
// of result pixel (i, j) starting at padded pixel (i, j). A running histogram per row, searched
// through sixteen coarse bins.
cv::Mat WindowMedian(const cv::Mat& padded, int kw, int kh, int w, int h) {
  const int n = padded.channels();
  const int rank = kw * kh / 2;
  cv::Mat out(h, w, padded.type());
  std::array<int, 256> fine{};
  std::array<int, 16> coarse{};
  const auto add = [&](unsigned char v, int d) {
    fine[v] += d;
    coarse[v >> 4] += d;
  };
  for (int j = 0; j < h; ++j) {
    unsigned char* o = out.ptr<unsigned char>(j);
    for (int c = 0; c < n; ++c) {
      fine.fill(0);
      coarse.fill(0);
      for (int y = j; y < j + kh; ++y) {
        const unsigned char* p = padded.ptr<unsigned char>(y);
        for (int x = 0; x < kw; ++x) add(p[x * n + c], 1);
      }
      for (int i = 0; i < w; ++i) {
        int seen = 0;
        int b = 0;
        while (seen + coarse[b] <= rank) seen += coarse[b++];
        int v = b << 4;
        while (seen + fine[v] <= rank) seen += fine[v++];
        o[i * n + c] = static_cast<unsigned char>(v);
        if (i + 1 == w) break;
        for (int y = j; y < j + kh; ++y) {
          const unsigned char* p = padded.ptr<unsigned char>(y);
          add(p[i * n + c], -1);
          add(p[(i + kw) * n + c], 1);
        }
      }
    }
  }
  return out;
}

bool CvMedianFits(int nCols, int nRows, int channels) {
  return nCols == nRows && nCols % 2 == 1 && nCols <= kMaxCvMedian && (channels != 2 || nCols <= 5);
}

// The w x h medians of a padded copy whose margins put the window of result pixel (i, j) at
// padded pixel (i, j). medianBlur centres its window; with margins (a, k - 1 - a) the window
// anchored at a of result pixel i is the one centred on padded pixel i + k / 2.
cv::Mat MedianOfPadded(const cv::Mat& padded, int nCols, int nRows, int w, int h) {
  if (!CvMedianFits(nCols, nRows, padded.channels()))
    return WindowMedian(padded, nCols, nRows, w, h);
  cv::Mat out;
  if (padded.rows > 4 * padded.cols) {
    // medianBlur costs a lot per row; a square window does not mind the transposition.
    cv::Mat turned;
    cv::Mat filtered;
    cv::transpose(padded, turned);
    cv::medianBlur(turned, filtered, nCols);
    cv::transpose(filtered, out);
  } else {
    cv::medianBlur(padded, out, nCols);
  }
  return out(cv::Rect(nCols / 2, nRows / 2, w, h));
}

// The median of `part` of src's region (region coordinates) from a copy padded for it.
cv::Mat PaddedMedian(const IplImage* src, const Rect& part, int nCols, int nRows, int anchorX,
                     int anchorY, int channel) {
  const Margins m = KernelMargins(src, nCols, nRows, anchorX, anchorY);
  return MedianOfPadded(PadRegion(src, Offset(RegionOf(src), part), m, channel), nCols, nRows,
                        part.w, part.h);
}

void Median(IplImage* src, IplImage* dst, int nCols, int nRows, int anchorX, int anchorY) {
  const int channel = SelectedChannel(src, dst);
  const Rect r = RegionOf(src);
  const int k = nCols;
  const int half = k / 2;
  if (channel < 0 && CvMedianFits(nCols, nRows, src->nChannels) && anchorX == half &&
      anchorY == half && !RegionsOverlap(src, dst) && HasZeroConstantBorder(src) &&
      std::min(r.w, r.h) >= std::max(kMinMedianFastSide, 2 * k)) {
    const Rect d = RegionOf(dst);
    // medianBlur replicates the edge pixels of what it is given: each band gives it the rows its
    // windows reach, the image's rows beyond the region too when the destination is elsewhere,
    // and the strips along the edges it could not reach are redone from padded copies.
    IplImage whole = *src;
    whole.roi = nullptr;
    const bool beyond = !RegionsOverlap(&whole, dst);
    const int lowest = beyond ? -r.y : 0;
    const int highest = beyond ? src->height - r.y : r.h;
    const int below = std::clamp(half + lowest, 0, r.h);
    const int above = std::clamp(half - (highest - r.h), 0, r.h - below);
    const int middle = r.h - below - above;
    const std::array<Rect, 4> strips{Rect{0, 0, r.w, below}, Rect{0, r.h - above, r.w, above},
                                     Rect{0, below, half, middle},
                                     Rect{r.w - half, below, half, middle}};
    RunBands(
        r.h,
        [&](int from, int to) {
          const int first = std::max(lowest, from - half);
          const int end = std::min(highest, to + half);
          cv::Mat filtered;
          cv::medianBlur(RegionMat(src, Offset(r, RowsPart(r, first, end))), filtered, k);
          cv::Mat target = RegionMat(dst, Offset(d, RowsPart(d, from, to)));
          filtered.rowRange(from - first, to - first).copyTo(target);
          for (const Rect& s : strips) {
            const int y0 = std::max(s.y, from);
            const int y1 = std::min(s.y + s.h, to);
            if (s.w <= 0 || y1 <= y0) continue;
            const Rect part{s.x, y0, s.w, y1 - y0};
            StorePart(PaddedMedian(src, part, k, k, half, half, -1), dst, part, -1);
          }
        },
        BandRowsAtLeast(r.h, std::max(kLightBandRows, 4 * k)));
    return;
  }
  const Margins m = KernelMargins(src, nCols, nRows, anchorX, anchorY);
  const PaddedSource source(src, dst, m, channel);
  RunBands(
      r.h,
      [&](int from, int to) {
        StorePart(MedianOfPadded(source.Rows(from, to), nCols, nRows, r.w, to - from), dst,
                  RowsPart(r, from, to), channel);
      },
      BandRowsAtLeast(r.h, std::max(kLightBandRows, 4 * nRows)));
}

// --- morphology ----------------------------------------------------------------------------

enum class Morph { Erode, Dilate, Open, Close };

// n 3 x 3 erosions or dilations, which OpenCV does as one of (2n + 1) x (2n + 1).
void Morph3x3(bool erode, const cv::Mat& src, cv::Mat& dst, int n, int border, int value) {
  const cv::Mat rect3;  // OpenCV's default: the 3 x 3 rectangle
  const cv::Point centre(-1, -1);
  if (erode)
    cv::erode(src, dst, rect3, centre, n, border, cv::Scalar::all(value));
  else
    cv::dilate(src, dst, rect3, centre, n, border, cv::Scalar::all(value));
}

void Morphology(IplImage* src, IplImage* dst, int nIterations, Morph op, const char* function) {
  if (!CheckPair(src, dst, function)) return;
  if (nIterations < 1 || nIterations > kMaxIterations) {
    Fail(IPL_StsBadArg, function, "iteration count out of range");
    return;
  }
  const Rect r = RegionOf(src);
  if (r.Empty()) return;
  const int n = nIterations;
  const bool twoPasses = op == Morph::Open || op == Morph::Close;
  const bool erodeFirst = op == Morph::Erode || op == Morph::Open;
  int value = 0;
  const int border = CvBorder(src, value);
  const bool direct = SelectedChannel(src, dst) < 0 && !RegionsOverlap(src, dst) && border >= 0;
  Guarded(function, [&] {
    if (direct && !twoPasses) {
      DirectBands(src, dst, kLightBandRows, [&](const cv::Mat& source, cv::Mat& target) {
        Morph3x3(erodeFirst, source, target, n, border, value);
      });
      return;
    }
    // The second pass reads the first one's results beyond the image too. Where the border is
    // the constant the first pass cannot move from (0 under erosion, 255 under dilation), they
    // are that constant, just what OpenCV extends the first pass's results with.
    if (direct && border == cv::BORDER_CONSTANT && value == (erodeFirst ? 0 : 255)) {
      const Rect d = RegionOf(dst);
      const cv::Mat whole = MatOf(src);
      RunBands(
          r.h,
          [&](int from, int to) {
            const Rect band = Offset(r, RowsPart(r, from, to));
            // The first pass over the band and the pixels within n of it that lie in the image.
            const int x0 = std::max(0, band.x - n);
            const int y0 = std::max(0, band.y - n);
            const int x1 = std::min(src->width, band.x + band.w + n);
            const int y1 = std::min(src->height, band.y + band.h + n);
            cv::Mat first;
            Morph3x3(erodeFirst, whole(cv::Rect(x0, y0, x1 - x0, y1 - y0)), first, n, border,
                     value);
            cv::Mat target = RegionMat(dst, Offset(d, RowsPart(d, from, to)));
            Morph3x3(!erodeFirst, first(cv::Rect(band.x - x0, band.y - y0, band.w, band.h)), target,
                     n, border, value);
          },
          BandRowsAtLeast(r.h, kLightBandRows));
      return;
    }
    // n erosions reach n pixels; an opening's dilation then needs n eroded pixels beyond the band.
    const int reach = twoPasses ? 2 * n : n;
    const Margins m{reach, reach, reach, reach};
    PaddedBands(src, dst, m, std::max(kLightBandRows, 4 * reach),
                [&](const cv::Mat& padded, cv::Mat& out) {
                  const int constant = cv::BORDER_CONSTANT;
                  const int neutral = erodeFirst ? 255 : 0;
                  if (!twoPasses) {
                    Morph3x3(erodeFirst, padded, out, n, constant, neutral);
                    return;
                  }
                  cv::Mat first;
                  Morph3x3(erodeFirst, padded, first, n, constant, neutral);
                  Morph3x3(!erodeFirst, first, out, n, constant, 255 - neutral);
                });
  });
}

// Max and min filters over a rectangle anchored as seen.
void RankExtreme(IplImage* src, IplImage* dst, int nCols, int nRows, int anchorX, int anchorY,
                 bool maximum, const char* function) {
  if (!CheckPair(src, dst, function) ||
      !CheckNeighbourhood(nCols, nRows, anchorX, anchorY, function))
    return;
  if (RegionOf(src).Empty()) return;
  const Margins m = KernelMargins(src, nCols, nRows, anchorX, anchorY);
  const cv::Point anchor(anchorX, MemoryAnchorRow(src, nRows, anchorY));
  int value = 0;
  const int border = CvBorder(src, value);
  const int bandRows = std::max(kLightBandRows, 4 * nRows);
  Guarded(function, [&] {
    const cv::Mat rect = cv::Mat::ones(nRows, nCols, CV_8U);
    const auto filter = [&](const cv::Mat& source, cv::Mat& target, int mode, int constant) {
      if (maximum)
        cv::dilate(source, target, rect, anchor, 1, mode, cv::Scalar::all(constant));
      else
        cv::erode(source, target, rect, anchor, 1, mode, cv::Scalar::all(constant));
    };
    if (SelectedChannel(src, dst) < 0 && !RegionsOverlap(src, dst) && border >= 0) {
      DirectBands(src, dst, bandRows, [&](const cv::Mat& source, cv::Mat& target) {
        filter(source, target, border, value);
      });
      return;
    }
    PaddedBands(src, dst, m, bandRows, [&](const cv::Mat& padded, cv::Mat& out) {
      filter(padded, out, cv::BORDER_CONSTANT, maximum ? 0 : 255);
    });
  });
}

// --- fixed kernels ---------------------------------------------------------------------------

struct FixedKernel {
  int side;
  int divisor;
  std::array<int, 25> values;
};

constexpr std::array<FixedKernel, 11> kFixedKernels{{
    {3, 1, {-1, 0, 1, -1, 0, 1, -1, 0, 1}},   // Prewitt V
    {3, 1, {1, 1, 1, 0, 0, 0, -1, -1, -1}},   // Prewitt H
    {3, 1, {-1, 0, 1, -2, 0, 2, -1, 0, 1}},   // Sobel V
    {3, 1, {1, 2, 1, 0, 0, 0, -1, -2, -1}},   // Sobel H
    {3, 1, {0, -1, 0, -1, 4, -1, 0, -1, 0}},  // Laplace 3
    // Laplace 5
    {5, 1, {-1, -3, -4, -3, -1, -3, 0,  6,  0,  -3, -4, 6, 20,
            6,  -4, -3, 0,  6,  0,  -3, -1, -3, -4, -3, -1}},
    {3, 16, {1, 2, 1, 2, 4, 2, 1, 2, 1}},  // Gauss 3
    // Gauss 5
    {5, 571, {2,  7,  12, 7,  2,  7,  31, 52, 31, 7,  12, 52, 127,
              52, 12, 7,  31, 52, 31, 7,  2,  7,  12, 7,  2}},
    {3, 1, {-1, -1, -1, -1, 8, -1, -1, -1, -1}},  // Hipass 3
    {5, 1, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 24,
            -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},  // Hipass 5
    {3, 8, {-1, -1, -1, -1, 16, -1, -1, -1, -1}},              // Sharpen 3
}};

}  // namespace

// --- filters ------------------------------------------------------------------------------------

IplConvKernel* iplCreateConvKernel(int nCols, int nRows, int anchorX, int anchorY,
                                   const int* values, int nShiftR) {
  constexpr const char* kFn = "iplCreateConvKernel";
  if (!CheckNeighbourhood(nCols, nRows, anchorX, anchorY, kFn)) return nullptr;
  if (!values) {
    Fail(IPL_StsBadArg, kFn, "kernel without values");
    return nullptr;
  }
  if (nShiftR < 0 || nShiftR > 30) {
    Fail(IPL_StsBadArg, kFn, "shift out of range 0..30");
    return nullptr;
  }
  const std::size_t count = static_cast<std::size_t>(nCols) * static_cast<std::size_t>(nRows);
  auto* kernel = new (std::nothrow) IplConvKernel{nCols, nRows, anchorX, anchorY, nullptr, nShiftR};
  int* copy = new (std::nothrow) int[count];
  if (!kernel || !copy) {
    delete kernel;
    delete[] copy;
    Fail(IPL_StsNoMem, kFn, "out of memory");
    return nullptr;
  }
  std::copy(values, values + count, copy);
  kernel->values = copy;
  return kernel;
}

void iplDeleteConvKernel(IplConvKernel* kernel) {
  if (!kernel) return;
  delete[] kernel->values;
  delete kernel;
}

void iplConvolve2D(IplImage* src, IplImage* dst, IplConvKernel** kernels, int nKernels,
                   int combineMethod) {
  constexpr const char* kFn = "iplConvolve2D";
  if (!CheckPair(src, dst, kFn)) return;
  if (!kernels) {
    Fail(IPL_StsNullPtr, kFn, "null kernel array");
    return;
  }
  if (nKernels < 1) {
    Fail(IPL_StsBadArg, kFn, "no kernels");
    return;
  }
  if (combineMethod < IPL_SUM || combineMethod > IPL_MIN) {
    Fail(IPL_StsBadArg, kFn, "unknown combine method");
    return;
  }
  std::vector<LinearKernel> linear;
  double bound = 0;
  for (int i = 0; i < nKernels; ++i) {
    const IplConvKernel* k = kernels[i];
    if (!CheckConvKernel(k, kFn)) return;
    linear.push_back({k->nCols, k->nRows, k->anchorX, k->anchorY, k->values, 1LL << k->nShiftR, 0});
    bound += 255.0 * AbsSum(linear.back());
  }
  // Keeps every sum, and the sum of the kernels' results, inside 64 bits.
  if (bound > 4.0e18) {
    Fail(IPL_StsBadArg, kFn, "kernel values too large");
    return;
  }
  if (RegionOf(src).Empty()) return;
  Guarded(kFn, [&] { LinearFilter(src, dst, linear, combineMethod); });
}

void iplAddS(IplImage* src, IplImage* dst, int value) {
  ChannelTables tables;
  for (auto& table : tables)
    for (int v = 0; v < 256; ++v) table[v] = Saturate(static_cast<long long>(v) + value);
  Guarded("iplAddS", [&] { ApplyTables(src, dst, tables, "iplAddS"); });
}

void iplBlur(IplImage* src, IplImage* dst, int nCols, int nRows, int anchorX, int anchorY) {
  constexpr const char* kFn = "iplBlur";
  if (!CheckPair(src, dst, kFn) || !CheckNeighbourhood(nCols, nRows, anchorX, anchorY, kFn)) return;
  if (RegionOf(src).Empty()) return;
  const Margins m = KernelMargins(src, nCols, nRows, anchorX, anchorY);
  const cv::Point anchor(anchorX, MemoryAnchorRow(src, nRows, anchorY));
  const cv::Size size(nCols, nRows);
  int value = 0;
  const int border = CvBorder(src, value);
  const int bandRows = std::max(kLightBandRows, 4 * nRows);
  Guarded(kFn, [&] {
    // OpenCV's box filter has a zero border and no other constant.
    if (SelectedChannel(src, dst) < 0 && !RegionsOverlap(src, dst) &&
        nCols * nRows <= kMaxShortBoxArea && border >= 0 &&
        (border != cv::BORDER_CONSTANT || value == 0)) {
      DirectBands(src, dst, bandRows, [&](const cv::Mat& source, cv::Mat& target) {
        cv::blur(source, target, size, anchor, border);
      });
      return;
    }
    PaddedBands(src, dst, m, bandRows, [&](const cv::Mat& padded, cv::Mat& out) {
      cv::blur(padded, out, size, anchor, cv::BORDER_REPLICATE);
    });
  });
}

void iplMedianFilter(IplImage* src, IplImage* dst, int nCols, int nRows, int anchorX, int anchorY) {
  constexpr const char* kFn = "iplMedianFilter";
  if (!CheckPair(src, dst, kFn) || !CheckNeighbourhood(nCols, nRows, anchorX, anchorY, kFn)) return;
  if (RegionOf(src).Empty()) return;
  Guarded(kFn, [&] { Median(src, dst, nCols, nRows, anchorX, anchorY); });
}

void iplMaxFilter(IplImage* src, IplImage* dst, int nCols, int nRows, int anchorX, int anchorY) {
  RankExtreme(src, dst, nCols, nRows, anchorX, anchorY, true, "iplMaxFilter");
}

void iplMinFilter(IplImage* src, IplImage* dst, int nCols, int nRows, int anchorX, int anchorY) {
  RankExtreme(src, dst, nCols, nRows, anchorX, anchorY, false, "iplMinFilter");
}

int iplFixedFilter(IplImage* src, IplImage* dst, IplFilter filter) {
  constexpr const char* kFn = "iplFixedFilter";
  if (!CheckPair(src, dst, kFn)) return -1;
  const int index = static_cast<int>(filter);
  if (index < 0 || index >= static_cast<int>(kFixedKernels.size())) {
    Fail(IPL_StsBadArg, kFn, "unknown filter");
    return -1;
  }
  if (RegionOf(src).Empty()) return 0;
  const FixedKernel& f = kFixedKernels[static_cast<std::size_t>(index)];
  // Rounded to nearest: floor((S + divisor / 2) / divisor), ties upwards.
  const LinearKernel k{f.side,          f.side,    f.side / 2,   f.side / 2,
                       f.values.data(), f.divisor, f.divisor / 2};
  return Guarded(kFn, [&] { LinearFilter(src, dst, {k}, IPL_SUM); }) ? 0 : -1;
}

void iplErode(IplImage* src, IplImage* dst, int nIterations) {
  Morphology(src, dst, nIterations, Morph::Erode, "iplErode");
}

void iplDilate(IplImage* src, IplImage* dst, int nIterations) {
  Morphology(src, dst, nIterations, Morph::Dilate, "iplDilate");
}

void iplOpen(IplImage* src, IplImage* dst, int nIterations) {
  Morphology(src, dst, nIterations, Morph::Open, "iplOpen");
}

void iplClose(IplImage* src, IplImage* dst, int nIterations) {
  Morphology(src, dst, nIterations, Morph::Close, "iplClose");
}
