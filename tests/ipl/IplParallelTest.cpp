// The layer on all cores: every operation that runs in bands of rows gives the same bytes on one
// thread as on three, over pictures tall enough for many bands, in every arrangement of regions,
// channels, origins and borders that sends it down another path; the portable loops give the
// bytes the AVX2 ones give; and what a band throws reaches the caller.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <new>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "base/Parallel.h"
#include "ipl/ipl.h"
#include "ipl/ipl_internal.h"
#include "support/IplImage.h"

namespace {

using korvane::test::Bytes;
using Image = korvane::test::IplTestImage;

// With 32-row bands, as in the band test below, 257 rows are eight full bands and a last band of
// one row (8 × 32 + 1). The width of 300 is the same in both suites.
constexpr int kWidth = 300;
constexpr int kHeight = 257;

// One kernel, deleted with the call.
void Convolve(IplImage* s, IplImage* d, int side, std::vector<int> values, int shift) {
  // The anchor sits at the kernel's centre, side / 2 on both axes. The kernel is deleted once
  // iplConvolve2D returns, whatever status the call leaves.
  IplConvKernel* k = iplCreateConvKernel(side, side, side / 2, side / 2, values.data(), shift);
  iplConvolve2D(s, d, &k, 1, IPL_SUM);
  iplDeleteConvKernel(k);
}

// Gives count values that start at first and rise by step. For example, Ramp(9, 1, 0) is nine ones
// and Ramp(25, -12, 1) runs from -12 to 12.
std::vector<int> Ramp(int count, int first, int step) {
  std::vector<int> values;
  for (int i = 0; i < count; ++i) values.push_back(first + step * i);
  return values;
}

// Two kernels of different sizes are combined with IPL_SUMSQROOT. The 5 × 5 one has its anchor at
// (1, 3), off its centre, and a shift of 2. Both kernels are deleted after the call.
void TwoKernels(IplImage* s, IplImage* d) {
  const int sobel[] = {-1, 0, 1, -2, 0, 2, -1, 0, 1};
  const std::vector<int> wide = Ramp(25, -12, 1);
  IplConvKernel* k[] = {iplCreateConvKernel(3, 3, 1, 1, sobel, 0),
                        iplCreateConvKernel(5, 5, 1, 3, wide.data(), 2)};
  iplConvolve2D(s, d, k, 2, IPL_SUMSQROOT);
  for (IplConvKernel* kernel : k) iplDeleteConvKernel(kernel);
}

// unit sets the size of the weights, and scaling goes to iplCreateColorTwist with them. The last
// four entries are zero. In kOps, units of 256, 2^20 and 2^30 pair with scalings of 8, 20 and 40.
void Twist(IplImage* s, IplImage* d, int scaling, int unit, int offset) {
  const int data[16] = {unit / 4 * 3,
                        unit / 8,
                        -unit / 16,
                        unit / 4,
                        unit / 16,
                        unit / 8 * 7,
                        unit / 32,
                        -unit,
                        -unit / 8,
                        unit / 4,
                        unit,
                        3,
                        0,
                        0,
                        0,
                        0};
  IplColorTwist* twist = iplCreateColorTwist(data, scaling);
  iplApplyColorTwist(s, d, twist, offset);
  iplDeleteColorTwist(twist);
}

// Four corners with fractional coordinates, all inside the 300 × 257 picture. The bilinear and
// perspective warps share them in both directions.
constexpr double kQuad[4][2] = {{20.5, 11}, {280, 30.25}, {260.75, 240}, {35, 225.5}};

// One banded operation: the name used in test names, the call from source to destination, and the
// fewest channels a layout needs to be paired with it. The twist entries set 3, which keeps them
// off the one-channel layouts.
struct ParallelOp {
  const char* name;
  std::function<void(IplImage*, IplImage*)> run;
  int minChannels = 1;
};

// Both suites below share this list. ExactSums picks entries from it by name, so renaming an entry
// here silently drops it from the AVX2 comparison.
const ParallelOp kOps[] = {
    {"Convolve3x3", [](IplImage* s, IplImage* d) { Convolve(s, d, 3, Ramp(9, 1, 0), 3); }},
    {"Convolve7x7", [](IplImage* s, IplImage* d) { Convolve(s, d, 7, Ramp(49, -24, 1), 6); }},
    // Beyond single precision: the exact integer loops, 16-bit, 32-bit and 64-bit coefficients.
    {"ConvolveExact3x3",
     [](IplImage* s, IplImage* d) { Convolve(s, d, 3, Ramp(9, 3000, 1000), 16); }},
    {"ConvolveExactWide",
     [](IplImage* s, IplImage* d) { Convolve(s, d, 3, Ramp(9, -300000, 70000), 20); }},
    {"ConvolveExact64",
     [](IplImage* s, IplImage* d) { Convolve(s, d, 3, Ramp(9, -(1 << 24), 1 << 22), 28); }},
    {"ConvolveTwoKernels", TwoKernels},
    {"Gauss5", [](IplImage* s, IplImage* d) { iplFixedFilter(s, d, IPL_GAUSSIAN_5x5); }},
    {"Laplace5", [](IplImage* s, IplImage* d) { iplFixedFilter(s, d, IPL_LAPLACIAN_5x5); }},
    {"Blur5x5", [](IplImage* s, IplImage* d) { iplBlur(s, d, 5, 5, 2, 2); }},
    {"Blur31x9", [](IplImage* s, IplImage* d) { iplBlur(s, d, 31, 9, 3, 8); }},
    {"Median5x5", [](IplImage* s, IplImage* d) { iplMedianFilter(s, d, 5, 5, 2, 2); }},
    {"Median4x3", [](IplImage* s, IplImage* d) { iplMedianFilter(s, d, 4, 3, 1, 2); }},
    {"Max5x3", [](IplImage* s, IplImage* d) { iplMaxFilter(s, d, 5, 3, 4, 0); }},
    {"Min3x6", [](IplImage* s, IplImage* d) { iplMinFilter(s, d, 3, 6, 1, 2); }},
    {"Erode2", [](IplImage* s, IplImage* d) { iplErode(s, d, 2); }},
    {"Dilate1", [](IplImage* s, IplImage* d) { iplDilate(s, d, 1); }},
    {"Open2", [](IplImage* s, IplImage* d) { iplOpen(s, d, 2); }},
    {"Close1", [](IplImage* s, IplImage* d) { iplClose(s, d, 1); }},
    {"AddS", [](IplImage* s, IplImage* d) { iplAddS(s, d, -37); }},
    {"Twist", [](IplImage* s, IplImage* d) { Twist(s, d, 8, 256, 5); }, 3},
    {"TwistWideWeights", [](IplImage* s, IplImage* d) { Twist(s, d, 20, 1 << 20, -2); }, 3},
    {"TwistIn64Bits", [](IplImage* s, IplImage* d) { Twist(s, d, 40, 1 << 30, 0); }, 3},
    {"ResizeLinear",
     [](IplImage* s, IplImage* d) { iplResize(s, d, 5, 7, 3, 4, IPL_INTER_LINEAR); }},
    {"ResizeSuper", [](IplImage* s, IplImage* d) { iplResize(s, d, 1, 3, 1, 2, IPL_INTER_SUPER); }},
    {"RotateLinear",
     [](IplImage* s, IplImage* d) { iplRotate(s, d, 23.5, 40.25, -30, IPL_INTER_LINEAR); }},
    {"RotateCubic",
     [](IplImage* s, IplImage* d) { iplRotate(s, d, -101, 150, 290, IPL_INTER_CUBIC); }},
    {"RotateNearest",
     [](IplImage* s, IplImage* d) { iplRotate(s, d, 61, -20, 10.5, IPL_INTER_NN); }},
    {"WarpBilinear",
     [](IplImage* s, IplImage* d) { iplWarpBilinearQ(s, d, kQuad, IPL_R_TO_Q, IPL_INTER_LINEAR); }},
    {"WarpBilinearBack",
     [](IplImage* s, IplImage* d) { iplWarpBilinearQ(s, d, kQuad, IPL_Q_TO_R, IPL_INTER_CUBIC); }},
    {"WarpPerspective",
     [](IplImage* s, IplImage* d) {
       iplWarpPerspectiveQ(s, d, kQuad, IPL_R_TO_Q, IPL_INTER_LINEAR);
     }},
    {"WarpPerspectiveBack",
     [](IplImage* s, IplImage* d) { iplWarpPerspectiveQ(s, d, kQuad, IPL_Q_TO_R, IPL_INTER_NN); }},
};

// How source and destination are laid out for a call.
struct Layout {
  const char* name;
  int channels;
  int origin;
  bool region;           // a region of interest away from the image's edges
  int coi;               // the source's channel of interest
  int border;            // the source's border mode (constant 0 is the document's)
  bool inPlace = false;  // the destination is the source
};

// Each row sends the operations down another path: the channel count, the origin, a region with or
// without a channel of interest, the border mode, and, for GrayInPlace, the source doubling as
// destination with a wrap border.
const Layout kLayouts[] = {
    {"Gray", 1, IPL_ORIGIN_BL, false, 0, IPL_BORDER_CONSTANT},
    {"Colour", 3, IPL_ORIGIN_BL, false, 0, IPL_BORDER_CONSTANT},
    {"ColourTopDown", 3, IPL_ORIGIN_TL, false, 0, IPL_BORDER_CONSTANT},
    {"FourChannelsRegion", 4, IPL_ORIGIN_BL, true, 0, IPL_BORDER_REPLICATE},
    {"ColourRegionChannel2", 3, IPL_ORIGIN_BL, true, 2, IPL_BORDER_CONSTANT},
    {"ColourReflected", 3, IPL_ORIGIN_TL, false, 0, IPL_BORDER_REFLECT},
    {"GrayInPlace", 1, IPL_ORIGIN_BL, true, 0, IPL_BORDER_WRAP, true},
};

struct Case {
  ParallelOp op;
  Layout layout;
};

// gtest calls this to print a parameter in failure messages, as in "Gauss5 on Gray".
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.op.name << " on " << c.layout.name;
}

class IplParallel : public ::testing::TestWithParam<Case> {
 protected:
  // Each case starts from an OK status, so a status left by an earlier test cannot fail the EXPECT
  // in Run.
  void SetUp() override { iplSetErrStatus(IPL_StsOk); }
  // Puts the thread count back to 0 and clears the status, so later suites do not inherit three
  // threads.
  void TearDown() override {
    korvane::SetThreadCount(0);
    iplSetErrStatus(IPL_StsOk);
  }

  // The destination's bytes (the source's, in place) after the call on `threads` threads.
  Bytes Run(int threads) {
    const Layout& l = GetParam().layout;
    // The fixed seed makes both calls of Run build identical source and destination bytes, so any
    // difference comes from the thread count alone. The destination is randomised too, so bytes
    // the operation leaves alone must also match.
    std::mt19937 rng(4711);
    Image src(kWidth, kHeight, l.channels, 0, l.origin);
    src.Randomize(rng);
    iplSetBorderMode(src, l.border, IPL_SIDE_ALL, 0);
    Image dst(kWidth, kHeight, l.channels, 0, l.origin);
    dst.Randomize(rng);
    // The regions sit at different offsets in source and destination but have the same size, 270 ×
    // 217. Only the source carries the layout's channel of interest.
    if (l.region) {
      src.SetRoi(l.coi, 9, 14, kWidth - 30, kHeight - 40);
      dst.SetRoi(0, 17, 3, kWidth - 30, kHeight - 40);
    }
    // The count is set only after the images are built, just before the call.
    korvane::SetThreadCount(threads);
    GetParam().op.run(src, l.inPlace ? src.get() : dst.get());
    EXPECT_EQ(iplGetErrStatus(), IPL_StsOk);
    // In place, the result is read from the source, which was also the destination.
    return l.inPlace ? src.bytes() : dst.bytes();
  }
};

TEST_P(IplParallel, OneThreadAndThreeGiveTheSameBytes) {
  // One thread runs first and three second. Each run builds fresh images from the same seed.
  const Bytes one = Run(1);
  const Bytes three = Run(3);
  ASSERT_EQ(one.size(), three.size());
  std::size_t differing = 0;
  // Counts the differing bytes, so a failure reports how many there are instead of printing both
  // buffers.
  for (std::size_t i = 0; i < one.size(); ++i) differing += one[i] != three[i];
  EXPECT_EQ(differing, 0U);
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  // Pairs every operation with every layout that has at least its minChannels, so the twist
  // entries skip Gray and GrayInPlace.
  for (const ParallelOp& op : kOps)
    for (const Layout& layout : kLayouts)
      if (layout.channels >= op.minChannels) cases.push_back({op, layout});
  return cases;
}

// Joins op and layout with an underscore, for example Gauss5_ColourTopDown. gtest needs each name
// to be unique.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return std::string(info.param.op.name) + "_" + info.param.layout.name;
}

INSTANTIATE_TEST_SUITE_P(AllBandedOps, IplParallel, ::testing::ValuesIn(Cases()), CaseName);

// --- portable loops ---------------------------------------------------------------------------

class IplPortableLoops : public ::testing::TestWithParam<ParallelOp> {
 protected:
  // Turns AVX2 back on after each case, so a failure between the two runs cannot leave later tests
  // on the portable loops.
  void TearDown() override { ipl_internal::AllowAvx2(true); }
};

TEST_P(IplPortableLoops, GiveTheBytesOfTheAvx2Loops) {
  std::mt19937 rng(99);
  // 61 rows of three channels, whole images, no region and default origin. The twist entries need
  // the three channels.
  Image src(kWidth, 61, 3);
  src.Randomize(rng);
  Image dst(kWidth, 61, 3);
  Bytes results[2];
  // AVX2 runs first and portable second into the same dst. Each result is copied out before the
  // next run overwrites it.
  for (const bool avx2 : {true, false}) {
    ipl_internal::AllowAvx2(avx2);
    GetParam().run(src, dst);
    results[avx2 ? 0 : 1] = dst.bytes();
  }
  EXPECT_EQ(results[0], results[1]);
}

// The operations whose sums run through loops of our own.
std::vector<ParallelOp> ExactSums() {
  // Keeps only the kOps entries whose name is listed here. A listed name that kOps lacks is
  // dropped without error.
  const std::string names[] = {
      "ConvolveExact3x3", "ConvolveExactWide", "ConvolveTwoKernels", "Gauss5", "Twist",
      "TwistWideWeights", "TwistIn64Bits"};
  std::vector<ParallelOp> ops;
  for (const ParallelOp& op : kOps)
    if (std::find(std::begin(names), std::end(names), op.name) != std::end(names))
      ops.push_back(op);
  return ops;
}

std::string OpName(const ::testing::TestParamInfo<ParallelOp>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(ExactSums, IplPortableLoops, ::testing::ValuesIn(ExactSums()), OpName);

// --- errors from bands ------------------------------------------------------------------------

// A band records no status itself: what it throws, on whichever thread, reaches the calling
// thread, where the operation turns it into the status.
TEST(IplBands, WhatABandThrowsReachesTheCaller) {
  korvane::SetThreadCount(3);
  std::atomic<int> bandsRun{0};
  // Counts every band that starts. With 32-row bands over 257 rows, the band starting at row 96 is
  // the fourth of nine, and it throws.
  const auto band = [&](int from, int) {
    bandsRun.fetch_add(1);
    if (from == 96) throw std::bad_alloc();
  };
  EXPECT_THROW(ipl_internal::RunBands(257, band, 32), std::bad_alloc);
  // At least the throwing band ran. How many others ran before the exception reached the caller
  // depends on scheduling.
  EXPECT_GE(bandsRun.load(), 1);
  // No band size is given here. Whatever size RunBands picks, exactly one band holds row 224, and
  // that band raises a cv::Exception.
  EXPECT_THROW(ipl_internal::RunBands(257,
                                      [](int from, int to) {
                                        if (from <= 224 && 224 < to)
                                          CV_Error(cv::Error::StsNoMem, "no room");
                                      }),
               cv::Exception);
  korvane::SetThreadCount(0);
  // Nothing around RunBands turned the two exceptions into a status, so the status must still read
  // OK.
  EXPECT_EQ(iplGetErrStatus(), IPL_StsOk);
}

// Bands cover every row once, whatever the thread count.
TEST(IplBands, CoverEveryRowOnce) {
  // Covers one and three threads, and row counts from a single row up to 3000.
  for (const int threads : {1, 3}) {
    korvane::SetThreadCount(threads);
    for (const int rows : {1, 31, 257, 3000}) {
      // The counters are atomic because bands on different threads may update them at the same
      // time.
      std::vector<std::atomic<int>> seen(static_cast<std::size_t>(rows));
      ipl_internal::RunBands(
          rows,
          [&](int from, int to) {
            for (int y = from; y < to; ++y) seen[static_cast<std::size_t>(y)].fetch_add(1);
          },
          ipl_internal::BandRowsAtLeast(rows, 64));
      int wrong = 0;
      // Counts rows seen zero times or more than once.
      for (const std::atomic<int>& s : seen) wrong += s.load() != 1;
      EXPECT_EQ(wrong, 0) << rows << " rows on " << threads << " threads";
    }
  }
  korvane::SetThreadCount(0);
}

}  // namespace
