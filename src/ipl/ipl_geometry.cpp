// Resize, rotation, mirroring and quadrilateral warps.
//
// Our pixel (x, y) covers [x, x + 1) x [y, y + 1); OpenCV puts pixel centres on the integers, so
// every map handed to OpenCV is shifted by half a pixel on both sides. Which destination pixels a
// rotation or warp writes is decided here, by taking each pixel centre back into the source
// region; OpenCV only samples, with replicated edges, so that linear and cubic weights near the
// edge neither reach pixels outside the source region nor widen the figure.
//
// The covered pixels of each destination row form runs. A rotation's source point moves
// monotonically along a row, so binary searches with the per-pixel test find its run exactly; a
// perspective map's runs are bounded by where rounding could possibly decide, and the per-pixel
// test decides only there. Rotations and perspective warps then sample through the fixed-point
// maps that warpAffine and warpPerspective build for the covered box, made here band by band
// and handed to cv::remap, which is what those functions do themselves.
#include <immintrin.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <numbers>
#include <utility>
#include <vector>

#include "ipl/ipl.h"
#include "ipl/ipl_internal.h"

using namespace ipl_internal;

namespace {

using Corners = std::array<cv::Point2d, 4>;

// A mapped centre that should fall exactly on the source rectangle's edge may miss it by a
// rounding error; it counts as where it should be.
constexpr double kEdgeSlack = 1e-7;

// OpenCV's fixed-point sampling: INTER_BITS fraction bits per coordinate, and the extra bits of
// the affine deltas (AB_BITS).
constexpr int kInterBits = 5;
constexpr int kInterTabSize = 1 << kInterBits;
constexpr int kAffineBits = 10;
// warpPerspective works in blocks of this side, whose first column enters its arithmetic.
constexpr int kPerspectiveBlock = 32;

// Failures inside OpenCV (its allocations above all) become a status; nothing has been written
// then, since every call writes the destination only at its very end.
template <class Body>
void Guarded(const char* function, Body body) {
  try {
    body();
  } catch (const std::bad_alloc&) {
    Fail(IPL_StsNoMem, function, "out of memory");
  } catch (const cv::Exception& e) {
    Fail(e.code == cv::Error::StsNoMem ? IPL_StsNoMem : IPL_StsError, function,
         "OpenCV refused the operation");
  }
}

bool CheckPair(const IplImage* src, const IplImage* dst, const char* function) {
  if (!CheckImage(src, function) || !CheckImage(dst, function)) return false;
  if (src->nChannels != dst->nChannels) {
    Fail(IPL_StsBadArg, function, "images differ in channel count");
    return false;
  }
  return true;
}

bool CheckInterpolation(int interpolate, const char* function) {
  if (interpolate < IPL_INTER_NN || interpolate > IPL_INTER_SUPER) {
    Fail(IPL_StsBadArg, function, "unknown interpolation");
    return false;
  }
  return true;
}

// Area averaging only means something to a resize; the others sample linearly instead.
int CvInterpolation(int interpolate, bool areaAllowed) {
  switch (interpolate) {
    case IPL_INTER_NN:
      return cv::INTER_NEAREST;
    case IPL_INTER_CUBIC:
      return cv::INTER_CUBIC;
    case IPL_INTER_SUPER:
      return areaAllowed ? cv::INTER_AREA : cv::INTER_LINEAR;
    default:
      return cv::INTER_LINEAR;
  }
}

// The source region, copied first when the call writes into the same memory.
cv::Mat SourceRegion(const IplImage* src, const IplImage* dst) {
  cv::Mat region = RegionMat(src);
  return RegionsOverlap(src, dst) ? region.clone() : region;
}

Corners RectCorners(int w, int h) {
  return {{{0, 0}, {double(w), 0}, {double(w), double(h)}, {0, double(h)}}};
}

bool Inside(const cv::Point2d& p, cv::Size s) {
  return p.x >= -kEdgeSlack && p.x < s.width - kEdgeSlack && p.y >= -kEdgeSlack &&
         p.y < s.height - kEdgeSlack;
}

// Destination pixels whose centre may lie in the convex hull of `corners`, within a region of
// `size`: a generous bound, the exact test comes later.
cv::Rect Candidates(const Corners& corners, cv::Size size) {
  double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  for (const cv::Point2d& c : corners) {
    x0 = std::min(x0, c.x);
    x1 = std::max(x1, c.x);
    y0 = std::min(y0, c.y);
    y1 = std::max(y1, c.y);
  }
  const auto first = [](double lo, int n) {
    return static_cast<int>(std::clamp(std::floor(lo) - 1.0, 0.0, static_cast<double>(n)));
  };
  const auto end = [](double hi, int n) {
    return static_cast<int>(std::clamp(std::ceil(hi) + 1.0, 0.0, static_cast<double>(n)));
  };
  const int left = first(x0, size.width);
  const int top = first(y0, size.height);
  return {left, top, std::max(0, end(x1, size.width) - left),
          std::max(0, end(y1, size.height) - top)};
}

// --- coverage as runs ------------------------------------------------------------------------

// Covered destination pixels: columns [x0, x1) of row y of the destination region.
struct Run {
  int y;
  int x0;
  int x1;
};

// The runs of every candidate row (row j of the candidates at rows[j]) and their bounding box,
// empty when nothing is covered.
struct Coverage {
  cv::Rect candidates;
  cv::Rect box;
  std::vector<std::vector<Run>> rows;
  const std::vector<Run>& RunsOf(int y) const {
    return rows[static_cast<std::size_t>(y - candidates.y)];
  }
};

// rowRuns(j, runs) appends the runs of candidate row j, left to right; the rows go in bands.
template <class RowRuns>
Coverage CoverRows(const cv::Rect& candidates, RowRuns rowRuns) {
  Coverage coverage;
  coverage.candidates = candidates;
  coverage.rows.resize(static_cast<std::size_t>(std::max(0, candidates.height)));
  if (candidates.empty()) return coverage;
  RunBands(candidates.height, [&](int from, int to) {
    for (int j = from; j < to; ++j) rowRuns(j, coverage.rows[static_cast<std::size_t>(j)]);
  });
  int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
  for (const std::vector<Run>& row : coverage.rows) {
    for (const Run& r : row) {
      x0 = std::min(x0, r.x0);
      x1 = std::max(x1, r.x1);
      y0 = std::min(y0, r.y);
      y1 = std::max(y1, r.y + 1);
    }
  }
  if (x1 > x0) coverage.box = cv::Rect(x0, y0, x1 - x0, y1 - y0);
  return coverage;
}

// The runs of true values of covered(i) over [from, to), appended as row y's (offset by x).
template <class Covered>
void RunsOfTest(int from, int to, int x, int y, Covered covered, std::vector<Run>& runs) {
  for (int i = from; i < to;) {
    if (!covered(i)) {
      ++i;
      continue;
    }
    const int start = i;
    while (i < to && covered(i)) ++i;
    runs.push_back({y, x + start, x + i});
  }
}

// [first, end) of the i in [0, n) where test(i) holds, for a test that holds on a prefix, a
// suffix, all or none of them.
template <class Test>
std::pair<int, int> HoldsOn(int n, Test test) {
  const bool head = test(0);
  if (head == test(n - 1)) return head ? std::pair{0, n} : std::pair{0, 0};
  int lo = 0;      // test(lo) == head
  int hi = n - 1;  // test(hi) != head
  while (hi - lo > 1) {
    const int mid = lo + (hi - lo) / 2;
    (test(mid) == head ? lo : hi) = mid;
  }
  return head ? std::pair{0, hi} : std::pair{hi, n};
}

// The run of one candidate row of a map whose source point moves monotonically (each coordinate
// never turning back) along it, so that each of Inside's four comparisons holds on a prefix or a
// suffix: point(i) gives the source point of pixel i exactly as the per-pixel test computes it.
template <class Point>
void MonotoneRun(int n, cv::Size source, int x, int y, Point point, std::vector<Run>& runs) {
  if (n <= 0) return;
  int first = 0;
  int end = n;
  const auto limit = [&](auto test) {
    const auto [a, b] = HoldsOn(n, [&](int i) { return test(point(i)); });
    first = std::max(first, a);
    end = std::min(end, b);
  };
  limit([&](const cv::Point2d& p) { return p.x >= -kEdgeSlack; });
  limit([&](const cv::Point2d& p) { return p.x < source.width - kEdgeSlack; });
  limit([&](const cv::Point2d& p) { return p.y >= -kEdgeSlack; });
  limit([&](const cv::Point2d& p) { return p.y < source.height - kEdgeSlack; });
  if (end > first) runs.push_back({y, x + first, x + end});
}

// The runs of candidate row j of the projective map s = (h p) / (h p)_2 (pixel centres p), with
// the per-pixel test's decisions. Along the row the denominator w is an affine function of the
// column, computed monotonically, so the columns where it is positive (or negative) are found
// exactly. On each, s_k >= T (or < T) is the sign of F = N_k - T W, again affine in the column:
// where |F| is beyond what the rounding of N_k, W and the division can move (G), the comparison is
// certain; only the few columns in between go through the per-pixel test.
class PerspectiveRows {
 public:
  PerspectiveRows(const cv::Matx33d& h, const cv::Rect& candidates, cv::Size source)
      : h_(h), candidates_(candidates), source_(source) {}

  // Today's test of candidate pixel (i, j), exactly.
  bool Covered(int i, int j) const {
    const cv::Point2d p(candidates_.x + i + 0.5, candidates_.y + j + 0.5);
    const double w = h_(2, 0) * p.x + h_(2, 1) * p.y + h_(2, 2);
    if (w == 0.0) return false;
    const cv::Point2d s((h_(0, 0) * p.x + h_(0, 1) * p.y + h_(0, 2)) / w,
                        (h_(1, 0) * p.x + h_(1, 1) * p.y + h_(1, 2)) / w);
    return Inside(s, source_);
  }

  void Row(int j, std::vector<Run>& runs) const {
    const int n = candidates_.width;
    if (n <= 0) return;
    const double py = candidates_.y + j + 0.5;
    const auto w = [&](int i) {
      return h_(2, 0) * (candidates_.x + i + 0.5) + h_(2, 1) * py + h_(2, 2);
    };
    const auto [p0, p1] = HoldsOn(n, [&](int i) { return w(i) > 0.0; });
    const auto [n0, n1] = HoldsOn(n, [&](int i) { return w(i) < 0.0; });
    const int y = candidates_.y + j;
    Segment(j, py, p0, p1, 1.0, y, runs);
    Segment(j, py, n0, n1, -1.0, y, runs);
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.x0 < b.x0; });
  }

 private:
  // Columns [s0, s1) of row j, where w has the sign `sign`.
  void Segment(int j, double py, int s0, int s1, double sign, int y, std::vector<Run>& runs) const {
    if (s1 <= s0) return;
    int possible0 = s0, possible1 = s1;  // outside, some comparison certainly fails
    int core0 = s0, core1 = s1;          // inside, every comparison certainly holds
    const double thresholds[2][2] = {{-kEdgeSlack, source_.width - kEdgeSlack},
                                     {-kEdgeSlack, source_.height - kEdgeSlack}};
    for (int k = 0; k < 2; ++k) {
      for (int upper = 0; upper < 2; ++upper) {
        const double t = thresholds[k][upper];
        // F(i) = a + b i, which must be positive (times `side`) for the comparison to hold.
        const double b = h_(k, 0) - t * h_(2, 0);
        const double a =
            b * (candidates_.x + 0.5) + (h_(k, 1) * py + h_(k, 2)) - t * (h_(2, 1) * py + h_(2, 2));
        const double side = upper ? -sign : sign;
        const double g = Reach(k, t, py, s0, s1);
        const auto [true0, true1] = Beyond(side * a, side * b, g, s0, s1);
        const auto [false0, false1] = Beyond(-side * a, -side * b, g, s0, s1);
        core0 = std::max(core0, true0);
        core1 = std::min(core1, true1);
        // Certain failures lie at one end of the segment; the rest stays possible.
        if (false1 > false0) {
          if (false0 <= s0)
            possible0 = std::max(possible0, false1);
          else
            possible1 = std::min(possible1, false0);
        }
      }
    }
    if (possible1 <= possible0) return;
    const int x = candidates_.x;
    const auto covered = [&](int i) { return Covered(i, j); };
    if (core1 <= core0 || core0 < possible0 || core1 > possible1) {
      RunsOfTest(possible0, possible1, x, y, covered, runs);
      return;
    }
    // Tested ends around a certain middle, joined where they meet it.
    std::vector<Run> head;
    RunsOfTest(possible0, core0, x, y, covered, head);
    std::vector<Run> tail;
    RunsOfTest(core1, possible1, x, y, covered, tail);
    Run middle{y, x + core0, x + core1};
    if (!head.empty() && head.back().x1 == middle.x0) {
      middle.x0 = head.back().x0;
      head.pop_back();
    }
    if (!tail.empty() && tail.front().x0 == middle.x1) {
      middle.x1 = tail.front().x1;
      tail.erase(tail.begin());
    }
    runs.insert(runs.end(), head.begin(), head.end());
    runs.push_back(middle);
    runs.insert(runs.end(), tail.begin(), tail.end());
  }

  // How far rounding can move F for comparison k against t, over columns [s0, s1): the errors
  // of N_k and W, of the division near t, and of our own evaluation of F, generously.
  double Reach(int k, double t, double py, int s0, int s1) const {
    constexpr double kUnit = 0x1p-53;
    double most = 0;
    for (const int i : {s0, s1 - 1}) {
      const double px = candidates_.x + i + 0.5;
      const double numerator =
          std::abs(h_(k, 0) * px) + std::abs(h_(k, 1) * py) + std::abs(h_(k, 2));
      const double denominator =
          std::abs(h_(2, 0) * px) + std::abs(h_(2, 1) * py) + std::abs(h_(2, 2));
      most = std::max(most, numerator + (std::abs(t) + 1.0) * denominator);
    }
    return 16.0 * kUnit * most + 1e-290;
  }

  // [first, end) of the columns of [s0, s1) where a + b i > g, by a margin of two columns.
  static std::pair<int, int> Beyond(double a, double b, double g, int s0, int s1) {
    const auto clampColumn = [&](double v) {
      if (std::isnan(v)) return s1;
      return static_cast<int>(std::clamp(v, static_cast<double>(s0), static_cast<double>(s1)));
    };
    if (b == 0.0) return a > g ? std::pair{s0, s1} : std::pair{s1, s1};
    const double at = (g - a) / b;  // where a + b i = g
    if (b > 0) return {clampColumn(std::floor(at) + 2.0), s1};
    return {s0, clampColumn(std::ceil(at) - 1.0)};
  }

  cv::Matx33d h_;
  cv::Rect candidates_;
  cv::Size source_;
};

// --- sampling ------------------------------------------------------------------------------

// The box's rows in bands: each band's covered columns are mapped by map(band, maps) into maps
// of the band's rows and the columns its runs span (`band` in the destination region), sampled
// by cv::remap and copied into the runs.
struct BandMaps {
  cv::Rect band;     // destination region coordinates
  cv::Mat xy;        // CV_16SC2 or CV_32FC2
  cv::Mat fraction;  // CV_16UC1, or empty
};

template <class MakeMaps>
void SampleRuns(const cv::Mat& source, const Coverage& coverage, IplImage* dst, int interpolation,
                MakeMaps makeMaps) {
  const cv::Rect box = coverage.box;
  cv::Mat target = RegionMat(dst);
  RunBands(box.height, [&](int from, int to) {
    int x0 = INT_MAX, x1 = INT_MIN;
    for (int y = box.y + from; y < box.y + to; ++y) {
      for (const Run& r : coverage.RunsOf(y)) {
        x0 = std::min(x0, r.x0);
        x1 = std::max(x1, r.x1);
      }
    }
    if (x1 <= x0) return;
    BandMaps maps;
    maps.band = cv::Rect(x0, box.y + from, x1 - x0, to - from);
    makeMaps(maps);
    cv::Mat samples;
    cv::remap(source, samples, maps.xy, maps.fraction.empty() ? cv::noArray() : maps.fraction,
              interpolation, cv::BORDER_REPLICATE);
    const std::size_t pixel = samples.elemSize();
    for (int y = maps.band.y; y < maps.band.y + maps.band.height; ++y) {
      const std::uint8_t* s = samples.ptr<std::uint8_t>(y - maps.band.y);
      std::uint8_t* d = target.ptr<std::uint8_t>(y);
      for (const Run& r : coverage.RunsOf(y))
        std::copy(s + (r.x0 - x0) * pixel, s + (r.x1 - x0) * pixel, d + r.x0 * pixel);
    }
  });
}

// The fixed-point map warpAffine builds for inverse map m over a box: pixel (i, j) of the box
// samples at ((X0(j) + adelta(i)) >> shift) where X0 and adelta come from m in units of
// 2^-kAffineBits. Integer sums wrap as OpenCV's do.
class AffineMaps {
 public:
  AffineMaps(const cv::Matx23d& m, int boxWidth, bool nearest)
      : m_(m),
        nearest_(nearest),
        adelta_(static_cast<std::size_t>(boxWidth)),
        bdelta_(static_cast<std::size_t>(boxWidth)) {
    constexpr int kScale = 1 << kAffineBits;
    for (int x = 0; x < boxWidth; ++x) {
      adelta_[static_cast<std::size_t>(x)] = cv::saturate_cast<int>(m_(0, 0) * x * kScale);
      bdelta_[static_cast<std::size_t>(x)] = cv::saturate_cast<int>(m_(1, 0) * x * kScale);
    }
  }

  // Box row j, columns [i0, i1), into xy (and fraction unless nearest).
  void Row(int j, int i0, int i1, cv::Vec2s* xy, std::uint16_t* fraction) const {
    constexpr int kScale = 1 << kAffineBits;
    const int round = nearest_ ? kScale / 2 : kScale / kInterTabSize / 2;
    const int x0 = cv::saturate_cast<int>((m_(0, 1) * j + m_(0, 2)) * kScale) + round;
    const int y0 = cv::saturate_cast<int>((m_(1, 1) * j + m_(1, 2)) * kScale) + round;
    const auto add = [](int a, int b) {
      return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
    };
    for (int i = i0; i < i1; ++i) {
      const int x = add(x0, adelta_[static_cast<std::size_t>(i)]);
      const int y = add(y0, bdelta_[static_cast<std::size_t>(i)]);
      if (nearest_) {
        xy[i - i0] = cv::Vec2s(cv::saturate_cast<short>(x >> kAffineBits),
                               cv::saturate_cast<short>(y >> kAffineBits));
        continue;
      }
      const int fx = x >> (kAffineBits - kInterBits);
      const int fy = y >> (kAffineBits - kInterBits);
      xy[i - i0] = cv::Vec2s(cv::saturate_cast<short>(fx >> kInterBits),
                             cv::saturate_cast<short>(fy >> kInterBits));
      fraction[i - i0] = static_cast<std::uint16_t>((fy & (kInterTabSize - 1)) * kInterTabSize +
                                                    (fx & (kInterTabSize - 1)));
    }
  }

 private:
  cv::Matx23d m_;
  bool nearest_;
  std::vector<int> adelta_;
  std::vector<int> bdelta_;
};

// The fixed-point map warpAffine's sibling warpPerspective builds for inverse map m over a box:
// in blocks of the box's columns, from the block's first column on.
class PerspectiveMaps {
 public:
  PerspectiveMaps(const cv::Matx33d& m, cv::Size box, bool nearest) : m_(m), nearest_(nearest) {
    int blockRows = std::min(kPerspectiveBlock / 2, box.height);
    blockCols_ = std::min(kPerspectiveBlock * kPerspectiveBlock / blockRows, box.width);
  }

  void Row(int j, int i0, int i1, cv::Vec2s* xy, std::uint16_t* fraction) const {
    const double* m = m_.val;
    const double scale = nearest_ ? 1.0 : static_cast<double>(kInterTabSize);
    for (int block = i0 / blockCols_ * blockCols_; block < i1; block += blockCols_) {
      const double x0 = m[0] * block + m[1] * j + m[2];
      const double y0 = m[3] * block + m[4] * j + m[5];
      const double w0 = m[6] * block + m[7] * j + m[8];
      const int first = std::max(i0, block);
      const int end = std::min(i1, block + blockCols_);
      for (int i = first; i < end; ++i) {
        const int x1 = i - block;
        double w = w0 + m[6] * x1;
        w = w != 0.0 ? scale / w : 0.0;
        const double fx = std::max(static_cast<double>(INT_MIN),
                                   std::min(static_cast<double>(INT_MAX), (x0 + m[0] * x1) * w));
        const double fy = std::max(static_cast<double>(INT_MIN),
                                   std::min(static_cast<double>(INT_MAX), (y0 + m[3] * x1) * w));
        const int x = cv::saturate_cast<int>(fx);
        const int y = cv::saturate_cast<int>(fy);
        if (nearest_) {
          xy[i - i0] = cv::Vec2s(cv::saturate_cast<short>(x), cv::saturate_cast<short>(y));
          continue;
        }
        xy[i - i0] = cv::Vec2s(cv::saturate_cast<short>(x >> kInterBits),
                               cv::saturate_cast<short>(y >> kInterBits));
        fraction[i - i0] = static_cast<std::uint16_t>((y & (kInterTabSize - 1)) * kInterTabSize +
                                                      (x & (kInterTabSize - 1)));
      }
    }
  }

 private:
  cv::Matx33d m_;
  bool nearest_;
  int blockCols_ = 1;
};

// Fills a band's maps from rowMaps(boxRow, i0, i1, xy, fraction) over its runs (box-relative
// columns), the uncovered places sampling the first source pixel.
template <class RowMaps>
void FixedBandMaps(BandMaps& maps, const Coverage& coverage, bool nearest, const RowMaps& rowMaps) {
  const cv::Rect& band = maps.band;
  const cv::Rect& box = coverage.box;
  maps.xy.create(band.height, band.width, CV_16SC2);
  maps.xy.setTo(cv::Scalar::all(0));
  if (!nearest) {
    maps.fraction.create(band.height, band.width, CV_16UC1);
    maps.fraction.setTo(cv::Scalar::all(0));
  }
  for (int y = band.y; y < band.y + band.height; ++y) {
    cv::Vec2s* xy = maps.xy.ptr<cv::Vec2s>(y - band.y);
    std::uint16_t* fraction = nearest ? nullptr : maps.fraction.ptr<std::uint16_t>(y - band.y);
    for (const Run& r : coverage.RunsOf(y)) {
      const int offset = r.x0 - band.x;
      rowMaps(y - box.y, r.x0 - box.x, r.x1 - box.x, xy + offset,
              fraction ? fraction + offset : nullptr);
    }
  }
}

// Quarter turns come out exact, so that they move pixels without resampling them.
void CosSin(double degrees, double& c, double& s) {
  double r = std::fmod(degrees, 360.0);
  if (r < 0) r += 360.0;
  if (r >= 360.0) r -= 360.0;
  if (r == 0.0) {
    c = 1;
    s = 0;
  } else if (r == 90.0) {
    c = 0;
    s = 1;
  } else if (r == 180.0) {
    c = -1;
    s = 0;
  } else if (r == 270.0) {
    c = 0;
    s = -1;
  } else {
    const double radians = r * (std::numbers::pi / 180.0);
    c = std::cos(radians);
    s = std::sin(radians);
  }
}

// Every corner turns the same way. Four turns of one sign, each short of half a turn, can only
// add up to one full turn, which rules out bow ties as well as dents and flat corners.
bool StrictlyConvex(const Corners& q) {
  int sign = 0;
  for (int i = 0; i < 4; ++i) {
    const cv::Point2d e1 = q[(i + 1) % 4] - q[i];
    const cv::Point2d e2 = q[(i + 2) % 4] - q[(i + 1) % 4];
    const double turn = e1.cross(e2);
    const int s = (turn > 0) - (turn < 0);
    if (s == 0 || (sign != 0 && s != sign)) return false;
    sign = s;
  }
  return true;
}

bool CheckWarp(const IplImage* src, const IplImage* dst, const double quad[4][2], int warpFlag,
               int interpolate, const char* function, Corners& corners) {
  if (!CheckPair(src, dst, function) || !CheckInterpolation(interpolate, function)) return false;
  if (warpFlag != IPL_R_TO_Q && warpFlag != IPL_Q_TO_R) {
    Fail(IPL_StsBadArg, function, "unknown warp direction");
    return false;
  }
  if (!quad) {
    Fail(IPL_StsNullPtr, function, "null quadrilateral");
    return false;
  }
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(quad[i][0]) || !std::isfinite(quad[i][1])) {
      Fail(IPL_StsBadArg, function, "quadrilateral corner not finite");
      return false;
    }
    corners[static_cast<std::size_t>(i)] = {quad[i][0], quad[i][1]};
  }
  if (!StrictlyConvex(corners)) {
    Fail(IPL_StsError, function, "quadrilateral not strictly convex");
    return false;
  }
  return true;
}

// P(u, v) = A + B u + C v + D u v over the unit square, the bilinear form of
// (1-u)(1-v) Q0 + u(1-v) Q1 + uv Q2 + (1-u)v Q3.
struct Bilinear {
  cv::Point2d a, b, c, d;
  explicit Bilinear(const Corners& q)
      : a(q[0]), b(q[1] - q[0]), c(q[3] - q[0]), d(q[0] - q[1] + q[2] - q[3]) {}
  cv::Point2d operator()(double u, double v) const { return a + b * u + c * v + d * (u * v); }

  // The (u, v) of q scaled to a w x h rectangle, when it lies in it. From q - A = (B + D v) u + C
  // v, crossing with B + D v leaves a quadratic in v; a strictly convex quadrilateral has at most
  // one root whose point lies in the rectangle.
  bool Invert(const cv::Point2d& q, cv::Size rect, cv::Point2d& p) const {
    const cv::Point2d e = q - a;
    const double k2 = -c.cross(d);
    const double k1 = e.cross(d) - c.cross(b);
    const double k0 = e.cross(b);
    double roots[2];
    int count = 0;
    if (k2 == 0.0) {
      if (k1 == 0.0) return false;
      roots[count++] = -k0 / k1;
    } else {
      const double disc = k1 * k1 - 4.0 * k2 * k0;
      if (disc < 0.0) return false;
      // The stable pair: no cancellation when k2 is tiny (a near-parallelogram).
      const double half = -0.5 * (k1 + std::copysign(std::sqrt(disc), k1));
      if (half == 0.0) {
        roots[count++] = 0.0;
      } else {
        roots[count++] = k0 / half;
        roots[count++] = half / k2;
      }
    }
    for (int r = 0; r < count; ++r) {
      const double v = roots[r];
      const cv::Point2d along = b + d * v;
      const cv::Point2d rest = e - c * v;
      const double u = std::abs(along.x) >= std::abs(along.y) ? rest.x / along.x : rest.y / along.y;
      const cv::Point2d candidate(u * rect.width, v * rect.height);
      if (Inside(candidate, rect)) {
        p = candidate;
        return true;
      }
    }
    return false;
  }
};

// Inside() on four points at once.
struct RectLanes {
  __m256d low, right, top, width, height;
};

__attribute__((target("avx2"))) inline RectLanes LanesOf(cv::Size rect) {
  return {_mm256_set1_pd(-kEdgeSlack), _mm256_set1_pd(rect.width - kEdgeSlack),
          _mm256_set1_pd(rect.height - kEdgeSlack), _mm256_set1_pd(rect.width),
          _mm256_set1_pd(rect.height)};
}

__attribute__((target("avx2"))) inline __m256d WithinLanes(const RectLanes& r, __m256d px,
                                                           __m256d py) {
  return _mm256_and_pd(
      _mm256_and_pd(_mm256_cmp_pd(px, r.low, _CMP_GE_OQ), _mm256_cmp_pd(px, r.right, _CMP_LT_OQ)),
      _mm256_and_pd(_mm256_cmp_pd(py, r.low, _CMP_GE_OQ), _mm256_cmp_pd(py, r.top, _CMP_LT_OQ)));
}

// Invert's point of root v for q - a = (ex, ey), and whether it lies in the rectangle.
__attribute__((target("avx2"))) inline __m256d RootPointLanes(const Bilinear& f, const RectLanes& r,
                                                              __m256d ex, double ey, __m256d v,
                                                              __m256d& cx, __m256d& cy) {
  const __m256d sign = _mm256_set1_pd(-0.0);
  const __m256d alongX =
      _mm256_add_pd(_mm256_set1_pd(f.b.x), _mm256_mul_pd(_mm256_set1_pd(f.d.x), v));
  const __m256d alongY =
      _mm256_add_pd(_mm256_set1_pd(f.b.y), _mm256_mul_pd(_mm256_set1_pd(f.d.y), v));
  const __m256d restX = _mm256_sub_pd(ex, _mm256_mul_pd(_mm256_set1_pd(f.c.x), v));
  const __m256d restY = _mm256_sub_pd(_mm256_set1_pd(ey), _mm256_mul_pd(_mm256_set1_pd(f.c.y), v));
  const __m256d byX =
      _mm256_cmp_pd(_mm256_andnot_pd(sign, alongX), _mm256_andnot_pd(sign, alongY), _CMP_GE_OQ);
  const __m256d u =
      _mm256_div_pd(_mm256_blendv_pd(restY, restX, byX), _mm256_blendv_pd(alongY, alongX, byX));
  cx = _mm256_mul_pd(u, r.width);
  cy = _mm256_mul_pd(v, r.height);
  return WithinLanes(r, cx, cy);
}

// The source points of a row of pixel centres (x0 + i + 1/2, y) for i in [0, count), and whether
// each lies in `rect`: by Invert (toQuad) or by the forward map of a point of a region of
// `region` pixels. Four at a time in AVX2, every lane doing Bilinear's operations in its order;
// returns the pixels done, a multiple of four.
__attribute__((target("avx2"))) int BilinearRowAvx2(const Bilinear& f, bool toQuad, cv::Size rect,
                                                    cv::Size region, int x0, double y, int count,
                                                    double* sx, double* sy, std::uint8_t* inside) {
  const RectLanes lanes = LanesOf(rect);
  const __m256d sign = _mm256_set1_pd(-0.0);
  const __m256d zero = _mm256_setzero_pd();
  const __m128i steps = _mm_setr_epi32(0, 1, 2, 3);
  // What Invert computes once per row or once per map.
  const double ey = y - f.a.y;
  const double k2 = -f.c.cross(f.d);
  const __m256d dy = _mm256_set1_pd(f.d.y);
  const __m256d by = _mm256_set1_pd(f.b.y);
  const __m256d eyDx = _mm256_set1_pd(ey * f.d.x);
  const __m256d eyBx = _mm256_set1_pd(ey * f.b.x);
  const __m256d cb = _mm256_set1_pd(f.c.cross(f.b));
  const __m256d fourK2 = _mm256_set1_pd(4.0 * k2);
  const double v = y / region.height;
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m256d qx = _mm256_add_pd(
        _mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(x0 + i), steps)), _mm256_set1_pd(0.5));
    __m256d px, py, ok;
    if (!toQuad) {
      const __m256d u = _mm256_div_pd(qx, _mm256_set1_pd(region.width));
      px = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(_mm256_set1_pd(f.a.x),
                                                     _mm256_mul_pd(_mm256_set1_pd(f.b.x), u)),
                                       _mm256_set1_pd(f.c.x * v)),
                         _mm256_mul_pd(_mm256_set1_pd(f.d.x), _mm256_mul_pd(u, _mm256_set1_pd(v))));
      py = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(_mm256_set1_pd(f.a.y),
                                                     _mm256_mul_pd(_mm256_set1_pd(f.b.y), u)),
                                       _mm256_set1_pd(f.c.y * v)),
                         _mm256_mul_pd(_mm256_set1_pd(f.d.y), _mm256_mul_pd(u, _mm256_set1_pd(v))));
      ok = WithinLanes(lanes, px, py);
    } else {
      const __m256d ex = _mm256_sub_pd(qx, _mm256_set1_pd(f.a.x));
      const __m256d k1 = _mm256_sub_pd(_mm256_sub_pd(_mm256_mul_pd(ex, dy), eyDx), cb);
      const __m256d k0 = _mm256_sub_pd(_mm256_mul_pd(ex, by), eyBx);
      if (k2 == 0.0) {
        const __m256d valid = _mm256_cmp_pd(k1, zero, _CMP_NEQ_UQ);
        const __m256d root = _mm256_div_pd(_mm256_xor_pd(k0, sign), k1);
        ok = _mm256_and_pd(valid, RootPointLanes(f, lanes, ex, ey, root, px, py));
      } else {
        const __m256d disc = _mm256_sub_pd(_mm256_mul_pd(k1, k1), _mm256_mul_pd(fourK2, k0));
        const __m256d valid = _mm256_cmp_pd(disc, zero, _CMP_NLT_UQ);
        const __m256d root =
            _mm256_or_pd(_mm256_andnot_pd(sign, _mm256_sqrt_pd(disc)), _mm256_and_pd(sign, k1));
        const __m256d half = _mm256_mul_pd(_mm256_set1_pd(-0.5), _mm256_add_pd(k1, root));
        const __m256d single = _mm256_cmp_pd(half, zero, _CMP_EQ_OQ);
        const __m256d first = _mm256_andnot_pd(single, _mm256_div_pd(k0, half));
        __m256d x2, y2;
        const __m256d in1 = RootPointLanes(f, lanes, ex, ey, first, px, py);
        const __m256d in2 = _mm256_andnot_pd(
            single,
            RootPointLanes(f, lanes, ex, ey, _mm256_div_pd(half, _mm256_set1_pd(k2)), x2, y2));
        // The first root that lands in the rectangle.
        px = _mm256_blendv_pd(x2, px, in1);
        py = _mm256_blendv_pd(y2, py, in1);
        ok = _mm256_and_pd(valid, _mm256_or_pd(in1, in2));
      }
    }
    _mm256_storeu_pd(sx + i, px);
    _mm256_storeu_pd(sy + i, py);
    const int mask = _mm256_movemask_pd(ok);
    for (int k = 0; k < 4; ++k) inside[i + k] = static_cast<std::uint8_t>((mask >> k) & 1);
  }
  return i;
}

}  // namespace

void iplResize(IplImage* src, IplImage* dst, int xDst, int xSrc, int yDst, int ySrc,
               int interpolate) {
  constexpr const char* kFn = "iplResize";
  if (!CheckPair(src, dst, kFn) || !CheckInterpolation(interpolate, kFn)) return;
  if (xDst <= 0 || xSrc <= 0 || yDst <= 0 || ySrc <= 0) {
    Fail(IPL_StsBadArg, kFn, "scale factors must be positive");
    return;
  }
  const Rect sr = RegionOf(src);
  const Rect dr = RegionOf(dst);
  if (sr.Empty() || dr.Empty()) return;
  const long long tw = std::max(1LL, static_cast<long long>(sr.w) * xDst / xSrc);
  const long long th = std::max(1LL, static_cast<long long>(sr.h) * yDst / ySrc);
  const bool direct = tw == dr.w && th == dr.h;
  // The scaled image is made whole before the part that fits is kept; no larger than any image
  // the layer can hold.
  if (!direct && (tw > INT_MAX || th > INT_MAX || tw * th > INT_MAX / src->nChannels)) {
    Fail(IPL_StsNoMem, kFn, "scaled image too large");
    return;
  }
  const int flag = CvInterpolation(interpolate, true);
  // cv::resize cuts its rows into stripes of its own; they run as our bands.
  ShareThreadsWithOpenCv();
  Guarded(kFn, [&] {
    // Only the direct path writes while it reads.
    const cv::Mat source = direct ? SourceRegion(src, dst) : RegionMat(src);
    cv::Mat target = RegionMat(dst);
    if (direct) {
      cv::resize(source, target, target.size(), 0, 0, flag);
      return;
    }
    cv::Mat scaled;
    cv::resize(source, scaled, cv::Size(static_cast<int>(tw), static_cast<int>(th)), 0, 0, flag);
    const cv::Rect fits(0, 0, std::min(scaled.cols, dr.w), std::min(scaled.rows, dr.h));
    cv::Mat part = target(fits);
    scaled(fits).copyTo(part);
  });
}

void iplRotate(IplImage* src, IplImage* dst, double angle, double xShift, double yShift,
               int interpolate) {
  constexpr const char* kFn = "iplRotate";
  if (!CheckPair(src, dst, kFn) || !CheckInterpolation(interpolate, kFn)) return;
  if (!std::isfinite(angle) || !std::isfinite(xShift) || !std::isfinite(yShift)) {
    Fail(IPL_StsBadArg, kFn, "angle or shift not finite");
    return;
  }
  const Rect sr = RegionOf(src);
  const Rect dr = RegionOf(dst);
  if (sr.Empty() || dr.Empty()) return;
  double c = 1;
  double s = 0;
  CosSin(angle, c, s);
  Corners forward = RectCorners(sr.w, sr.h);
  for (cv::Point2d& p : forward) p = {c * p.x - s * p.y + xShift, s * p.x + c * p.y + yShift};
  Guarded(kFn, [&] {
    const cv::Rect candidates = Candidates(forward, {dr.w, dr.h});
    const cv::Size source(sr.w, sr.h);
    // Each coordinate of the source point changes monotonically along a row, even as rounded.
    const Coverage coverage = CoverRows(candidates, [&](int j, std::vector<Run>& runs) {
      const double dy = candidates.y + j + 0.5 - yShift;
      MonotoneRun(
          candidates.width, source, candidates.x, candidates.y + j,
          [&](int i) {
            const double dx = candidates.x + i + 0.5 - xShift;
            return cv::Point2d(c * dx + s * dy, -s * dx + c * dy);
          },
          runs);
    });
    if (coverage.box.empty()) return;
    // Box pixel (i, j) in OpenCV terms has its centre at (box.x + i + 0.5, box.y + j + 0.5) of
    // ours; its source point, less half a pixel, is where OpenCV samples.
    const double ox = coverage.box.x + 0.5 - xShift;
    const double oy = coverage.box.y + 0.5 - yShift;
    const cv::Matx23d m(c, s, c * ox + s * oy - 0.5, -s, c, -s * ox + c * oy - 0.5);
    const int interpolation = CvInterpolation(interpolate, false);
    const bool nearest = interpolation == cv::INTER_NEAREST;
    const AffineMaps maps(m, coverage.box.width, nearest);
    SampleRuns(SourceRegion(src, dst), coverage, dst, interpolation, [&](BandMaps& band) {
      FixedBandMaps(band, coverage, nearest,
                    [&](int j, int i0, int i1, cv::Vec2s* xy, std::uint16_t* fraction) {
                      maps.Row(j, i0, i1, xy, fraction);
                    });
    });
  });
}

void iplGetRotateShift(double xCenter, double yCenter, double angle, double* xShift,
                       double* yShift) {
  if (!xShift || !yShift) {
    Fail(IPL_StsNullPtr, "iplGetRotateShift", "null result");
    return;
  }
  double c = 1;
  double s = 0;
  CosSin(angle, c, s);
  *xShift = xCenter - (c * xCenter - s * yCenter);
  *yShift = yCenter - (s * xCenter + c * yCenter);
}

void iplMirror(IplImage* src, IplImage* dst, int flipAxis) {
  constexpr const char* kFn = "iplMirror";
  if (!CheckPair(src, dst, kFn) || !CheckSameRegion(src, dst, kFn)) return;
  if (flipAxis < -1 || flipAxis > 1) {
    Fail(IPL_StsBadArg, kFn, "unknown flip axis");
    return;
  }
  if (RegionOf(src).Empty()) return;
  Guarded(kFn, [&] {
    const cv::Mat source = SourceRegion(src, dst);
    cv::Mat target = RegionMat(dst);
    cv::flip(source, target, flipAxis);
  });
}

void iplWarpBilinearQ(IplImage* src, IplImage* dst, const double quad[4][2], int warpFlag,
                      int interpolate) {
  constexpr const char* kFn = "iplWarpBilinearQ";
  Corners q;
  if (!CheckWarp(src, dst, quad, warpFlag, interpolate, kFn, q)) return;
  const Rect sr = RegionOf(src);
  const Rect dr = RegionOf(dst);
  if (sr.Empty() || dr.Empty()) return;
  const cv::Size source(sr.w, sr.h);
  const Bilinear f(q);
  const bool toQuad = warpFlag == IPL_R_TO_Q;
  const cv::Rect candidates = toQuad ? Candidates(q, {dr.w, dr.h}) : cv::Rect(0, 0, dr.w, dr.h);
  const bool avx2 = UseAvx2();
  Guarded(kFn, [&] {
    if (candidates.empty()) return;
    const cv::Mat sourcePixels = SourceRegion(src, dst);
    cv::Mat target = RegionMat(dst);
    const int interpolation = CvInterpolation(interpolate, false);
    const int n = candidates.width;
    // Each band maps its candidate rows, samples the columns their runs span and keeps the runs.
    RunBands(candidates.height, [&](int from, int to) {
      cv::Mat map(to - from, n, CV_32FC2, cv::Scalar::all(0));
      std::vector<double> sx(static_cast<std::size_t>(n));
      std::vector<double> sy(static_cast<std::size_t>(n));
      std::vector<std::uint8_t> inside(static_cast<std::size_t>(n));
      std::vector<Run> runs;
      for (int j = from; j < to; ++j) {
        const double y = candidates.y + j + 0.5;
        int done = avx2 ? BilinearRowAvx2(f, toQuad, source, {dr.w, dr.h}, candidates.x, y, n,
                                          sx.data(), sy.data(), inside.data())
                        : 0;
        for (; done < n; ++done) {
          const cv::Point2d p(candidates.x + done + 0.5, y);
          cv::Point2d s;
          bool in = false;
          if (toQuad) {
            in = f.Invert(p, source, s);
          } else {
            s = f(p.x / dr.w, p.y / dr.h);
            in = Inside(s, source);
          }
          sx[static_cast<std::size_t>(done)] = s.x;
          sy[static_cast<std::size_t>(done)] = s.y;
          inside[static_cast<std::size_t>(done)] = in;
        }
        cv::Vec2f* row = map.ptr<cv::Vec2f>(j - from);
        RunsOfTest(
            0, n, candidates.x, j,
            [&](int i) {
              const auto k = static_cast<std::size_t>(i);
              if (!inside[k]) return false;
              row[i] = cv::Vec2f(static_cast<float>(sx[k] - 0.5), static_cast<float>(sy[k] - 0.5));
              return true;
            },
            runs);
      }
      if (runs.empty()) return;
      int x0 = INT_MAX, x1 = INT_MIN;
      for (const Run& r : runs) {
        x0 = std::min(x0, r.x0);
        x1 = std::max(x1, r.x1);
      }
      cv::Mat samples;
      cv::remap(sourcePixels, samples, map.colRange(x0 - candidates.x, x1 - candidates.x),
                cv::noArray(), interpolation, cv::BORDER_REPLICATE);
      const std::size_t pixel = samples.elemSize();
      for (const Run& r : runs) {
        const std::uint8_t* s = samples.ptr<std::uint8_t>(r.y - from);
        std::copy(s + (r.x0 - x0) * pixel, s + (r.x1 - x0) * pixel,
                  target.ptr<std::uint8_t>(candidates.y + r.y) + r.x0 * pixel);
      }
    });
  });
}

void iplWarpPerspectiveQ(IplImage* src, IplImage* dst, const double quad[4][2], int warpFlag,
                         int interpolate) {
  constexpr const char* kFn = "iplWarpPerspectiveQ";
  Corners q;
  if (!CheckWarp(src, dst, quad, warpFlag, interpolate, kFn, q)) return;
  const Rect sr = RegionOf(src);
  const Rect dr = RegionOf(dst);
  if (sr.Empty() || dr.Empty()) return;
  // Corner pairs as destination point -> source point: the map OpenCV samples through.
  const Corners to = warpFlag == IPL_R_TO_Q ? q : RectCorners(dr.w, dr.h);
  const Corners from = warpFlag == IPL_R_TO_Q ? RectCorners(sr.w, sr.h) : q;
  Guarded(kFn, [&] {
    cv::Point2f a[4];
    cv::Point2f b[4];
    for (std::size_t i = 0; i < 4; ++i) {
      a[i] = cv::Point2f(static_cast<float>(to[i].x), static_cast<float>(to[i].y));
      b[i] = cv::Point2f(static_cast<float>(from[i].x), static_cast<float>(from[i].y));
    }
    const cv::Matx33d h(cv::getPerspectiveTransform(a, b));
    for (int i = 0; i < 9; ++i) {
      if (!std::isfinite(h.val[i])) {
        Fail(IPL_StsError, kFn, "no projective map through the corners");
        return;
      }
    }
    const cv::Rect candidates = Candidates(to, {dr.w, dr.h});
    const PerspectiveRows rows(h, candidates, {sr.w, sr.h});
    const Coverage coverage =
        CoverRows(candidates, [&](int j, std::vector<Run>& runs) { rows.Row(j, runs); });
    if (coverage.box.empty()) return;
    // From box pixels in OpenCV terms to our destination coordinates, and back from ours in the
    // source.
    const cv::Matx33d fromBox(1, 0, coverage.box.x + 0.5, 0, 1, coverage.box.y + 0.5, 0, 0, 1);
    const cv::Matx33d toCv(1, 0, -0.5, 0, 1, -0.5, 0, 0, 1);
    const int interpolation = CvInterpolation(interpolate, false);
    const bool nearest = interpolation == cv::INTER_NEAREST;
    const PerspectiveMaps maps(toCv * h * fromBox, coverage.box.size(), nearest);
    SampleRuns(SourceRegion(src, dst), coverage, dst, interpolation, [&](BandMaps& band) {
      FixedBandMaps(band, coverage, nearest,
                    [&](int j, int i0, int i1, cv::Vec2s* xy, std::uint16_t* fraction) {
                      maps.Row(j, i0, i1, xy, fraction);
                    });
    });
  });
}
